// Manipulated objects: their defaults and "manip_obj:" section, the smash effect made ready,
// carrying on a holder, the flight's victim search, smashing (orientation, effect, sound, signal)
// and the damage of a direct hit or an area, with the style bonuses.
#include "entity/kinds/manip_obj.h"
#include "entity/kinds/switch_obj.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "world/testing/recording_world_hooks.h"

namespace zv {
namespace {

using pi = physical_interface;

struct bonus {
  int id, value;
};

// The fixture puts recording callbacks into the process-wide frontend services and effect hooks,
// and its destructor puts the saved ones back. A test then reads what the object did from bonuses,
// filled and spawned.
class ManipObj : public testing_support::entity_file_test {
protected:
  ManipObj() : saved_front_(get_frontend_services()), saved_effects_(get_effect_hooks()) {
    get_entity_kind_readers().read_manip_obj = &read_manip_obj;
    // The lambdas below capture nothing, so they reach the running fixture through this static
    // pointer, which is set before they are installed.
    current = this;
    frontend_services f = saved_front_;
    f.award_style_bonus = [](int id, int value) { current->bonuses.push_back({id, value}); };
    set_frontend_services(f);
    effect_hooks e;
    e.fill_cache = [](effect_info& info) { current->filled.push_back(info.entity_name.c_str()); };
    e.spawn = [](effect_info& info, const vector3d& at, const vector3d&, entity* source, entity*) {
      current->spawned.push_back(info.entity_name.c_str());
      current->spawned_at = at;
      current->spawn_source = source;
    };
    set_effect_hooks(e);
  }
  ~ManipObj() override {
    set_frontend_services(saved_front_);
    set_effect_hooks(saved_effects_);
    current = nullptr;
  }

  // A living target filed in the room at position.
  std::unique_ptr<entity> target(const char* name, const vector3d& at, float radius = 0.5f) {
    auto e = std::make_unique<entity>(entity_id(name), F1_VISIBLE);
    // The damage part holds the hit points. An unharmed target has 1000 of them, the figure the
    // tests subtract from.
    e->damage.adopt(new damage_interface(e.get()));
    e->set_radius(radius);
    e->set_rel_po(po().set_position(at));
    e->compute_sector(&level, false);
    return e;
  }
  std::unique_ptr<manip_obj> crate(const vector3d& at) {
    auto m = std::make_unique<manip_obj>(entity_id("CRATE"), 0u);
    m->set_radius(0.5f);
    m->set_rel_po(po().set_position(at));
    m->compute_sector(&level, false);
    return m;
  }
  static int hit_points(entity& e) { return e.damage.base()->hit_points.value; }
  // The object thrown by thrower standing at from.
  static void throw_it(manip_obj& m, entity* thrower, const vector3d& from) {
    // For these tests a flight consists of a thrower, a starting point and a body switched on. No
    // velocity is given, so victims are placed within touching range.
    m.thrower = thrower;
    m.throw_origin = from;
    get_physical_interface(m)->flags |= pi::ENABLED;
  }

  testing_support::recording_world world;
  std::vector<bonus> bonuses;
  std::vector<std::string> filled, spawned;
  vector3d spawned_at;
  entity* spawn_source = nullptr;
  static inline ManipObj* current = nullptr;

private:
  frontend_services saved_front_;
  effect_hooks saved_effects_;
};

TEST_F(ManipObj, defaults) {
  manip_obj m(entity_id("CRATE"), 0u);
  EXPECT_EQ(m.flavor, entity_flavor::ENTITY);
  physical_interface* body = get_physical_interface(m);
  ASSERT_NE(body, nullptr);
  // The mask takes in ENABLED while the expected value leaves it out: a new object has its body
  // set up, but switched off until it is thrown.
  EXPECT_EQ(body->flags & (pi::GRAVITY | pi::BOUNCY | pi::ENABLED), pi::GRAVITY | pi::BOUNCY);
  EXPECT_FLOAT_EQ(body->mass, 1.0f);
  EXPECT_FLOAT_EQ(body->volume, 1.0f);
  EXPECT_FLOAT_EQ(body->slide_factor, 0.75f);
  EXPECT_FLOAT_EQ(body->bounce_factor, 0.75f);
  EXPECT_TRUE(m.is_stationary());
  EXPECT_TRUE(m.is_visible());
  EXPECT_TRUE(m.flag_word2 & F2_SPECIAL_TARGET);
  EXPECT_EQ(m.damage_amount, 30);
  // A negative radius means no area damage, so a smash hurts no bystander.
  EXPECT_FLOAT_EQ(m.damage_radius, -1.0f);
  EXPECT_EQ(m.smash_effect.cache_count, 5);
  EXPECT_FLOAT_EQ(m.smash_effect.lifetime, 1.0f);
  EXPECT_EQ(m.keep_facing, 1);
  EXPECT_EQ(m.throw_rotate, 1);
  EXPECT_EQ(m.light, 1);
  EXPECT_EQ(m.stackable, 0);
  EXPECT_FLOAT_EQ(m.facing.z, 1.0f);
}

TEST_F(ManipObj, the_section_keys_are_read_and_a_missing_end_ends_at_the_file_end) {
  write("entities/barrel.ent", "NEWENT node barrel manip chunkend");
  // The section has no chunkend, so reading must stop at the end of the file. The word after
  // stackable is not a number, yet stackable still ends up 1.
  write("entities/barrel.enx",
        "manip_obj: rotation_deg 90 0 0 offset 1 2 3 damage 45 heavy_obj damage_radius 2.5 non_throw_rotate "
        "smash_script boom smash_cache 3 smash_lifetime 2 stackable whatever");
  entity* e = make("barrel", "BARREL");
  ASSERT_EQ(e->flavor, entity_flavor::MANIP);
  auto* m = static_cast<manip_obj*>(e);
  // The file gives degrees and the field holds radians: 90 * pi / 180 = 1.5707963.
  EXPECT_FLOAT_EQ(m->rotation.x, 1.5707963f);
  EXPECT_EQ(m->keep_facing, 0);
  EXPECT_FLOAT_EQ(m->offset.y, 2.0f);
  EXPECT_EQ(m->damage_amount, 45);
  EXPECT_EQ(m->light, 0);
  EXPECT_FLOAT_EQ(m->damage_radius, 2.5f);
  EXPECT_EQ(m->throw_rotate, 0);
  EXPECT_STREQ(m->smash_effect.script_name.c_str(), "boom(entity,vector3d,vector3d)");
  EXPECT_EQ(m->smash_effect.cache_count, 3);
  EXPECT_FLOAT_EQ(m->smash_effect.lifetime, 2.0f);
  EXPECT_EQ(m->stackable, 1);
  EXPECT_TRUE(filled.empty()) << "no smash_effect: no effect made ready";
  EXPECT_TRUE(world.cached.empty());

  // A second make of the same kind has to carry over what the section set, converted values
  // included: the rotation stays 1.5707963 and is not converted from degrees twice.
  auto* copy = static_cast<manip_obj*>(make("barrel", "BARREL_2"));
  EXPECT_EQ(copy->flavor, entity_flavor::MANIP);
  EXPECT_EQ(copy->damage_amount, 45);
  EXPECT_FLOAT_EQ(copy->rotation.x, 1.5707963f);
  EXPECT_STREQ(copy->smash_effect.script_name.c_str(), "boom(entity,vector3d,vector3d)");
  EXPECT_EQ(copy->stackable, 1);
}

TEST_F(ManipObj, a_smash_effect_is_made_ready_after_the_section) {
  write("entities/splinters.ent", "NEWENT node splinters entity chunkend");
  write("entities/box.ent", "NEWENT node box manip chunkend");
  write("entities/box.enx", "manip_obj: smash_effect splinters chunkend");
  make("box", "BOX");
  ASSERT_EQ(world.cached.size(), 1u);
  EXPECT_EQ(world.cached[0].path, "splinters");
  EXPECT_EQ(filled, std::vector<std::string>{"splinters"});
  // The recording fill_cache just notes the name and makes nothing, so the default cache count of
  // 5 does not show in this number.
  EXPECT_EQ(maker->cached_count(pooled_string("SPLINTERS")), 1) << "one instance made through the cache";
}

TEST_F(ManipObj, a_carried_object_rides_at_its_offset_with_x_and_z_scaled_by_the_carrier) {
  entity carrier(entity_id("HERO"), F1_VISIBLE);
  carrier.set_rel_po(po().set_position(vector3d(10, 0, 0)));
  carrier.set_render_scale(vector3d(2, 3, 4));
  auto m = crate(vector3d(0, 0, 0));
  m->offset = vector3d(1, 1, 1);
  m->link->set_parent(&carrier);
  // The offset's x and z are multiplied by the carrier's scale and then added to its position: x =
  // 10 + 1 * 2 = 12 and z = 0 + 1 * 4 = 4, while y is 0 + 1 = 1.
  m->align_to_holder();
  const vector3d at = m->get_abs_position();
  EXPECT_FLOAT_EQ(at.x, 12.0f);
  EXPECT_FLOAT_EQ(at.y, 1.0f) << "y is not scaled";
  EXPECT_FLOAT_EQ(at.z, 4.0f);
  EXPECT_FLOAT_EQ(m->get_abs_po()->get_z_facing().z, 1.0f) << "facing along its facing";
  m->link->set_parent(nullptr);
}

TEST_F(ManipObj, a_flying_object_smashes_on_a_living_entity_but_not_on_its_thrower) {
  auto hero = target("HERO", vector3d(0, 0, 0));
  level.heroes.push_back(hero.get());
  world.hero = hero.get();
  // Both radii are 0.5 and the centres are 0.5 apart, so crate and thrower overlap from the start
  // and the victim search has to pass over the thrower.
  auto m = crate(vector3d(0, 0, 0.5f));
  throw_it(*m, hero.get(), vector3d(0, 0, 0));
  m->frame_advance(1.0f / 60.0f);
  EXPECT_TRUE(m->is_visible()) << "touching its thrower does not smash it";
  EXPECT_TRUE(m->flag_word2 & F2_INVULNERABLE) << "not damageable while it flies";

  // The guard is created after the first frame, so that frame could find no one but the thrower.
  // Placing it relative to the crate's present position keeps the overlap however far the body has
  // moved.
  auto guard = target("GUARD", m->get_abs_position() + vector3d(0.5f, 0, 0));
  m->frame_advance(1.0f / 60.0f);
  EXPECT_FALSE(m->is_visible());
  EXPECT_FALSE(m->are_collisions_enabled());
  EXPECT_FALSE(get_physical_interface(*m)->flags & pi::ENABLED);
  EXPECT_EQ(hit_points(*guard), 970) << "30, kind 3";
  EXPECT_EQ(hit_points(*hero), 1000);
  ASSERT_EQ(bonuses.size(), 1u);
  EXPECT_EQ(bonuses[0].id, manip_obj::BONUS_DIRECT);
  EXPECT_EQ(bonuses[0].value, 30);
  EXPECT_EQ(spawned, std::vector<std::string>{""}) << "the (empty) effect is asked to spawn";
  EXPECT_EQ(spawn_source, m.get());
  EXPECT_TRUE(m->test_raised(entity::ACTIVATED_BY_CHARACTER));
  EXPECT_EQ(m->thrower, nullptr);
  EXPECT_GT(m->get_abs_po()->get_z_facing().x, 0.99f) << "turned toward the victim";
}

TEST_F(ManipObj, a_bounce_without_victim_damages_nothing_without_a_radius) {
  auto guard = target("GUARD", vector3d(1, 0, 0));
  auto m = crate(vector3d(0, 0, 0));
  throw_it(*m, nullptr, vector3d(0, 0, 0));
  // smash looks for no victim of its own. The guard stands one unit away, where the two radii just
  // meet, but with nullptr and no damage radius it keeps its 1000.
  m->smash(nullptr, true, true);
  EXPECT_FALSE(m->is_visible());
  EXPECT_EQ(hit_points(*guard), 1000);
  EXPECT_TRUE(bonuses.empty());
}

TEST_F(ManipObj, area_damage_hurts_everything_near_and_the_thrower_a_quarter) {
  auto hero = target("HERO", vector3d(1, 0, 0));
  level.heroes.push_back(hero.get());
  world.hero = hero.get();
  auto guard = target("GUARD", vector3d(0, 0, 1));
  auto other = target("OTHER", vector3d(-1, 0, 0));
  auto far = target("FAR", vector3d(50, 0, 0));
  auto m = crate(vector3d(0, 0, 0));
  m->damage_radius = 3.0f;
  throw_it(*m, hero.get(), vector3d(5, 0, 0));
  // The guard is both the entity hit and inside the radius, and must lose 30 once: 970, not 940.
  // The last argument is false, and no effect is spawned.
  m->smash(guard.get(), true, false);
  EXPECT_EQ(hit_points(*guard), 970) << "the entity hit, kind 6";
  EXPECT_EQ(hit_points(*other), 970);
  EXPECT_EQ(hit_points(*hero), 992) << "30 * 0.25 + 0.5, truncated: 8";
  EXPECT_EQ(hit_points(*far), 1000);
  // One award covers the whole area. With the guard counted it would be 60, and with the thrower's
  // 8 as well, 68.
  ASSERT_EQ(bonuses.size(), 1u);
  EXPECT_EQ(bonuses[0].id, manip_obj::BONUS_AREA);
  EXPECT_EQ(bonuses[0].value, 30) << "the other entity's damage only: not the thrower's, not the one hit";
  EXPECT_TRUE(spawned.empty());
}

TEST_F(ManipObj, smashing_an_invisible_object_only_forgets_the_thrower) {
  auto guard = target("GUARD", vector3d(0, 0, 1));
  entity thrower(entity_id("THROWER"), 0u);
  auto m = crate(vector3d(0, 0, 0));
  // smash hides the object, so an invisible one counts as already smashed. That prevents a second
  // hit, effect and signal, while the thrower is still cleared so that no pointer to it lingers.
  m->set_visible(false);
  m->thrower = &thrower;
  m->smash(guard.get(), true, true);
  EXPECT_EQ(m->thrower, nullptr);
  EXPECT_EQ(hit_points(*guard), 1000);
  EXPECT_TRUE(spawned.empty());
  EXPECT_FALSE(m->test_raised(entity::ACTIVATED_BY_CHARACTER));
}

TEST_F(ManipObj, friends_share_a_team_or_are_not_hated) {
  struct friend_case {
    uint32_t a_team, a_hostility, b_team;
    bool friends;
  };
  const friend_case cases[] = {
      {0x00000102u, 0xffffff00u, 0x00000202u, true},   // same team byte
      {0x00000100u, 0xffffff00u, 0x00000200u, false},  // team 0 is no team; hated
      {0x00000101u, 0x00000400u, 0x00000202u, true},   // a hates nothing of b's
      {0x00000101u, 0x00000200u, 0x00000202u, false},
  };
  // A shared non-zero low byte wins over the mask: 0x102 and 0x202 share 02 and are friends
  // although a's mask covers 0x200. Otherwise the mask decides: 0x400 & 0x202 is 0, so friends;
  // 0x200 & 0x202 is 0x200, so not.
  for (const friend_case& c : cases) {
    entity a(entity_id(), 0u), b(entity_id(), 0u);
    auto* ai_a = new testing_support::recording_ai(&a);
    auto* ai_b = new testing_support::recording_ai(&b);
    a.ai = ai_a;
    b.ai = ai_b;
    ai_a->team = c.a_team;
    ai_a->enemy_mask = c.a_hostility;
    ai_b->team = c.b_team;
    EXPECT_EQ(manip_friends(&a, &b), c.friends) << std::hex << c.a_team << " " << c.b_team;
  }
  entity lone(entity_id(), 0u);
  EXPECT_FALSE(manip_friends(&lone, &lone)) << "no AI, no friend";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A callback that destroys the entity that raised it, as the game's own do ("remove the crate once
// it is smashed"): the entity is owned by the row's pointer, which the callback resets.
struct doomed {
  std::unique_ptr<entity> owner;
  // Resetting owner deletes the raiser while its own raise call is still running, so the code
  // after a raise may not touch the object's members.
  static void destroy(signaller*, void* data) { static_cast<doomed*>(data)->owner.reset(); }
};

// A row ties destroy to one signal, hands the raiser to d and sets the signal off. The raising
// code must be able to return after its object is gone.
TEST_F(ManipObj, a_callback_may_destroy_the_entity_that_raised_it) {
  struct row {
    const char* name;
    int signal;
    // Makes the raiser (owned by d) and starts what raises the signal.
    std::function<void(doomed& d)> run;
  } rows[] = {
      {"DAMAGED", entity::DAMAGED,
       [this](doomed& d) {
         d.owner = target("VICTIM", vector3d(0, 0, 0));
         entity* e = d.owner.get();
         e->get_signal(entity::DAMAGED)->add_callback(&doomed::destroy, &d, false);
         // A hit of 50 would leave 950 of 1000, so the 0 comes from the victim's absence and not
         // from a killing blow.
         EXPECT_EQ(e->damage.get()->apply_damage(nullptr, 50, 3, {}, {0, 0, 1}, 0, packed_name(), {}), 0)
             << "a hit whose victim is gone after DAMAGED is not applied";
       }},
      {"DESTROYED", entity::DESTROYED,
       [this](doomed& d) {
         d.owner = target("VICTIM", vector3d(0, 0, 0));
         entity* e = d.owner.get();
         e->get_signal(entity::DESTROYED)->add_callback(&doomed::destroy, &d, false);
         // 5000 exceeds the 1000 hit points and kills. The full 5000 is returned, not the 1000
         // that were left, and not 0 as above: a deadly hit counts even if DESTROYED removes the
         // victim.
         EXPECT_EQ(e->damage.get()->apply_damage(nullptr, 5000, 3, {}, {0, 0, 1}, 0, packed_name(), {}), 5000);
       }},
      {"ACTIVATED_BY_CHARACTER of a smash", entity::ACTIVATED_BY_CHARACTER,
       [this](doomed& d) {
         auto m = crate(vector3d(0, 0, 0));
         // From here crate is the raw pointer and hides the fixture's function of that name. It is
         // taken before the move, which leaves m empty.
         manip_obj* crate = m.get();
         d.owner = std::move(m);
         crate->get_signal(entity::ACTIVATED_BY_CHARACTER)->add_callback(&doomed::destroy, &d, false);
         throw_it(*crate, nullptr, vector3d(0, 0, 0));
         crate->smash(nullptr, true, true);
       }},
      {"ACTIVATED_BY_CHARACTER of a flight", entity::ACTIVATED_BY_CHARACTER,
       [this](doomed& d) {
         // A static outlives the fixture and its level, so the guard is reset by hand at the end
         // of the row.
         static std::unique_ptr<entity> guard;
         guard = target("GUARD", vector3d(0.5f, 0, 0));
         auto m = crate(vector3d(0, 0, 0));
         manip_obj* crate = m.get();
         d.owner = std::move(m);
         crate->get_signal(entity::ACTIVATED_BY_CHARACTER)->add_callback(&doomed::destroy, &d, false);
         throw_it(*crate, nullptr, vector3d(0, 0, 0));
         // frame_advance finds the guard and smashes on it, so the crate is deleted inside a
         // nested call and no caller up to frame_advance may touch it afterwards.
         crate->frame_advance(1.0f / 60.0f);
         EXPECT_EQ(hit_points(*guard), 970);
         guard.reset();
       }},
      {"a hit of the smash destroys the object", entity::DAMAGED,
       [this](doomed& d) {
         static std::unique_ptr<entity> guard;
         guard = target("GUARD", vector3d(0.5f, 0, 0));
         auto m = crate(vector3d(0, 0, 0));
         manip_obj* crate = m.get();
         d.owner = std::move(m);
         // The guard's DAMAGED destroys the crate that is hitting it.
         guard->get_signal(entity::DAMAGED)->add_callback(&doomed::destroy, &d, false);
         // With a radius, smash has a whole area to deal with, and the crate vanishes during the
         // hit on the guard. The 970 shows that this hit still counts.
         crate->damage_radius = 3.0f;
         throw_it(*crate, nullptr, vector3d(0, 0, 0));
         crate->smash(guard.get(), true, true);
         EXPECT_EQ(hit_points(*guard), 970);
         guard.reset();
       }},
      {"SWITCH_TOGGLE", switch_obj::SWITCH_TOGGLE,
       [](doomed& d) {
         auto s = std::make_unique<switch_obj>(entity_id("LEVER"), 0u);
         switch_obj* lever = s.get();
         d.owner = std::move(s);
         lever->get_signal(switch_obj::SWITCH_TOGGLE)->add_callback(&doomed::destroy, &d, false);
         lever->toggle(nullptr);
       }},
      {"SWITCH_ON", switch_obj::SWITCH_ON,
       [](doomed& d) {
         auto s = std::make_unique<switch_obj>(entity_id("LEVER"), 0u);
         switch_obj* lever = s.get();
         d.owner = std::move(s);
         // A new lever starts switched off, so a single toggle turns it on and raises this signal
         // as well as SWITCH_TOGGLE.
         lever->get_signal(switch_obj::SWITCH_ON)->add_callback(&doomed::destroy, &d, false);
         lever->toggle(nullptr);
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    doomed d;
    r.run(d);
    EXPECT_EQ(d.owner, nullptr) << "the callback ran and destroyed the raiser";
  }
}

TEST_F(ManipObj, a_thrower_destroyed_during_the_flight_is_let_go) {
  auto thrower = target("THROWER", vector3d(1, 0, 0));
  auto guard = target("GUARD", vector3d(0, 0, 1));
  auto m = crate(vector3d(0, 0, 0));
  m->damage_radius = 3.0f;
  throw_it(*m, thrower.get(), vector3d(5, 0, 0));
  thrower.reset();
  // The object follows its thrower's life: the pointer becomes null when the thrower is destroyed,
  // so the smash below does not read a freed entity.
  EXPECT_EQ(m->thrower, nullptr);
  m->smash(guard.get(), true, false);
  EXPECT_EQ(hit_points(*guard), 970) << "the hit is dealt from where the object is";
  EXPECT_TRUE(bonuses.empty());
}

}  // namespace
}  // namespace zv
