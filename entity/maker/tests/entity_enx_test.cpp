// Entity extension files: every section on one door, then each section's keywords, spellings and
// errors.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "core/testing/math_expect.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "entity/physics/physical_interface.h"
#include "tools/entity/entity_file_writer.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/intersections.h"
#include "world/collision/mesh_colgeom.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fake_item;
using testing_support::fake_portal;
using testing_support::fatal_text;
using testing_support::lower;
using testing_support::recording_ai;
using testing_support::recording_components;
using testing_support::recording_entity_lists;
using testing_support::warnings_of;

// Feeds extension file text to the entity reader and checks the flags, geometry and components it
// leaves on the entity. Two routes are used: make goes through the maker and reads an entity file
// with its companion, while read_enx writes a text and reads it straight into an entity from
// subject, without the maker. Recording doubles for the brain, components, items and portals show
// what the reader passed on. Bad input is run inside fatal_text or warnings_of, which return the
// report for comparison.
class EntityEnx : public testing_support::entity_file_test {
protected:
  EntityEnx() {
    // The door files serve the tests of whole entities. The crate and the ammo are also named by
    // rows of the error table, as an entity that is no item and an item that is not hand-held.
    for (const char* f : {"entities/door/door.ent", "entities/door/door.enx", "entities/door/door_common.enx",
                          "entities/crate/crate.ent", "items/ammo.ent", "items/ammo.enx", "items/pistol.ent",
                          "items/pistol.enx"})
      place(f);
  }
  // Reads the text as the extension file enx/<name> into e.
  void read_enx(entity& e, const std::string& text, const std::string& name = "subject.enx") {
    // The name ends up in the reports, upper-cased with its folder, so tests that compare a report
    // depend on it. A test that reads several texts into one entity gives each its own name.
    write("enx/" + name, text);
    chunk_file file;
    file.open(pooled_string(("enx\\" + name).c_str()), chunk_file::open_read | chunk_file::text_only);
    e.read_enx(file);
  }
  // A plain entity with a capsule (or a mesh) and a mesh to look at.
  std::unique_ptr<entity> subject(int geometry, const char* name = "SUBJECT") {
    // A geometry of 0 leaves the entity without collision, which is what the error rows for
    // missing geometry need. The radius has to be set before the capsule is constructed from the
    // entity.
    auto e = std::make_unique<entity>(entity_id(name), uint32_t{0});
    e->set_radius(2.0f);  // the capsule made from it has a length
    if (geometry == colgeom::CAPSULE) e->get_extension().geometry = new capsule_colgeom(e.get());
    if (geometry == colgeom::MESH) e->get_extension().geometry = new mesh_colgeom(e.get());
    return e;
  }
};

TEST_F(EntityEnx, a_door_with_every_section) {
  entity* door = make("entities\\door\\door", "DOOR");
  EXPECT_EQ(door->flavor, entity_flavor::ENTITY);
  EXPECT_EQ(door->body_part_id, body_parts->find_or_add("BIP01 HEAD"));
  EXPECT_EQ(door->bone_index, 4);
  EXPECT_TRUE(vec_near(door->get_abs_position(), vector3d(0, 0, 0))) << "the file's po is not applied";

  // The whole word is compared, so a bit set by mistake fails as surely as a missing one. The
  // closed bit is masked out here and checked by itself below.
  const uint32_t word2 = F2_ACTIONABLE | F2_USE_FACING | F2_FILE_WALKABLE | F2_NONCRAWL | F2_SMALLCRAWL |
                         F2_MUSTCRAWL | F2_COVER | F2_AI_SEES_THROUGH | F2_SPECIAL_TARGET | F2_DONT_OPTIMISE |
                         F2_SCANABLE | F2_BEAMABLE | F2_DOOR;
  EXPECT_EQ(door->flag_word2 & ~F2_DOOR_CLOSED, word2) << "cover comes from the included file";
  EXPECT_FALSE(door->flag_word2 & F2_DOOR_CLOSED) << "is_door, then open";
  EXPECT_TRUE(door->is_walkable());
  EXPECT_TRUE(door->flag_word3 & F3_USE_AMBIENT);
  EXPECT_TRUE(door->flag_word1 & F1_HIRES_SHADOW);

  auto* capsule = static_cast<capsule_colgeom*>(door->get_colgeom());
  // The cast above is unchecked; this assertion stops the test before another kind of geometry is
  // read as a capsule.
  ASSERT_EQ(capsule->get_type(), colgeom::CAPSULE);
  EXPECT_TRUE(vec_near(capsule->base_point, vector3d(0, 0.5f, 0)));
  EXPECT_TRUE(vec_near(capsule->end_point, vector3d(0, 1.5f, 0)));
  EXPECT_FLOAT_EQ(capsule->radius, 0.4f);
  EXPECT_FALSE(capsule->collides_with_characters());
  EXPECT_TRUE(capsule->collides_with_terrain());

  const physical_interface* body = get_physical_interface(*door);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->mass, 2.0f);
  EXPECT_FLOAT_EQ(body->bounce_factor, 0.3f);
  EXPECT_TRUE(body->flags & physical_interface::ENABLED);
  EXPECT_FALSE(door->is_stationary());

  auto* ai = static_cast<recording_ai*>(door->ai.get());
  ASSERT_NE(ai, nullptr);
  // The recording brain keeps the words of the "ai:" section, which shows that the reader handed
  // it the section's contents and not the words of a neighbouring section.
  EXPECT_EQ(ai->section, (std::vector<std::string>{"goal", "idle"}));
  EXPECT_TRUE(ai->flags & ai_interface::ACTIVE);

  // Comparing the whole log also fixes the order of the calls: the animation component is made
  // before its file is loaded, and the appended file comes after the loaded one.
  EXPECT_EQ(recording_components::log,
            (std::vector<std::string>{"anim made", "anim load door_open", "anim append door_extra",
                                      "damage read 'damage_interface:'", "sound read 'sound_interface:'"}));

  // "items:" makes INV_DOOR0 and INV_DOOR1; "non_ai_weapons:" a drawn, hidden brain weapon.
  ASSERT_EQ(door->get_item_count(), 3);
  EXPECT_EQ(door->ext->items[0], named("INV_DOOR0"));
  EXPECT_EQ(door->ext->items[1], named("INV_DOOR1"));
  auto* pistol = dynamic_cast<fake_item*>(door->ext->items[2]);
  ASSERT_NE(pistol, nullptr);
  EXPECT_EQ(pistol->item_flags, carried_item::BRAIN_WEAPON | carried_item::NON_AI_WEAPON);
  // The order matters: the weapon is drawn first and hidden afterwards, so it ends up in use but
  // out of sight.
  EXPECT_EQ(pistol->events, (std::vector<std::string>{"draw", "hide"}));
  EXPECT_TRUE(recording_entity_lists::holds(lists.always_active, pistol));
  EXPECT_TRUE(pistol->is_active());
  EXPECT_TRUE(pistol->flag_word2 & F2_BEAMABLE) << "its own extension file";
  EXPECT_TRUE(named("INV_DOOR0")->flag_word2 & F2_ACTIONABLE);
  // Weapons are made with creation flags 0x81, the carried items with 0.
  EXPECT_TRUE(pistol->flag_word1 & F1_FLAG23);
  // Checks the other half of the pair: 0x81 gives the weapon this flag, and 0 leaves it off the
  // ammo.
  EXPECT_FALSE(named("INV_DOOR0")->flag_word1 & F1_FLAG23);

  // The key is the upper-cased base name without its folder, so "entities\\door\\door" is filed as
  // DOOR.
  EXPECT_EQ(lists.prototypes.at("DOOR"), door);
}

TEST_F(EntityEnx, collision_data_takes_any_case_and_collision_flags_only_two_spellings) {
  auto mesh = subject(colgeom::MESH, "WALL");
  read_enx(*mesh, "collision_flags: CAMERA_COLLISION no_entity_collision chunkend");
  EXPECT_EQ(static_cast<mesh_colgeom*>(mesh->get_colgeom())->flags, mesh_colgeom::COLLIDES_WITH_CAMERA)
      << "entity collision cleared, camera collision set";
  // All upper case and all lower case are the two accepted spellings. A mixed one is fatal here,
  // although collision_data accepts it below.
  const std::string bad = fatal_text([&] { read_enx(*mesh, "collision_flags: Camera_Collision chunkend", "b.enx"); });
  EXPECT_NE(bad.find("Bad keyword Camera_Collision in collision_flags section"), std::string::npos) << bad;

  auto capsule = subject(colgeom::CAPSULE);
  // The two collide keywords stand after the first chunkend, which closes the capsule block: they
  // belong to collision_data itself.
  read_enx(*capsule, "collision_data: Capsule: RADIUS 0.75 chunkend NON_CHARACTER_COLLIDE Non_Terrain_Collide chunkend",
           "c.enx");
  auto* c = static_cast<capsule_colgeom*>(capsule->get_colgeom());
  EXPECT_EQ(c->radius, 0.75f);
  EXPECT_FALSE(c->collides_with_characters());
  EXPECT_FALSE(c->collides_with_terrain());
}

TEST_F(EntityEnx, a_capsule_block_keeps_what_it_does_not_name) {
  auto e = subject(colgeom::CAPSULE);
  auto* c = static_cast<capsule_colgeom*>(e->get_colgeom());
  // Points the text does not mention, so that a reader which reset the capsule before filling it
  // would be caught.
  c->base_point = vector3d(0, 1, 0);
  c->end_point = vector3d(0, 3, 0);
  c->radius = 0.5f;
  read_enx(*e, "collision_data: capsule: radius 0.25 chunkend chunkend");
  EXPECT_TRUE(vec_near(c->base_point, vector3d(0, 1, 0)));
  EXPECT_TRUE(vec_near(c->end_point, vector3d(0, 3, 0)));
  EXPECT_EQ(c->radius, 0.25f);
}

TEST_F(EntityEnx, a_capsule_whose_base_is_its_end_is_a_sphere_about_that_point) {
  auto e = subject(colgeom::CAPSULE);
  // The axis from base to end has no length here, so its direction cannot be worked out by
  // dividing by that length.
  read_enx(*e, "collision_data: capsule: base 0 1 0 end 0 1 0 radius 0.5 chunkend chunkend");
  auto* c = static_cast<capsule_colgeom*>(e->get_colgeom());
  EXPECT_TRUE(vec_near(c->base_point, vector3d(0, 1, 0)));
  EXPECT_TRUE(vec_near(c->end_point, vector3d(0, 1, 0)));
  EXPECT_EQ(c->radius, 0.5f);
  // A segment across it meets the sphere's surface, from any side.
  struct row {
    // The hit is the one nearest to a. In the second row the segment falls from y 5 to y -5 and
    // meets the sphere at 1 + 0.5 = 1.5, not at the far side at 0.5.
    vector3d a, b, hit;
  } const rows[] = {
      {{-3, 1, 0}, {3, 1, 0}, {-0.5f, 1, 0}},
      {{0, 5, 0}, {0, -5, 0}, {0, 1.5f, 0}},
      {{0, 1, 4}, {0, 1, -4}, {0, 1, 0.5f}},
  };
  for (const row& r : rows) {
    vector3d out;
    ASSERT_TRUE(segment_capsule_hit(r.a, r.b, c->base_point, c->end_point, c->radius, out));
    EXPECT_TRUE(vec_near(out, r.hit, 1e-5f));
  }
}

// "is_door" sets both the door bit and the closed bit, and "open" clears the closed bit. "open"
// alone therefore makes no door, as the third row shows.
TEST_F(EntityEnx, door_flags_make_a_closed_door_that_open_opens_and_the_portal_follows) {
  struct row {
    const char* keywords;
    bool door, closed;
  } rows[] = {
      {"is_door", true, true},
      {"IS_DOOR OPEN", true, false},
      {"open", false, false},
  };
  for (const row& r : rows) {
    // A new entity for each row, because the bits of one row would otherwise still be set in the
    // next.
    auto e = subject(0);
    fake_portal portal;
    // The portal is attached before the read, since it is the reading of the section that passes
    // the closed state to it.
    e->get_extension().door_portal = &portal;
    read_enx(*e, std::string("door_flags: ") + r.keywords + " chunkend");
    EXPECT_EQ((e->flag_word2 & F2_DOOR) != 0, r.door) << r.keywords;
    EXPECT_EQ((e->flag_word2 & F2_DOOR_CLOSED) != 0, r.closed) << r.keywords;
    EXPECT_EQ(portal.closed, r.closed) << r.keywords;
  }
}

TEST_F(EntityEnx, beamable_is_one_bit_from_either_section) {
  auto a = subject(0, "A"), b = subject(0, "B");
  read_enx(*a, "entity_flags: BEAMABLE chunkend", "a.enx");
  read_enx(*b, "scan_flags: beamable chunkend", "b.enx");
  // Equality with the single bit shows that neither section sets anything besides it.
  EXPECT_EQ(a->flag_word2, F2_BEAMABLE);
  EXPECT_EQ(b->flag_word2, F2_BEAMABLE);
}

// Nothing gives this entity a mesh, so the keyword is refused with a warning, the bit stays clear
// and reading goes on. It is not a fatal error.
TEST_F(EntityEnx, scanable_needs_a_mesh) {
  auto e = subject(0);
  const std::string warned = warnings_of([&] { read_enx(*e, "scan_flags: scanable chunkend"); });
  EXPECT_NE(lower(warned).find("enx\\subject.enx: subject: entity must have mesh visrep to be set as scanable"),
            std::string::npos)
      << warned;
  EXPECT_FALSE(e->flag_word2 & F2_SCANABLE);
}

TEST_F(EntityEnx, min_detail_is_checked_and_changes_nothing) {
  auto e = subject(0);
  // The lighting section after it proves that min_detail was read up to its own chunkend, leaving
  // the reader at the start of the next section.
  read_enx(*e, "min_detail: 1 chunkend lighting: use_ambient chunkend");
  EXPECT_EQ(e->flag_word2, 0u);
  EXPECT_EQ(e->flag_word3, F3_USE_AMBIENT);
  EXPECT_NE(fatal_text([&] { read_enx(*e, "min_detail: 3 chunkend", "b.enx"); }).find("Bad min_detail value"),
            std::string::npos);
  // The value 2 is accepted, so the fault reported is the extra word after it.
  EXPECT_NE(fatal_text([&] { read_enx(*e, "min_detail: 2 low chunkend", "c.enx"); })
                .find("Bad keyword low in min_detail section"),
            std::string::npos);
}

TEST_F(EntityEnx, an_animation_section_skips_tokens_it_does_not_know) {
  auto e = subject(0);
  // "blend_all" and the number 12 are passed over without a report, unlike an unknown word in the
  // flag sections. The action_flags section behind it shows that skipping stops at the chunkend.
  read_enx(*e, "animation: blend_all ani_file walk 12 append_ani_file run chunkend action_flags: actionable chunkend");
  EXPECT_EQ(recording_components::log,
            (std::vector<std::string>{"anim made", "anim load walk", "anim append run"}));
  EXPECT_EQ(e->flag_word2, F2_ACTIONABLE);
}

TEST_F(EntityEnx, lighting_sets_the_light_count_of_a_lit_entity) {
  testing_support::fake_light_set* lights = nullptr;
  auto e = subject(0);
  // The light set must exist before the file is read, since the section changes the count of a set
  // the entity already has.
  e->create_light_set();
  lights = testing_support::fake_visual_bank::last_light_set;
  ASSERT_NE(lights, nullptr);
  read_enx(*e, "lighting: max_lights 5 chunkend");
  // Five lights are asked for and three are set: the number in the file is limited, not taken as
  // it stands.
  EXPECT_EQ(lights->count, 3u);
}

TEST_F(EntityEnx, remove_backface_cull_clears_the_bit_of_every_section_material) {
  gfxMaterial a, b;
  // The bit cleared is 0x800: 0x811 becomes 0x11, keeping its other bits, and 0x800 becomes 0. The
  // change is made in the material itself, so whatever else uses that material sees it too.
  a.flags = 0x811;
  b.flags = 0x800;
  gfxSection sections[2];
  sections[0].material = &a;
  sections[1].material = &b;
  gfxMesh mesh;
  mesh.section_count = 2;
  mesh.sections = sections;
  auto e = subject(0);
  e->mesh = &mesh;
  read_enx(*e, "flags: remove_backface_cull cast_shadow chunkend");
  EXPECT_EQ(a.flags, 0x11u);
  EXPECT_EQ(b.flags, 0u);
  EXPECT_TRUE(e->flag_word1 & F1_HIRES_SHADOW);
  // Takes the mesh, a local of this test, off the entity again and sets up the case without one.
  e->mesh = nullptr;
  read_enx(*e, "flags: remove_backface_cull chunkend", "b.enx");  // without a mesh: a debug note only
}

TEST_F(EntityEnx, includes_read_into_the_same_entity_and_a_missing_one_only_warns) {
  auto e = subject(0);
  write("enx/shared.enx", "entity_flags: cover chunkend");
  // The missing include stands between two good parts. Cover from the first include and actionable
  // from the section after the gap must both arrive, so the warning does not end the reading.
  const std::string warned =
      warnings_of([&] { read_enx(*e, "enx_include enx\\shared.enx enx_include enx\\gone.enx action_flags: actionable chunkend"); });
  EXPECT_NE(warned.find("ENX include file 'enx\\gone.enx' does not exist"), std::string::npos) << warned;
  EXPECT_EQ(e->flag_word2, F2_COVER | F2_ACTIONABLE);
  // The depth is a static shared by all entities. If it were left raised, a later, unrelated read
  // would start with part of its nesting already used up.
  EXPECT_EQ(entity::enx_include_depth, 0);
}

TEST_F(EntityEnx, an_include_of_a_file_being_read_is_a_circular_reference) {
  struct row {
    const char* name;
    std::string text;
  } rows[] = {
      {"itself", "enx_include enx\\self.enx"},
      {"through another", "enx_include enx\\other.enx"},
  };
  // Closes the ring for the second row: self.enx includes other.enx, which includes self.enx
  // again. The file self.enx itself is written by read_enx from the row's text.
  write("enx/other.enx", "enx_include enx\\self.enx");
  for (const row& r : rows) {
    auto e = subject(0);
    const std::string text = fatal_text([&] { read_enx(*e, r.text, "self.enx"); });
    EXPECT_NE(text.find("Possible circular reference in enx_include_files (next one 'enx\\self.enx')"), std::string::npos)
        << r.name << "\n" << text;
    // The fatal report leaves from inside nested includes, so the depth has to be restored while
    // it unwinds, not just on a normal return.
    EXPECT_EQ(entity::enx_include_depth, 0) << r.name;
  }
}

// A conglomerate as the extension reader tells it apart.
class conglomerate_stand_in : public entity {
public:
  using entity::entity;
  // The reader's answer to missing geometry depends on this: for a conglomerate the same fatal
  // report gets an added note about what it is.
  bool is_a_conglomerate() const override { return true; }
};

TEST_F(EntityEnx, bad_sections_and_keywords_are_fatal) {
  // A row gives the geometry and kind of the entity, the text to read and a part of the expected
  // report. The retired sections have no chunkend in their text, because the section name alone is
  // enough to end the reading.
  struct row {
    int geometry;
    bool conglomerate;
    const char* text;
    const char* report;
  } rows[] = {
      {0, false, "sparkles: chunkend", "subject: unknown chunk 'sparkles:' for entity SUBJECT(ENTITY)"},
      {0, false, "targeting_flags:", "subject: targeting_flags no longer supported. Move data into destroy_info."},
      {0, false, "destroy_info:", "subject: 'destroy_info:' No longer supported. Move data into damage_interface."},
      {0, false, "script_objects:", "subject: script object attach is no longer supported"},
      {0, false, "action_flags: active chunkend", "Bad keyword active in action_flags section"},
      {0, false, "entity_flags: solid chunkend", "Bad keyword solid in entity_flags section"},
      {0, false, "scan_flags: Beamable chunkend", "Bad keyword Beamable in scan_flags section"},
      {0, false, "door_flags: closed chunkend", "Bad keyword closed in door_flags section"},
      {0, false, "lighting: max_light 1 chunkend", "Bad keyword max_light in lighting section"},
      {0, false, "flags: shadow chunkend", "unknown label found in flags: 'shadow'"},
      {colgeom::CAPSULE, false, "collision_data: sphere chunkend", "Bad keyword sphere in collision_data section"},
      {colgeom::CAPSULE, false, "collision_data: capsule: top 1 chunkend", "Bad keyword top in collision_data section"},
      {0, false, "collision_flags: chunkend",
       "\\ENX\\SUBJECT.ENX: cannot apply collision flags to an entity without a collision mesh"},
      {0, true, "collision_flags: chunkend",
       "cannot apply collision flags to an entity without a collision mesh\n\nThis entity is a conglomerate. It needs a "
       "collision root node."},
      {colgeom::CAPSULE, false, "collision_flags: chunkend",
       "cannot apply collision flags to an entity whose collision is not a mesh"},
      {0, false, "collision_data: chunkend", "cannot apply collision data to an entity without a collision geometry"},
      {0, true, "collision_data: chunkend",
       "cannot apply collision data to an entity without a collision geometry\n\nThis entity is a conglomerate."},
      {colgeom::MESH, false, "collision_data: capsule: chunkend",
       "cannot apply capsule collision data to an entity whose collision is not a capsule"},
      {0, false, "items: entities\\crate\\crate chunkend", "ENX\\SUBJECT.ENX: items: 'entities\\crate\\crate' is not an item"},
      {0, false, "non_ai_weapons: entities\\crate\\crate chunkend", "Entity weapon: entity ENTITIES\\CRATE\\CRATE is not an item"},
      {0, false, "non_ai_weapons: items\\ammo chunkend", "Entity weapon: entity ITEMS\\AMMO is not an handheld item"},
  };
  for (const row& r : rows) {
    std::unique_ptr<entity> e;
    if (r.conglomerate) {
      e = std::make_unique<conglomerate_stand_in>(entity_id("SUBJECT"), uint32_t{0});
    } else {
      e = subject(r.geometry);
    }
    const std::string text = fatal_text([&] { read_enx(*e, r.text); });
    // Both sides are lowered because reports mix upper-cased file names with entity names in other
    // cases, and letter case is not what this table tests.
    EXPECT_NE(lower(text).find(lower(r.report)), std::string::npos) << r.text << "\n" << text;
  }
}

TEST_F(EntityEnx, a_section_whose_reader_is_not_installed_is_fatal_naming_what_is_missing) {
  // Both sets of hooks are global, so they are saved before a row takes one out.
  const entity_file_hooks installed_files = get_entity_file_hooks();
  const ai_hooks ai = get_ai_hooks();
  struct row {
    const char* name;
    void (*leave_out)();
    const char* text;
    const char* report;
  } rows[] = {
      {"no physics reader", [] {
         // Copies the installed hooks and empties one, so the other sections keep their readers
         // and the report can only be about physics.
         entity_file_hooks h = get_entity_file_hooks();
         h.read_physics = nullptr;
         set_entity_file_hooks(h);
       },
       "physics: mass 1.0 chunkend", "ENX\\SUBJECT.ENX: the 'physics:' section cannot be read: its reader is not installed"},
      {"no AI core", [] { set_ai_hooks(ai_hooks{}); }, "ai: chunkend",
       "ENX\\SUBJECT.ENX: the 'ai:' section cannot be read: no AI core is installed"},
  };
  for (const row& r : rows) {
    r.leave_out();
    std::unique_ptr<entity> e = subject(0);
    const std::string text = fatal_text([&] { read_enx(*e, r.text); });
    // An EXPECT and not an ASSERT: a mismatch must not leave the test here, or the hooks below
    // would stay missing for the tests that follow.
    EXPECT_NE(text.find(r.report), std::string::npos) << r.name << "\n" << text;
    set_entity_file_hooks(installed_files);
    set_ai_hooks(ai);
  }
}

TEST_F(EntityEnx, the_binary_entity_file_with_its_extension_reads_as_the_text_one) {
  // Writes the binary form of a plain entity with a bone, a mesh and a capsule. The calls follow
  // the order of the chunks in the file, and the kind comes before the parts that belong to it.
  entity_file_writer w;
  w.new_format("door");
  w.animid("BIP01 HEAD");
  w.kind("entity");
  w.meshfile("door_mesh");
  w.collide("capsule");
  w.chunk_end();
  write("entities/twin/twin.ent", w.binary());
  // The same extension text under the twin's name. Any difference between the two entities must
  // then come from how the entity file was read.
  write("entities/twin/twin.enx", fixture("entities/door/door.enx"));
  // The base names differ, so each make reads its own files. Under a shared base name the second
  // would be a clone, and the comparison would prove nothing.
  entity* twin = make("entities\\twin\\twin", "TWIN");
  entity* door = make("entities\\door\\door", "DOOR");
  EXPECT_EQ(twin->flag_word2, door->flag_word2);
  EXPECT_EQ(twin->flag_word1, door->flag_word1);
  EXPECT_EQ(twin->body_part_id, door->body_part_id);
  EXPECT_EQ(twin->get_item_count(), 3);
}

}  // namespace
}  // namespace zv
