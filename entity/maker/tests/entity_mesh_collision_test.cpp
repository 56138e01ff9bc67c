// An entity's looks and collision shape from its entity chunk and from old-style files; the
// collision box, the mesh copy and the segment test.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "core/config/startup_options.h"
#include "core/testing/math_expect.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "tools/entity/entity_file_writer.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"
#include "world/testing/segment_entity_double.h"

namespace zv {
namespace {

using test::vec_near;
using testing_support::fake_visual_bank;
using testing_support::fake_visual_rep;
using testing_support::fatal_text;
using testing_support::lower;
using testing_support::warnings_of;

// Each test writes small entity, collision or old-style files under a test data root, loads them
// through the entity factory functions and checks the fields, flags and bank counts that result.
// Chunk tests go through read, while old-style files and hand-built entities use only the
// fixture's setup. Visual reps come from a fake bank filled before the load, and graphics calls
// are recorded so that tests can search them. Collision meshes can be shared between entities
// through collision_bank, so the order of loads and the lifetime of earlier entities matter in
// several tests.
class EntityChunk : public testing_support::entity_file_test {
protected:
  // Reads an entity chunk written at path (below the data root) into a new plain entity.
  std::unique_ptr<entity> read(const std::string& path, const std::string& chunk, uint32_t flags = 0,
                               const char* name = "SUBJECT") {
    write(path, chunk);
    chunk_file file;
    // The file is written with forward slashes but opened with backslashes, which is why expected
    // names and messages below read like props\\bad.ent.
    std::string engine_path = path;
    for (char& c : engine_path)
      if (c == '/') c = '\\';
    file.open(pooled_string(engine_path.c_str()), chunk_file::open_read);
    return std::unique_ptr<entity>(entity::entity_from_file(file, entity_id(name), entity_flavor::ENTITY, flags));
  }
};

// With both present, the mesh's radius of 1 wins over the rep's 3. The second entity has no mesh
// and so falls back to 3.
TEST_F(EntityChunk, the_mesh_gives_the_radius_over_the_visual_rep) {
  fake_visual_rep rep;
  rep.radius = 3.0f;
  fake_visual_bank::reps["props\\lamp.tbb"] = &rep;
  auto e = read("props/lamp.ent", "vrextern lamp.tbb x meshfile lamp chunkend");
  EXPECT_EQ(e->vrep, &rep) << fake_visual_bank::loaded.back();
  ASSERT_NE(e->mesh, nullptr);
  EXPECT_EQ(e->get_radius(), 1.0f);  // the recorder's meshes have radius 1
  EXPECT_TRUE(e->flag_word1 & F1_HAS_MESH);
  auto only_rep = read("props/lamp2.ent", "vrextern lamp.tbb x chunkend", 0, "OTHER");
  EXPECT_EQ(only_rep->get_radius(), 3.0f);
  EXPECT_TRUE(lower(fake_visual_bank::loaded.back()).ends_with("props\\lamp.tbb")) << fake_visual_bank::loaded.back();
}

// When the folder above the entity's own starts with "entities", the entity's folder is dropped:
// entities/crate gives entities\\tga. The name entities_a shows that a longer name counts too,
// while props/barrel keeps its own folder.
TEST_F(EntityChunk, textures_of_meshes_under_an_entities_folder_come_from_its_parent) {
  struct row {
    const char* path;
    const char* texture_path;
  } rows[] = {
      {"entities/crate/crate.ent", "gfxSetTexturePath(entities\\tga\\)"},
      {"levels/entities_a/box/box.ent", "gfxSetTexturePath(levels\\entities_a\\tga\\)"},
      {"props/barrel/barrel.ent", "gfxSetTexturePath(props\\barrel\\tga\\)"},
  };
  for (const row& r : rows) {
    // Without this, a path set by an earlier row could satisfy the search.
    gfx.calls.clear();
    auto e = read(r.path, "meshfile box chunkend");
    const std::string calls = [&] {
      std::string all;
      for (const std::string& c : gfx.calls) all += c + "\n";
      return all;
    }();
    EXPECT_NE(calls.find(r.texture_path), std::string::npos) << r.path << "\n" << calls;
    EXPECT_NE(calls.find("gfxLoadMesh(box)"), std::string::npos) << r.path;
  }
}

TEST_F(EntityChunk, a_chatty_load_names_each_mesh) {
  // The options are not passed to read, so the load finds the flag through shared state and this
  // object has to outlive the call.
  startup_options options{startup_options::defaults_only{}};
  options.flags[startup_flag::CHATTY_LOAD] = true;
  auto e = read("props/a.ent", "meshfile pillar chunkend");
  EXPECT_NE(gfx.printed.find("Loading pillar mesh\n"), std::string::npos);
}

TEST_F(EntityChunk, stationary_entities_share_a_collision_mesh_by_base_name_and_moving_ones_do_not) {
  write_coll("props/a/wall.coll");
  // There is deliberately no wall.coll in props/b. Entity B can get its shape only from the mesh
  // that A has already loaded, so A must be read first and stay alive.
  write_coll("props/c/wall.coll");
  auto a = read("props/a/a.ent", "collide meshfile wall x chunkend", 0, "A");
  auto b = read("props/b/b.ent", "collide meshfile wall x chunkend", 0, "B");
  auto moving = read("props/c/c.ent", "collide meshfile wall x chunkend", F1_MOVES, "C");
  ASSERT_NE(a->get_colgeom(), nullptr);
  EXPECT_EQ(a->get_colgeom(), b->get_colgeom()) << "props\\b has no wall.coll: the bank's mesh of that name";
  EXPECT_EQ(collision_bank::count(a->get_colgeom()), 2);
  EXPECT_TRUE(a->flag_word1 & F1_SHARED_COLGEOM);
  EXPECT_TRUE(b->flag_word1 & F1_SHARED_COLGEOM);
  ASSERT_NE(moving->get_colgeom(), nullptr);
  EXPECT_NE(moving->get_colgeom(), a->get_colgeom());
  EXPECT_FALSE(moving->flag_word1 & F1_SHARED_COLGEOM);
  EXPECT_EQ(moving->get_colgeom()->owner, moving.get());
  // A moving entity's mesh is its own: the bank holds no count for it and its owner is the entity,
  // even though the bank already has a mesh named wall.
  EXPECT_EQ(collision_bank::count(moving->get_colgeom()), 0);
  EXPECT_EQ(lower(static_cast<mesh_colgeom*>(moving->get_colgeom())->file_name().c_str()), "props\\c\\wall.coll");
  const uint32_t collision = F1_HAS_COLGEOM | F1_COLLISIONS | F1_CHARACTER_COLLISION | F1_OBJECT_COLLISION;
  // Comparing with the whole mask demands all four bits; a plain truth test would pass with just
  // one of them.
  EXPECT_EQ(a->flag_word1 & collision, collision);
  // Destroying one sharer gives back one count, from 2 to 1, and leaves the other's mesh in place.
  b.reset();
  EXPECT_EQ(collision_bank::count(a->get_colgeom()), 1);
}

// The first chunkend is swallowed as the token that closes the collide data, so it does not end
// the entity and "bone 2" is still read. Elsewhere a filler x takes that place.
TEST_F(EntityChunk, the_token_after_the_collision_data_is_taken_whatever_it_is) {
  auto e = read("props/a.ent", "collide capsule chunkend bone 2 x chunkend");
  EXPECT_EQ(e->bone_index, 2);
  ASSERT_NE(e->get_colgeom(), nullptr);
  EXPECT_EQ(e->get_colgeom()->get_type(), colgeom::CAPSULE);
  write_coll("props/rock.coll");
  // The optional ps2mesh pair is read before the closing token, so the chunkend after rock_ps2 is
  // again the one swallowed.
  auto ps2 = read("props/b.ent", "collide meshfile rock ps2mesh rock_ps2 chunkend bone 1 x chunkend", 0, "PS2");
  EXPECT_EQ(ps2->bone_index, 1);
}

// No mesh or rep comes before the capsule here, so the entity's radius is still 0 and the capsule
// collapses to a point at the origin.
TEST_F(EntityChunk, a_capsule_is_sized_from_the_radius_the_entity_has_while_reading) {
  auto e = read("props/a.ent", "collide capsule x chunkend");
  auto* c = static_cast<capsule_colgeom*>(e->get_colgeom());
  EXPECT_EQ(c->radius, 0.0f);
  EXPECT_TRUE(vec_near(c->end_point, vector3d(0, 0, 0)));
}

TEST_F(EntityChunk, a_second_capsule_warns_and_lets_the_first_go) {
  // Declared outside the lambda so the entity survives the capture and its remaining capsule can
  // be checked.
  std::unique_ptr<entity> e;
  const std::string warned = warnings_of([&] { e = read("props/twice.ent", "collide capsule x collide capsule x chunkend"); });
  EXPECT_NE(lower(warned).find("props\\twice.ent: multiple collision capsules. memory will leak."), std::string::npos)
      << warned;
  ASSERT_NE(e->get_colgeom(), nullptr);
  EXPECT_EQ(e->get_colgeom()->get_type(), colgeom::CAPSULE);
}

// The first three rows hold a label that is not accepted at that spot. The last one simply stops
// before chunkend, so the reader runs out of input.
TEST_F(EntityChunk, bad_labels_are_fatal_and_name_the_file) {
  struct row {
    const char* chunk;
    const char* text;
  } rows[] = {
      {"collide visrep x chunkend", "props\\bad.ent: entities can no longer use visreps for collision."},
      {"collide sphere x chunkend", "props\\bad.ent: unknown chunk found in collide data"},
      {"meshfile a sparkle chunkend", "props\\bad.ent: unknown chunk found in entity: sparkle"},
      {"meshfile a", "unexpected end of "},
  };
  for (const row& r : rows) {
    const std::string text = fatal_text([&] { read("props/bad.ent", r.chunk); });
    EXPECT_NE(lower(text).find(lower(r.text)), std::string::npos) << r.chunk << "\n" << text;
  }
}

TEST_F(EntityChunk, the_binary_form_reads_the_same) {
  entity_file_writer w;
  w.meshfile("crate");
  w.bone(3);
  w.collide("meshfile", "crate");
  w.chunk_end();
  // The collision file exists only beside the text form. The binary form, read second from
  // props/b, must therefore find the mesh already in the bank, which also makes the shared flag
  // equal in the final comparison.
  write_coll("props/t/crate.coll");
  auto text = read("props/t/crate.ent", w.text(), 0, "T");
  auto binary = read("props/b/crate.ent", w.binary(), 0, "B");
  EXPECT_EQ(binary->bone_index, text->bone_index);
  EXPECT_EQ(binary->get_mesh(), text->get_mesh());
  EXPECT_EQ(binary->get_colgeom(), text->get_colgeom());  // one cached mesh
  EXPECT_EQ(binary->flag_word1, text->flag_word1);
}

class OldStyleEntity : public EntityChunk {};

TEST_F(OldStyleEntity, the_file_gives_a_visual_rep_and_a_collision_shape) {
  fake_visual_rep rep;
  rep.radius = 2.0f;
  fake_visual_bank::reps["props\\barrel.tbb"] = &rep;
  struct row {
    const char* text;
    int type;  // 0: none
  } rows[] = {
      {"ENTITY barrel.tbb unused capsule", colgeom::CAPSULE},
      {"ENTITY barrel.tbb unused detail: 1 2 low high none", 0},
      {"ENTITY barrel.tbb unused barrel.coll", colgeom::MESH},
  };
  // Only the third row names this file.
  write_coll("props/barrel.coll");
  for (const row& r : rows) {
    write("props/barrel.ent", r.text);
    // The name is given without its extension, although the file on disk is props/barrel.ent.
    std::unique_ptr<entity> e(entity::entity_from_old_file(pooled_string("props\\barrel"), entity_id("BARREL"),
                                                           entity_flavor::ENTITY, true));
    EXPECT_EQ(e->vrep, &rep) << r.text;
    EXPECT_EQ(e->get_radius(), 2.0f) << r.text;
    // A visual rep alone is enough to set this flag; no row names a mesh.
    EXPECT_TRUE(e->flag_word1 & F1_HAS_MESH) << r.text;
    colgeom* g = e->get_colgeom();
    EXPECT_EQ(g != nullptr ? g->get_type() : 0, r.type) << r.text;
    EXPECT_EQ((e->flag_word1 & F1_COLLISIONS) != 0, r.type != 0) << r.text;
  }
  // One release of the rep's build data for each of the three loads.
  EXPECT_EQ(rep.build_data_freed, 3);
}

class CollisionBox : public EntityChunk {};

// The box is never reset between calls but merged with the new placement. After the move to x = 10
// the slab spans 9 to 11, and joined with the old -1 to 1 the box runs from -1 to 11; y and z stay
// as they were.
TEST_F(CollisionBox, grows_over_the_mesh_in_each_placement_and_ignores_capsules) {
  write_coll("props/slab.coll", {-1, 0, -1}, {1, 2, 1});
  auto e = read("props/a.ent", "collide meshfile slab x chunkend", F1_MOVES);
  e->compute_collision_bbox();
  ASSERT_TRUE(e->ext->collision_box);
  EXPECT_TRUE(vec_near(e->ext->collision_box->min, vector3d(-1, 0, -1)));
  EXPECT_TRUE(vec_near(e->ext->collision_box->max, vector3d(1, 2, 1)));
  e->set_rel_position(vector3d(10, 0, 0));
  e->compute_collision_bbox();
  EXPECT_TRUE(vec_near(e->ext->collision_box->min, vector3d(-1, 0, -1)));
  EXPECT_TRUE(vec_near(e->ext->collision_box->max, vector3d(11, 2, 1)));

  auto capsule = read("props/b.ent", "collide capsule x chunkend", 0, "CAPSULE");
  capsule->compute_collision_bbox();
  // A capsule leaves the box unset rather than empty, so users of the box must check for it.
  EXPECT_FALSE(capsule->ext->collision_box);
}

TEST_F(CollisionBox, copy_mesh_from_takes_the_others_mesh_or_none) {
  auto a = read("props/a.ent", "meshfile stone chunkend", 0, "A");
  entity b(entity_id("B"), uint32_t{0});
  b.copy_mesh_from(a.get());
  EXPECT_EQ(b.get_mesh(), a->get_mesh());
  EXPECT_TRUE(b.flag_word1 & F1_HAS_MESH);
  entity bare(entity_id("BARE"), uint32_t{0});
  // Copying from an entity without a mesh clears both the pointer and the flag, so the two stay in
  // step.
  b.copy_mesh_from(&bare);
  EXPECT_EQ(b.get_mesh(), nullptr);
  EXPECT_FALSE(b.flag_word1 & F1_HAS_MESH);
}

class SegmentTest : public EntityChunk {};

// Only the segment's ends are tested against the capsule. With radius 0.5, an end 0.2 from the
// axis hits and is itself the hit point, while a segment from x = -3 to 3 straight through the
// capsule does not hit. In both hit rows the normal points from the outer end to the inner one.
TEST_F(SegmentTest, a_segment_with_an_end_inside_the_capsule_hits_it) {
  entity e(entity_id("PILLAR"), uint32_t{0});
  auto* c = new capsule_colgeom(&e);
  c->base_point = vector3d(0, 0, 0);
  c->end_point = vector3d(0, 2, 0);
  c->radius = 0.5f;
  e.get_extension().geometry = c;
  c->transform(po());
  struct row {
    const char* name;
    vector3d p0, p1;
    bool hit;
    vector3d point, normal;
  } rows[] = {
      {"starts inside", {0.2f, 1, 0}, {3, 1, 0}, true, {0.2f, 1, 0}, {-1, 0, 0}},
      {"ends inside", {0, 1, 4}, {0, 1, 0.25f}, true, {0, 1, 0.25f}, {0, 0, -1}},
      {"passes through, both ends out", {-3, 1, 0}, {3, 1, 0}, false, {}, {}},
      {"misses", {3, 1, 0}, {4, 1, 0}, false, {}, {}},
  };
  for (const row& r : rows) {
    // Starting values that no row expects, so outputs left unwritten on a hit would show up.
    vector3d hit(9, 9, 9), normal(9, 9, 9);
    EXPECT_EQ(e.test_segment(r.p0, r.p1, &hit, &normal, 0.0f, false), r.hit) << r.name;
    if (!r.hit) continue;
    EXPECT_TRUE(vec_near(hit, r.point)) << r.name;
    EXPECT_TRUE(vec_near(normal, r.normal)) << r.name;
  }
  // A segment of zero length inside the capsule still hits, and both output pointers may be null.
  EXPECT_TRUE(e.test_segment(vector3d(0.1f, 1, 0), vector3d(0.1f, 1, 0), nullptr, nullptr, 0.0f, false));
}

// The entity has no shape of its own, so the hit can come only from the double's surface at x =
// 0.5. The radius 0.25 and the one-sided flag are recorded there, which proves they were passed
// on.
TEST_F(SegmentTest, the_collision_test_answers_first_with_the_options_passed_on) {
  testing_support::segment_entity_double segments;
  entity e(entity_id("ROCK"), uint32_t{0});
  segments.surfaces[&e] = {vector3d(0.5f, 0, 0), vector3d(-1, 0, 0)};
  vector3d hit, normal;
  EXPECT_TRUE(e.test_segment(vector3d(0, 0, 0), vector3d(1, 0, 0), &hit, &normal, 0.25f, true));
  EXPECT_TRUE(vec_near(hit, vector3d(0.5f, 0, 0)));
  EXPECT_TRUE(vec_near(normal, vector3d(-1, 0, 0)));
  ASSERT_EQ(segments.calls.size(), 1u);
  EXPECT_EQ(segments.calls[0].extra_radius, 0.25f);
  EXPECT_TRUE(segments.calls[0].one_sided);
  // This segment runs from x = 1 to 2 and never reaches the surface at 0.5.
  EXPECT_FALSE(e.test_segment(vector3d(1, 0, 0), vector3d(2, 0, 0), nullptr, nullptr, 0.0f, false));
}

}  // namespace
}  // namespace zv
