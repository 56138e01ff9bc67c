// The entity's life and its table of operations: construction, reset, copies of flags, records,
// components, destruction, and the base behaviour of the operations.
#include "entity/base/entity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/config/startup_options.h"
#include "core/testing/math_expect.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity_interface.h"
#include "entity/base/link_interface.h"
#include "entity/base/tests/entity_support.h"
#include "hwl/graphics/gfx_api.h"
#include "script/testing/level_script_double.h"
#include "visual/testing/fake_visual.h"
#include "world/testing/fake_colgeom.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::entity_test;
using testing_support::fake_capsule;
using testing_support::fake_light_set;
using testing_support::fake_mesh;
using testing_support::fake_visual_rep;
using testing_support::fatal_text;
using testing_support::keyed_component;
using testing_support::recording_ai;

// Checks what an entity does from construction to deletion by setting its fields and components,
// calling one operation and comparing the flag words, records and logs that result. The fixture
// builds a fresh registry and body part table for each test, and both outlive the entities local
// to the test body. Fakes stand in for looks, geometry, AI and level script; they record calls or
// deletions, and ownership is shown by the order of names in a shared log. Some state is static
// and outlives a test, such as the offset table, the live count, the splines and the script
// double, so tests that touch it set it up or put it back themselves.
class Entity : public entity_test {};

// ---- construction ----

TEST_F(Entity, construction_clears_suspended_sets_flag16_and_leaves_the_rest_empty) {
  // The constructor does not store the flags as given: it drops F1_SUSPENDED and adds F1_FLAG16,
  // so word 1 differs from the argument by two bits.
  entity e(entity_id("CRATE"), entity_flavor::MOBILE, F1_SUSPENDED | F1_VISIBLE | F1_MOVES);
  EXPECT_EQ(e.flag_word1, F1_VISIBLE | F1_MOVES | F1_FLAG16);
  EXPECT_EQ(e.flag_word2, 0u);
  EXPECT_EQ(e.flag_word3, 0u);
  EXPECT_EQ(e.flavor, entity_flavor::MOBILE);
  EXPECT_EQ(e.body_part_id, -1);
  EXPECT_EQ(e.bone_index, -1);
  EXPECT_EQ(e.locked_texture_frame, -1);
  EXPECT_EQ(e.get_radius(), 0.0f);
  EXPECT_EQ(e.ext, nullptr);
  EXPECT_EQ(e.move, nullptr);
  EXPECT_TRUE(e.regions.empty());
  EXPECT_EQ(e.rel_po, po());
  // The constructor itself enters the entity in the registry under its id, with no separate call.
  EXPECT_EQ(registry->find_entity(e.id, entity_flavor::MOBILE, false), &e);
}

TEST_F(Entity, the_constructors_take_kind_and_body_part) {
  struct made {
    const char* name;
    std::unique_ptr<entity> e;
    entity_flavor flavor;
    int16_t body_part;
    uint32_t word1;
  };
  // Each row goes through a different overload. Those that take a body part instead of flags start
  // with F1_FLAG16 alone. CHEST is known to the table as 10, while TAIL is new and gets the number
  // 22; a null name gives -1, the same as no part.
  made cases[] = {
      {"flags", std::make_unique<entity>(entity_id(), F1_ACTIVE), entity_flavor::ENTITY, -1, F1_ACTIVE | F1_FLAG16},
      {"kind", std::make_unique<entity>(entity_id(), entity_flavor::LIGHT, F1_ACTIVE), entity_flavor::LIGHT, -1,
       F1_ACTIVE | F1_FLAG16},
      {"part id", std::make_unique<entity>(entity_id(), entity_flavor::ITEM, int16_t{14}), entity_flavor::ITEM, 14,
       F1_FLAG16},
      {"part name", std::make_unique<entity>(entity_id(), entity_flavor::ITEM, "CHEST"), entity_flavor::ITEM, 10,
       F1_FLAG16},
      {"new part", std::make_unique<entity>(entity_id(), entity_flavor::ITEM, "TAIL"), entity_flavor::ITEM, 22,
       F1_FLAG16},
      {"no part", std::make_unique<entity>(entity_id(), entity_flavor::ITEM, static_cast<const char*>(nullptr)),
       entity_flavor::ITEM, -1, F1_FLAG16},
  };
  for (const made& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.e->flavor, c.flavor);
    EXPECT_EQ(c.e->body_part_id, c.body_part);
    EXPECT_EQ(c.e->flag_word1, c.word1);
  }
}

TEST_F(Entity, the_frame_offset_comes_from_the_table_at_three_times_the_id) {
  // Cleared first so that the checks below can tell which entries fill_offset_table writes: the
  // first 64, with values under 64, and nothing beyond.
  for (int i = 0; i < 256; ++i) entity::offset_table[i] = 0;
  entity::fill_offset_table();
  for (int i = 0; i < 64; ++i) EXPECT_LT(entity::offset_table[i], 64);
  for (int i = 64; i < 256; ++i) EXPECT_EQ(entity::offset_table[i], 0);
  // The index is three times the id's number: 0 reads entry 0, 1 reads entry 3 and 22 reads entry
  // 66. The last lies beyond the 64 filled entries, which shows that the index is not wrapped into
  // them. The table is static, so these values remain after the test.
  entity::offset_table[0] = 7;
  entity::offset_table[3] = 11;
  entity::offset_table[66] = 0;
  struct id_case {
    int32_t number;
    int offset;
  };
  // Names for the numbers 0 to 22 of this test's registry.
  for (int i = 0; i <= 22; ++i) registry->find_or_add_name(("N" + std::to_string(i)).c_str());
  // An id made from a number needs a name already registered under it, hence the loop above. The
  // offset is then read both through the accessor and from the age record, which must agree.
  for (const id_case c : {id_case{0, 7}, id_case{1, 11}, id_case{22, 0}}) {
    entity e(entity_id::from_number(c.number), 0);
    EXPECT_EQ(e.get_frame_offset(), c.offset) << c.number;
    EXPECT_EQ(e.age.offset, c.offset) << c.number;
  }
}

TEST_F(Entity, the_trail_splines_live_while_any_entity_does) {
  // The splines are static and follow the number of living entities, so an entity left over from
  // an earlier test would make every check below meaningless. The test stops here in that case.
  ASSERT_EQ(entity::live_count, 0);
  {
    entity first(entity_id(), 0);
    ASSERT_NE(entity::trail_splines[0], nullptr);
    EXPECT_EQ(entity::trail_splines[0]->subdivisions, 5);
    EXPECT_EQ(entity::trail_splines[1]->type, 2);
    EXPECT_TRUE(entity::trail_splines[1]->end_points);
    // The address is kept to show that the second entity reuses the splines. Only the step from no
    // entity to one builds them.
    const spline* made = entity::trail_splines[0];
    entity second(entity_id(), 0);
    EXPECT_EQ(entity::trail_splines[0], made);
    EXPECT_EQ(entity::live_count, 2);
  }
  // Both entities died at the brace above. The last one frees the splines and sets the pointers to
  // null, which lets the next entity build them again.
  EXPECT_EQ(entity::trail_splines[0], nullptr);
  EXPECT_EQ(entity::trail_splines[1], nullptr);
  entity again(entity_id(), 0);
  EXPECT_NE(entity::trail_splines[0], nullptr);
}

// ---- flag copies ----

TEST_F(Entity, reset_keeps_five_bits_of_the_old_word_and_readies_the_rest) {
  struct reset_case {
    const char* name;
    uint32_t old_word1;
    uint32_t new_flags;
    uint32_t expected;
  };
  // Bits 31, 29, 19, 9 and 8 of word 1. reset takes these from the old word and ignores them in
  // its argument.
  constexpr uint32_t kept = 0xa0080300;
  // The expected word is the old word masked with kept, plus the new flags without kept, plus
  // F1_FLAG16 and F1_MOVABLE. In the third row the old active and walkable bits lie outside the
  // mask and vanish, while the two new bits come through.
  const reset_case cases[] = {
      {"old kept bits stay", kept, 0, kept | F1_FLAG16 | F1_MOVABLE},
      {"new kept bits ignored", 0, kept, F1_FLAG16 | F1_MOVABLE},
      {"others from the new flags", F1_ACTIVE | F1_WALKABLE, F1_COLLISIONS | F1_FLAG6,
       F1_COLLISIONS | F1_FLAG6 | F1_FLAG16 | F1_MOVABLE},
      {"suspended goes", F1_SUSPENDED, 0, F1_FLAG16 | F1_MOVABLE},
  };
  for (const reset_case& c : cases) {
    SCOPED_TRACE(c.name);
    entity e(entity_id(), 0);
    // Written directly, past the constructor, so that its own F1_FLAG16 does not count as part of
    // the old word.
    e.flag_word1 = c.old_word1;
    e.reset(c.new_flags);
    EXPECT_EQ(e.flag_word1, c.expected);
    EXPECT_EQ(e.flag_word2 & F2_PROTOTYPE_MESH, F2_PROTOTYPE_MESH);
  }
}

TEST_F(Entity, reset_shows_what_has_looks_and_arms_its_collision) {
  fake_visual_rep animated;
  animated.animated = true;
  entity e(entity_id(), 0);
  e.vrep = &animated;
  // The entity owns its geometry and deletes it, so the capsule is made with new and never deleted
  // here.
  e.get_extension().geometry = new fake_capsule(&e);
  e.set_render_color(color32(1, 2, 3, 4));
  e.set_render_scale(vector3d(2, 2, 2));
  // Set in word 2 so that reset derives F1_WALKABLE from it; the argument of reset below does not
  // ask for walkable.
  e.flag_word2 = F2_FILE_WALKABLE;
  e.age.time = 5.0f;
  e.start_timed_translate(vector3d(1, 0, 0), 1.0f);
  // Turns the pending translation into last frame's move, so had_last_po would answer true from
  // here on. The check after reset therefore shows that reset clears it.
  e.update_last_po();

  e.reset(F1_OBJECT_COLLISION_ALT);
  // Only the alternative object collision is passed to reset. The mesh, visible, active and
  // collision bits follow from the animated rep and the capsule, and walkable from word 2.
  const uint32_t expected = F1_HAS_MESH | F1_VISIBLE | F1_ACTIVE | F1_HAS_COLGEOM | F1_COLLISIONS |
                            F1_CHARACTER_COLLISION | F1_OBJECT_COLLISION | F1_WALKABLE | F1_FLAG16 | F1_MOVABLE;
  EXPECT_EQ(e.flag_word1, expected);
  EXPECT_EQ(e.ext->render->color.word, color32(255, 255, 255, 255).word);
  EXPECT_TRUE(vec_near(e.ext->render->scale, vector3d(1, 1, 1)));
  EXPECT_EQ(e.age.time, 0.0f);
  EXPECT_FALSE(e.has_last_po());
  EXPECT_FALSE(e.had_last_po());
}

TEST_F(Entity, copy_flags_from_takes_only_the_bits_an_instance_shares) {
  entity proto(entity_id(), 0), copy(entity_id(), 0);
  proto.flag_word1 = 0xffffffff;
  // The file's walkable bit is left out because copying it would also set F1_WALKABLE in word 1
  // and blur the first comparison.
  proto.flag_word2 = 0xffffffff & ~F2_FILE_WALKABLE;
  proto.flag_word3 = 0xffffffff;
  copy.flag_word1 = 0;
  copy.flag_word2 = 0;
  copy.flag_word3 = 0;
  copy.copy_flags_from(proto);
  // Word 1 passes on the same five bits that reset keeps. Word 2 passes on everything but the six
  // bits of 0xc0f00, and word 3 only its lowest bit.
  EXPECT_EQ(copy.flag_word1, 0xa0080300u);
  EXPECT_EQ(copy.flag_word2, 0xffffffffu & ~0xc0f00u & ~F2_FILE_WALKABLE);
  EXPECT_EQ(copy.flag_word3, 1u);

  // The other way: the copy's own bits of word 2 stay, the rest of word 1 stays.
  copy.flag_word1 = F1_ACTIVE;
  // Now the copy holds just the six bits that are its own and the source has none of them. They
  // must survive, so the copy replaces the shared bits and does not overwrite the whole word.
  copy.flag_word2 = 0xc0f00;
  proto.flag_word1 = 0;
  proto.flag_word2 = F2_FILE_WALKABLE;
  copy.copy_flags_from(proto);
  EXPECT_EQ(copy.flag_word1, F1_ACTIVE | F1_WALKABLE);  // walkable from the file
  EXPECT_EQ(copy.flag_word2, 0xc0f00u | F2_FILE_WALKABLE);

  copy.flag_word1 = F1_ACTIVE;
  // Takes the five shared bits from a bare word 1. F1_WALKABLE comes along because the copy's word
  // 2 still holds the file's walkable bit from the step before.
  copy.take_instance_flags(0xffffffff);
  EXPECT_EQ(copy.flag_word1, F1_ACTIVE | 0xa0080300u | F1_WALKABLE);
}

// ---- components and records ----

TEST_F(Entity, keyed_values_are_offered_to_the_components_in_order) {
  // Declared before the entity so that it is destroyed after it: the components write their names
  // into this log when the entity deletes them.
  std::vector<std::string> log;
  entity e(entity_id(), 0);
  e.damage.adopt(new keyed_component<damage_interface_base>(&e, "damage", &log, "HIT_POINTS"));
  e.script_data.adopt(new keyed_component<owned_interface>(&e, "script", &log, "SD_NUM_1"));
  e.physical.adopt(new keyed_component<physical_interface_base>(&e, "physical", &log, "VELOCITY"));
  e.time.adopt(new keyed_component<owned_interface>(&e, "time", &log, "TIME_MODE"));
  // The recording AI does not write to the log, so its place in the order shows only through which
  // names come before it and which are missing after it.
  auto* ai = new recording_ai(&e);
  ai->numbers.emplace_back("AI_KEY", 3.0f);
  e.ai = ai;

  float n = -1.0f;
  EXPECT_TRUE(e.get_ifc_num("time_mode", n));  // packed names ignore case
  // A component that does not know the key answers false and the next is asked. TIME_MODE belongs
  // to the last one, so the whole chain shows up, apart from the silent AI.
  EXPECT_EQ(log, (std::vector<std::string>{"damage", "script", "physical", "time"}));
  EXPECT_EQ(n, 1.0f);
  log.clear();
  EXPECT_TRUE(e.get_ifc_num("AI_KEY", n));
  EXPECT_EQ(n, 3.0f);
  // The first component to answer ends the search. Physical and time are absent, which places the
  // AI after script and before physical.
  EXPECT_EQ(log, (std::vector<std::string>{"damage", "script"}));  // the AI answered third
  log.clear();
  n = -1.0f;
  EXPECT_FALSE(e.get_ifc_num("NOBODY", n));
  // A key nobody knows must leave the caller's value as it was, so callers can preset a default.
  EXPECT_EQ(n, -1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"damage", "script", "physical", "time"}));

  // Vectors and strings are not offered to the time component.
  log.clear();
  vector3d v(0, 0, 0);
  // The time component does know TIME_MODE, so the false answer and the log both show that it was
  // never asked.
  EXPECT_FALSE(e.get_ifc_vec("TIME_MODE", v));
  EXPECT_EQ(log, (std::vector<std::string>{"damage", "script", "physical"}));
  pooled_string s("before");
  // The fake writes its own name as the value, so the text tells which component answered.
  EXPECT_TRUE(e.get_ifc_str("SD_NUM_1", s));
  EXPECT_EQ(s, "script");
  EXPECT_TRUE(e.set_ifc_vec("VELOCITY", v));
  EXPECT_TRUE(e.set_ifc_num("HIT_POINTS", 5.0f));
  EXPECT_FALSE(e.set_ifc_str("TIME_MODE", s));
}

TEST_F(Entity, without_components_every_keyed_accessor_answers_false) {
  entity e(entity_id(), 0);
  float n = 2.0f;
  vector3d v(1, 2, 3);
  pooled_string s("x");
  EXPECT_FALSE(e.get_ifc_num("HIT_POINTS", n));
  EXPECT_FALSE(e.set_ifc_num("HIT_POINTS", 1.0f));
  EXPECT_FALSE(e.get_ifc_vec("VELOCITY", v));
  EXPECT_FALSE(e.set_ifc_vec("VELOCITY", v));
  EXPECT_FALSE(e.get_ifc_str("SD_STR_1", s));
  EXPECT_FALSE(e.set_ifc_str("SD_STR_1", s));
  // None of the accessors may write to its output when it answers false; the preset values come
  // back unchanged.
  EXPECT_EQ(n, 2.0f);
  EXPECT_TRUE(vec_near(v, vector3d(1, 2, 3)));
  EXPECT_EQ(s, "x");
}

// Notes its own deletion in the shared log.
struct noted_ai : recording_ai {
  // The log is used without a null check in the destructor, so it must be given and must outlive
  // this object.
  noted_ai(entity* owner_entity, std::vector<std::string>* l) : recording_ai(owner_entity), log(l) {}
  ~noted_ai() override { log->push_back("~ai"); }
  std::vector<std::string>* log;
};

// Reports the deletion of the light set, whose place in the order is between the carried items and
// the damage component.
struct noted_light_set : fake_light_set {
  explicit noted_light_set(std::vector<std::string>* l) : log(l) {}
  ~noted_light_set() override { log->push_back("~lights"); }
  std::vector<std::string>* log;
};

// Logs its name from the derived destructor, which runs before the entity's own, so the entry
// appears ahead of those of anything this entity still owns. The name is kept in tag because the
// log needs it as text.
struct noted_entity : entity {
  noted_entity(std::vector<std::string>* l, const char* name) : entity(entity_id(name), 0), log(l), tag(name) {}
  ~noted_entity() override { log->push_back("~" + tag); }
  std::vector<std::string>* log;
  std::string tag;
};

TEST_F(Entity, destruction_releases_everything_it_owns_in_order) {
  std::vector<std::string> log;
  bool geometry_deleted = false;
  auto* e = new entity(entity_id("OWNER"), 0);
  e->get_extension().geometry = new fake_capsule(e, &geometry_deleted);
  e->light_set = new noted_light_set(&log);
  e->damage.adopt(new keyed_component<damage_interface_base>(e, "damage", &log, "NONE"));
  e->ai = new noted_ai(e, &log);
  e->anim.adopt(new keyed_component<owned_interface>(e, "anim", &log, "NONE"));
  e->physical.adopt(new keyed_component<physical_interface_base>(e, "physical", &log, "NONE"));
  e->script_data.adopt(new keyed_component<owned_interface>(e, "script", &log, "NONE"));
  e->sound.adopt(new keyed_component<sound_ifc_base>(e, "sound", &log, "NONE"));
  e->time.adopt(new keyed_component<owned_interface>(e, "time", &log, "NONE"));
  e->create_convex_box();
  // It has no maker record, so the owner deletes it outright rather than giving it back. Compare
  // the test of carried items below.
  auto* loose_item = new noted_entity(&log, "ITEM");
  e->get_extension().items.push_back(loose_item);
  // Lives on the stack and outlasts its parent. A parent that is deleted must detach its children
  // without deleting them, or this object would be destroyed twice.
  entity child(entity_id(), 0);
  child.link->set_parent(e);

  delete e;
  EXPECT_TRUE(geometry_deleted);
  // The order is fixed: carried items go first, while the owner is still whole, then the lights,
  // then the components from damage to time.
  EXPECT_EQ(log, (std::vector<std::string>{"~ITEM", "~lights", "~damage", "~ai", "~anim", "~physical", "~script",
                                           "~sound", "~time"}));
  // The child, made with a default id, is still alive here yet adds nothing to the registry's
  // count.
  EXPECT_EQ(registry->live_count(), 0);
  EXPECT_EQ(child.link->parent, nullptr);
}

TEST_F(Entity, carried_items_go_back_to_the_maker_or_are_left_when_released) {
  std::vector<std::string> log;
  // Static because the replacement below is a lambda without captures and can reach nothing local.
  // It keeps its contents between runs, hence the clear.
  static std::vector<entity*> given_back;
  given_back.clear();
  // The hook is static and shared by all entities, so the old one is kept and put back as soon as
  // the carrier is gone.
  const auto saved = entity::release_to_maker;
  entity::release_to_maker = [](entity* item) { given_back.push_back(item); };
  auto* carrier = new entity(entity_id(), 0);
  auto record = reinterpret_cast<entity_maker_record*>(0x10);  // made by the maker; never read here
  // Both items are on the stack, so the carrier must not delete them. The empty log at the end
  // proves that it did not; their own entries come only when the test body ends.
  noted_entity made(&log, "MADE"), released(&log, "RELEASED");
  made.maker_record = record;
  released.maker_record = record;
  // The released bit makes the carrier leave the item alone: it is neither deleted nor handed to
  // the maker.
  released.flag_word2 |= F2_RELEASED;
  carrier->get_extension().items = {&made, &released};
  delete carrier;
  entity::release_to_maker = saved;
  EXPECT_EQ(given_back, (std::vector<entity*>{&made}));
  EXPECT_TRUE(log.empty());
}

TEST_F(Entity, a_shared_collision_mesh_is_deleted_by_its_last_user) {
  bool deleted = false;
  auto* mesh = new fake_mesh(nullptr, &deleted);
  // The bank holds one use of its own from the insertion. The lookup below uses another folder and
  // other case yet finds this mesh, so neither counts in the key.
  collision_bank::insert(pooled_string("levels\\crate.coll"), mesh);
  std::vector<std::unique_ptr<entity>> users;
  for (int i = 0; i < 3; ++i) {
    users.push_back(std::make_unique<entity>(entity_id(), 0));
    colgeom* g = collision_bank::acquire(pooled_string("props\\CRATE.COLL"), users.back().get());
    EXPECT_EQ(g, mesh);
    EXPECT_EQ(g->owner, users.back().get()) << "the last to acquire owns it";
    EXPECT_TRUE(users.back()->flag_word1 & F1_SHARED_COLGEOM);
    users.back()->get_extension().geometry = g;
  }
  // One use for the bank and one for each of the three entities.
  EXPECT_EQ(collision_bank::count(mesh), 4);
  // Destroys the entity that acquired last, which is also the mesh's owner. Its destructor gives
  // up its use and clears the owner, which would otherwise point at a dead entity.
  users.pop_back();
  EXPECT_EQ(collision_bank::count(mesh), 3);
  EXPECT_EQ(mesh->owner, nullptr) << "an owner that leaves does not stay behind";
  // Gives the mesh up early. The entity's destructor must then not release it again: after clear,
  // only the bank's use is left and the mesh still exists.
  users[0]->release_colgeom();
  EXPECT_EQ(users[0]->get_colgeom(), nullptr);
  EXPECT_EQ(collision_bank::count(mesh), 2);
  users.clear();
  EXPECT_FALSE(deleted);
  // Gives up the bank's own use, the last one. The count reaches zero, so the mesh is deleted and
  // leaves the bank.
  EXPECT_TRUE(collision_bank::release(mesh));
  EXPECT_TRUE(deleted);
  EXPECT_EQ(collision_bank::size(), 0);
  EXPECT_FALSE(collision_bank::release(mesh)) << "no longer held";
}

TEST_F(Entity, components_are_made_and_deleted_in_pairs) {
  entity e(entity_id(), 0);
  e.create_ai_interface();  // no AI core yet: nothing
  EXPECT_EQ(e.ai, nullptr);
  {
    // The hooks are in place only while the AI is made. It lives on after the block and is deleted
    // without them.
    testing_support::scoped_hooks<get_ai_hooks, set_ai_hooks> hooks(ai_hooks{&recording_ai::make});
    e.create_ai_interface();
  }
  ASSERT_NE(e.ai, nullptr);
  EXPECT_EQ(e.ai->owner, &e);
  // Making an AI also makes the entity movable; the constructor, given 0, had not set that bit.
  EXPECT_TRUE(e.flag_word1 & F1_MOVABLE);
  e.delete_ai_interface();
  EXPECT_EQ(e.ai, nullptr);

  e.create_convex_box();
  ASSERT_NE(e.convex_box, nullptr);
  // The box starts inside out, with its minimum at the largest float and its maximum at the
  // lowest. It holds no point, and a minimum and maximum taken with a first point would yield just
  // that point.
  EXPECT_EQ(e.convex_box->bbox_min.x, 3.4028235e38f);
  EXPECT_EQ(e.convex_box->bbox_max.z, -3.4028235e38f);
  e.delete_convex_box();
  EXPECT_EQ(e.convex_box, nullptr);
}

TEST_F(Entity, the_light_count_is_kept_at_three_or_less_and_reads_one_without_lights) {
  entity e(entity_id(), 0);
  EXPECT_EQ(e.get_max_lights(), 1u);
  // Without a light set the count has nowhere to go, so the call is ignored and the reading stays
  // at 1.
  e.set_max_lights(2);  // nothing to store it in
  EXPECT_EQ(e.get_max_lights(), 1u);
  EXPECT_EQ(e.get_light_set(), nullptr);

  testing_support::scoped_hooks<get_visual_hooks, set_visual_hooks> hooks(testing_support::fake_visual_bank::hooks());
  e.create_light_set();
  ASSERT_NE(e.light_set, nullptr);
  light_manager* made = e.light_set;
  // A second call keeps the existing set, so pointers to it remain valid.
  e.create_light_set();
  EXPECT_EQ(e.light_set, made);
  struct count_case {
    unsigned asked;
    unsigned stored;
  };
  // The count is unsigned, so -1 arrives as the largest value and is cut to 3 like any other
  // number above it. Zero is allowed and is not raised to 1.
  for (const count_case c : {count_case{5, 3}, count_case{static_cast<unsigned>(-1), 3}, count_case{2, 2},
                             count_case{0, 0}, count_case{3, 3}}) {
    e.set_max_lights(c.asked);
    EXPECT_EQ(e.get_max_lights(), c.stored) << c.asked;
  }
  // A child uses its parent's set.
  entity child(entity_id(), 0);
  child.link->set_parent(&e);
  EXPECT_EQ(child.get_light_set(), made);
  // The child passes the count on to its parent's set. The loop left 3 there, so the 1 read from
  // the parent must have come through the child.
  child.set_max_lights(1);
  EXPECT_EQ(e.get_max_lights(), 1u);
}

TEST_F(Entity, a_visual_rep_comes_from_the_bank_by_name) {
  fake_visual_rep rep;
  // The bank's list is static and points at a local rep, so it is emptied at the end of the test.
  testing_support::fake_visual_bank::reps = {{"crate", &rep}};
  testing_support::scoped_hooks<get_visual_hooks, set_visual_hooks> hooks(testing_support::fake_visual_bank::hooks());
  entity e(entity_id(), 0);
  e.set_visual_rep(pooled_string("crate"));
  EXPECT_EQ(e.get_visual_rep(), &rep);
  e.free_vrep_build_data();
  EXPECT_EQ(rep.build_data_freed, 1);
  // The answer tells whether there was a rep to remove, so the second call returns false.
  EXPECT_TRUE(e.clear_visual_rep());
  EXPECT_FALSE(e.clear_visual_rep());
  // An unknown name leaves the entity without a rep instead of failing.
  e.set_visual_rep(pooled_string("unknown"));
  EXPECT_EQ(e.get_visual_rep(), nullptr);
  testing_support::fake_visual_bank::reps.clear();
}

// ---- timed moves ----

TEST_F(Entity, timed_moves_compose_while_pending) {
  entity e(entity_id(), 0);
  // A move over no time is dropped before a move record is even made.
  e.start_timed_translate(vector3d(1, 0, 0), 0.0f);  // no time: nothing
  EXPECT_EQ(e.move, nullptr);
  e.set_rel_position(vector3d(5, 0, 0));
  e.start_timed_translate(vector3d(1, 0, 0), 2.0f);
  ASSERT_NE(e.move, nullptr);
  EXPECT_TRUE(vec_near(e.move->last_position, vector3d(5, 0, 0)));
  // The first move is still pending, so the two are combined: (1, 0, 0) and (0, 2, 0) give (1, 2,
  // 0). The duration is not summed; the newer 0.5 replaces the 2.
  e.start_timed_translate(vector3d(0, 2, 0), 0.5f);
  EXPECT_TRUE(e.has_last_po());
  EXPECT_TRUE(vec_near(e.get_last_po().get_position(), vector3d(1, 2, 0)));
  EXPECT_EQ(e.move->duration, 0.5f);

  po turn;
  turn.make_rotate_y(1.0f);
  e.start_timed_transform(turn, 1.0f);
  po expected;
  expected.make_translate(vector3d(1, 2, 0));
  // The newer transform is multiplied on the right of the pending one. The other order would turn
  // the translation as well.
  expected = expected * turn;
  EXPECT_TRUE(test::po_near(e.get_last_po(), expected));

  // Ends the frame: the pending move becomes the previous frame's, so has turns false, had turns
  // true and the pending transform reads as the default again.
  e.update_last_po();
  EXPECT_FALSE(e.has_last_po());
  EXPECT_TRUE(e.had_last_po());
  EXPECT_EQ(e.get_last_po(), po());
}

TEST_F(Entity, a_timed_move_on_static_walkable_scenery_is_fatal) {
  entity floor(entity_id("FLOOR_7"), F1_WALKABLE);
  // The floor is walkable, has a collision box and is not movable. Setting the movable bit further
  // down is enough to allow the same move.
  floor.get_extension().collision_box = entity_extension::box{vector3d(0, 0, 0), vector3d(1, 1, 1)};
  EXPECT_EQ(fatal_text([&] { floor.start_timed_translate(vector3d(0, 1, 0), 1.0f); }),
            "Tried to manipulate static walkable object, ID: FLOOR_7\n");
  // Movable, it may.
  floor.flag_word1 |= F1_MOVABLE;
  floor.start_timed_translate(vector3d(0, 1, 0), 1.0f);
  EXPECT_TRUE(floor.has_last_po());
}

TEST_F(Entity, the_last_frame_keeps_the_capsule_in_world_space) {
  entity e(entity_id(), 0);
  EXPECT_EQ(e.get_last_capsule(), nullptr);
  auto* capsule = new fake_capsule(&e);
  capsule->base_point = vector3d(0, 0.5f, 0);
  capsule->end_point = vector3d(0, 1.5f, 0);
  capsule->radius = 0.4f;
  e.get_extension().geometry = capsule;
  e.set_rel_position(vector3d(10, 0, 0));
  // Stores the capsule with the entity's position applied: the local base (0, 0.5, 0) at x 10
  // becomes (10, 0.5, 0).
  e.update_last_po();
  const move_record::capsule_copy* c = e.get_last_capsule();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(vec_near(c->base, vector3d(10, 0.5f, 0)));
  EXPECT_TRUE(vec_near(c->end, vector3d(10, 1.5f, 0)));
  EXPECT_EQ(c->radius, 0.4f);
  // Moving on must not touch the record: the last position still reads 10 until the next update.
  e.set_rel_position(vector3d(20, 0, 0));
  EXPECT_TRUE(vec_near(e.get_last_position(), vector3d(10, 0, 0)));
}

TEST_F(Entity, the_frames_motion_sums_the_recorded_steps_until_the_next_frame_starts) {
  entity e(entity_id(), 0);
  EXPECT_EQ(e.move, nullptr) << "a new entity has no motion record";
  e.record_frame_motion(vector3d(1, 0, 0.5f), 1.0f / 60);
  // The steps are added as they are, not scaled by the time passed with them: 1 and 0.25 give 1.25
  // in x.
  e.record_frame_motion(vector3d(0.25f, -1, 0), 1.0f / 60);
  ASSERT_NE(e.move, nullptr);
  EXPECT_TRUE(vec_near(e.move->frame_motion, vector3d(1.25f, -1, 0.5f)));
  EXPECT_TRUE(vec_near(e.get_abs_position(), vector3d(0, 0, 0))) << "recording moves nothing";
  // Starts a new frame and clears the sum, so the next step stands alone and is not added to the
  // old total.
  e.update_last_po();
  EXPECT_TRUE(vec_near(e.move->frame_motion, vector3d(0, 0, 0)));
  e.record_frame_motion(vector3d(0, 0, 2), 1.0f / 60);
  EXPECT_TRUE(vec_near(e.move->frame_motion, vector3d(0, 0, 2)));
}

// ---- velocity ----

struct spinning_root : entity {
  spinning_root() : entity(entity_id(), 0) {}
  // Overrides the base so that the spin comes from this field rather than from the physical body,
  // whose angular velocity the test leaves unset.
  void get_angular_velocity(vector3d& out) override { out = spin; }
  vector3d spin{0, 0, 0};
};

TEST_F(Entity, velocity_adds_a_pending_move_and_the_roots_spin_at_the_lever_arm) {
  struct velocity_case {
    const char* name;
    int depth;            // 0: the entity is a root
    vector3d own;         // its body's velocity
    vector3d root_linear;
    vector3d spin;
    vector3d move;        // pending translation over 2 s, none when zero
    bool parent_is_floor;
    vector3d expected;
  };
  // A pending move adds its distance over its 2 s: 4 gives 2, plus the body's 1 makes 3. A root
  // spinning at 1 about y moves a point 2 out along x at 2 along positive z, the cross product of
  // arm and spin in that order. With the root's own 5, that makes 7. Under a parent the move
  // counts only if that parent is the floor.
  const velocity_case cases[] = {
      {"still", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false, {0, 0, 0}},
      {"root with a body", 0, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false, {1, 2, 3}},
      {"root moving", 0, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}, false, {3, 0, 0}},
      {"on a turning root", 1, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, false, {0, 0, 2}},
      {"own velocity and root's", 1, {1, 0, 0}, {0, 0, 5}, {0, 1, 0}, {0, 0, 0}, false, {1, 0, 7}},
      {"move ignored under a carrier", 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}, false, {0, 0, 0}},
      {"move counted on a floor", 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}, true, {2, 0, 0}},
      {"two levels down", 2, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, false, {0, 0, 3}},
  };
  for (const velocity_case& c : cases) {
    SCOPED_TRACE(c.name);
    spinning_root root;
    root.spin = c.spin;
    root.physical.adopt(new physical_interface_base(&root));
    root.physical.base()->velocity = c.root_linear;
    entity middle(entity_id(), 0), e(entity_id(), 0);
    entity* parent = &root;
    if (c.depth == 2) {
      // The lever arm is measured from the root and not from the direct parent: 1 for the middle
      // entity plus 2 for the subject gives the expected 3.
      middle.set_rel_position(vector3d(1, 0, 0));
      middle.link->set_parent(&root);
      parent = &middle;
    }
    e.set_rel_position(vector3d(2, 0, 0));
    if (c.depth > 0) e.link->set_parent(parent);
    entity& subject = c.depth == 0 ? root : e;
    // The root got its body above; a second one is made only for a subject that is not the root.
    if (&subject != &root) subject.physical.adopt(new physical_interface_base(&subject));
    // When the subject is the root itself, this replaces the linear velocity set earlier, so
    // root_linear matters only in the rows with a parent.
    subject.physical.base()->velocity = c.own;
    if (c.parent_is_floor) subject.physical.base()->floor_entity = parent;
    if (c.move.length2() > 0.0f) subject.start_timed_translate(c.move, 2.0f);
    vector3d v;
    subject.get_velocity(v);
    EXPECT_TRUE(vec_near(v, c.expected));
  }
}

TEST_F(Entity, angular_velocity_is_the_bodys_or_zero) {
  entity e(entity_id(), 0);
  // Starts at a value that is not zero, to show that an entity without a body writes zeros rather
  // than leaving the output alone.
  vector3d w(9, 9, 9);
  e.get_angular_velocity(w);
  EXPECT_TRUE(vec_near(w, vector3d(0, 0, 0)));
  e.physical.adopt(new physical_interface_base(&e));
  e.physical.base()->angular_velocity = vector3d(0, 3, 0);
  e.get_angular_velocity(w);
  EXPECT_TRUE(vec_near(w, vector3d(0, 3, 0)));
}

TEST_F(Entity, a_pending_move_carries_a_point_up_to_the_floor) {
  entity floor(entity_id(), 0), rider(entity_id(), 0);
  po turned;
  turned.make_rotate_y(1.5707964f);
  rider.set_rel_po(turned);
  rider.start_timed_translate(vector3d(0, 1, 0), 1.0f);
  floor.start_timed_translate(vector3d(5, 0, 0), 1.0f);
  rider.link->set_parent(&floor);
  vector3d out;
  // The quarter turn takes the point (1, 0, 0) to (0, 0, 1). Adding the rider's own move (0, 1, 0)
  // and the parent's (5, 0, 0) gives (5, 1, 1).
  rider.pending_move_offset(out, false, vector3d(1, 0, 0));  // turned: local x is world z
  EXPECT_TRUE(vec_near(out, vector3d(5, 1, 1), 1e-5f));
  // With true, the turned point's (0, 0, 1) is absent from the result and only the sum of the
  // moves remains.
  rider.pending_move_offset(out, true, vector3d(1, 0, 0));
  EXPECT_TRUE(vec_near(out, vector3d(5, 1, 0)));
  // Standing on the floor, the floor's own move is the physics' business.
  rider.physical.adopt(new physical_interface_base(&rider));
  // Once the parent is also the body's floor, its move of 5 is no longer added, so that it is not
  // counted twice. The rider's own move still is.
  rider.physical.base()->floor_entity = &floor;
  rider.pending_move_offset(out, true, vector3d(0, 0, 0));
  EXPECT_TRUE(vec_near(out, vector3d(0, 1, 0)));
}

// ---- the base behaviour of the table ----

TEST_F(Entity, a_plain_entity_is_none_of_the_kinds) {
  entity e(entity_id(), 0);
  using test_fn = bool (entity::*)() const;
  // Calls through these pointers are still virtual, so the same table would reach the overrides of
  // a derived class.
  const test_fn tests[] = {
      &entity::is_a_beam,          &entity::is_a_camera,          &entity::is_a_station_camera,
      &entity::is_a_game_camera,   &entity::is_a_quillo_camera,   &entity::is_a_mouselook_camera,
      &entity::is_a_sniper_camera, &entity::is_a_conglomerate,    &entity::is_a_turret,
      &entity::unused_kind_test_1, &entity::unused_kind_test_2,   &entity::is_a_light,
      &entity::skips_sector_update, &entity::is_a_marker,         &entity::is_a_rectangle_marker,
      &entity::is_a_cube_marker,   &entity::unused_kind_test_3,   &entity::is_a_particle_generator,
      &entity::unused_kind_test_4, &entity::unused_kind_test_5,   &entity::is_an_item,
      &entity::is_a_switch,        &entity::is_an_item_child,     &entity::is_a_handheld_item,
      &entity::is_a_gun,           &entity::is_a_thrown_item,     &entity::is_a_melee_item,
      &entity::is_a_morphable_item, &entity::unused_kind_test_6,  &entity::unused_kind_test_7,
      &entity::is_a_grenade,       &entity::is_guided,            &entity::is_a_scanner,
      &entity::is_a_sky,           &entity::has_anim_name_prefix, &entity::is_picked_up,
      &entity::is_alive_alt,
  };
  int i = 0;
  for (test_fn t : tests) EXPECT_FALSE((e.*t)()) << "test " << i++;
  EXPECT_TRUE(e.is_alive_any());
  EXPECT_EQ(e.get_self(), &e);
}

TEST_F(Entity, default_activity_depends_on_the_flavor) {
  struct activity {
    entity_flavor flavor;
    bool active;
  };
  const activity cases[] = {
      {entity_flavor::ENTITY, false},      {entity_flavor::MARKER, false}, {entity_flavor::MIC, false},
      {entity_flavor::LIGHT_SOURCE, false}, {entity_flavor::CONGLOMERATE, false}, {entity_flavor::MOBILE, true},
      {entity_flavor::CAMERA, true},       {entity_flavor::ITEM, true},    {entity_flavor::SWITCH, true},
  };
  for (const activity& c : cases) {
    // Starts each entity in the opposite state, so a set_default_active that did nothing would
    // fail every row.
    entity e(entity_id(), c.flavor, c.active ? uint32_t{0} : F1_ACTIVE);
    e.set_default_active();
    EXPECT_EQ(e.is_active(), c.active) << entity_flavor_name(c.flavor);
  }
}

TEST_F(Entity, flag_accessors_read_and_write_their_own_bit) {
  struct accessor {
    const char* name;
    bool (entity::*get)() const;
    void (entity::*set)(bool);
    // Pointer to the flag word that holds the bit, so one loop can check accessors of different
    // words.
    uint32_t entity::*word;
    uint32_t bit;
    // True where the accessor means the absence of the bit: an entity is stationary when F1_MOVES
    // is clear.
    bool inverted;
  };
  const accessor cases[] = {
      {"flag6", &entity::get_flag6, &entity::set_flag6, &entity::flag_word1, F1_FLAG6, false},
      {"walkable", &entity::is_walkable, &entity::set_walkable, &entity::flag_word1, F1_WALKABLE, false},
      {"flag12", &entity::get_flag12, &entity::set_flag12, &entity::flag_word1, F1_FLAG12, false},
      {"flag16", &entity::get_flag16, &entity::set_flag16, &entity::flag_word1, F1_FLAG16, false},
      {"flag31", &entity::get_flag31, &entity::set_flag31, &entity::flag_word1, F1_HIDDEN_MEMBER, false},
      {"active", &entity::is_active, &entity::set_active, &entity::flag_word1, F1_ACTIVE, false},
      {"stationary", &entity::is_stationary, &entity::set_stationary, &entity::flag_word1, F1_MOVES, true},
      {"ext flag16", &entity::get_ext_flag16, &entity::set_ext_flag16, &entity::flag_word2, F2_FLAG16, false},
  };
  for (const accessor& a : cases) {
    SCOPED_TRACE(a.name);
    entity e(entity_id(), 0);
    // Clears the F1_FLAG16 set by the constructor. The loop compares the whole word, so a setter
    // that touched a neighbouring bit would show.
    e.flag_word1 = 0;
    (e.*a.set)(true);
    EXPECT_EQ(e.*a.word, a.inverted ? 0u : a.bit);
    EXPECT_TRUE((e.*a.get)());
    (e.*a.set)(false);
    EXPECT_EQ(e.*a.word, a.inverted ? a.bit : 0u);
    EXPECT_FALSE((e.*a.get)());
  }
  entity e(entity_id(), 0);
  e.set_flags(F1_FLAG23 | F1_FAR_FOG, true);
  // The second argument chooses between setting and clearing the bits of the mask; bits outside
  // it, here F1_FAR_FOG, stay.
  e.set_flags(F1_FLAG23, false);
  EXPECT_EQ(e.flag_word1 & (F1_FLAG23 | F1_FAR_FOG), F1_FAR_FOG);
  e.set_ext_flags(F2_COVER | F2_NONCRAWL, true);
  e.set_ext_flag19();
  EXPECT_EQ(e.flag_word2, F2_COVER | F2_NONCRAWL | F2_FLAG19);
  EXPECT_TRUE(e.is_targetable());
  // This bit works in reverse: an entity is targetable until it is set.
  e.set_ext_flags(F2_NOT_TARGETABLE, true);
  EXPECT_FALSE(e.is_targetable());
  EXPECT_FALSE(e.get_flag20());
  e.flag_word1 |= F1_FLAG20;
  EXPECT_TRUE(e.get_flag20());
}

TEST_F(Entity, collision_tests_need_the_bit_a_geometry_and_the_geometrys_word) {
  entity e(entity_id(), 0);
  e.set_character_collision(true);
  e.set_object_collision(true);
  e.set_object_collision_alt(true);
  // All three bits are set, but a collision test also needs a geometry to collide with.
  EXPECT_FALSE(e.collides_with_characters());  // no geometry
  auto* g = new fake_capsule(&e);
  e.get_extension().geometry = g;
  EXPECT_TRUE(e.collides_with_characters());
  EXPECT_TRUE(e.collides_with_objects());
  EXPECT_TRUE(e.collides_with_objects_alt());
  // The entity's bits stay set. The answers turn false because the geometry has a say as well.
  g->characters = false;
  g->terrain = false;
  EXPECT_FALSE(e.collides_with_characters());
  EXPECT_FALSE(e.collides_with_objects());
  g->characters = true;
  // The reverse case: the geometry agrees again, but the entity's own bit is off.
  e.set_character_collision(false);
  EXPECT_FALSE(e.collides_with_characters());

  EXPECT_FALSE(e.has_entity_collision());  // collisions not enabled
  e.enable_collisions(true, false);
  EXPECT_TRUE(e.has_entity_collision());
  EXPECT_FALSE(e.has_camera_collision());
  // The camera test turns true through the geometry alone; the entity's flags do not change
  // between the two checks.
  g->cameras = true;
  EXPECT_TRUE(e.has_camera_collision());
}

TEST_F(Entity, a_geometry_is_placed_once_until_cleared_and_scaled_at_every_preparation) {
  entity e(entity_id(), 0);
  EXPECT_EQ(e.prepare_colgeom(nullptr, 1.0f), nullptr);
  auto* g = new fake_mesh(&e);
  e.get_extension().geometry = g;
  e.set_rel_position(vector3d(3, 0, 0));
  EXPECT_EQ(e.prepare_colgeom(nullptr, 1.0f), g);
  // The second call records no new placement, yet its scale of 2 still reaches the mesh.
  e.prepare_colgeom(nullptr, 2.0f);
  ASSERT_EQ(g->placements.size(), 1u);
  EXPECT_TRUE(vec_near(g->placements[0].get_position(), vector3d(3, 0, 0)));
  EXPECT_EQ(g->scales, (std::vector<float>{1.0f, 2.0f}));
  // Forgets that the geometry was placed, so the next preparation places it again. That call gives
  // a transform, which is used in place of the entity's own.
  e.clear_colgeom_flag();
  const po given = po().make_translate(vector3d(0, 9, 0));
  e.prepare_colgeom(&given, 1.0f);
  ASSERT_EQ(g->placements.size(), 2u);
  EXPECT_EQ(g->placements[1], given);
  // Shared through the cache: never placed here.
  e.clear_colgeom_flag();
  e.flag_word1 |= F1_SHARED_COLGEOM;
  e.prepare_colgeom(nullptr, 1.0f);
  EXPECT_EQ(g->placements.size(), 2u);
  // This mesh belongs to the entity and was never put in the bank, so the shared bit comes off
  // before the entity is destroyed.
  e.flag_word1 &= ~F1_SHARED_COLGEOM;

  g->support = vector3d(1, 2, 3);
  vector3d p;
  e.get_colgeom_point(p, vector3d(0, 1, 0));
  EXPECT_TRUE(vec_near(p, vector3d(1, 2, 3)));
  e.set_colgeom_flags(mesh_colgeom::COLLIDES_WITH_ENTITIES | mesh_colgeom::COLLIDES_WITH_CAMERA, true);
  e.set_colgeom_flags(mesh_colgeom::COLLIDES_WITH_CAMERA, false);
  EXPECT_EQ(g->flags, mesh_colgeom::COLLIDES_WITH_ENTITIES);
}

TEST_F(Entity, hit_points_come_from_the_damage_component) {
  entity e(entity_id(), 0);
  EXPECT_TRUE(e.is_alive());
  // Without a damage component the entity counts as alive with 1 of 1 hit points. A new component
  // starts at 1000.
  EXPECT_EQ(e.get_hit_points(), 1.0f);
  EXPECT_EQ(e.get_max_hit_points(), 1.0f);
  e.damage.adopt(new damage_interface_base(&e));
  EXPECT_EQ(e.get_hit_points(), 1000.0f);
  e.damage.base()->hit_points.set(40);
  e.damage.base()->hit_points.set_max(200);
  EXPECT_EQ(e.get_hit_points(), 40.0f);
  EXPECT_EQ(e.get_max_hit_points(), 200.0f);
  EXPECT_TRUE(e.is_alive());
  // Zero hit points mean dead for both tests, though is_alive_any holds for an entity with no
  // damage component.
  e.damage.base()->hit_points.set(0);
  EXPECT_FALSE(e.is_alive());
  EXPECT_FALSE(e.is_alive_any());
}

TEST_F(Entity, the_light_operations_are_fatal_on_an_entity_that_is_no_light) {
  entity e(entity_id("LAMP_POST"), 0);
  const std::string report = "LAMP_POST is not a light source.\n";
  // The base versions end in a fatal report that names the entity, for reading as well as for
  // writing. Only a light may be asked.
  EXPECT_EQ(fatal_text([&] { e.get_light_color(); }), report);
  EXPECT_EQ(fatal_text([&] { e.set_light_near_range(1.0f); }), report);
  EXPECT_EQ(fatal_text([&] { e.add_light_category(2); }), report);
}

TEST_F(Entity, looks_without_a_mesh_are_the_position_and_nothing) {
  entity e(entity_id(), 0);
  e.set_rel_position(vector3d(1, 2, 3));
  EXPECT_TRUE(vec_near(e.get_visual_center(), vector3d(1, 2, 3)));
  EXPECT_EQ(e.get_visual_radius(), 0.0f);
  EXPECT_EQ(e.get_bounding_radius(), 0.0f);
  EXPECT_EQ(e.get_mesh_bone_count(), 0);
  EXPECT_FALSE(e.has_mesh());

  gfxMesh mesh;
  mesh.sphere_centre[0] = 0.5f;
  mesh.radius = 4.0f;
  mesh.bone_count = 17;
  e.mesh = &mesh;
  po turned;
  turned.make_rotate_y(1.5707964f);
  turned.set_position(vector3d(1, 2, 3));
  e.set_rel_po(turned);
  // The mesh's sphere centre is local: its x of 0.5 is turned into z by the quarter turn and added
  // to the position, giving 3.5.
  EXPECT_TRUE(vec_near(e.get_visual_center(), vector3d(1, 2, 3.5f), 1e-5f));
  EXPECT_EQ(e.get_visual_radius(), 4.0f);
  EXPECT_EQ(e.get_mesh_bone_count(), 17);
  // The mesh is declared after the entity and so is destroyed first; the pointer is cleared so
  // that the entity's destructor does not find a dead mesh.
  e.mesh = nullptr;
}

TEST_F(Entity, an_animated_rep_and_distance_fading_follow_the_rep) {
  fake_visual_rep rep;
  entity e(entity_id(), 0);
  EXPECT_FALSE(e.has_animated_vrep());
  e.vrep = &rep;
  EXPECT_FALSE(e.has_animated_vrep());
  // More than one frame is enough to count as animated, and so is the rep's own flag with a single
  // frame, as the next check shows.
  rep.frames = 2;
  EXPECT_TRUE(e.has_animated_vrep());
  rep.frames = 1;
  rep.animated = true;
  EXPECT_TRUE(e.has_animated_vrep());

  rep.fades = true;
  testing_support::scoped_instance<startup_options> options(startup_options::defaults_only{});
  // Fading needs both the startup option and the rep's consent; switching either off makes the
  // answer false.
  options->flags[startup_flag::DISTANCE_FADING] = false;
  EXPECT_FALSE(e.fades_with_distance());
  options->flags[startup_flag::DISTANCE_FADING] = true;
  EXPECT_TRUE(e.fades_with_distance());
  rep.fades = false;
  EXPECT_FALSE(e.fades_with_distance());
  rep.distance = 12.5f;
  EXPECT_EQ(e.vrep_distance_query(vector3d(0, 0, 0)), 12.5f);
  e.vrep = nullptr;
}

// ---- level script calls ----

TEST_F(Entity, a_script_function_is_started_with_the_entity_or_warned_about) {
  using script = testing_support::level_script_double;
  script::reset();
  // The double records functions by their position here, so 0 below means on_opened and 1 means
  // level_reset.
  script::functions = {"on_opened(entity)", "level_reset()"};
  testing_support::scoped_hooks<get_level_script_hooks, set_level_script_hooks> hooks(script::hooks());
  entity door(entity_id("DOOR_2"), 0);

  // The name is put in lower case and given the parameter list (entity) before the lookup, so
  // On_Opened finds on_opened(entity). The entity is passed on to the started function.
  EXPECT_NE(door.run_script_function(pooled_string("On_Opened")), nullptr);
  ASSERT_EQ(script::spawned.size(), 1u);
  EXPECT_EQ(script::spawned[0].first, 0);
  EXPECT_EQ(script::spawned[0].second, &door);

  {
    test_support::report_capture capture;
    // A missing function gives null and a warning, not a fatal report. The warning shows the name
    // as it was looked up, in lower case and with its parameter list.
    EXPECT_EQ(door.run_script_function(pooled_string("ON_CLOSED")), nullptr);
    EXPECT_EQ(capture.debug_output, "DOOR_2: script function 'on_closed(entity)' not found\n");
  }
  EXPECT_EQ(door.run_script_function(pooled_string()), nullptr);

  // A global script is looked up with an empty parameter list and gets no entity. The missing one
  // leaves no trace in the list of runs.
  door.run_global_script(pooled_string("LEVEL_RESET"));
  door.run_global_script(pooled_string("missing"));
  EXPECT_EQ(script::run, std::vector<int>{1});
  script::reset();
}

}  // namespace
}  // namespace zv
