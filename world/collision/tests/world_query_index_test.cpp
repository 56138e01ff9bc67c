#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "entity/base/link_interface.h"
#include "world/collision/line_query.h"
#include "world/collision/tests/query_fixture.h"
#include "world/collision/world_queries.h"

namespace zv {
namespace {

using test::counted_entity;
using testing_support::fake_region_entry;
using W = level_world;
using search = world_query_testing::entity_search;

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// One query's answer, every float to the bit.
struct answer {
  bool hit = false;
  std::vector<uint32_t> floats;
  const void* entry = nullptr;
  const void* hit_entity = nullptr;
  uint32_t surface = 0;

  void add(const vector3d& v) {
    for (float f : {v.x, v.y, v.z}) floats.push_back(bits_of(f));
  }
  bool operator==(const answer&) const = default;
};

// Three box rooms along x joined by two open doors, each room's lists holding several hundred
// entities of every shape and flag (a fixed seed), some listed in two rooms, some below another.
class WorldQueryIndex : public test::query_test {
protected:
  WorldQueryIndex() : random(20261219) {
    rooms[0] = level.add_region("A", {0, -10, -20}, {room_length, 10, 20});
    rooms[1] = level.add_region("B", {room_length, -10, -20}, {2 * room_length, 10, 20});
    rooms[2] = level.add_region("C", {2 * room_length, -10, -20}, {3 * room_length, 10, 20});
    level.add_portal(rooms[0], rooms[1], {room_length, 0, 0}, {1, 0, 0}, 8.0f);
    level.add_portal(rooms[1], rooms[2], {2 * room_length, 0, 0}, {1, 0, 0}, 8.0f);
    level.walls.push_back({{0, -3.5f, 0}, {0, 1, 0}});  // a floor at y = -3.5
    for (int i = 0; i < 2400; ++i) file(make_random());
    // Entries no cell can hold, and a family whose parent alone is reported when it moves.
    file(make({5, 0, 0}, 400.0f));
    file(make({std::numeric_limits<float>::quiet_NaN(), 0, 0}, 1.0f));
    for (int i = 0; i < 20; ++i) {
      counted_entity* parent = make_random();
      counted_entity* child = make_random();
      child->link->set_parent(parent);
      child->set_rel_position(vector3d(0.5f, 0.5f, 0));
      placed(child);
      parents.push_back(parent);
      file(parent);
      file(child);
    }
  }

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  bool chance(float p) { return uniform(0, 1) < p; }
  vector3d somewhere() { return vector3d(uniform(0.2f, 3 * room_length - 0.2f), uniform(-3, 3), uniform(-15, 15)); }

  // A capsule's world form follows its entity, as the placement of its geometry makes it.
  static void placed(counted_entity* e) {
    if (auto* c = dynamic_cast<capsule_colgeom*>(e->get_colgeom())) c->transform(*e->get_abs_po());
  }

  counted_entity* make_random() {
    const vector3d at = somewhere();
    counted_entity* e;
    const float kind = uniform(0, 1);
    if (kind < 0.35f) {
      e = make(at, chance(0.1f) ? 0.0f : chance(0.05f) ? -0.5f : uniform(0.1f, 1.2f));
    } else if (kind < 0.7f) {
      e = capsule_at(at, uniform(0.1f, 0.8f), uniform(0.2f, 0.6f));
      if (chance(0.2f)) e->set_radius(uniform(0.5f, 2.0f));
    } else {
      const float h = uniform(0.2f, 1.2f);
      const uint32_t flags = chance(0.3f) ? mesh_colgeom::COLLIDES_WITH_CAMERA
                                          : chance(0.3f) ? mesh_colgeom::COLLIDES_WITH_ENTITIES | mesh_colgeom::COLLIDES_WITH_CAMERA
                                                         : mesh_colgeom::COLLIDES_WITH_ENTITIES;
      e = box_at(at, {-h, -h / 2, -h}, {h, h / 2, h}, flags);
      if (chance(0.2f)) e->set_radius(uniform(0.0f, 2.5f));
    }
    if (chance(0.3f)) e->flag_word2 |= F2_SCANABLE;
    if (chance(0.3f)) e->flag_word2 |= F2_BEAMABLE;
    if (chance(0.2f)) e->flag_word2 |= F2_AI_SEES_THROUGH;
    if (chance(0.2f)) e->flag_word2 |= F2_NOT_TARGETABLE;
    if (chance(0.15f)) e->flag_word1 &= ~F1_VISIBLE;
    if (chance(0.05f)) e->enable_collisions(false, false);
    if (chance(0.1f)) e->start_timed_translate({uniform(-2, 2), 0, uniform(-2, 2)}, 1.0f);
    return e;
  }

  // Into the collision list of the room that holds it (and of the next room when it stands within
  // 1.5 of the door), into the flagged lists at random, with a null place now and then.
  void file(counted_entity* e) {
    const vector3d p = e->get_abs_position();
    for (int r = 0; r < 3; ++r) {
      const float x0 = room_length * static_cast<float>(r);
      const bool inside = p.x >= x0 - 1.5f && p.x < x0 + room_length + 1.5f;
      if (!inside && !(r == 0 && std::isnan(p.x))) continue;
      auto& room = *rooms[r]->region;
      if (chance(0.03f)) room.collision.push_back(nullptr);
      room.collision.push_back(e);
      if (chance(0.4f)) room.flagged.push_back(e);
    }
  }

  // A fifth of the entities moved, some far, some grown, capsules' forms placed or left behind;
  // each reported to the index (only the parent of a family).
  void move_some(world_query_index& index) {
    for (auto& owned : entities) {
      counted_entity* e = owned.get();
      if (e->link->parent != nullptr || !chance(0.2f)) continue;
      const vector3d p = e->get_abs_position();
      e->set_rel_position(chance(0.2f) ? somewhere() : p + vector3d(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
      if (chance(0.1f)) e->set_radius(uniform(0.0f, 1.5f));
      if (chance(0.8f)) placed(e);
      index.moved(e);
    }
    for (counted_entity* parent : parents) {
      for (entity* c = parent->link->first_child; c != nullptr; c = c->link->next_sibling) {
        placed(static_cast<counted_entity*>(c));
      }
    }
  }

  // The answer of a query that writes a point, a normal, an entry and an entity.
  template <class Query>
  static answer outputs_of(Query&& query) {
    answer a;
    vector3d point(-99, -99, -99), normal(-99, -99, -99);
    level_region_entry* entry = nullptr;
    entity* hit = nullptr;
    a.hit = query(point, normal, &entry, &hit);
    a.add(point);
    a.add(normal);
    a.entry = entry;
    a.hit_entity = hit;
    return a;
  }
  answer segment(const vector3d& from, const vector3d& to, uint32_t flags) {
    return outputs_of([&](vector3d& point, vector3d& normal, level_region_entry** entry, entity** hit) {
      return world_segment_query(from, to, level.find_region_entry(from), flags, point, normal, entry, hit);
    });
  }
  answer sphere(const vector3d& centre, float radius, uint32_t flags) {
    return outputs_of([&](vector3d& point, vector3d& normal, level_region_entry** entry, entity** hit) {
      return world_sphere_query(centre, radius, level.find_region_entry(centre), flags, point, normal, entry, hit);
    });
  }
  answer sweep(const vector3d& start, float radius, const vector3d& motion) {
    answer a;
    vector3d stop(-99, -99, -99);
    a.hit = !world_sphere_sweep(start, radius, motion, level.find_region_entry(start), stop, true);
    a.add(stop);
    return a;
  }
  answer line(const vector3d& from, const vector3d& to, uint32_t flags) {
    answer a;
    line_query q;
    q.start = from;
    q.end = to;
    a.hit = q.check(flags, true);
    for (const vector3d& v : {q.hit_point, q.hit_normal, q.local_hit_point, q.local_hit_normal}) a.add(v);
    a.entry = q.behind_entry;
    a.hit_entity = q.hit_entity.get();
    a.surface = q.surface_flags;
    return a;
  }

  int radii_asked() const {
    int n = 0;
    for (const auto& e : entities) n += e->radius_asked;
    return n;
  }

  static constexpr float room_length = 40.0f;
  std::mt19937 random;
  fake_region_entry* rooms[3];
  std::vector<counted_entity*> parents;
};

// Segments short and long (through the doors too), spheres, sphere sweeps and line queries, with
// flags of every kind, between moves reported to the index: each gives, to the bit, the answer of
// the walk over the whole lists, and the index asks far fewer entities than the walk.
TEST_F(WorldQueryIndex, gives_the_answers_of_the_whole_list_walk_between_moves) {
  const uint32_t flag_rows[] = {
      W::qf_colliders,
      W::qf_colliders | W::qf_no_capsules,
      W::qf_terrain | W::qf_colliders | W::qf_no_capsules,
      W::qf_scanable | W::qf_beamable,
      W::qf_sight_blockers | W::qf_two_sided,
      W::qf_capsules | W::qf_visible_only,
      W::qf_flagged_list,
      W::qf_flagged_list | W::qf_scanable | W::qf_targetable_only,
      W::qf_colliders | W::qf_two_sided | W::qf_targetable_only,
      W::qf_scanable | W::qf_moving_start,
  };
  const float lengths[] = {0.0005f, 0.3f, 1.5f, 4.0f, 12.0f, 50.0f};
  world_query_index index;
  int hits = 0, entity_hits = 0, queries = 0;
  int asked[2] = {0, 0};
  for (int round = 0; round < 12; ++round) {
    for (int q = 0; q < 120; ++q, ++queries) {
      const uint32_t flags = flag_rows[static_cast<size_t>(random() % std::size(flag_rows))];
      const vector3d from = somewhere();
      vector3d d(uniform(-1, 1), uniform(-0.5f, 0.5f), uniform(-1, 1));
      if (d.length2() < 1e-4f) d = vector3d(1, 0, 0);
      d.normalize();
      const vector3d to = from + d * lengths[static_cast<size_t>(random() % std::size(lengths))];
      const float radius = uniform(0.0f, 2.0f);
      const int kind = static_cast<int>(random() % 10);
      const std::string what = "round " + std::to_string(round) + " query " + std::to_string(q) + " kind " +
                               std::to_string(kind) + " flags " + std::to_string(flags);
      answer got[2];
      for (int way = 0; way < 2; ++way) {
        world_query_testing::set_entity_search(way == 0 ? search::whole_list : search::index);
        const int before = radii_asked();
        if (kind < 5) {
          got[way] = segment(from, to, flags);
        } else if (kind < 7) {
          got[way] = line(from, to, flags);
        } else if (kind < 9) {
          got[way] = sphere(from, radius, flags);
        } else {
          got[way] = sweep(from, radius, d);
        }
        asked[way] += radii_asked() - before;
      }
      world_query_testing::set_entity_search(search::index);
      ASSERT_EQ(got[0], got[1]) << what;
      hits += got[0].hit ? 1 : 0;
      entity_hits += got[0].hit_entity != nullptr ? 1 : 0;
    }
    move_some(index);
    if (round % 4 == 3) {
      // A list that grows is filed again before it is read.
      for (int i = 0; i < 5; ++i) file(make_random());
    }
  }
  EXPECT_GT(entity_hits, queries / 10) << "crowded enough to tell";
  EXPECT_GT(hits, entity_hits);
  EXPECT_LT(asked[1] * 4, asked[0]) << "the index narrows";
}

// Without an index open the queries walk the whole lists; an index opened inside another leaves
// the open one in charge, and its reports reach it: a capsule moved onto a probe above the crowd is
// hit there, through the outer index, once the inner one is gone.
TEST_F(WorldQueryIndex, an_index_opened_inside_another_reports_to_the_open_one) {
  counted_entity* target = capsule_at({3, 9.2f, 5}, 0.3f, 0.4f);
  rooms[0]->region->collision.push_back(target);
  const vector3d from(1, 9.2f, 0), to(9, 9.2f, 0);
  const answer missed = segment(from, to, W::qf_colliders);
  EXPECT_FALSE(missed.hit);
  world_query_index outer;
  EXPECT_EQ(segment(from, to, W::qf_colliders), missed) << "the outer index files the lists";
  {
    world_query_index inner;
    target->set_rel_position(vector3d(5, 9.2f, 0));
    placed(target);
    inner.moved(target);
  }
  const answer hit = segment(from, to, W::qf_colliders);
  EXPECT_TRUE(hit.hit);
  EXPECT_EQ(hit.hit_entity, target);
  world_query_testing::set_entity_search(search::whole_list);
  EXPECT_EQ(segment(from, to, W::qf_colliders), hit);
  world_query_testing::set_entity_search(search::index);
}

}  // namespace
}  // namespace zv
