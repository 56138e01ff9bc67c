// A scene's instance sections, flag change requests, and the copy of a prototype into a clone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/testing/math_expect.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"

namespace zv {
namespace {

using testing_support::fake_item;
using testing_support::fake_portal;
using testing_support::fake_visual_bank;
using testing_support::fake_visual_rep;
using testing_support::fatal_text;
using testing_support::recording_ai;
using testing_support::recording_components;
using testing_support::recording_entity_lists;
using testing_support::warnings_of;

// Parses sections straight into an entity made by the test, with no maker call in between. The
// scene text and the item files are put in the scratch folder before each test, because an items
// list makes its items from files while the section is being read.
class EntityInstance : public testing_support::entity_file_test {
protected:
  EntityInstance() {
    for (const char* f : {"scenes/door_instance.txt", "items/ammo.ent", "items/ammo.enx", "items/pistol.ent",
                          "items/pistol.enx"})
      place(f);
    // A plain entity, which can be made without an extension file, so the refusal of the rock
    // below is about its kind and not about a missing file.
    write("items/rock.ent", "NEWENT node rock entity chunkend");
  }
  // Opens a scene text for the instance reader; answers the labels parse_instance did not take.
  std::string parse(entity& e, const std::string& path) {
    // Each turn reads one label and hands the file on, so that parse_instance reads the section's
    // body from the same position. A refused section may already have used up words: "entity
    // invuln glow" answers "entity " alone, because glow was read before the block gave up and is
    // not met again as a label.
    chunk_file file;
    file.open(pooled_string(path.c_str()), chunk_file::open_read);
    std::string refused;
    while (!file.at_end()) {
      pooled_string label;
      file.read_string(label);
      if (!e.parse_instance(label, file)) refused += std::string(label.c_str()) + " ";
    }
    return refused;
  }
  std::string parse_text(entity& e, const std::string& text) {
    // The same file is written over on each call. It is written with a forward slash and opened
    // with the engine's backslash; both name the same file in the scratch folder.
    write("scenes/case.txt", text);
    return parse(e, "scenes\\case.txt");
  }
};

TEST_F(EntityInstance, every_section_of_an_instance) {
  entity door(entity_id("DOOR"), uint32_t{0});
  door.create_light_set();
  // An empty answer means that every label in the file was taken.
  EXPECT_EQ(parse(door, "scenes\\door_instance.txt"), "");
  EXPECT_TRUE(door.flag_word2 & F2_ACTIONABLE) << "status 0x20000";
  EXPECT_TRUE(door.flag_word2 & F2_STATUS_APPLIED);
  EXPECT_TRUE(door.flag_word2 & F2_INVULNERABLE) << "read after the lighting block";
  EXPECT_TRUE(door.flag_word2 & F2_SPECIAL_TARGET);
  EXPECT_EQ(door.get_max_lights(), 3u);
  ASSERT_EQ(door.get_item_count(), 1);
  auto* pistol = dynamic_cast<fake_item*>(door.ext->items[0]);
  ASSERT_NE(pistol, nullptr);
  EXPECT_EQ(pistol->item_flags, carried_item::BRAIN_WEAPON);
  EXPECT_EQ(pistol->events, (std::vector<std::string>{"draw", "hide"}));
  EXPECT_TRUE(recording_entity_lists::holds(lists.always_active, pistol));
  // The mask leaves the other bits of the word out of the comparison, so only these two have to be
  // set.
  EXPECT_EQ(pistol->flag_word1 & (F1_FLAG23 | F1_MOVABLE), F1_FLAG23 | F1_MOVABLE) << "made with creation flags 0x81";
  auto* ai = static_cast<recording_ai*>(door.ai.get());
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->section, (std::vector<std::string>{"goal", "patrol"}));
  EXPECT_TRUE(ai->flags & ai_interface::ACTIVE);
  ASSERT_NE(get_physical_interface(door), nullptr);
  EXPECT_EQ(get_physical_interface(door)->mass, 5.0f);
  // The whole log is compared, so the order counts too: the animation interface has to exist
  // before its load is asked for, and damage is read after both.
  EXPECT_EQ(recording_components::log,
            (std::vector<std::string>{"anim made", "anim load door_idle", "damage read ''"}));
}

TEST_F(EntityInstance, an_empty_physics_section_makes_an_enabled_body_and_is_handled) {
  entity e(entity_id("CRATE"), uint32_t{0});
  // Nothing stands between the label and its chunkend, so mass 1 and gravity are what a new body
  // starts with, not values that were read.
  EXPECT_EQ(parse_text(e, "physics: chunkend"), "");
  const physical_interface* p = get_physical_interface(e);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mass, 1.0f);
  EXPECT_TRUE(p->flags & physical_interface::GRAVITY);
}

TEST_F(EntityInstance, labels_and_keywords_it_does_not_know_are_left_to_the_scene_reader) {
  entity e(entity_id("CRATE"), uint32_t{0});
  EXPECT_EQ(parse_text(e, "sparkle"), "sparkle ");
  EXPECT_EQ(parse_text(e, "entity invuln glow"), "entity ") << "a keyword the block does not know";
  // The keyword before glow has already taken effect, and refusing the block does not undo it.
  EXPECT_TRUE(e.flag_word2 & F2_INVULNERABLE);
}

TEST_F(EntityInstance, instance_items_must_be_hand_held_items) {
  // The two rows fail at different steps: the rock is no item at all, while the ammo is an item
  // but not one to be held in the hand.
  struct row {
    const char* item;
    const char* report;
  } rows[] = {
      {"items\\rock", "Entity item: entity ROCK is not an item"},
      {"items\\ammo", "Entity item: entity AMMO is not an handheld item"},
  };
  for (const row& r : rows) {
    entity e(entity_id("GUARD"), uint32_t{0});
    // The first chunkend closes the items list and the second the entity block. The guard is made
    // anew for each row, so an item list from the row before cannot matter.
    const std::string text = fatal_text([&] { parse_text(e, std::string("entity items ") + r.item + " chunkend chunkend"); });
    EXPECT_NE(text.find(r.report), std::string::npos) << text;
  }
}

TEST_F(EntityInstance, a_bad_lighting_keyword_is_fatal) {
  entity e(entity_id("LAMP"), uint32_t{0});
  // An unknown word in the lighting list ends in a fatal report, unlike one directly in the entity
  // block, which only makes parse_instance refuse the label.
  const std::string text = fatal_text([&] { parse_text(e, "entity lighting: glow 1 chunkend chunkend"); });
  EXPECT_NE(text.find("Bad keyword glow in lighting section"), std::string::npos) << text;
}

class FlagRequests : public testing_support::entity_file_test {};

// Most requests come as a bit that sets and a bit that clears, and the setting one is looked at
// first: 0x600 holds both 0x200 and 0x400, so a word of 0 ends as F2_BEAMABLE. The bit 0x20000000
// only picks the way of writing and changes no flag itself.
TEST_F(FlagRequests, requests_change_flags_in_pairs_where_the_first_wins) {
  struct row {
    const char* name;
    uint32_t requests;
    uint32_t word2_before;
    // The word expected after the call, whole. For doors, 0x200000 closes only what was not a door
    // before: 0 becomes door and closed, but an open door stays open. The open request is handled
    // after it, so 0x200000 with 0x800000 gives an open door. Taking the door bit away leaves the
    // closed bit standing.
    uint32_t word2_after;
  } rows[] = {
      {"direct mode alone changes nothing", 0x20000000, 0, 0},
      {"actionable", 0x20000, 0, F2_ACTIONABLE},
      {"actionable in direct mode", 0x20020000, 0, F2_ACTIONABLE},
      {"beamable set wins over clear", 0x600, 0, F2_BEAMABLE},
      {"beamable clear", 0x400, F2_BEAMABLE, 0},
      {"use facing set and actionable clear", 0x80000 | 0x40000, F2_ACTIONABLE, F2_USE_FACING},
      {"smallcrawl and noncrawl", 0x2000000 | 0x8000000, 0, F2_SMALLCRAWL | F2_NONCRAWL},
      {"noncrawl clear", 0x10000000, F2_NONCRAWL, 0},
      {"a door starts closed", 0x200000, 0, F2_DOOR | F2_DOOR_CLOSED},
      {"a door made open", 0x200000 | 0x800000, 0, F2_DOOR},
      {"open wins over close", 0x800000 | 0x1000000, F2_DOOR | F2_DOOR_CLOSED, F2_DOOR},
      {"close", 0x1000000, F2_DOOR, F2_DOOR | F2_DOOR_CLOSED},
      {"opening a non-door does nothing", 0x800000, 0, 0},
      {"the door bit removed", 0x400000, F2_DOOR | F2_DOOR_CLOSED, F2_DOOR_CLOSED},
      {"a door kept when it is one", 0x200000, F2_DOOR, F2_DOOR},
  };
  for (const row& r : rows) {
    entity e(entity_id("SUBJECT"), uint32_t{0});
    // The starting state is written directly, so a row does not depend on other requests working.
    // The comparison below takes the whole word, and a stray bit fails the row too.
    e.flag_word2 = r.word2_before;
    e.apply_flag_requests(r.requests);
    EXPECT_EQ(e.flag_word2, r.word2_after) << r.name;
  }
}

TEST_F(FlagRequests, the_door_portal_follows_the_closed_bit) {
  entity e(entity_id("GATE"), uint32_t{0});
  fake_portal portal;
  e.get_extension().door_portal = &portal;
  // Becoming a door closes it, and the portal must be told in the same call. The second request
  // finds the door bit already set and only opens.
  e.apply_flag_requests(0x200000);
  EXPECT_TRUE(portal.closed);
  e.apply_flag_requests(0x800000);
  EXPECT_FALSE(portal.closed);
}

TEST_F(FlagRequests, scanable_needs_a_mesh) {
  entity e(entity_id("PLAIN"), uint32_t{0});
  // The request is dropped with a warning rather than a fatal report, so the call returns and the
  // bit can be checked as still clear.
  const std::string warned = warnings_of([&] { e.apply_flag_requests(0x800); });
  EXPECT_NE(warned.find("PLAIN: entity must have mesh visrep to be set as SCANABLE"), std::string::npos) << warned;
  EXPECT_FALSE(e.flag_word2 & F2_SCANABLE);
  gfxMesh mesh;
  e.mesh = &mesh;
  e.apply_flag_requests(0x800);
  EXPECT_TRUE(e.flag_word2 & F2_SCANABLE);
  e.apply_flag_requests(0x1000);
  EXPECT_FALSE(e.flag_word2 & F2_SCANABLE);
}

// Notes what goes through the virtual setters.
class noting_entity : public entity {
public:
  using entity::entity;
  // Notes the call and then does the real work, so the entity behaves as usual. A flag written
  // straight into its word never comes through here, which is how the test tells the two modes
  // apart. Masks are logged in decimal.
  void set_ext_flags(uint32_t mask, bool on) override {
    log.push_back("ext " + std::to_string(mask) + (on ? " on" : " off"));
    entity::set_ext_flags(mask, on);
  }
  void set_colgeom_flags(uint32_t mask, bool on) override {
    log.push_back("colgeom " + std::to_string(mask) + (on ? " on" : " off"));
    entity::set_colgeom_flags(mask, on);
  }
  std::vector<std::string> log;
};

TEST_F(FlagRequests, normal_mode_goes_through_the_setters_and_direct_mode_writes_in_place) {
  noting_entity capsule(entity_id("CAPSULE"), uint32_t{0});
  capsule.get_extension().geometry = new capsule_colgeom(&capsule);
  capsule.apply_flag_requests(0x2000 | 0x20000000);
  EXPECT_TRUE(capsule.log.empty()) << "direct mode skips the geometry group of a capsule";
  // Without the direct bit both requests go through setters: 0x200 gives "ext 32 on" and then
  // 0x2000 gives "colgeom 8 on". The log was empty before, so these are the only calls.
  capsule.apply_flag_requests(0x2000 | 0x200);
  EXPECT_EQ(capsule.log, (std::vector<std::string>{"ext 32 on", "colgeom 8 on"}));

  noting_entity wall(entity_id("WALL"), uint32_t{0});
  auto* mesh = new mesh_colgeom(&wall);
  // Starts from a known value, so that the result shows one bit set and another cleared.
  mesh->flags = mesh_colgeom::COLLIDES_WITH_ENTITIES;
  wall.get_extension().geometry = mesh;
  // A mesh does take the geometry group in direct mode, unlike the capsule above. Colliding with
  // entities goes off and with the camera on, while 0x2000000 sets F2_SMALLCRAWL, and the empty
  // log shows that no setter was called.
  wall.apply_flag_requests(0x2000 | 0x10000 | 0x2000000 | 0x20000000);
  EXPECT_TRUE(wall.log.empty());
  EXPECT_EQ(mesh->flags, mesh_colgeom::COLLIDES_WITH_CAMERA);
  EXPECT_EQ(wall.flag_word2, F2_SMALLCRAWL);
}

class EntityClone : public testing_support::entity_file_test {
protected:
  EntityClone() {
    for (const char* f : {"items/ammo.ent", "items/ammo.enx", "items/pistol.ent", "items/pistol.enx"}) place(f);
  }
  // Reads an entity's body without the maker, so the text starts after the point where a full file
  // would name its node and kind. The flags are construction flags, and the caller owns the
  // result.
  std::unique_ptr<entity> read_chunk(const std::string& path, const std::string& text, uint32_t flags, const char* name) {
    write(path, text);
    std::string engine = path;
    for (char& c : engine)
      if (c == '/') c = '\\';
    chunk_file file;
    file.open(pooled_string(engine.c_str()), chunk_file::open_read);
    return std::unique_ptr<entity>(entity::entity_from_file(file, entity_id(name), entity_flavor::ENTITY, flags));
  }
};

TEST_F(EntityClone, a_clone_of_a_stationary_entity_shares_its_cached_mesh_and_a_moving_ones_gets_a_copy) {
  write_coll("props/wall.coll");
  write_coll("props/cart.coll");
  auto still = read_chunk("props/wall.ent", "collide meshfile wall x chunkend", 0, "WALL");
  std::unique_ptr<entity> clone(still->make_instance(entity_id("WALL2"), F1_VISIBLE));
  EXPECT_EQ(clone->get_colgeom(), still->get_colgeom());
  // One use is the original's and one the clone's. Since the geometry is shared, changing it
  // through either entity would change both.
  EXPECT_EQ(collision_bank::count(still->get_colgeom()), 2);
  EXPECT_TRUE(clone->flag_word1 & F1_SHARED_COLGEOM);
  EXPECT_TRUE(clone->flag_word1 & F1_COLLISIONS);

  auto moving = read_chunk("props/cart.ent", "collide meshfile cart x chunkend", F1_MOVES, "CART");
  std::unique_ptr<entity> copy(moving->make_instance(entity_id("CART2"), F1_MOVES));
  ASSERT_NE(copy->get_colgeom(), nullptr);
  EXPECT_NE(copy->get_colgeom(), moving->get_colgeom());
  EXPECT_EQ(copy->get_colgeom()->owner, copy.get());
  EXPECT_EQ(copy->get_colgeom()->get_type(), colgeom::MESH);
  // The copy is a separate object with its own owner, yet it still names the file it came from.
  EXPECT_EQ(static_cast<mesh_colgeom*>(copy->get_colgeom())->file_name(),
            static_cast<mesh_colgeom*>(moving->get_colgeom())->file_name());
  // Ending the clone gives back one use, from 2 to 1, and the original's geometry has to stay in
  // the bank.
  clone.reset();
  EXPECT_EQ(collision_bank::count(still->get_colgeom()), 1);
}

TEST_F(EntityClone, a_clone_copies_the_file_given_state_and_keeps_its_own_place) {
  // Two reps for the two ways of cloning looks: the first is taken over by pointer and counted
  // once by the bank, the second leads to a new object.
  fake_visual_rep shared_rep, own_rep(visual_rep::BILLBOARD);
  shared_rep.flags = 1;
  shared_rep.animated_texture = true;
  entity p(entity_id("PROTO"), entity_flavor::ENTITY, int16_t{7});
  p.vrep = &shared_rep;
  p.radius = 2.5f;
  p.bone_index = 3;
  // F2_MEMBER is set here to be left behind. The clone's word has the other two bits, plus
  // F2_PROTOTYPE_MESH because its mesh pointer is the prototype's own.
  p.flag_word2 = F2_ACTIONABLE | F2_MEMBER | F2_COVER;
  p.flag_word3 = F3_USE_AMBIENT;
  gfxMesh mesh;
  p.mesh = &mesh;
  p.create_convex_box();
  p.convex_box->bbox_min = vector3d(-1, -2, -3);
  p.ai = new recording_ai(&p);
  make_file_physical_interface(p).sticky_offset = 0.5f;
  p.anim.adopt(new owned_interface(&p));
  p.damage.adopt(new damage_interface_base(&p));
  p.sound.adopt(new sound_ifc_base(&p));
  create_physical_interface(p);

  // Only F1_VISIBLE is asked for, so the active bit found below was added while cloning.
  std::unique_ptr<entity> c(p.make_instance(entity_id("COPY"), F1_VISIBLE));
  c->set_rel_position(vector3d(4, 0, 0));
  EXPECT_EQ(c->flavor, entity_flavor::ENTITY);
  EXPECT_EQ(c->body_part_id, 7);
  EXPECT_EQ(c->get_radius(), 2.5f);
  EXPECT_EQ(c->bone_index, 3);
  EXPECT_EQ(c->flag_word2, F2_ACTIONABLE | F2_COVER | F2_PROTOTYPE_MESH) << "bit 11 stays the clone's own";
  EXPECT_EQ(c->flag_word3, F3_USE_AMBIENT);
  EXPECT_EQ(c->vrep, &shared_rep);
  EXPECT_EQ(fake_visual_bank::shares, 1);
  EXPECT_TRUE(c->flag_word1 & F1_ACTIVE) << "its texture animates";
  EXPECT_EQ(c->get_mesh(), &mesh);
  EXPECT_TRUE(test::vec_near(c->convex_box->bbox_min, vector3d(-1, -2, -3)));
  EXPECT_EQ(get_physical_interface(*c)->sticky_offset, 0.5f);
  EXPECT_TRUE(get_physical_interface(*c)->flags & physical_interface::ENABLED);
  ASSERT_NE(c->ai, nullptr);
  EXPECT_EQ(static_cast<recording_ai*>(c->ai.get())->copied_from, p.ai.get());
  EXPECT_TRUE(c->ai->get_flags() & ai_interface::ACTIVE);
  // This is the order of the cloning, not of the setup above, where damage was adopted before
  // sound. Animation and sound are shared, and only damage is copied.
  EXPECT_EQ(recording_components::log, (std::vector<std::string>{"anim shared", "sound shared", "damage copied"}));
  EXPECT_FALSE(c->script_data) << "script data and time are not copied";

  p.vrep = &own_rep;
  std::unique_ptr<entity> d(p.make_instance(entity_id("COPY2"), 0));
  ASSERT_NE(d->vrep, nullptr);
  EXPECT_NE(d->vrep, &own_rep) << "an unshared rep is copied";
}

TEST_F(EntityClone, a_clone_keeps_only_the_weapons_of_non_ai_weapons) {
  entity guard(entity_id("GUARD"), uint32_t{0});
  // The extension file gives item 0, the ammo, and item 1, the pistol. The instance section below
  // adds a second pistol as item 2, so three items stand before the clone and only item 1 may be
  // carried over.
  write("chars/guard.enx", "items: items\\ammo chunkend non_ai_weapons: items\\pistol chunkend");
  chunk_file file;
  file.open(pooled_string("chars\\guard.enx"), chunk_file::open_read | chunk_file::text_only);
  guard.read_enx(file);
  write("chars/guard_instance.txt", "entity items items\\pistol chunkend chunkend");
  chunk_file instance;
  instance.open(pooled_string("chars\\guard_instance.txt"), chunk_file::open_read);
  pooled_string label;
  // parse_instance expects its caller to have read the label already, as the scene reader does.
  instance.read_string(label);
  ASSERT_TRUE(guard.parse_instance(label, instance));
  ASSERT_EQ(guard.get_item_count(), 3);
  static_cast<fake_item*>(guard.ext->items[1])->item_flags |= carried_item::DRAWN_WHEN_COPIED;

  std::unique_ptr<entity> c(guard.make_instance(entity_id("GUARD2"), 0));
  ASSERT_EQ(c->get_item_count(), 1);
  auto* weapon = dynamic_cast<fake_item*>(c->ext->items[0]);
  ASSERT_NE(weapon, nullptr);
  EXPECT_NE(weapon, guard.ext->items[1]);
  // The draw comes from the DRAWN_WHEN_COPIED bit, set on the prototype's pistol just before
  // cloning.
  EXPECT_EQ(weapon->events, (std::vector<std::string>{"draw"}));
  EXPECT_TRUE(recording_entity_lists::holds(lists.always_active, weapon));
}

TEST_F(EntityClone, an_item_clone_copies_its_linked_items) {
  fake_item grenade(entity_id("GRENADE"), 0, true);
  auto* pin = new fake_item(entity_id("PIN"), 0, false);
  // Only the pin is linked, so the clone must end with one item out of two. The label shows that
  // an item which is not linked stays behind.
  pin->linked = true;
  auto* label = new fake_item(entity_id("LABEL"), 0, false);
  grenade.add_item(pin);
  grenade.add_item(label);
  std::unique_ptr<entity> c(grenade.make_instance(entity_id("GRENADE2"), 0));
  ASSERT_EQ(c->get_item_count(), 1);
  auto* copy = dynamic_cast<fake_item*>(c->ext->items[0]);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, pin);
  // The copied pin is also filed in the world's lists, under the new id it was given.
  EXPECT_TRUE(recording_entity_lists::holds(lists.calls, "add_item " + std::string(copy->id.get_name().c_str())));
}

}  // namespace
}  // namespace zv
