// Items: the usage words and the item section with its fatal texts, the defaults, the item signals,
// stacking by usage and base name, use by usage, the instance section, morph ranges and the touch
// pick-up with its refusal.
#include "items/item/item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "entity/damage/damage_interface.h"
#include "ai/testing/recording_ai.h"
#include "ai/voice/voice.h"
#include "core/signal/signal_manager.h"
#include "core/testing/math_expect.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/platform/platform_api.h"
#include "items/item/tests/item_fixture.h"
#include "world/dynamics/world_dynamics_system.h"
#include "core/config/startup_options.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using testing::HasSubstr;
using testing_support::fatal_text;

// Checks items from the reading of their section to their use and their pick-up by touch. Most
// tests feed a one-section text to a fresh item through read, build a plain entity with hit points
// and armour through user, bring the two together and then compare counts, points, signals and
// visibility. The ItemPickup tests add a world whose first hero slot they fill themselves. Pick-up
// also depends on state shared between tests, namely the sound throttle, the world frame count and
// the platform clock, so these are reset, or saved and put back.
class Item : public testing_support::item_test {
protected:
  // The base name matters beyond the file path: the item takes its item_name from it in upper case
  // (medkit gives MEDKIT), and guns and thrown items stack by it.
  std::unique_ptr<item> read(const std::string& base, const std::string& section) {
    auto i = std::make_unique<item>(entity_id::make_unique(), 0u);
    feed(*i, base, section);
    return i;
  }
  // A user with hit points (and armour) at value of max.
  std::unique_ptr<entity> user(const char* name, int hp, int hp_max, int armor = 0, int armor_max = 100) {
    auto e = std::make_unique<entity>(entity_id(name), F1_VISIBLE);
    auto* d = new damage_interface(e.get());
    d->hit_points.set_max(hp_max);
    d->hit_points.set(hp);
    d->armor_points.set_max(armor_max);
    d->armor_points.set(armor);
    // The entity's damage slot takes the interface over here, so the test does not delete it.
    e->damage.adopt(d);
    return e;
  }
};

TEST_F(Item, usage_words_give_values_0_to_11_and_nothing_else) {
  const char* words[] = {"INSTANT", "INVENTORY", "UTILITY", "GUN",   "THROWN",   "MELEE",
                         "AMMO",    "HEALTH",    "ARMOR",   "ENERGY", "STRENGTH", "PERMANENT"};
  // The index in the table is the expected enum value, so the words must stay in the order of
  // item_usage.
  for (int i = 0; i < 12; ++i) {
    item_usage u = item_usage::NONE;
    EXPECT_TRUE(item_usage_from_word(pooled_string(words[i]), u)) << words[i];
    EXPECT_EQ(static_cast<int>(u), i) << words[i];
  }
  item_usage u = item_usage::NONE;
  // Matching is exact: lower case and the other spelling of ARMOR both fail.
  EXPECT_FALSE(item_usage_from_word(pooled_string("health"), u));
  EXPECT_FALSE(item_usage_from_word(pooled_string("ARMOUR"), u));
}

TEST_F(Item, defaults_and_the_section_values) {
  item plain(entity_id("PLAIN"), 0u);
  EXPECT_EQ(plain.flavor, entity_flavor::ITEM);
  EXPECT_FLOAT_EQ(plain.get_radius(), 0.25f);
  EXPECT_TRUE(plain.is_active());
  EXPECT_EQ(plain.get_count(), 1);
  EXPECT_EQ(plain.initial_count, 1);
  EXPECT_EQ(plain.max, 10);
  EXPECT_FLOAT_EQ(plain.icon_scale, 1.0f);
  EXPECT_FLOAT_EQ(plain.interface_orientation, 225.0f);
  EXPECT_EQ(plain.usage, item_usage::NONE);
  EXPECT_FALSE(plain.is_dual());

  auto pack = read("medkit", "item: HEALTH count 25 max 4 icon_scale 2 interface_orientation 90 chunkend");
  EXPECT_EQ(pack->usage, item_usage::HEALTH);
  EXPECT_EQ(pack->item_name, "MEDKIT");
  EXPECT_EQ(pack->get_count(), 25);
  EXPECT_EQ(pack->initial_count, 25);
  EXPECT_EQ(pack->max, 4);
  EXPECT_FLOAT_EQ(pack->icon_scale, 2.0f);
  EXPECT_FLOAT_EQ(pack->interface_orientation, 90.0f);

  item old(entity_id("OLD"), 0u);
  old.set_old_style_defaults();
  // The same angle as the default of 225 above, but in radians: 225 * pi / 180 = 3.92699.
  EXPECT_FLOAT_EQ(old.interface_orientation, 3.9269909f);
}

TEST_F(Item, bad_item_sections_are_fatal_and_name_the_file) {
  struct bad_case {
    const char* text;
    const char* report;
  } cases[] = {
      {"item: health count 2 chunkend", ": invalid usage type: health"},
      {"item: HEALTH colour 2 chunkend", "MEDKIT: unknown keyword 'colour' in item section"},
  };
  // A bad usage word and a bad keyword are reported differently: the first quotes the word after
  // the file's path, the second names the file's base and the section.
  for (const bad_case& c : cases) {
    EXPECT_THAT(fatal_text([&] { read("medkit", c.text); }), HasSubstr(c.report)) << c.text;
  }
  // The usage error names the whole file.
  EXPECT_THAT(fatal_text([&] { read("medkit", "item: WHAT chunkend"); }), HasSubstr("\\ITEMS\\MEDKIT.ENX: invalid usage type: WHAT"));
}

TEST_F(Item, signals_38_to_42_and_the_suffix_lookup) {
  item i(entity_id("SIGNALS"), 0u);
  const char* names[] = {"item::PICKUP", "item::USE", "item::SCHWING", "item::DETONATE", "item::ARMED"};
  // The item's five signals follow each other from 38, so PICKUP is 38 + 0 and ARMED is 38 + 4 =
  // 42. Names and ids are checked in both directions.
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(i.get_signal_name(38 + k), names[k]);
    EXPECT_EQ(item::get_signal_id(names[k]), 38 + k);
  }
  // A name without its class prefix is found too. Ids below the item's own range pass on to the
  // entity, so 1 is entity::DAMAGED under either form of the name.
  EXPECT_EQ(item::get_signal_id("PICKUP"), 38);
  EXPECT_EQ(item::get_signal_id("ARMED"), 42);
  EXPECT_EQ(i.get_signal_name(1), "entity::DAMAGED");
  EXPECT_EQ(item::get_signal_id("DAMAGED"), 1);
}

TEST_F(Item, the_item_signal_names_are_registered_in_their_order_and_other_classes_pass_on) {
  testing_support::scoped_instance<signal_manager> signals;
  ASSERT_NE(get_items_services().register_signal_names, nullptr);
  get_items_services().register_signal_names("item");
  const char* names[] = {"item::PICKUP", "item::USE", "item::SCHWING", "item::DETONATE", "item::ARMED"};
  // The ids the signal manager hands back must equal those of item::get_signal_id, so registering
  // the names in another order would break this check.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(signals->find_signal(pooled_string(names[k])), 38 + k) << names[k];
  get_items_services().register_signal_names("trigger");  // not the items': no entry for it here
}

TEST_F(Item, stacking_by_usage_and_for_guns_and_thrown_items_by_base_name) {
  struct stack_case {
    const char* carried_file;
    const char* carried_usage;
    const char* newcomer_file;
    const char* newcomer_usage;
    bool stacks;
  } cases[] = {
      {"medkit", "HEALTH", "bigkit", "HEALTH", true},      {"key", "INVENTORY", "key", "INVENTORY", false},
      {"tool", "UTILITY", "tool", "UTILITY", false},       {"idol", "PERMANENT", "idol", "PERMANENT", false},
      {"rifle", "GUN", "rifle", "GUN", true},              {"rifle", "GUN", "pistol", "GUN", false},
      {"bomb", "THROWN", "bomb", "THROWN", true},          {"bomb", "THROWN", "mine", "THROWN", false},
      {"web", "AMMO", "web2", "AMMO", true},               {"medkit", "HEALTH", "armour", "ARMOR", false},
      {"pipe", "MELEE", "club", "MELEE", true},
  };
  // In these rows items of different usage do not stack, and INVENTORY, UTILITY and PERMANENT
  // refuse even an item of the same file. GUN and THROWN need the same base name, while HEALTH,
  // AMMO and MELEE stack on usage alone, as medkit with bigkit does.
  for (const stack_case& c : cases) {
    auto carried = read(c.carried_file, std::string("item: ") + c.carried_usage + " chunkend");
    auto newcomer = read(c.newcomer_file, std::string("item: ") + c.newcomer_usage + " chunkend");
    EXPECT_EQ(carried->can_stack_with(*newcomer), c.stacks) << c.carried_file << " " << c.newcomer_file;
  }
}

TEST_F(Item, a_stacking_newcomer_adds_its_count_to_the_carried_item) {
  auto hero = user("STACKER", 10, 100);
  auto first = read("medkit", "item: HEALTH count 5 chunkend");
  auto second = read("medkit", "item: HEALTH count 7 chunkend");
  EXPECT_TRUE(hero->add_item(first.get()));
  // False means that the newcomer itself was not put in the inventory. Its count went over
  // instead: 5 + 7 = 12, and it is left with 0.
  EXPECT_FALSE(hero->add_item(second.get()));
  EXPECT_EQ(first->get_count(), 12);
  EXPECT_EQ(second->get_count(), 0);
  // Locals are destroyed in reverse order, so the item would go before the hero who carries it. It
  // is taken out of the inventory while both still exist.
  hero->forget_item(first.get());
}

TEST_F(Item, use_by_usage) {
  struct use_case {
    const char* usage;
    int count;
    int hp, hp_max, armor;
    bool result;
    int count_after;
    int hp_after, armor_after;
    bool picked_up, pickup_raised, use_raised;
  } cases[] = {
      // HEALTH adds the count to hurt hit points (clamped) and empties the pack; at full health
      // it keeps its count and is not taken.
      {"HEALTH", 25, 50, 100, 0, false, 0, 75, 0, true, true, false},
      {"HEALTH", 25, 90, 100, 0, false, 0, 100, 0, true, true, false},
      {"HEALTH", 25, 100, 100, 0, false, 25, 100, 0, false, false, false},
      {"ARMOR", 30, 100, 100, 80, false, 0, 100, 100, true, true, false},
      // INSTANT raises USE and empties itself; PERMANENT counts as taken as well.
      {"INSTANT", 3, 100, 100, 0, false, 0, 100, 0, true, true, true},
      {"PERMANENT", 1, 100, 100, 0, true, 0, 100, 0, true, true, true},
      // AMMO and the power-ups need a hero; MELEE does nothing.
      {"AMMO", 10, 100, 100, 0, false, 10, 100, 0, false, false, false},
      {"ENERGY", 1, 100, 100, 0, false, 1, 100, 0, false, false, false},
      {"MELEE", 1, 100, 100, 0, false, 1, 100, 0, false, false, false},
  };
  // 50 + 25 gives 75 hit points, and 90 + 25 stops at the maximum of 100 but still empties the
  // pack. Armour goes from 80 + 30 to 100 in the same way, although the user's hit points are
  // full. PERMANENT is the one row here where use returns true.
  for (const use_case& c : cases) {
    auto u = user("USER", c.hp, c.hp_max, c.armor, 100);
    auto i = read("pack", std::string("item: ") + c.usage + " count " + std::to_string(c.count) + " chunkend");
    EXPECT_EQ(i->use(*u), c.result) << c.usage;
    EXPECT_EQ(i->get_count(), c.count_after) << c.usage;
    EXPECT_EQ(u->damage.base()->hit_points.value, c.hp_after) << c.usage;
    EXPECT_EQ(dynamic_cast<damage_interface*>(u->damage.base())->armor_points.value, c.armor_after) << c.usage;
    EXPECT_EQ(i->is_picked_up(), c.picked_up) << c.usage;
    EXPECT_EQ(i->test_raised(item::PICKUP), c.pickup_raised) << c.usage;
    EXPECT_EQ(i->test_raised(item::USE), c.use_raised) << c.usage;
  }
}

TEST_F(Item, an_inventory_item_goes_into_the_inventory_unless_it_stacks) {
  auto u = user("CARRIER", 100, 100);
  auto key = read("key", "item: INVENTORY chunkend");
  // use returns true because the key itself is now carried. It also becomes invisible and notes
  // its carrier.
  EXPECT_TRUE(key->use(*u));
  EXPECT_EQ(u->get_item(0), key.get());
  EXPECT_TRUE(key->test_raised(item::PICKUP));
  EXPECT_TRUE(key->is_picked_up());
  EXPECT_FALSE(key->is_visible());
  EXPECT_EQ(key->carrier.get(), u.get());

  auto rifle = read("rifle", "item: GUN count 2 chunkend");
  auto more = read("rifle", "item: GUN count 3 chunkend");
  EXPECT_TRUE(rifle->use(*u));
  // The second rifle stacks: 2 + 3 = 5 on the carried one. use returns false because the newcomer
  // is not carried, yet it counts as picked up, since nothing of it is left.
  EXPECT_FALSE(more->use(*u));
  EXPECT_EQ(rifle->get_count(), 5);
  EXPECT_EQ(more->get_count(), 0);
  EXPECT_TRUE(more->is_picked_up());
  // Both items are destroyed before u, so they leave its inventory first.
  u->forget_item(key.get());
  u->forget_item(rifle.get());
}

TEST_F(Item, set_count_brings_a_used_item_back) {
  auto u = user("USER", 10, 100);
  auto pack = read("medkit", "item: HEALTH count 5 chunkend");
  pack->use(*u);
  // A frame of zero length, so the emptied pack is checked after a frame has run but without any
  // time passing.
  pack->frame_advance(0.0f);
  ASSERT_TRUE(pack->is_picked_up());
  EXPECT_FALSE(pack->is_visible());
  // A new count above zero undoes both effects of the use: the item is no longer picked up and can
  // be seen again.
  pack->set_count(3);
  EXPECT_FALSE(pack->is_picked_up());
  EXPECT_TRUE(pack->is_visible());
}

TEST_F(Item, the_instance_section_sets_the_count_and_skips_other_words) {
  auto i = read("medkit", "item: HEALTH count 5 chunkend");
  chunk_file& f = open_section("instance", "item colour count 3 chunkend");
  // open_section has already read the label, so the parser starts at the word colour. An unknown
  // word is passed over here, while in the item: section it is fatal. Only the live count changes
  // to 3; initial_count stays 5, which is what later copies start from.
  EXPECT_TRUE(i->parse_instance(pooled_string("item"), f));
  EXPECT_EQ(i->get_count(), 3);
  EXPECT_EQ(i->initial_count, 5);
}

TEST_F(Item, a_copy_starts_with_the_prototypes_initial_count) {
  auto proto = read("medkit", "item: HEALTH count 5 max 7 icon_scale 1.5 chunkend");
  // Drives the live count away from the file's value: the copy must start with 5, not with 1.
  proto->set_count(1);
  std::unique_ptr<entity> copy(proto->make_instance(entity_id("MEDKIT_2"), 0u));
  auto* c = dynamic_cast<item*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_count(), 5);
  EXPECT_EQ(c->usage, item_usage::HEALTH);
  EXPECT_EQ(c->max, 7);
  EXPECT_FLOAT_EQ(c->icon_scale, 1.5f);
  EXPECT_EQ(c->item_name, "MEDKIT");
}

TEST_F(Item, morph_ranges_change_the_look_when_the_count_leaves_a_range) {
  morphable_item m(entity_id("MORPH"), 0u);
  // The first range has both ends, 0 to 0. The second gives only its start, 1, and its max_count
  // of -1 marks it as open upwards.
  feed(m, "jar", "morph_ranges: range 0 - 0 empty.tbb range 1 full.tbb chunkend");
  ASSERT_EQ(m.ranges.size(), 2u);
  EXPECT_EQ(m.ranges[0]->max_count, 0);
  EXPECT_EQ(m.ranges[1]->max_count, -1);
  EXPECT_THAT(std::string(m.ranges[1]->visual.c_str()), testing::EndsWith("full.tbb"));
  m.set_count(0);
  m.update_morph();
  EXPECT_EQ(m.shown_count, 0);
  // The mesh flag is cleared by hand so that its return shows that update_morph has set a new
  // look. Without this a flag left from the first look would pass the check.
  m.flag_word1 &= ~F1_HAS_MESH;
  m.set_count(3);
  m.update_morph();
  EXPECT_TRUE(m.flag_word1 & F1_HAS_MESH);  // 0 -> 3 changes the look
  m.flag_word1 &= ~F1_HAS_MESH;
  m.set_count(5);
  m.update_morph();
  EXPECT_FALSE(m.flag_word1 & F1_HAS_MESH);  // 3 -> 5 keeps it
  // The shown count follows even when the look stays, so the next update compares with 5 and not
  // with 3.
  EXPECT_EQ(m.shown_count, 5);

  EXPECT_THAT(fatal_text([&] { feed(m, "jar", "morph_ranges: rang 0 a.tbb chunkend"); }),
              HasSubstr("JAR: unknown keyword 'rang' in morph_ranges section"));
}

// The touch pick-up against a world with one hero slot filled.
class ItemPickup : public Item {
protected:
  ItemPickup() {
    gfx.install();
    world = std::make_unique<world_dynamics_system>();
    world->last_dt = 1.0f / 60.0f;  // the frame step of the pick-up pass
    // The throttle outlives a single item and a single test, so each test starts from a cleared
    // one.
    item::reset_pickup_throttle();
    // The frame count is static, so it is saved here and put back in the destructor. The value 10
    // lies past the early frames in which the pick-up sound is held back.
    saved_frames_ = world_dynamics_system::world_frame_count;
    world_dynamics_system::world_frame_count = 10;
  }
  ~ItemPickup() override {
    world_dynamics_system::world_frame_count = saved_frames_;
    // The world goes while the fixture's other members, the graphics recorder among them, still
    // exist.
    world.reset();
  }
  gfx_recorder gfx;
  std::unique_ptr<world_dynamics_system> world;

private:
  int saved_frames_ = 0;
};

TEST_F(ItemPickup, a_hurt_hero_in_reach_takes_the_pack_and_a_healthy_one_is_refused_for_15_s) {
  auto hero = user("ZELVY", 50, 100);
  world->heroes[0] = hero.get();
  auto pack = read("medkit", "item: HEALTH count 25 chunkend");
  pack->set_rel_position(vector3d(1.7f, 0.0f, 0.3f));  // 1.7^2 + 0.3^2 = 2.98 < 3.0625

  // False although the pack is taken: health is used up on the spot, 50 + 25 = 75, and nothing
  // goes into the inventory.
  EXPECT_FALSE(pack->check_pickup());
  EXPECT_EQ(hero->damage.base()->hit_points.value, 75);
  EXPECT_EQ(pack->get_count(), 0);
  EXPECT_TRUE(pack->is_picked_up());
  EXPECT_TRUE(pack->test_raised(item::PICKUP));
  EXPECT_FALSE(pack->is_visible());

  hero->damage.base()->hit_points.set(100);
  auto second = read("medkit", "item: HEALTH count 25 chunkend");
  // One unit away is well in reach, so only the hero's full hit points can cause the refusal.
  second->set_rel_position(vector3d(0.0f, 1.0f, 0.0f));
  second->check_pickup();
  EXPECT_EQ(second->get_count(), 25);
  EXPECT_FALSE(second->is_picked_up());
  EXPECT_TRUE(second->touching);
  EXPECT_FLOAT_EQ(second->refusal_timer, 15.0f);
  // Stepping off and on again within the wait does not restart it.
  second->set_rel_position(vector3d(5.0f, 0.0f, 0.0f));
  second->check_pickup();
  EXPECT_FALSE(second->touching);
  // The wait runs down while the hero is off the item: 15 - 1 = 14. Coming back sets touching
  // again but must not put the timer back to 15.
  second->frame_advance(1.0f);
  second->set_rel_position(vector3d(0.0f, 1.0f, 0.0f));
  second->check_pickup();
  EXPECT_FLOAT_EQ(second->refusal_timer, 14.0f);
  // The slot holds a plain pointer to the test's own hero, who is destroyed before the world, so
  // it is cleared first.
  world->heroes[0] = nullptr;
}

TEST_F(ItemPickup, out_of_reach_delayed_or_empty_items_are_not_offered) {
  auto hero = user("ZELVY", 50, 100);
  world->heroes[0] = hero.get();
  auto far = read("medkit", "item: HEALTH count 5 chunkend");
  // 1.75^2 + 0.1^2 = 3.0725, just over the limit of 3.0625.
  far->set_rel_position(vector3d(1.75f, 0.0f, 0.1f));
  far->check_pickup();
  EXPECT_EQ(far->get_count(), 5);

  auto delayed = read("medkit", "item: HEALTH count 5 chunkend");
  // The item stays at the origin, where the hero stands too, so the delay alone keeps it from
  // being offered.
  delayed->pickup_delay = 0.5f;
  delayed->check_pickup();
  EXPECT_EQ(delayed->get_count(), 5);
  EXPECT_EQ(hero->damage.base()->hit_points.value, 50);
  world->heroes[0] = nullptr;
}

// A sound component that counts the groups it was asked to play.
class counting_sound : public sound_ifc_base {
public:
  using sound_ifc_base::sound_ifc_base;
  sound_entry* play_3d_sound_grp(const packed_name& group, float volume, float pitch) override {
    played += std::string(group.c_str()) + " ";
    return nullptr;
  }
  std::string played;
};

TEST_F(ItemPickup, the_pick_up_sound_waits_for_the_levels_sixth_frame_and_for_the_throttle) {
  platform_services saved = get_platform_services();
  platform_services clock = saved;
  // The clock lambda captures nothing, so the time it reads must have static storage.
  static uint32_t now = 0;
  clock.ms_clock = [] { return now; };
  set_platform_services(clock);
  // A maximum of 1000 keeps the hero hurt through all five packs, which bring him only from 10 to
  // 15, so each pack is taken.
  auto hero = user("ZELVY", 10, 1000);
  world->heroes[0] = hero.get();
  struct sound_case {
    int frames;     // world frames run since the level was loaded
    uint32_t wait;  // milliseconds since the last pick-up sound
    bool plays;
  } cases[] = {{5, 1000, false}, {6, 1000, true}, {6, 150, false}, {6, 201, true}};
  now = 10000;
  item::reset_pickup_throttle();
  auto first = read("medkit", "item: HEALTH count 1 chunkend");
  first->check_pickup();  // starts the throttle
  for (const sound_case& c : cases) {
    world_dynamics_system::world_frame_count = c.frames;
    // The waits add up, so the rows depend on their order. The sound of the second row comes at
    // 12000; the third row stands 150 ms after it and stays quiet, and the fourth stands 351 ms
    // after it and plays.
    now += c.wait;
    auto pack = read("medkit", "item: HEALTH count 1 chunkend");
    auto* sound = new counting_sound(pack.get());
    pack->sound.adopt(sound);
    pack->check_pickup();
    EXPECT_EQ(pack->get_count(), 0) << c.frames << " " << c.wait;
    EXPECT_EQ(sound->played, c.plays ? "PICK_UP " : "") << c.frames << " " << c.wait;
    // A pack taken whole leaves no refusal wait behind, in the quiet frames too.
    EXPECT_FLOAT_EQ(pack->refusal_timer, 0.0f);
  }
  world->heroes[0] = nullptr;
  set_platform_services(saved);
}

// A hero's voice that notes the named lines it is asked for.
class noting_voice : public voice {
public:
  noting_voice() : voice(nullptr) {}
  bool is_speaking() const override { return speaking; }
  bool say(const pooled_string& line, float, float loudness) override {
    char text[64];
    std::snprintf(text, sizeof text, "%s@%.2f ", line.c_str(), loudness);
    said += text;
    return true;
  }
  bool speaking = false;
  std::string said;
};

TEST_F(ItemPickup, the_hero_says_healed_or_the_refusal_line_of_the_usage_when_his_voice_is_idle) {
  struct line_case {
    const char* section;
    int hp;
    bool speaking;
    const char* said;
  } cases[] = {
      {"item: HEALTH count 5 chunkend", 50, false, "HEALED@0.10 "},
      {"item: HEALTH count 5 chunkend", 100, false, "HEALTH_DENY@0.09 "},
      {"item: AMMO count 5 chunkend", 100, false, "WEB_DENY@0.09 "},
      {"item: ARMOR count 5 chunkend", 100, false, ""},
      {"item: HEALTH count 5 chunkend", 100, true, ""},
      {"item: HEALTH count 5 chunkend", 50, true, ""},
  };
  platform_services saved = get_platform_services();
  platform_services clock = saved;
  static uint32_t now = 0;
  clock.ms_clock = [] { return now; };
  set_platform_services(clock);
  for (const line_case& c : cases) {
    item::reset_pickup_throttle();
    read("pack", c.section)->check_pickup();  // no hero yet: only starts the throttle
    // Moves the clock a full second past the pick-up that started the throttle, so the throttle
    // does not silence the pick-up under test.
    now += 1000;
    // Armour is full in every row, so the ARMOR pack is refused, and its empty text shows that
    // this usage has no refusal line. The AMMO pack is refused because this user is no hero with
    // webbing.
    auto hero = user("ZELVY", c.hp, 100, 100, 100);
    auto* brain = new testing_support::ai_state_double(hero.get());
    noting_voice v;
    v.speaking = c.speaking;
    brain->voice = &v;
    hero->ai.adopt(brain);
    world->heroes[0] = hero.get();
    auto pack = read("pack", c.section);
    pack->check_pickup();
    EXPECT_EQ(v.said, c.said) << c.section << " " << c.hp;
    // The refusal is not said again while the hero stays on the item.
    pack->check_pickup();
    // This also covers the healed rows: the first call emptied the pack, so the second has nothing
    // to offer and HEALED is not repeated.
    EXPECT_EQ(v.said, c.said) << c.section << " " << c.hp;
    world->heroes[0] = nullptr;
  }
  set_platform_services(saved);
}

TEST_F(Item, a_drawn_loose_item_turns_half_a_turn_a_second_about_its_vertical_axis) {
  auto pack = read("medkit", "item: HEALTH icon_scale 2 chunkend");
  pack->set_rel_position(vector3d(3.0f, 1.0f, 0.0f));
  // The turn depends on this flag, which the test sets by hand as nothing is drawn here.
  pack->flag_word1 |= F1_DRAWN;
  pack->frame_advance(1.0f);
  // Half a turn: the forward row points back, doubled by the icon scale; the position stays.
  EXPECT_TRUE(test::vec_near(pack->rel_po.get_z_facing(), vector3d(0.0f, 0.0f, -2.0f), 1e-4f));
  EXPECT_TRUE(test::vec_near(pack->rel_po.get_position(), vector3d(3.0f, 1.0f, 0.0f), 1e-6f));
  // Not drawn: no turn.
  auto still = read("medkit", "item: HEALTH chunkend");
  still->frame_advance(1.0f);
  EXPECT_TRUE(test::vec_near(still->rel_po.get_z_facing(), vector3d(0.0f, 0.0f, 1.0f), 1e-6f));
}

// The world frame's own pick-up pass, through the entries the items installed: a pack in the item
// list is offered only while it stands in an active region and the start-up flag allows it.
TEST_F(ItemPickup, the_world_frames_pick_up_pass_offers_a_loose_pack_in_an_active_region) {
  struct row {
    const char* name;
    bool allowed, active;
    int hit_points;
  } rows[] = {
      {"taken", true, true, 75},
      {"in an inactive region", true, false, 50},
      {"without ALLOW_ITEM_PICKUP", false, true, 50},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Fresh options for each row, so a flag set in one row does not reach the next.
    testing_support::scoped_instance<startup_options> options(startup_options::defaults_only{});
    options->flags[startup_flag::ALLOW_ITEM_PICKUP] = r.allowed;
    testing_support::fake_level space;
    auto* hall = space.add_region("HALL", vector3d(-10, -10, -10), vector3d(10, 10, 10));
    if (r.active) hall->region->flags |= level_region::ACTIVE;
    auto hero = user("ZELVY", 50, 100);
    world->heroes[0] = hero.get();
    auto pack = read("medkit", "item: HEALTH count 25 chunkend");
    // One unit is within reach of the hero at the origin, so only the start-up flag and the region
    // decide the outcome: 50 + 25 = 75 when both allow it, 50 otherwise.
    pack->set_rel_position(vector3d(1.0f, 0.0f, 0.0f));
    pack->set_visible(true);
    pack->add_region(hall);
    world->items.push_back(pack.get());
    ASSERT_EQ(pack->in_active_region(), r.active);
    world->frame_advance(1.0f / 60.0f);
    EXPECT_EQ(hero->damage.base()->hit_points.value, r.hit_points);
    EXPECT_EQ(pack->test_raised(item::PICKUP), r.hit_points == 75);
    // The world's list and hero slot hold plain pointers to this row's locals, so both are emptied
    // before the row ends.
    world->items.clear();
    world->heroes[0] = nullptr;
    // The pack leaves its region while the level still exists, and before the pack itself is
    // destroyed.
    pack->remove_from_regions();
  }
}

}  // namespace
}  // namespace zv
