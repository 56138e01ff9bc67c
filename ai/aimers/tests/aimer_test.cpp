// Aimers: the "aimers:" block with its nodes and shares, tracking in the nodes' frames and in the
// entity's, the limits with return_on_max and stay_on_max, the short way round, the near point,
// switching, clones, and records without a node.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ai/aimers/aimer.h"
#include "ai/testing/ai_fixture.h"

namespace zv {
namespace {

using testing_support::fatal_text;

constexpr float pi = 3.14159265f;

// The fixture builds one AI per call from an aimer block and drives its aimers by hand. Poses are
// remembered by entity address, so a test that builds entities in a loop clears rest_poses
// together with entities: a later entity could be allocated at an old address and would be handed
// the old pose.
class Aimer : public testing_support::ai_test {
protected:
  // An AI on a plain entity at the origin facing +z, with the aimers of the block.
  ai_component& aiming(const std::string& block) {
    ai_component& ai = make_ai("SENTRY");
    // The two added chunkends close the aimer and then the "aimers:" list, so the block passed in
    // is one aimer whose own chunks are closed but which is itself left open.
    read(ai, "aimers: " + block + " chunkend chunkend");
    return ai;
  }
  // Frames of the aimer, each starting from the node's rest pose (as the animation would put it):
  // the pose it had at its first frame.
  void run(aimer& a, entity* node, int frames, float dt = 0.1f) {
    auto found = rest_poses.find(node);
    // Only the first run for a node records its pose. Later runs in the same test reuse it, since
    // by then the node's rel_po already holds the turn of the last frame.
    if (found == rest_poses.end()) found = rest_poses.emplace(node, node->rel_po).first;
    for (int f = 0; f < frames; ++f) {
      // update adds the aimer's rotation to whatever pose it finds. Without this reset the turns
      // of successive frames would pile up, and a rotation held at 0.5 would spin the node by 0.5
      // more each frame.
      node->set_rel_po(found->second);
      a.update(dt);
    }
  }
  std::map<entity*, po> rest_poses;
  // The point at that yaw (radians, positive to the left) and pitch, 10 units away.
  static vector3d point_at(float yaw, float pitch = 0.0f) {
    // Left is -x for an entity facing +z: yaw 0 gives (0, 0, 10), yaw pi/2 gives (-10, 0, 0), and
    // pitch 0.3 lifts y to about 2.96.
    return vector3d(-std::sin(yaw) * std::cos(pitch) * 10.0f, std::sin(pitch) * 10.0f,
                    std::cos(yaw) * std::cos(pitch) * 10.0f);
  }
};

// The block names HEAD twice. The second entry changes only return_on_max and inverse_facing, so
// the speed, limits and nodes checked below must survive from the first. Keys and member names are
// given in mixed case to show that case does not matter.
TEST_F(Aimer, the_block_reads_keys_in_radians_and_degrees_and_normalises_the_shares) {
  conglomerate* body = make_conglomerate("TURRET", {"BASE", "GUN"});
  ai_component& ai = ai_of(body);
  read(ai,
       "aimers: a HEAD\n"
       "  Stay_On_Max use_node_vectors use_abs_facing inverse_facing\n"
       "  rot_speed 2 max_h_rot_deg 80 min_h_rot -0.5 max_v_rot_deg 45 min_v_rot_deg -30\n"
       "  dual_aim_node base gun\n"
       "  nodes: node: name BASE h_percent 50 v_percent 0 chunkend node: name gun h_percent 50 v_percent 30 chunkend"
       "  node: name MISSING h_percent 0 chunkend chunkend\n"
       "chunkend b GUN rot_speed_deg 90 nodes: chunkend chunkend\n"
       "c HEAD return_on_max non_inverse_facing chunkend chunkend");
  ASSERT_EQ(ai.aimers.size(), 2u) << "HEAD read twice into one";
  aimer& a = *ai.aimers[0];
  EXPECT_FALSE(a.enabled);
  EXPECT_TRUE(a.return_on_max) << "the second block set it back";
  EXPECT_FALSE(a.inverse_facing);
  EXPECT_TRUE(a.use_node_vectors);
  EXPECT_TRUE(a.use_abs_facing);
  EXPECT_FLOAT_EQ(a.rot_speed, 2.0f);
  EXPECT_FLOAT_EQ(a.max_h_rot, 80 * 0.017453292f);
  EXPECT_FLOAT_EQ(a.min_h_rot, -0.5f);
  EXPECT_FLOAT_EQ(a.max_v_rot, 45 * 0.017453292f);
  EXPECT_FLOAT_EQ(a.min_v_rot, -30 * 0.017453292f);
  // dual_aim_node takes two names: the first sets aim_node, the second dual_aim_node, and both are
  // also the current nodes until a goal sets others.
  EXPECT_EQ(a.aim_node, body->get_member(pooled_string("BASE")));
  EXPECT_EQ(a.dual_aim_node, body->get_member(pooled_string("GUN")));
  EXPECT_EQ(a.current_aim_node, a.aim_node);
  EXPECT_EQ(a.current_dual_node, a.dual_aim_node);
  ASSERT_EQ(a.nodes.size(), 3u);
  // Shares are divided by their sum per axis: h 50, 50 and 0 add up to 100 and give 0.5 each for
  // the first two, while v 0 and 30 add up to 30 and give the second node 1.
  EXPECT_FLOAT_EQ(a.nodes[0].h_percent, 0.5f);
  EXPECT_FLOAT_EQ(a.nodes[1].h_percent, 0.5f);
  EXPECT_FLOAT_EQ(a.nodes[1].v_percent, 1.0f) << "a single v share gets the whole turn";
  EXPECT_EQ(a.nodes[2].node, nullptr) << "a member it does not have";
  aimer& b = *ai.aimers[1];
  EXPECT_EQ(b.name, packed_name("GUN"));
  EXPECT_FLOAT_EQ(b.rot_speed, pi / 2.0f);
  EXPECT_EQ(b.aim_node, body) << "the owner's entity unless named";
  EXPECT_TRUE(b.nodes.empty());
  EXPECT_FLOAT_EQ(b.max_h_rot, pi / 2.0f);
  EXPECT_EQ(b.aim_alignment, -1.0f);
}

TEST_F(Aimer, bad_data_in_a_block_is_fatal_and_names_the_entity) {
  // SENTRY is a plain entity, so any node name but SELF is fatal, even as the second of a pair.
  // The chunk named in the report shows how deep the bad key stood: in the aimer, directly in its
  // nodes, or in a single node.
  const struct {
    const char* block;
    const char* report;
  } cases[] = {
      {"a HEAD spin 3 chunkend", "Bad data in 'aimers:' chunk for entity 'SENTRY'"},
      {"a HEAD aim_node NECK chunkend", "Bad data in 'aimers:' chunk for entity 'SENTRY'"},
      {"a HEAD dual_aim_node SELF NECK chunkend", "Bad data in 'aimers:' chunk for entity 'SENTRY'"},
      {"a HEAD nodes: name SELF chunkend chunkend", "Bad data in 'aimers::nodes:' chunk for entity 'SENTRY'"},
      {"a HEAD nodes: node: h_share 3 chunkend chunkend chunkend",
       "Bad data in 'aimers::nodes::node:' chunk for entity 'SENTRY'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    entity* e = make_entity("SENTRY");
    EXPECT_NE(fatal_text([&] { read(ai_of(e), std::string("aimers: ") + c.block + " chunkend chunkend"); }).find(c.report),
              std::string::npos);
    // Every case starts on a new SENTRY, so no aimer of a block that failed part-way is present
    // when the next block is read.
    remove(e);
  }
  entity* e = make_entity("SENTRY");
  read(ai_of(e), "aimers: a HEAD aim_node self dual_aim_node SELF SELF chunkend chunkend chunkend");
  EXPECT_EQ(ai_of(e).aimers[0]->aim_node, e) << "SELF names the owner of any kind";
}

TEST_F(Aimer, a_step_turns_at_most_its_speed_and_goes_the_short_way_round) {
  const struct {
    float from, to, step, expected;
  } cases[] = {
      {0.5f, -0.5f, 0.1f, 0.4f},
      {1.0f, 1.05f, 0.1f, 1.05f},
      {3.0f, -3.0f, 0.1f, 3.0f - 2.0f * pi + 0.1f},  // through pi, not through 0
      {-3.0f, 3.0f, 0.1f, -3.0f + 2.0f * pi - 0.1f},
      {1.0f, -2.5f, 0.1f, 1.0f - 2.0f * pi + 0.1f},  // 3.5 apart through 0, 2.78 through pi
      {2.0f, 2.5f, 0.1f, 2.1f},
  };
  for (const auto& c : cases) {
    float r = c.from;
    step_rotation(r, c.to, c.step);
    EXPECT_NEAR(r, c.expected, 1e-5f) << c.from << " -> " << c.to;
  }
}

TEST_F(Aimer, a_head_tracks_a_point_within_its_limits_in_both_modes) {
  const struct {
    const char* mode;
    float yaw, pitch;
  } cases[] = {{"use_node_vectors", 0.6f, 0.0f}, {"use_node_vectors", -0.6f, 0.0f}, {"use_node_vectors", 0.0f, 0.3f},
               {"use_node_vectors", 0.0f, -0.3f}, {"use_entity_vectors", 0.6f, 0.3f}, {"use_entity_vectors", -0.6f, -0.3f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.yaw) + " " + std::to_string(c.pitch));
    ai_component& ai = aiming(std::string("h HEAD ") + c.mode +
                              " rot_speed 1 nodes: node: name SELF h_percent 100 v_percent 100 chunkend chunkend");
    aimer& a = *ai.aimers[0];
    a.set_enabled(true);
    a.aim_point = point_at(c.yaw, c.pitch);
    // At rot_speed 1 and 0.1 s a frame the node turns 0.1 rad per frame. Even the smallest turn
    // here, 0.3, has at least 0.1 rad left after two frames, and cos 0.1 is 0.995, below the 0.999
    // tested.
    run(a, ai.owner, 2);
    EXPECT_LT(a.aim_alignment, 0.999f) << "it turns at rot_speed, 0.2 rad in 2 frames";
    run(a, ai.owner, 20);
    EXPECT_GT(a.aim_alignment, 0.9999f);
    const vector3d forward = ai.owner->get_abs_po()->get_z_facing();
    // The facing must equal the direction of point_at, which is the same formula without the
    // factor 10, so a turn to the wrong side fails on its sign.
    EXPECT_NEAR(forward.x, -std::sin(c.yaw) * std::cos(c.pitch), 1e-3f);
    EXPECT_NEAR(forward.y, std::sin(c.pitch), 1e-3f);
    entities.clear();
    rest_poses.clear();
  }
}

TEST_F(Aimer, an_aim_value_is_kept_beside_the_aim_point_and_changes_no_turn) {
  std::vector<vector3d> faced;
  for (float value : {0.0f, 50.0f}) {
    ai_component& ai = aiming("h HEAD use_entity_vectors rot_speed 1 nodes: node: name SELF h_percent 100 v_percent 100 chunkend chunkend");
    aimer& a = *ai.aimers[0];
    a.set_enabled(true);
    a.set_aim_value(value);
    a.aim_point = point_at(0.6f, 0.2f);
    // Three frames turn 0.3 of the 0.6 yaw, so the facings are compared in mid-turn: a value that
    // altered the speed would show as well as one that altered the final pose.
    run(a, ai.owner, 3);
    EXPECT_EQ(a.get_aim_value(), value);
    faced.push_back(ai.owner->get_abs_po()->get_z_facing());
    // The caller owns a clone, hence the delete below.
    aimer* copy = a.clone(&ai);
    EXPECT_EQ(copy->get_aim_value(), 0.0f) << "the value is the aiming goal's, not a setting";
    delete copy;
    entities.clear();
    rest_poses.clear();
  }
  EXPECT_NEAR((faced[0] - faced[1]).length(), 0.0f, 1e-6f);
}

TEST_F(Aimer, a_target_beyond_a_limit_returns_the_node_or_holds_it_at_the_limit) {
  const struct {
    const char* keys;
    float expected_h;  // after the target moved from 50 to 70 degrees, with max_h_rot 60
    float expected_v;
  } cases[] = {
      {"use_node_vectors return_on_max", 0.0f, 0.0f},
      {"use_node_vectors stay_on_max", 60.0f, 20.0f},
      {"use_entity_vectors return_on_max", 0.0f, 0.0f},
      {"use_entity_vectors stay_on_max", 0.0f, 0.0f},  // the entity's frame always returns
  };
  // One step is 0.2 rad, so 20 frames are ample for 50 degrees (0.873 rad). When the target moves
  // to 70 degrees, past the limit of 60, a returning aimer stands at 0.673 after one frame and at
  // 0 in the end. The pitch of 20 degrees is within its own limit, yet it goes back to 0 together
  // with the yaw.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ai_component& ai = aiming(std::string("h HEAD ") + c.keys +
                              " max_h_rot_deg 60 rot_speed 2 nodes: node: name SELF h_percent 1 v_percent 1 chunkend"
                              " chunkend");
    aimer& a = *ai.aimers[0];
    a.set_enabled(true);
    const float deg = 0.017453292f;
    a.aim_point = point_at(50 * deg, 20 * deg);
    run(a, ai.owner, 20);
    // In the nodes' frames every record keeps its own rotation; in the entity's frame the aimer
    // keeps one for all its nodes. The test must read the one that its mode moves.
    const float h = a.use_node_vectors ? a.nodes[0].cur_h_rot : a.cur_h_rot;
    EXPECT_NEAR(std::fabs(h), 50 * deg, 1e-3f) << "within the limit it follows";
    a.aim_point = point_at(70 * deg, 20 * deg);
    run(a, ai.owner, 1);
    const float h1 = a.use_node_vectors ? a.nodes[0].cur_h_rot : a.cur_h_rot;
    if (c.expected_h == 0.0f) {
      EXPECT_NEAR(std::fabs(h1), 50 * deg - 0.2f, 1e-4f) << "it swings back at rot_speed";
    }
    run(a, ai.owner, 20);
    const float h2 = a.use_node_vectors ? a.nodes[0].cur_h_rot : a.cur_h_rot;
    const float v2 = a.use_node_vectors ? a.nodes[0].cur_v_rot : a.cur_v_rot;
    EXPECT_NEAR(std::fabs(h2), c.expected_h * deg, 1e-3f);
    EXPECT_NEAR(std::fabs(v2), c.expected_v * deg, 2e-2f);
    entities.clear();
    rest_poses.clear();
  }
}

TEST_F(Aimer, an_aim_point_at_the_node_turns_it_back_to_its_pose) {
  ai_component& ai = aiming("h HEAD use_node_vectors nodes: node: name SELF h_percent 1 chunkend chunkend");
  aimer& a = *ai.aimers[0];
  a.set_enabled(true);
  a.aim_point = point_at(0.5f);
  run(a, ai.owner, 10);
  ASSERT_NEAR(a.nodes[0].cur_h_rot, 0.5f, 1e-3f);
  // The point is only about 0.07 from the node, too near to give a direction, so the target
  // becomes 0. The default speed of pi/2 takes off pi/20 = 0.157 a frame, and 0.5 is gone after
  // four frames.
  a.aim_point = vector3d(0.05f, 0.05f, 0.0f);
  run(a, ai.owner, 1);
  EXPECT_NEAR(a.nodes[0].cur_h_rot, 0.5f - pi / 20.0f, 1e-4f);
  run(a, ai.owner, 5);
  EXPECT_NEAR(a.nodes[0].cur_h_rot, 0.0f, 1e-5f);
}

TEST_F(Aimer, switching_resets_the_rotations_and_switching_off_clears_the_region_check) {
  ai_component& ai = aiming("h HEAD nodes: node: name SELF h_percent 1 chunkend chunkend");
  aimer& a = *ai.aimers[0];
  a.set_enabled(true);
  a.aim_point = point_at(0.5f);
  run(a, ai.owner, 3);
  a.region_check = true;
  // Switching on what is already on must do nothing: a goal may ask for it every frame, and a
  // reset each time would keep the aimer from ever turning.
  a.set_enabled(true);
  EXPECT_NE(a.cur_h_rot, 0.0f) << "no change, no reset";
  EXPECT_TRUE(a.region_check);
  a.set_enabled(false);
  EXPECT_EQ(a.cur_h_rot, 0.0f);
  EXPECT_EQ(a.aim_alignment, -1.0f);
  EXPECT_FALSE(a.region_check);
  a.set_enabled(true);
  // The check has to be set again because switching off cleared it. With it set, an owner outside
  // the active regions gets no turn at all.
  a.region_check = true;
  run(a, ai.owner, 3);
  EXPECT_EQ(a.cur_h_rot, 0.0f) << "its entity lies in no active region";
}

TEST_F(Aimer, a_record_without_a_node_and_a_point_straight_above_turn_nothing_into_nan) {
  conglomerate* body = make_conglomerate("TURRET", {"GUN"});
  ai_component& ai = ai_of(body);
  read(ai,
       "aimers: h HEAD nodes: node: name GHOST h_percent 1 v_percent 1 chunkend node: name GUN h_percent 1 v_percent 1"
       " chunkend chunkend chunkend v CHEST use_node_vectors nodes: node: name GHOST h_percent 1 chunkend chunkend"
       " chunkend chunkend");
  // The first aimer works in the entity's frame and the second in the nodes' frames. A point
  // straight above has no horizontal part, so normalising that part would divide by zero.
  for (aimer* a : ai.aimers) {
    a->set_enabled(true);
    a->aim_point = vector3d(0.0f, 10.0f, 0.0f);
    for (int f = 0; f < 10; ++f) a->update(0.1f);
    EXPECT_TRUE(std::isfinite(a->cur_h_rot) && std::isfinite(a->cur_v_rot)) << a->name.c_str();
    EXPECT_TRUE(std::isfinite(a->aim_alignment));
  }
  const po& gun = *body->get_member(pooled_string("GUN"))->get_abs_po();
  // The pose is checked besides the rotations, since a NaN could reach the matrix while the
  // aimer's own numbers stay finite.
  for (float m : gun.m) EXPECT_TRUE(std::isfinite(m));
}

TEST_F(Aimer, a_node_that_is_destroyed_goes_missing_and_a_gone_current_node_gives_way_to_its_own) {
  conglomerate* body = make_conglomerate("TURRET", {"BASE", "GUN"});
  ai_component& ai = ai_of(body);
  read(ai,
       "aimers: a HEAD use_node_vectors dual_aim_node base gun\n"
       "  nodes: node: name BASE h_percent 50 chunkend node: name GUN h_percent 50 chunkend chunkend\n"
       "chunkend chunkend");
  aimer& a = *ai.aimers[0];
  a.set_enabled(true);
  a.set_aim_point(point_at(0.5f));
  entity* base = body->get_member(pooled_string("BASE"));
  // The aimer holds its own nodes as plain pointers, so the end of the member must reach it
  // through forget_node. The runs that follow would otherwise use a deleted entity.
  delete body->get_member(pooled_string("GUN"));  // a script's destroy_entity of a member
  EXPECT_EQ(a.dual_aim_node, nullptr);
  EXPECT_EQ(a.nodes[1].node, nullptr) << "the record stays, without its node";
  EXPECT_EQ(a.aim_node, base);
  run(a, base, 3);
  EXPECT_TRUE(a.current_dual_node == nullptr);

  // A goal's current node (a gun's hand) that goes: the aimer's own nodes are current again.
  auto* hand = new entity(entity_id("HAND"), entity_flavor::ENTITY, uint32_t{0});
  // The hand is no member of the body, so nobody calls forget_node for it. Only the handle notices
  // its end, and the next update falls back to BASE.
  a.set_current_nodes(hand, nullptr);
  run(a, base, 1);
  delete hand;
  run(a, base, 2);
  EXPECT_TRUE(a.current_aim_node == base);
}

TEST_F(Aimer, a_clone_takes_the_settings_and_maps_the_nodes_onto_the_new_body) {
  conglomerate* body = make_conglomerate("PROTO", {"NECK", "HEAD"});
  ai_component& proto = ai_of(body);
  read(proto,
       "aimers: h HEAD stay_on_max use_node_vectors max_h_rot 1 min_v_rot -0.25 rot_speed 3 aim_node HEAD "
       "nodes: node: name NECK h_percent 1 chunkend node: name SELF v_percent 3 chunkend chunkend chunkend chunkend");
  aimer& a = *proto.aimers[0];
  // The scale is set at run time and is no setting from the file, so the clone is expected to
  // start at 1 again.
  a.speed_scale = 2.0f;
  conglomerate* other = make_conglomerate("COPY", {"HEAD"});
  ai_component& copy_ai = ai_of(other);
  std::unique_ptr<aimer> copy(a.clone(&copy_ai));
  EXPECT_EQ(copy->owner, &copy_ai);
  EXPECT_EQ(copy->name, packed_name("HEAD"));
  EXPECT_FALSE(copy->return_on_max);
  EXPECT_TRUE(copy->use_node_vectors);
  EXPECT_EQ(copy->max_h_rot, 1.0f);
  EXPECT_EQ(copy->min_v_rot, -0.25f);
  EXPECT_EQ(copy->rot_speed, 3.0f);
  EXPECT_EQ(copy->speed_scale, 1.0f);
  EXPECT_EQ(copy->aim_node, other->get_member(pooled_string("HEAD")));
  EXPECT_EQ(copy->current_aim_node, copy->aim_node);
  ASSERT_EQ(copy->nodes.size(), 2u);
  EXPECT_EQ(copy->nodes[0].node, nullptr) << "the copy's body has no NECK";
  // SELF means the owner of each aimer, so the clone's record points at the new body and not at
  // PROTO. Its v share was already normalised from 3 to 1 in the source.
  EXPECT_EQ(copy->nodes[1].node, other);
  EXPECT_EQ(copy->nodes[1].v_percent, 1.0f);
}

}  // namespace
}  // namespace zv
