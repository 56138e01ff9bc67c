// Reading path bodies, the spline edge's length table and point at a distance, and the camera track
// block.
#include <gtest/gtest.h>

#include <limits>

#include "core/testing/call_log.h"
#include "entity/testing/entity_services_double.h"
#include "tools/chunk/nibf_writer.h"
#include "visual/testing/visual_services_double.h"
#include "world/paths/tests/path_fixture.h"

namespace zv {
namespace {

using testing_support::path_test;

// Checks path_graph by writing a small path entry to a scratch file, parsing it and inspecting the
// nodes, edges and camera track that come out. Text entries go through the fixture's read(), which
// takes the name token itself and passes the rest to path_graph::read; the binary tests repeat
// those steps by hand, because read() writes text only. Entries that must fail trap inside the
// parser, and the captured report is searched for the expected message. Edges refer to nodes by
// the order in which these were made, so each body lists its nodes before the edges that use them.
class PathGraph : public path_test {};

// Keywords are taken in lower or upper case, and the path's name comes out in upper case. Reading
// stops on the path's own chunkend and leaves that token with the caller, so next_path stays
// unread for whoever reads the following entry.
TEST_F(PathGraph, reads_nodes_and_edges_and_ends_on_its_chunkend) {
  auto g = read("patrol_a\n node 0 0 0 0\n NODE 10 0 0 4\n node 10 0 5 0\n"
                " edge 0 1 1.5 256\n EDGE 1 2 1 1\nchunkend\nnext_path");
  EXPECT_EQ(std::string(g->name.c_str()), "PATROL_A");
  EXPECT_EQ(last_token, "chunkend");
  ASSERT_EQ(g->nodes.size(), 3u);
  EXPECT_EQ(g->nodes[1]->flags, 4);
  EXPECT_EQ(g->nodes[2]->region, everywhere);
  ASSERT_EQ(g->edges.size(), 2u);
  // An edge's numbers are its two node indexes, its weight and its flags. Nodes 0 and 1 lie 10
  // apart, so with a weight of 1.5 the cost is 10 * 1.5 = 15. Flags of 256 are bit 8, which puts
  // the edge on patrol 0 and no other bit's patrol.
  const path_edge* e = g->edges[0];
  EXPECT_EQ(e->a, g->nodes[0]);
  EXPECT_EQ(e->b, g->nodes[1]);
  EXPECT_FLOAT_EQ(e->length, 10.0f);
  EXPECT_FLOAT_EQ(e->weight, 1.5f);
  EXPECT_EQ(e->flags, 256);
  EXPECT_FLOAT_EQ(e->direction.x, 1.0f);
  EXPECT_FLOAT_EQ(e->cost(), 15.0f);
  EXPECT_TRUE(e->on_patrol(0));
  EXPECT_FALSE(e->on_patrol(1));
  // The shared middle node lists both edges in the order they were read.
  EXPECT_EQ(g->nodes[1]->edges, (node_vector<path_edge*>{g->edges[0], g->edges[1]}));
  // The lookup ignores direction: the edge was read as 0 to 1 and is found from 1 to 0. Nodes that
  // are not directly joined, or a null node, give null.
  EXPECT_EQ(g->find_edge(g->nodes[1], g->nodes[0]), e);
  EXPECT_EQ(g->find_edge(g->nodes[0], g->nodes[2]), nullptr);
  EXPECT_EQ(g->find_edge(nullptr, g->nodes[0]), nullptr);
}

// The binary form carries the same body: the keywords are strings, the numbers ints and floats.
TEST_F(PathGraph, reads_the_binary_form_too) {
  nibf_writer bytes;
  std::string why;
  // Numbers written with a decimal point stand where the reader takes a float, those without where
  // it takes an int. The first chunkend closes the camera block, the second the path.
  ASSERT_TRUE(nibf_from_text("\"cam_b\" \"node\" 0.0 0.0 0.0 0 \"NODE\" 2.0 0.0 0.0 0 \"node\" 4.0 1.0 0.0 8 "
                             "\"spline\" 3 2.0 256 \"pts\" 0 1 2 \"camera_track:\" \"type\" \"special\" "
                             "\"xz_distance\" 6.0 \"chunkend\" \"chunkend\"",
                             bytes, why))
      << why;
  const std::string name = write_case(std::string(bytes.view()), ".bin");
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  // Without this check the test could pass by way of the text reader and prove nothing about the
  // binary one.
  ASSERT_TRUE(file.is_binary());
  pooled_string token;
  file.read_string(token);
  path_graph g;
  // The track must be in place before read(): a graph without one still parses the camera block
  // but keeps nothing of it.
  g.track = new camera_track;
  g.read(file, token);
  EXPECT_EQ(std::string(g.name.c_str()), "CAM_B");
  ASSERT_EQ(g.nodes.size(), 3u);
  EXPECT_EQ(g.nodes[2]->flags, 8);
  ASSERT_EQ(g.edges.size(), 1u);
  EXPECT_EQ(g.edges[0]->flags, 256);
  EXPECT_EQ(g.track->type, camera_track::SPECIAL);
  EXPECT_FLOAT_EQ(g.track->xz_distance, 6.0f);
}

// One body and the counts of nodes and edges that should be left after duplicates are dropped.
struct reader_case {
  const char* name;
  const char* body;
  size_t nodes;
  size_t edges;
};

// Duplicates are dropped without a word: only the nodes made are numbered.
TEST_F(PathGraph, drops_duplicate_nodes_and_edges) {
  // In the first case the repeated node gets no number, so the node at x = 5 is number 1 and "edge
  // 0 1" joins it to the origin. Ends match in either order, so "edge 1 0" repeats "edge 0 1". A
  // spline counts as a repeat only when it has two nodes; with three it takes another way between
  // the same ends and is kept.
  const reader_case cases[] = {
      {"a node at an existing position is not made, and the next takes its number",
       "p node 0 0 0 0 node 0 0 0 0 node 5 0 0 0 edge 0 1 1 0 chunkend", 2, 1},
      {"a second edge between joined nodes keeps the first", "p node 0 0 0 0 node 5 0 0 0 edge 0 1 1 0 edge 1 0 2 0 chunkend",
       2, 1},
      {"a spline of three nodes beside an edge is added",
       "p node 0 0 0 0 node 5 0 0 0 node 2 0 3 0 edge 0 1 1 0 spline 3 1 0 pts 0 2 1 chunkend", 3, 2},
      {"a spline of two nodes beside an edge is not", "p node 0 0 0 0 node 5 0 0 0 edge 0 1 1 0 SPLINE 2 1 0 pts 1 0 chunkend",
       2, 1},
      {"a spline of two nodes alone is an edge", "p node 0 0 0 0 node 5 0 0 0 spline 2 1 0 pts 0 1 chunkend", 2, 1},
  };
  for (const reader_case& c : cases) {
    auto g = read(c.body);
    EXPECT_EQ(g->nodes.size(), c.nodes) << c.name;
    EXPECT_EQ(g->edges.size(), c.edges) << c.name;
  }
  // Counts alone can't tell which of the two edges survived. The weights can: 1 belongs to the
  // first, 2 to the dropped one.
  auto g = read("p node 0 0 0 0 node 5 0 0 0 edge 0 1 1 0 edge 1 0 2 0 chunkend");
  EXPECT_FLOAT_EQ(g->edges[0]->weight, 1.0f);
}

// A spline's numbers are its node count, weight and flags, followed by pts and that many node
// indexes.
TEST_F(PathGraph, a_spline_edge_runs_through_its_nodes_and_is_priced_by_its_chord) {
  auto g = read("p node 0 0 0 0 node 2 0 0 0 node 4 0 0 0 node 4 0 3 0 spline 3 2 512 pts 0 1 2 "
                "spline 2 1 0 pts 2 3 chunkend");
  ASSERT_EQ(g->edges.size(), 2u);
  // This has to hold before the static_cast below, which checks nothing itself.
  ASSERT_TRUE(g->edges[0]->is_spline());
  auto* s = static_cast<path_spline_edge*>(g->edges[0]);
  EXPECT_EQ(s->a, g->nodes[0]);
  EXPECT_EQ(s->b, g->nodes[2]);
  EXPECT_EQ(s->nodes, (node_vector<path_node*>{g->nodes[0], g->nodes[1], g->nodes[2]}));
  // The price uses the straight distance between the end nodes, from x = 0 to x = 4, so the cost
  // is 4 * 2 = 8.
  EXPECT_FLOAT_EQ(s->length, 4.0f);
  EXPECT_FLOAT_EQ(s->cost(), 8.0f);
  // Three nodes give curve type 1 with 10 subdivisions; the two-node spline further down gets type
  // 0 with 2.
  EXPECT_EQ(s->curve.type, 1);
  EXPECT_EQ(s->curve.subdivisions, 10);
  EXPECT_TRUE(s->curve.end_points);
  EXPECT_FALSE(s->curve.curve_pts.empty());
  // There is one segment fewer than nodes, and each starts where the one before it ends: 0 to 2,
  // then 2 to 4. The nodes lie on one line, so the summed length equals the chord.
  ASSERT_EQ(s->segments.size(), 2u);
  EXPECT_FLOAT_EQ(s->segments[1].start, 2.0f);
  EXPECT_FLOAT_EQ(s->segments[1].end, 4.0f);
  EXPECT_FLOAT_EQ(s->total_length, 4.0f);
  // The middle node is on the spline but not one of its ends.
  EXPECT_EQ(g->nodes[1]->edges.size(), 0u);
  auto* two = static_cast<path_spline_edge*>(g->edges[1]);
  EXPECT_EQ(two->curve.type, 0);
  EXPECT_EQ(two->curve.subdivisions, 2);
  ASSERT_EQ(two->segments.size(), 1u);
  EXPECT_FLOAT_EQ(two->segments[0].length, 3.0f);
}

TEST_F(PathGraph, point_at_distance_moves_the_cursor_one_segment_a_call) {
  // Five nodes 2 apart give four segments: 0 to 2, 2 to 4, 4 to 6 and 6 to 8.
  auto g = read("p node 0 0 0 0 node 2 0 0 0 node 4 0 0 0 node 6 0 0 0 node 8 0 0 0 spline 5 1 0 pts 0 1 2 3 4 chunkend");
  auto* s = static_cast<path_spline_edge*>(g->edges[0]);
  // The cursor holds the distance along the spline and the segment last used. The caller sets the
  // distance; the call moves the segment.
  path_cursor cursor{3.0f, 0};
  vector3d p;
  s->point_at_distance(cursor, p);
  EXPECT_EQ(cursor.segment, 1);
  EXPECT_NEAR(p.x, 3.0f, 1e-5f);  // t = 0.5 of the segment from 2 to 4
  // A jump over two segments catches up one per call, with t beyond 1 meanwhile.
  cursor.distance = 7.0f;
  s->point_at_distance(cursor, p);
  EXPECT_EQ(cursor.segment, 2);
  EXPECT_GT(p.x, 6.0f);
  s->point_at_distance(cursor, p);
  EXPECT_EQ(cursor.segment, 3);
  EXPECT_NEAR(p.x, 7.0f, 1e-5f);
  // Going back is also one segment a call: distance 0.5 belongs to segment 0, yet the cursor moves
  // only from 3 to 2.
  cursor.distance = 0.5f;
  s->point_at_distance(cursor, p);
  EXPECT_EQ(cursor.segment, 2);
}

TEST_F(PathGraph, a_node_outside_every_sector_is_kept_without_a_region_and_warned_about) {
  // The fixture's one region ends at 1000, so x = 5000 lies in none. Code that uses a node's
  // region must therefore expect null.
  auto g = read("outside node 0 0 0 0 node 5000 2 0 0 chunkend");
  ASSERT_EQ(g->nodes.size(), 2u);
  EXPECT_EQ(g->nodes[1]->region, nullptr);
  EXPECT_NE(reports().find("OUTSIDE: a node has been placed outside of the world (5000, 2, 0)"), std::string::npos)
      << reports();
}

TEST_F(PathGraph, reads_the_camera_track_block_of_a_camera_path) {
  // The block's own chunkend ends only the block; the node after it still belongs to the path,
  // which is why two nodes are counted.
  auto g = read("cam_a node 0 0 0 0 camera_track:\n"
                " attach_distance 3 detach_max_distance 3 detach_min_distance 1.5 y_distance -2 xz_distance 6\n"
                " focus_lock 0.5 speed_limit 0.9 search_distance 2 type sticky orientation_laziness 7\n"
                " floating OFF correct_collision off auto_correct on attach_auto_correct maybe\n"
                "chunkend node 1 0 0 0 chunkend",
                true);
  ASSERT_NE(g->track, nullptr);
  const camera_track& t = *g->track;
  EXPECT_FLOAT_EQ(t.attach_distance, 3.0f);
  // The detach distances are kept squared: 3 becomes 9 and 1.5 becomes 2.25. The attach distance
  // stays as written.
  EXPECT_FLOAT_EQ(t.detach_max_distance_sq, 9.0f);
  EXPECT_FLOAT_EQ(t.detach_min_distance_sq, 2.25f);
  EXPECT_FLOAT_EQ(t.y_distance, -2.0f);
  EXPECT_FLOAT_EQ(t.xz_distance, 6.0f);
  EXPECT_FLOAT_EQ(t.focus_lock, 0.5f);
  EXPECT_FLOAT_EQ(t.speed_limit, 0.9f);
  EXPECT_FLOAT_EQ(t.search_distance, 2.0f);
  EXPECT_EQ(t.type, camera_track::STICKY);
  EXPECT_FLOAT_EQ(t.orientation_laziness, 7.0f);
  EXPECT_EQ(t.floating, 0);
  EXPECT_EQ(t.correct_collision, 0);
  EXPECT_EQ(t.auto_correct, 1);
  // The word "maybe" ends up as 1, just as "on" does.
  EXPECT_EQ(t.attach_auto_correct, 1);
  EXPECT_EQ(g->nodes.size(), 2u);
}

TEST_F(PathGraph, camera_track_types_and_bad_keys) {
  struct type_case {
    const char* word;
    int32_t type;
  };
  // Words match in all lower or all upper case. A mixed spelling such as "Sticky", or an unknown
  // word, leaves type 0 without stopping the read. Only the first element names its type, as the
  // list's element type is deduced from it.
  for (const type_case& c : {type_case{"STICKY", 1}, {"special", 2}, {"SPECIAL", 2}, {"Sticky", 0}, {"loose", 0}}) {
    auto g = read(std::string("cam camera_track: TYPE ") + c.word + " chunkend chunkend", true);
    EXPECT_EQ(g->track->type, c.type) << c.word;
  }
  // A bad key warns and reading goes on with the next token (here its value, warned about too).
  auto g = read("cam camera_track: Attach_Distance 5 xz_distance 8 chunkend chunkend", true);
  // The rejected key leaves the distance at 2, and xz_distance after it is still read properly.
  EXPECT_FLOAT_EQ(g->track->attach_distance, 2.0f);
  EXPECT_FLOAT_EQ(g->track->xz_distance, 8.0f);
  EXPECT_NE(reports().find("Bad keyword 'Attach_Distance' in camera_track 'CAM' section!"), std::string::npos);
  EXPECT_NE(reports().find("Bad keyword '5' in camera_track 'CAM' section!"), std::string::npos);
}

TEST_F(PathGraph, a_camera_track_block_of_a_plain_path_is_read_and_dropped) {
  // The node stands after the block on purpose: it is read only if the dropped block was consumed
  // up to its own chunkend.
  auto g = read("plain camera_track: xz_distance 8 type special chunkend node 0 0 0 0 chunkend");
  EXPECT_EQ(g->track, nullptr);
  EXPECT_EQ(g->nodes.size(), 1u);
}

TEST_F(PathGraph, clear_deletes_everything_and_leaves_an_empty_graph) {
  auto g = read("p node 0 0 0 0 node 1 0 0 0 edge 0 1 1 0 camera_track: chunkend chunkend", true);
  g->clear();
  EXPECT_TRUE(g->nodes.empty());
  EXPECT_TRUE(g->edges.empty());
  EXPECT_EQ(g->track, nullptr);
  // Indexes out of range give null, on an emptied graph as well as for negative numbers.
  EXPECT_EQ(g->node_at(0), nullptr);
  EXPECT_EQ(g->node_at(-1), nullptr);
}

TEST_F(PathGraph, edges_assign_their_ends_and_costs) {
  auto g = read("p node 0 0 0 0 node 2 0 0 0 node 4 0 0 0 edge 0 1 3 1 spline 3 2 0 pts 0 1 2 chunkend");
  path_edge copy;
  // A stale value set beforehand shows that assign() resets the extra cost to 0 instead of leaving
  // it alone.
  copy.extra_cost = 7.0f;
  copy.assign(*g->edges[0]);
  // The copy points at the graph's own nodes, not at copies of them, so it is of use only while
  // the graph keeps them.
  EXPECT_EQ(copy.a, g->nodes[0]);
  EXPECT_EQ(copy.b, g->nodes[1]);
  EXPECT_EQ(copy.flags, 1);
  EXPECT_FLOAT_EQ(copy.weight, 3.0f);
  EXPECT_FLOAT_EQ(copy.extra_cost, 0.0f);
  path_spline_edge spline_copy;
  spline_copy.assign(*static_cast<path_spline_edge*>(g->edges[1]));
  EXPECT_EQ(spline_copy.nodes.size(), 3u);
  EXPECT_EQ(spline_copy.segments.size(), 2u);
  EXPECT_FLOAT_EQ(spline_copy.total_length, 4.0f);
  EXPECT_FLOAT_EQ(spline_copy.weight, 2.0f);
  // After reset() the weight is back to 1, not 0, and the curve is marked dirty with no control
  // points left.
  spline_copy.reset();
  EXPECT_TRUE(spline_copy.nodes.empty());
  EXPECT_TRUE(spline_copy.curve.control_pts.empty());
  EXPECT_TRUE(spline_copy.curve.dirty);
  EXPECT_FLOAT_EQ(spline_copy.weight, 1.0f);
}

TEST_F(PathGraph, debug_drawing_is_a_line_or_a_tube) {
  // The log and the doubles must exist before the drawing calls, whose effects are seen only as
  // lines in the log.
  testing_support::scoped_call_log log;
  testing_support::visual_services_double visual;
  testing_support::entity_services_double entities;
  auto g = read("p node 0 0 0 0 node 2 0 0 0 node 4 0 1 0 edge 0 1 1 0 spline 3 1 0 pts 0 1 2 chunkend");
  g->edges[0]->draw_debug(0xFF00FF00u, 0.05f);
  g->edges[1]->draw_debug(0xFFFF0000u, 0.05f);
  // The colours arrive unchanged. The line gets the 0.05 it was given, while the tube is logged
  // with 0.1, twice that.
  EXPECT_EQ(testing_support::call_log(),
            std::vector<std::string>({"debug_draw_line(0,0,0,2,0,0,FF00FF00,0.05)", "draw_tube(20,0.1,3,FFFF0000)"}));
}

TEST_F(PathGraph, bad_bodies_are_fatal_and_name_the_path) {
  struct fatal_case {
    const char* name;
    const char* body;
    const char* report;
  };
  // Floats end near 3.4e38. A weight of 1e38 over length 10 gives 1e39, which is infinite, and
  // nodes at -2e38 and 2e38 are 4e38 apart, infinite too. In the last case each edge costs 1e37 *
  // 10 = 1e38; the first is accepted, and the second is refused at a running total of 2e38, so the
  // limit on the sum lies below the point of overflow.
  const fatal_case cases[] = {
      {"unknown keyword", "route node 0 0 0 0 link 0 1 chunkend", "Bad keyword 'link' in path 'ROUTE' section!"},
      {"spline without pts", "route node 0 0 0 0 node 1 0 0 0 spline 2 1 0 0 1 chunkend",
       "Syntax error with spline edge, pts keyword is missing"},
      {"edge to a node not made", "route node 0 0 0 0 node 1 0 0 0 edge 0 2 1 0 chunkend", "bad node number 2 in path 'ROUTE'"},
      {"edge from a negative number", "route node 0 0 0 0 edge -1 0 1 0 chunkend", "bad node number -1 in path 'ROUTE'"},
      {"spline through a node not made", "route node 0 0 0 0 node 1 0 0 0 spline 3 1 0 pts 0 1 7 chunkend",
       "bad node number 7 in path 'ROUTE'"},
      {"edge from a node to itself", "route node 0 0 0 0 edge 0 0 1 0 chunkend", "edge from node 0 to itself in path 'ROUTE'"},
      {"spline of one node", "route node 0 0 0 0 spline 1 1 0 pts 0 chunkend", "spline of 1 nodes in path 'ROUTE'"},
      {"spline of a negative count", "route spline -4 1 0 pts chunkend", "spline of -4 nodes in path 'ROUTE'"},
      {"spline through one node twice in a row", "route node 0 0 0 0 node 1 0 0 0 spline 3 1 0 pts 0 1 1 chunkend",
       "spline segment of no length (node 1 twice) in path 'ROUTE'"},
      {"spline ending where it starts", "route node 0 0 0 0 node 1 0 0 0 spline 3 1 0 pts 0 1 0 chunkend",
       "spline from node 0 back to itself in path 'ROUTE'"},
      {"body cut short", "route node 0 0 0", "Integer value expected"},
      // The route search needs every cost finite and not negative, and their sums finite.
      {"negative weight", "route node 0 0 0 0 node 10 0 0 0 edge 0 1 -0.5 0 chunkend",
       "bad weight -0.5 on the edge from node 0 to node 1 in path 'ROUTE'"},
      {"negative spline weight", "route node 0 0 0 0 node 10 0 0 0 node 20 0 0 0 spline 3 -2 0 pts 0 1 2 chunkend",
       "bad weight -2 on the spline edge from node 0 to node 2 in path 'ROUTE'"},
      {"weight whose cost is infinite", "route node 0 0 0 0 node 10 0 0 0 edge 0 1 1e38 0 chunkend",
       "the edge from node 0 to node 1 in path 'ROUTE' costs inf (weight 1e+38, length 10)"},
      {"ends too far apart to measure", "route node -2e38 0 0 0 node 2e38 0 0 0 edge 0 1 1 0 chunkend",
       "the edge from node 0 to node 1 in path 'ROUTE' costs inf (weight 1, length inf)"},
      {"costs whose sum is infinite", "route node 0 0 0 0 node 10 0 0 0 node 20 0 0 0 edge 0 1 1e37 0 edge 1 2 1e37 0 chunkend",
       "the edge from node 1 to node 2 in path 'ROUTE' brings the costs of its edges to 2e+38"},
  };
  for (const fatal_case& c : cases) {
    const std::string report = read_fatal(c.body);
    EXPECT_NE(report.find(c.report), std::string::npos) << c.name << ": " << report;
  }
}

// What only the binary form can hold: weights and places that are not numbers or are infinite.
TEST_F(PathGraph, values_that_are_no_numbers_are_fatal_in_the_binary_form) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The x of node 1 and the weight of the edge; a case spoils one and keeps the other ordinary, so
  // the report can come from one cause only.
  struct fatal_case {
    const char* name;
    float x, weight;
    const char* report;
  };
  const fatal_case cases[] = {
      {"weight no number", 10, nan, "bad weight nan on the edge from node 0 to node 1 in path 'ROUTE'"},
      {"infinite weight", 10, inf, "bad weight inf on the edge from node 0 to node 1 in path 'ROUTE'"},
      {"node at no number", nan, 1, "node 1 at (nan, 0, 0) in path 'ROUTE' is not a place"},
      {"node at infinity", -inf, 1, "node 1 at (-inf, 0, 0) in path 'ROUTE' is not a place"},
  };
  for (const fatal_case& c : cases) {
    nibf_writer bytes;
    bytes.string("route");
    // Node 0 is at the origin, and node 1 takes the case's x.
    for (float x : {0.0f, c.x}) {
      bytes.string("node");
      bytes.float32(x);
      bytes.float32(0);
      bytes.float32(0);
      // Flags are written as 16-bit integers, node indexes as 32-bit ones.
      bytes.int16(0);
    }
    bytes.string("edge");
    bytes.int32(0);
    bytes.int32(1);
    bytes.float32(c.weight);
    bytes.int16(0);
    bytes.string("chunkend");
    const std::string name = write_case(std::string(bytes.view()), ".bin");
    // read_fatal() is not used here, so the capture is emptied by hand; a report left from an
    // earlier case could otherwise be taken for this one's.
    test_support::report_capture::debug_output.clear();
    try {
      chunk_file file;
      file.open(pooled_string(name.c_str()), chunk_file::open_read);
      pooled_string token;
      file.read_string(token);
      path_graph g;
      g.read(file, token);
      // Reached only when read() returns normally. It records a failure and lets the remaining
      // cases run.
      ADD_FAILURE() << c.name << ": read without a report";
    } catch (const fatal_trap&) {
      EXPECT_NE(reports().find(c.report), std::string::npos) << c.name << ": " << reports();
    }
  }
}

}  // namespace
}  // namespace zv
