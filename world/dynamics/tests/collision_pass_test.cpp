#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/testing/math_expect.h"
#include "entity/entity_services.h"
#include "entity/base/link_interface.h"
#include "entity/physics/physical_interface.h"
#include "hwl/platform/platform_api.h"
#include "tools/coll/coll_writer.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/collision_pass.h"
#include "world/dynamics/tests/scene_fixture.h"
#include "world/level_space.h"

namespace zv {
namespace {

using testing_support::scene_test;
using pi = physical_interface;

// A character whose AI says how fast it goes through its body's velocity.
class CollisionPass : public scene_test {
protected:
  CollisionPass() {
    set_ai_hooks({&testing_support::recording_ai::make});
    // Posts: capsules of radius 0.5 without a body; characters: the same with a body and an AI.
    write("entities/post.ent", "NEWENT node post entity collide capsule x chunkend\n");
    write("entities/post.enx", "collision_data: CAPSULE: base 0 0.5 0 end 0 1.5 0 radius 0.5 chunkend chunkend\n");
    write("entities/walker.ent", "NEWENT node walker entity collide capsule x chunkend\n");
    write("entities/walker.enx",
          "collision_data: CAPSULE: base 0 0.5 0 end 0 1.5 0 radius 0.5 chunkend chunkend\n"
          "physics: mass 1.0 chunkend\nai: chunkend\n");
    write("entities/platform.ent", "NEWENT node platform entity collide meshfile platform x chunkend\n");
    tools::coll_description box;
    box.add_box({1, 0, 1}, {3, 3, 3});
    write("entities/platform.coll", tools::coll_bytes(box));
  }
  ~CollisionPass() override { set_ai_hooks({}); }

  // The frame's lists as the world frame would leave them for these entities.
  void collected(std::initializer_list<entity*> list) { collected(std::vector<entity*>(list)); }
  void collected(const std::vector<entity*>& list) {
    world->active_this_frame.assign(list.begin(), list.end());
    world->collision_candidates.assign(list.begin(), list.end());
    for (entity* e : list) {
      // These entities have no mesh to give them a size: a capsule's reach; and a copy of a
      // prototype gets the default capsule of that size, so each is given the file's again.
      if (e->get_radius() == 0.0f) e->set_radius(1.5f);
      if (auto* c = dynamic_cast<capsule_colgeom*>(e->get_colgeom())) c->set_definition({{0, 0.5f, 0}, {0, 1.5f, 0}, 0.5f});
      e->update_colgeom_po(nullptr);
      e->update_last_po();
    }
    world->last_dt = 1.0f / 60.0f;
  }
  // Mover iterations of one contact resolution (each iteration takes one pair stamp).
  int iterations_of_contacts() {
    const int before = entity::pair_counter;
    world->resolve_entity_contacts(1.0f / 60.0f);
    return entity::pair_counter - before;
  }
  static void stand_still(entity* e) {
    if (e->physical) e->physical->velocity = vector3d(0, 0, 0);
  }
};

TEST_F(CollisionPass, a_wedged_hero_is_tried_21_times_and_another_character_6) {
  load(start_and("  entity LEFT post pos -5.6 0 0 chunkend\n  entity RIGHT post pos -4.4 0 0 chunkend\n"
                 "  entity RUNNER walker pos 4 0 0 chunkend\n  entity L2 post pos 3.4 0 0 chunkend\n"
                 "  entity R2 post pos 4.6 0 0 chunkend\n"));
  // Standing on the floor, a character is pushed only sideways: from one post into the other.
  entity* hero = named("HERO");
  hero->set_rel_position(vector3d(-5, 0, 0));
  hero->physical->on_floor = true;
  collected({hero, named("LEFT"), named("RIGHT")});
  // The posts have no AI, so they are movers too; each one is wedged between the hero and... no
  // one, and is tried once per pass.
  EXPECT_EQ(iterations_of_contacts(), 1 + 21 + 2 * (1 + 1));
  EXPECT_TRUE(test::vec_near(hero->get_abs_position(), vector3d(-5, 0, 0))) << "put back to its last position";
  entity* runner = named("RUNNER");
  runner->physical->velocity = vector3d(1, 0, 0);
  runner->physical->on_floor = true;
  collected({runner, named("L2"), named("R2")});
  EXPECT_EQ(iterations_of_contacts(), 1 + 6 + 2 * (1 + 1));
  EXPECT_TRUE(runner->physical->flags & pi::TOUCHED);
}

// The quit the platform holds back for the main loop, and the looks for it.
int quit_from_look = -1;  // -1: none
int quit_looks = 0;

TEST_F(CollisionPass, a_quit_waiting_for_the_main_loop_ends_a_crowded_pass_at_its_next_look) {
  std::string posts;
  for (int i = 0; i < 40; ++i) posts += "  entity P" + std::to_string(i) + " post pos " + std::to_string(3 * i) + " 0 12 chunkend\n";
  load(start_and(posts));
  const platform_services saved = get_platform_services();
  platform_services with_quit = saved;
  with_quit.quit_pending = [] { return quit_from_look >= 0 && quit_looks++ >= quit_from_look; };
  set_platform_services(with_quit);
  const struct {
    const char* name;
    int quit_from_look;
    int iterations;  // each post, far from the others, is tried once a pass
  } rows[] = {
      {"no quit", -1, 2 * 40},
      {"a quit before the pass", 0, 0},
      {"a quit after the first look", 1, 32},
  };
  for (const auto& r : rows) {
    quit_from_look = r.quit_from_look;
    quit_looks = 0;
    std::vector<entity*> crowd;
    for (int i = 0; i < 40; ++i) crowd.push_back(named(("P" + std::to_string(i)).c_str()));
    collected(crowd);
    EXPECT_EQ(iterations_of_contacts(), r.iterations) << r.name;
  }
  set_platform_services(saved);
}

TEST_F(CollisionPass, a_slow_character_is_never_a_mover_but_still_a_partner) {
  load(start_and("  entity RUNNER walker pos 4 0 0 chunkend\n  entity SLOW walker pos 4.8 0 0 chunkend\n"));
  entity* runner = named("RUNNER");
  entity* slow = named("SLOW");
  stand_still(slow);
  runner->physical->velocity = vector3d(0.00005f, 0, 0);
  collected({runner, slow});
  EXPECT_EQ(iterations_of_contacts(), 0) << "neither moves fast enough";
  runner->physical->velocity = vector3d(1, 0, 0);
  // The runner's iterations only: one in the first pass, at most its budget of 6 in the second.
  EXPECT_LE(iterations_of_contacts(), 1 + 6);
  EXPECT_EQ(runner->pass_stamp, entity::pass_counter);
  EXPECT_NE(slow->pass_stamp, entity::pass_counter) << "never the mover";
  EXPECT_GT((slow->get_abs_position() - runner->get_abs_position()).length(), 0.8f) << "pushed apart";
}

TEST_F(CollisionPass, characters_that_except_each_other_pass_through) {
  load(start_and("  entity A walker pos 4 0 0 chunkend\n  entity B walker pos 4.5 0 0 chunkend\n"));
  entity* a = named("A");
  entity* b = named("B");
  a->add_collision_exception(b);
  a->physical->velocity = vector3d(1, 0, 0);
  b->physical->velocity = vector3d(-1, 0, 0);
  collected({a, b});
  world->resolve_entity_contacts(1.0f / 60.0f);
  EXPECT_TRUE(test::vec_near(a->get_abs_position(), vector3d(4, 0, 0)));
  EXPECT_TRUE(test::vec_near(b->get_abs_position(), vector3d(4.5f, 0, 0)));
}

TEST_F(CollisionPass, a_capsule_against_a_static_box_is_resolved_in_the_first_pass) {
  // The box stands at x 1 .. 3, 3 high; the runner's capsule (radius 0.5) reaches 0.2 into its wall.
  load(start_and("  entity PLATFORM platform pos 0 0 0 chunkend\n  entity RUNNER walker pos 0.7 1 2 chunkend\n"));
  entity* runner = named("RUNNER");
  ASSERT_TRUE(named("PLATFORM")->ext->collision_box.has_value());
  runner->physical->velocity = vector3d(1, 0, 0);
  collected({runner});
  // Pass 0 finds the box through the region's static index; the response moves the runner out.
  world->resolve_entity_contacts(1.0f / 60.0f);
  EXPECT_LE(runner->get_abs_position().x, 0.5f + 0.01f);
  EXPECT_TRUE(runner->physical->flags & pi::TOUCHED);
}

TEST_F(CollisionPass, the_frame_ends_with_no_horizontal_velocity_unless_launched) {
  // B flies high: landing would end its launch.
  load(start_and("  entity A walker pos 4 0 3 chunkend\n  entity B walker pos -4 8 3 chunkend\n"));
  entity* a = named("A");
  entity* b = named("B");
  a->physical->velocity = vector3d(1, -2, 1);
  b->physical->velocity = vector3d(1, -2, 1);
  b->physical->flags |= pi::LAUNCHED;
  collected({a, b});
  world->resolve_collisions(1.0f / 60.0f);
  EXPECT_EQ(a->physical->velocity.x, 0.0f);
  EXPECT_EQ(a->physical->velocity.z, 0.0f);
  EXPECT_EQ(b->physical->velocity.x, 1.0f);
  EXPECT_EQ(b->physical->velocity.z, 1.0f);
}

// The open point of the world sweep: a body that the floor update has just landed keeps its
// landing instead of going back to its height at the start of the frame.
TEST_F(CollisionPass, a_falling_body_that_lands_stays_on_the_floor) {
  load(start_and("  entity DROP walker pos 2 1.0 5 chunkend\n"));
  entity* drop = named("DROP");
  collected({drop});
  drop->set_rel_position(vector3d(2, 0.02f, 5));  // this frame's fall
  drop->physical->velocity = vector3d(0, -3, 0);
  world->resolve_collisions(1.0f / 60.0f);
  EXPECT_TRUE(drop->physical->on_floor);
  EXPECT_NEAR(drop->get_abs_position().y, 0.0f, 0.03f);
}

TEST_F(CollisionPass, a_body_walking_into_a_wall_slides_and_never_sinks) {
  load(start_and("  entity WALKER walker pos 4 0 9.2 chunkend\n"));
  entity* w = named("WALKER");
  collected({w});
  w->set_rel_position(vector3d(4.3f, 0, 9.8f));  // into the wall at z = 10
  w->physical->on_floor = true;
  w->physical->velocity = vector3d(3, 0, 3);
  world->sweep_against_world();
  const vector3d p = w->get_abs_position();
  EXPECT_LT(p.z, 9.8f) << "kept out of the wall";
  EXPECT_GE(p.y, 0.0f) << "no sinking";
  EXPECT_GT(p.x, 4.0f) << "the motion along the wall is kept";
}

TEST_F(CollisionPass, a_body_that_hardly_moved_is_not_swept) {
  load(start_and("  entity STILL walker pos 4 0 9.4 chunkend\n"));
  entity* s = named("STILL");
  collected({s});
  s->set_rel_position(vector3d(4, 0, 9.405f));  // 0.005: below the sweep's least move
  world->sweep_against_world();
  EXPECT_TRUE(test::vec_near(s->get_abs_position(), vector3d(4, 0, 9.405f)));
}

// Crates dropped on the floor with the origin at the capsule's lowest point (as the sample level's
// crate) and at its middle: each comes to rest with its capsule on the floor, within the frames a
// fall of one metre takes and a few more; the one whose origin is its feet stands on the floor.
TEST_F(CollisionPass, a_dropped_body_comes_to_rest_on_the_floor_whatever_its_origin) {
  struct row {
    const char* kind;
    const char* name;
    const char* capsule;
    float bottom;  // of the capsule, below the origin
    bool on_floor;
  } rows[] = {
      {"bottom", "BOTTOM", "base 0 0.4 0 end 0 0.6 0 radius 0.4", 0.0f, true},
      {"centre", "CENTRE", "base 0 -0.1 0 end 0 0.1 0 radius 0.4", 0.5f, false},
  };
  std::string blocks;
  float x = 2.0f;
  for (const row& r : rows) {
    write(std::string("entities/") + r.kind + ".ent", std::string("NEWENT node ") + r.kind + " entity collide capsule x chunkend\n");
    write(std::string("entities/") + r.kind + ".enx",
          std::string("collision_data: CAPSULE: ") + r.capsule + " chunkend chunkend\nphysics: mass 2.0 chunkend\n");
    blocks += std::string("  entity ") + r.name + " " + r.kind + " pos " + std::to_string(x) + " " +
              std::to_string(1.0f + r.bottom) + " 3 chunkend\n";
    x += 3.0f;
  }
  load(start_and(blocks));
  const entity_services saved = get_entity_services();
  entity_services_table().frame_advance = [](entity* e, float dt) { e->frame_advance(dt); };
  entity_services_table().record_last_position = [](entity* e) { e->update_last_po(); };
  const float dt = 1.0f / 60.0f;
  for (int i = 0; i < 50; ++i) world->frame_advance(dt);
  float settled[2];
  for (int i = 0; i < 2; ++i) settled[i] = named(rows[i].name)->get_abs_position().y;
  for (int i = 0; i < 10; ++i) world->frame_advance(dt);
  entity_services_table() = saved;
  for (int i = 0; i < 2; ++i) {
    const row& r = rows[i];
    entity* e = named(r.name);
    const float y = e->get_abs_position().y;
    EXPECT_NEAR(y - r.bottom, 0.0f, 0.03f) << r.kind << ": its capsule rests on the floor";
    EXPECT_NEAR(y, settled[i], 0.01f) << r.kind << ": and stays there";
    if (r.on_floor) {
      EXPECT_TRUE(e->physical->on_floor) << r.kind;
    }
  }
}

// What a run of world frames left behind: every pair that reached the narrow test, in order, and
// the position, velocity and contact flags of every entity, to the bit.
struct run_record {
  std::vector<std::string> pairs;
  std::vector<uint32_t> state;
};

std::vector<std::string>* observed_pairs = nullptr;
bool query_in_response = false;

void note_pair(entity* a, entity* b) {
  observed_pairs->push_back(std::string(a->id.get_name().c_str()) + "-" + b->id.get_name().c_str());
  if (!query_in_response || a->get_primary_region() == nullptr) return;
  // A response that asks the world about entities, as a probe of its own would: it moves the stamp
  // counter on and stamps every entity of the mover's region it walks.
  const vector3d p = a->get_abs_position();
  vector3d hit, normal;
  level_world::instance->world_segment_query(p + vector3d(-20, 1, 0), p + vector3d(20, 1, 0), a->get_primary_region(),
                                             level_world::qf_colliders | level_world::qf_scanable, hit, normal, nullptr,
                                             nullptr);
}

// How a run finds partners and the sweep's query candidates, and whether each response asks the
// world a question of its own.
struct run_mode {
  bool whole_lists;
  bool queries_in_responses;
};
constexpr run_mode game_searches{false, false};
constexpr run_mode whole_list_walks{true, false};
constexpr run_mode responses_asking{false, true};

class CollisionPassSearch : public CollisionPass {
protected:
  CollisionPassSearch() {
    write("entities/crate.ent", "NEWENT node crate entity collide capsule x chunkend\n");
    write("entities/crate.enx",
          "collision_data: CAPSULE: base 0 0.4 0 end 0 0.6 0 radius 0.4 chunkend chunkend\nphysics: mass 2.0 chunkend\n");
    saved_services = get_entity_services();
    entity_services_table().frame_advance = [](entity* e, float dt) { e->frame_advance(dt); };
    entity_services_table().record_last_position = [](entity* e) { e->update_last_po(); };
  }
  ~CollisionPassSearch() override {
    entity_services_table() = saved_services;
    set_mode(game_searches);
    collision_pass_testing::pair_observer = nullptr;
  }

  static void set_mode(run_mode mode) {
    collision_pass_testing::set_partner_search(mode.whole_lists ? collision_pass_testing::partner_search::whole_list
                                                                : collision_pass_testing::partner_search::grid);
    world_query_testing::set_entity_search(mode.whole_lists ? world_query_testing::entity_search::whole_list
                                                            : world_query_testing::entity_search::index);
    query_in_response = mode.queries_in_responses;
  }

  // What step leaves, run the given way.
  run_record record_of(run_mode mode, const std::function<void()>& step) {
    run_record record;
    observed_pairs = &record.pairs;
    collision_pass_testing::pair_observer = &note_pair;
    set_mode(mode);
    step();
    collision_pass_testing::pair_observer = nullptr;
    set_mode(game_searches);
    for (entity* e : world->entities) {
      if (e == nullptr) continue;
      const vector3d p = e->get_abs_position();
      vector3d v;
      e->get_velocity(v);
      for (float f : {p.x, p.y, p.z, v.x, v.y, v.z}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        record.state.push_back(bits);
      }
      record.state.push_back(e->physical ? e->physical->flags : 0u);
    }
    return record;
  }
  // The level loaded (every collision entity given its geometry's reach, as it has no mesh to size
  // it), then step run twice from the same memory: the tried way in a forked copy of the process,
  // the reference way here (by default the game's grids, then the walks over whole lists). The two
  // runs see the same addresses, so the same region order. Answers the pairs of the reference, which
  // the tried run matched pair for pair and bit for bit.
  std::vector<std::string> expect_same_runs(const std::string& instances, const std::function<void()>& step,
                                            run_mode tried = game_searches, run_mode reference = whole_list_walks) {
    world.reset();
    collision_bank::clear();
    world = std::make_unique<world_dynamics_system>();
    load(instances);
    for (entity* e : world->entities) {
      if (e != nullptr && e->get_colgeom() != nullptr) e->set_radius(e->get_colgeom()->get_radius());
    }
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      const run_record grid = record_of(tried, step);
      std::string bytes;
      for (const std::string& p : grid.pairs) bytes += p + "\n";
      bytes += "\n";
      bytes.append(reinterpret_cast<const char*>(grid.state.data()), grid.state.size() * 4);
      for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(channel[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) _exit(1);
        done += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(channel[1]);
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the tried run ended badly";
    run_record grid;
    size_t at = 0;
    for (size_t end; (end = bytes.find('\n', at)) != std::string::npos && end > at; at = end + 1) {
      grid.pairs.push_back(bytes.substr(at, end - at));
    }
    at += 1;
    grid.state.resize((bytes.size() - std::min(at, bytes.size())) / 4);
    if (!grid.state.empty()) std::memcpy(grid.state.data(), bytes.data() + at, grid.state.size() * 4);

    const run_record whole = record_of(reference, step);
    EXPECT_EQ(whole.pairs, grid.pairs);
    EXPECT_EQ(whole.state, grid.state);
    return whole.pairs;
  }
  void run_frames(int count) {
    for (int i = 0; i < count; ++i) world->frame_advance(1.0f / 60.0f);
  }

  entity_services saved_services;
};

// One line of a scene's instances: an entity of that kind at that place.
std::string instance(const std::string& name, const char* kind, float x, float y, float z) {
  return "  entity " + name + " " + kind + " pos " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(z) + " chunkend\n";
}

// Crates, characters, posts and platforms at random (a fixed seed), a crowd of them in the door
// between the rooms, so that movers lie in both rooms.
std::string crowded_scene() {
  std::mt19937 random(20261219);
  std::uniform_real_distribution<float> along(-9.0f, 9.0f), height(0.0f, 4.0f), door_x(-1.2f, 1.2f),
      door_z(-2.0f, 2.0f);
  std::string blocks;
  auto place = [&](const char* name, int i, const char* kind, float x, float y, float z) {
    blocks += instance(name + std::to_string(i), kind, x, y, z);
  };
  for (int i = 0; i < 90; ++i) place("CRATE", i, "crate", along(random), height(random), along(random));
  for (int i = 0; i < 30; ++i) place("DOOR", i, "crate", door_x(random), height(random), door_z(random));
  for (int i = 0; i < 10; ++i) place("WALKER", i, "walker", along(random), height(random), along(random));
  for (int i = 0; i < 12; ++i) place("POST", i, "post", along(random), 0.0f, along(random));
  for (int i = 0; i < 4; ++i) place("PLATFORM", i, "platform", along(random) - 2.0f, 0.0f, along(random) - 2.0f);
  place("GATE", 0, "platform", -2.0f, 0.0f, -2.0f);  // its box stands in the door
  return blocks;
}

// The crowd falling and pushing for 40 frames: the grids meet the same pairs in the same order as
// the walks over whole lists, the world sweep's queries find the same hits, and every body ends the
// same to the bit.
TEST_F(CollisionPassSearch, the_grid_meets_the_pairs_of_the_whole_list_walk_in_its_order) {
  const std::vector<std::string> pairs = expect_same_runs(start_and(crowded_scene()), [this] { run_frames(40); });
  EXPECT_GT(pairs.size(), 1000u) << "the scene is crowded enough to tell";
}

// Crates falling through a field of slabs (meshes of the second pass) and onto one another: every
// moved body is swept against the slabs through the query index, and each ends where the sweep over
// whole lists leaves it, to the bit.
TEST_F(CollisionPassSearch, the_sweep_through_the_query_index_stops_bodies_where_the_whole_lists_do) {
  write("entities/slab.ent", "NEWENT node slab entity collide meshfile slab x chunkend\n");
  tools::coll_description slab;
  slab.add_box({-0.6f, 0, -0.6f}, {0.6f, 0.25f, 0.6f});
  write("entities/slab.coll", tools::coll_bytes(slab));
  std::mt19937 random(35);
  std::uniform_real_distribution<float> along(-9.0f, 9.0f), low(0.3f, 2.5f), high(1.0f, 6.0f);
  std::string blocks;
  for (int i = 0; i < 70; ++i) blocks += instance("SLAB" + std::to_string(i), "slab", along(random), low(random), along(random));
  // Falling blocks: bodies of mesh geometry, which later bodies' sweeps meet where the sweep left them.
  write("entities/block.ent", "NEWENT node block entity collide meshfile block x chunkend\n");
  write("entities/block.enx", "physics: mass 2.0 chunkend\n");
  tools::coll_description block;
  block.add_box({-0.4f, 0, -0.4f}, {0.4f, 0.8f, 0.4f});
  write("entities/block.coll", tools::coll_bytes(block));
  for (int i = 0; i < 90; ++i) blocks += instance("CRATE" + std::to_string(i), "crate", along(random), high(random), along(random));
  for (int i = 0; i < 60; ++i) blocks += instance("BLOCK" + std::to_string(i), "block", along(random), high(random), along(random));
  expect_same_runs(start_and(blocks), [this] {
    for (entity* e : world->entities) {
      // Slabs hang where they are placed, in the collision lists and not among the static boxes.
      if (e != nullptr && e->ext != nullptr && e->physical == nullptr) e->ext->collision_box.reset();
    }
    run_frames(40);
  });
}

// A block swept into the wall goes back to where it was; the next block's sweep meets it there, as
// the whole lists do, since the index was told of the move.
TEST_F(CollisionPassSearch, a_body_the_sweep_moved_is_met_where_it_went_by_the_next_sweep) {
  write("entities/block.ent", "NEWENT node block entity collide meshfile block x chunkend\n");
  write("entities/block.enx", "physics: mass 2.0 chunkend\n");
  tools::coll_description block;
  block.add_box({-0.4f, 0, -0.4f}, {0.4f, 0.8f, 0.4f});
  write("entities/block.coll", tools::coll_bytes(block));
  std::string blocks = instance("FIRST", "block", 4, 1, 5) + instance("SECOND", "block", 2, 1.4f, 5);
  // Posts away from the blocks, so that the list is long enough for its grid to be read.
  for (int i = 0; i < 60; ++i) {
    blocks += instance("POST" + std::to_string(i), "post", 1.0f + 0.5f * static_cast<float>(i % 16), 0,
                       -9.0f + static_cast<float>(i / 16));
  }
  expect_same_runs(start_and(blocks), [this] {
    entity* first = named("FIRST");
    entity* second = named("SECOND");
    collected({first, second});
    first->set_rel_position(vector3d(4, 1, 10.5f));   // through the wall at z = 10
    second->set_rel_position(vector3d(6, 1.4f, 5));  // through where the first one was
    world->sweep_against_world();
  });
  EXPECT_TRUE(test::vec_near(named("FIRST")->get_abs_position(), vector3d(4, 1, 5))) << "back where it was";
  EXPECT_LT(named("SECOND")->get_abs_position().x, 3.7f) << "stopped by the first";
}

// A response that asks the world a question of its own moves the entity stamp counter on and stamps
// what its query walks: the pass still skips exactly its own movers, so the pairs and the bodies end
// as they do when no response asks anything.
TEST_F(CollisionPassSearch, queries_run_inside_responses_leave_the_pairs_of_the_pass_as_they_were) {
  const std::vector<std::string> pairs =
      expect_same_runs(start_and(crowded_scene()), [this] { run_frames(20); }, responses_asking, game_searches);
  EXPECT_GT(pairs.size(), 500u);
}

// An entity of a scene below: its radius and whether it is filed in both rooms.
struct placed {
  const char* name;
  float radius;
  bool both_rooms;
};

// A mover in both rooms is pushed by a gate in the first room it reads toward a partner filed in
// both rooms, just out of its reach there and beyond the grid's cells around it: the walk over
// whole lists gave that partner its pair stamp in the first room, so it is not met in the second.
// Then a mover pushes a body across a cell edge into the reach of a later mover, which meets it; and
// a pushed mover carries its child into its own reach, later in the list.
TEST_F(CollisionPassSearch, partners_moved_or_seen_during_the_pass_are_met_as_the_whole_list_walk_meets_them) {
  write("entities/roller.ent", "NEWENT node roller entity collide capsule x chunkend\n");
  write("entities/roller.enx",
        "collision_data: CAPSULE: base 0 0.5 0 end 0 1.5 0 radius 0.5 chunkend chunkend\nphysics: mass 1.0 chunkend\n");
  write("entities/heavy.ent", "NEWENT node heavy entity collide capsule x chunkend\n");
  write("entities/heavy.enx",
        "collision_data: CAPSULE: base 0 0.5 0 end 0 1.5 0 radius 0.5 chunkend chunkend\nphysics: mass 50.0 chunkend\n");
  write("entities/gate.ent", "NEWENT node gate entity collide meshfile gate x chunkend\n");
  tools::coll_description box;
  box.add_box({-1, 0, -1}, {1, 3, 1});
  write("entities/gate.coll", tools::coll_bytes(box));
  struct scene {
    const char* what;
    const char* blocks;
    std::vector<placed> entities;
    std::vector<const char*> movers;
    const char* must_meet;  // a pair the walk meets (empty: none asked)
    const char* must_not_meet;
  } scenes[] = {
      {"a partner stamped far in the first room",
       "  entity MOVER roller pos 0 1 0.49 chunkend\n  entity NEAR roller pos 0 1 2.0 chunkend\n"
       "  entity GATE gate pos 0 1 -0.81 chunkend\n",
       {{"MOVER", 0.5f, true}, {"NEAR", 1.0f, true}, {"GATE", 1.0f, true}, {"HERO", 0.5f, false}},
       {"MOVER"}, "MOVER-GATE", "MOVER-NEAR"},
      {"a body pushed across a cell edge",
       "  entity PUSHER heavy pos 5 1 1.15 chunkend\n  entity BODY roller pos 5 1 1.95 chunkend\n"
       "  entity LATER roller pos 5 1 3.5125 chunkend\n",
       {{"PUSHER", 0.5f, false}, {"BODY", 1.0f, false}, {"LATER", 0.5f, false}, {"HERO", 0.5f, false}},
       {"PUSHER", "LATER"}, "LATER-BODY", ""},
      {"an entity carried along by a pushed mover",
       "  entity CARRIER roller pos 5 1 1.5125 chunkend\n  entity GATE gate pos 5 1 0.2125 chunkend\n"
       "  entity CARRIED post pos 5 1 -0.01 chunkend\n",
       {{"CARRIER", 0.5f, false}, {"GATE", 1.0f, false}, {"CARRIED", 1.0f, false}, {"HERO", 0.5f, false}},
       {"CARRIER"}, "CARRIER-CARRIED", ""},
  };
  // Posts far off in both rooms, so that the lists are long enough for the grid to be read.
  std::string fillers;
  for (int i = 0; i < 80; ++i) {
    fillers += "  entity FILL" + std::to_string(i) + " post pos " + std::to_string((i % 2 == 0 ? -6.0f : 6.0f) - (i % 8) * 0.4f) +
               " 6 " + std::to_string(-9.0f + (i / 8) * 0.4f) + " chunkend\n";
  }
  for (const scene& sc : scenes) {
    SCOPED_TRACE(sc.what);
    const std::vector<std::string> pairs = expect_same_runs(start_and(sc.blocks + fillers), [&] {
      for (entity* e : world->entities) {
        if (e != nullptr && e->get_colgeom() != nullptr) e->set_radius(0.5f);
      }
      for (const placed& p : sc.entities) {
        entity* e = named(p.name);
        ASSERT_NE(e, nullptr) << p.name;
        e->set_radius(p.radius);
        if (p.both_rooms) {
          for (float x : {-0.5f, 0.5f}) e->force_region(world->level_space->find_region_entry(vector3d(x, 1, 0)));
          ASSERT_EQ(e->regions.size(), 2u) << p.name;
        }
        if (e->physical) stand_still(e);
        e->update_colgeom_po(nullptr);
        e->update_last_po();
      }
      if (auto* gate = named("GATE")) gate->ext->collision_box.reset();  // a mesh of the second pass
      if (entity* carried = named("CARRIED")) {
        carried->link->set_parent(named("CARRIER"));
        carried->set_rel_position(vector3d(0, 0, -1.5225f));
        carried->update_colgeom_po(nullptr);
      }
      world->active_this_frame.clear();
      for (const char* m : sc.movers) world->active_this_frame.push_back(named(m));
      world->collision_candidates = world->active_this_frame;
      world->last_dt = 1.0f / 60.0f;
      world->resolve_entity_contacts(1.0f / 60.0f);
    });
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), sc.must_meet), pairs.end()) << sc.must_meet;
    if (*sc.must_not_meet != '\0') {
      EXPECT_EQ(std::find(pairs.begin(), pairs.end(), sc.must_not_meet), pairs.end()) << sc.must_not_meet;
    }
  }
}

}  // namespace
}  // namespace zv
