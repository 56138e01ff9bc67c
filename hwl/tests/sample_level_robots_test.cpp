// The sample level's robot yard, run headless at FRAME_LOCK 60 the way the program runs the level,
// with the item kinds installed and the robot goals made from the yard's AI files: machines and
// beasts posted by the test in the hall while the yard's level script (M1sample\robot_yard.sx,
// assembled from data/M1sample/robot_yard.sc at build time) stands in for the level's hooks and
// counts their calls. A sentry gun (a WALKER body with the sample rifle in each cannon slot) squats
// down at the hero, fires paired bursts, walks closer when he is far and stands up again once he has
// left; a supermech of two members idles and keeps their last placement fresh; a turret opens,
// fires and closes through its three script functions; an animal howls, heard through the real
// sound layer on the loopback device; slayers flame, punch or only keep their distance by their
// chances; light mechs fire PPC volleys from the arm on the hero's side and dodge what is thrown at
// them; the glider rider's bladewings dive and bite, faster while the hero swings, and a bat made
// as his goal makes it finishes the wrap of a web foe he has left half-wrapped. Headless, a drawn
// gun's hand is not posed, so gun shots are counted, not their hits. Steady blows beat each fighting
// machine until DEATH takes over and the yard's script hears of it. After the unload no AI is left
// and every action pool is back to its count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/component/ai_teams.h"
#include "ai/goals/goal_factory.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "core/math/po.h"
#include "core/signal/signal.h"
#include "enemies/robots/animal_sounds_goal.h"
#include "enemies/robots/bladewing_combat_goal.h"
#include "enemies/robots/bladewing_repair_goal.h"
#include "enemies/robots/generic_turret_goal.h"
#include "enemies/robots/light_mech_combat_goal.h"
#include "enemies/robots/install_robot_goals.h"
#include "enemies/robots/sentry_combat_goal.h"
#include "enemies/robots/slayer_combat_goal.h"
#include "enemies/robots/supermech_idle_goal.h"
#include "entity/damage/damage_interface.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/manip_obj.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "hero/abilities/throw_action.h"
#include "hero/goal/damage_info.h"
#include "hero/goal/web_trap_goal.h"
#include "hero/hero_services.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/sound/aud_api.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_blows.h"
#include "hwl/tests/sample_level_cast.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_hits.h"
#include "hwl/tests/sample_level_items.h"
#include "hwl/tests/side_script.h"
#include "items/carried_item.h"
#include "items/guns/gun.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/anmx/glider_rider.h"
#include "tools/anmx/hero.h"
#include "tools/anmx/yard_animal.h"
#include "tools/entity/sample_items.h"
#include "tools/entity/sample_props.h"
#include "tools/wave/sample_animal_sounds.h"

namespace zv {
namespace {

using testing_support::goal_of;
using testing_support::hit_seen;

// The yard script's counters (static word offsets).
enum hook : int {
  SENTRY_DEPLOY = 0,
  SENTRY_UNDEPLOY = 4,
  TURRET_OPEN = 8,
  TURRET_FIRE = 12,
  TURRET_CLOSE = 16,
  BAT_ATTACK_START = 20,
  BAT_ATTACK_BITE = 24,
  ROBOT_DIED = 28,
};

// A line said by name, with its priority and volume.
struct line_said {
  std::string line;
  float priority;
  float volume;
  int frame;
  bool started = false;
};

// The AI's own voice, noting each named line before saying it.
class heard_voice : public voice {
public:
  heard_voice(ai_component* owning_ai, std::vector<line_said>* said, const int* frame)
      : voice(owning_ai), said_(said), frame_(frame) {}
  bool say(const pooled_string& line, float level, float loudness) override {
    said_->push_back({line.c_str(), level, loudness, *frame_});
    said_->back().started = voice::say(line, level, loudness);
    return said_->back().started;
  }

private:
  std::vector<line_said>* said_;
  const int* frame_;
};

class SampleLevelRobots : private testing_support::loopback_sound,
                          private testing_support::installed_items,
                          public testing_support::sample_level_test {
protected:
  SampleLevelRobots() {
    install_robot_goals();
    hero = testing_support::ready_hero(named("HERO"), vector3d(2.0f, 0.0f, 4.0f), world->get_terrain(), &hits);
    if (hero == nullptr) return;
    if (!hooks.install("M1sample\\robot_yard.sx", "_robot_yard", frame_step(), 0)) return;
    object = hooks.object;
    global_script_instance->spawn_thread(object->functions[static_cast<size_t>(object->find_function(pooled_string("run()")))].get());
    hooks.scene.run(frame_step(), false);
  }
  ~SampleLevelRobots() override {
    hooks.release();
    mech.reset();
  }

  void put_hero(const vector3d& p) { testing_support::stand_hero(*hero, p, world->get_terrain()); }
  // The hero goes away into the yard, out of sight behind the west room, and nobody is told to
  // keep after him.
  void hero_leaves(ai_component& ai) {
    put_hero(vector3d(-30.0f, 0.0f, 0.0f));
    ai.desired_threat = entity_handle();
  }
  // A body (a WALKER unless told) at p with that yard AI file, active; after the hero when chasing.
  ai_component* post(const char* id, const vector3d& p, const char* ai_file, bool chasing, const char* body = "walker") {
    ai_component* ai = testing_support::post_character(body, id, p, ai_file);
    if (ai != nullptr && chasing) ai->desired_threat = entity_handle(hero);
    return ai;
  }
  // The sample rifle carried as the machine's weapon of that slot (a cannon, a flamer), with an
  // unlimited drum.
  gun* cannon(ai_component& machine, const char* slot, const char* id) {
    auto* g = dynamic_cast<gun*>(
        testing_support::place_from_file(tools::sample_items::rifle, id, machine.owner->get_abs_position(), world->get_terrain()));
    if (g == nullptr) return nullptr;
    g->item_id = pooled_string(slot);
    // A weapon of the machine's own: the second rifle does not stack onto the first.
    g->item_flags |= carried_item::BRAIN_WEAPON;
    g->ammo_per_clip = 0;
    machine.owner->add_item(g);
    return g;
  }
  // The supermech: a conglomerate of two members made here (no entity file has one), with the
  // yard's AI file; the test owns it.
  ai_component* make_supermech() {
    mech = std::make_unique<conglomerate>(entity_id("SUPERMECH"), entity_flavor::CONGLOMERATE, uint32_t{0});
    for (const char* m : {"LEG_L", "LEG_R"}) {
      auto* member = new entity(entity_id((std::string("SUPERMECH_") + m).c_str()), entity_flavor::ENTITY, uint32_t{0});
      member->flag_word2 |= F2_MEMBER;
      member->link->set_parent(mech.get());
      mech->add_member(member, pooled_string(m));
    }
    return &testing_support::activate_ai(*mech, "M1sample\\ai\\robotyard_supermech");
  }
  // The glider rider's bat, by its entity file's engine path.
  static std::string bat_file() {
    std::string file = std::string(tools::glider_rider::bladewing_folder) + "/plrbladewing";
    for (char& c : file) c = c == '/' ? '\\' : c;
    return file;
  }
  // A bat as the glider rider's goal makes his: the glider rider's bladewing on the good side, its
  // combat and repair goals made by their types (no AI file names the repair goal).
  ai_component* summon_bat(const char* id, const vector3d& p) {
    entity* e = testing_support::make_entity(bat_file().c_str(), id, p);
    if (e == nullptr) return nullptr;
    e->create_ai_interface();
    auto* ai = static_cast<ai_component*>(e->ai.base());
    ai->set_team(team_bit("GOOD_7"));
    ai->set_enemy_teams(0xff000000u);
    ai->set_flags(ai_interface::ACTIVE, true);
    for (const char* type : {"BLADEWING_COMBAT", "BLADEWING_REPAIR"}) {
      if (ai->find_goal(packed_name(type)) == nullptr) ai->add_goal(make_goal_of_type(*ai, type));
    }
    return ai;
  }
  // Frames of the world, of the yard's script and of the sound layer, heard at `ear` (the level
  // of the howl's tone in each frame's samples is kept).
  void frames(int n, const std::function<bool()>& until = nullptr) {
    testing_support::scenario_frames(*world, frame_step(), &hooks, n, until, [this] {
      audSetListenerPosition(ear);
      audFrameAdvance(frame_step());
      std::vector<float> samples(static_cast<size_t>(heard_rate / 60));
      layer.render(samples.data(), static_cast<int>(samples.size()));
      howl_heard.push_back(testing_support::tone_level(samples, tools::animal_howl.hz, heard_rate));
    });
  }
  int calls(hook h) const { return static_cast<int>(hooks.word(h)); }

  int hits_of(const char* source, int kind) const { return testing_support::count_hits(hits, source, kind); }
  float gap_to_hero(ai_component& ai) const {
    const vector3d d = hero->get_abs_position() - ai.owner->get_abs_position();
    return std::hypot(d.x, d.z);
  }
  int bites_by(const char* source) const {
    int n = 0;
    for (const hit_seen& h : hits) n += h.source == source && h.kind == bladewing_combat_goal::bite_kind ? 1 : 0;
    return n;
  }

  entity* hero = nullptr;
  vector3d ear{0.0f, 1.0f, 0.0f};
  std::vector<float> howl_heard;
  std::vector<hit_seen> hits;
  testing_support::side_script hooks;
  script_object* object = nullptr;
  std::unique_ptr<conglomerate> mech;
  testing_support::platform_double platform;
};

TEST_F(SampleLevelRobots, the_sentry_deploys_at_the_hero_fires_paired_bursts_and_stands_up_after_he_leaves) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr) << "the yard's script";
  ai_component* sentry = post("SENTRY", vector3d(-2.0f, 0.0f, -4.0f), "M1sample\\ai\\robotyard_sentry", true);
  ASSERT_NE(sentry, nullptr);
  gun* left = cannon(*sentry, "l_ac", "SENTRY_L_AC");
  gun* right = cannon(*sentry, "r_ac", "SENTRY_R_AC");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  auto* goal = goal_of<sentry_combat_goal>(*sentry);
  ASSERT_NE(goal, nullptr) << "the real goal from the AI file";
  const int deploys = calls(SENTRY_DEPLOY), undeploys = calls(SENTRY_UNDEPLOY);
  std::vector<line_said> said;
  int frame = 0;
  delete sentry->speech;
  sentry->speech = new heard_voice(sentry, &said, &frame);
  const auto lines = [&](const char* line) {
    int n = 0;
    for (const line_said& l : said) n += l.line == line && l.priority == 1.3f ? 1 : 0;
    return n;
  };

  // Deployed at the hero: the hook once, crouched; then bursts from both cannons together, each
  // firing_time long and firing_delay after the one before.
  std::vector<int> starts, ends;
  bool firing = false, both_fired_together = true;
  frames(60 * 9, [&] {
    ++frame;
    const bool now = !goal->actions.empty();
    if (now && !firing) {
      starts.push_back(frame);
      both_fired_together = both_fired_together && goal->actions.size() == 2;
    }
    if (!now && firing) ends.push_back(frame);
    firing = now;
    return false;
  });
  EXPECT_EQ(calls(SENTRY_DEPLOY) - deploys, 1) << "sentry_deploy once";
  EXPECT_EQ(lines("ACTIVATE"), 1) << "said at 1.3";
  EXPECT_TRUE(goal->is_deployed());
  EXPECT_NE(sentry->flags & sentry_combat_goal::DEPLOYED, 0u) << "crouched";
  ASSERT_EQ(starts.size(), 2u) << "two bursts in 9 s";
  ASSERT_GE(ends.size(), 1u);
  // The timed bursts run their 2 s and end with the shot then under way.
  EXPECT_GE((ends[0] - starts[0]) / 60.0f, 2.0f) << "a 2 s burst";
  EXPECT_LT((ends[0] - starts[0]) / 60.0f, 3.0f) << "a 2 s burst";
  EXPECT_NEAR((starts[1] - ends[0]) / 60.0f, 3.0f, 0.1f) << "3 s of quiet between bursts";
  EXPECT_TRUE(both_fired_together) << "both cannons in each burst";
  EXPECT_GT(left->shots_fired, 0) << "rounds from the left cannon";
  EXPECT_GT(right->shots_fired, 0) << "and from the right";
  EXPECT_EQ(calls(SENTRY_UNDEPLOY) - undeploys, 0) << "still deployed while the hero is there";

  // He leaves: the sentry stands deployed for its wait, then gets up with its hook.
  hero_leaves(*sentry);
  const int shots = left->shots_fired + right->shots_fired;
  int waited = 0;
  frames(60 * 25, [&] {
    ++waited;
    ++frame;
    return calls(SENTRY_UNDEPLOY) - undeploys > 0;
  });
  EXPECT_EQ(lines("DEACTIVATE"), 1) << "said at 1.3";
  EXPECT_EQ(calls(SENTRY_UNDEPLOY) - undeploys, 1) << "sentry_undeploy after the wait";
  EXPECT_GE(waited, 60 * 15) << "not before 15 s without a target";
  EXPECT_FALSE(goal->is_deployed());
  EXPECT_LE(left->shots_fired + right->shots_fired - shots, 2 * 6) << "no new burst without a target";
  frames(60);
  EXPECT_EQ(calls(SENTRY_DEPLOY) - deploys, 1) << "no second deploy without a target";
}

TEST_F(SampleLevelRobots, a_sentry_walks_toward_a_hero_beyond_its_comfort_distance) {
  ASSERT_NE(hero, nullptr);
  put_hero(vector3d(4.0f, 0.0f, 5.0f));
  ai_component* sentry = post("SENTRY", vector3d(-3.0f, 0.0f, -5.5f), "M1sample\\ai\\robotyard_sentry", true);
  ASSERT_NE(sentry, nullptr);
  ASSERT_NE(cannon(*sentry, "l_ac", "SENTRY_L_AC"), nullptr);
  ASSERT_NE(cannon(*sentry, "r_ac", "SENTRY_R_AC"), nullptr);
  const float start = gap_to_hero(*sentry);
  ASSERT_GT(start, 10.0f);
  frames(60 * 8);
  EXPECT_LT(gap_to_hero(*sentry), start - 1.0f) << "it closes in";
  EXPECT_GT(gap_to_hero(*sentry), 4.0f) << "and stops about 5 off (half its comfort distance)";
}

TEST_F(SampleLevelRobots, the_supermech_idles_and_keeps_its_two_members_last_placement_fresh) {
  ASSERT_NE(hero, nullptr);
  ai_component* brain = make_supermech();
  auto* goal = goal_of<supermech_idle_goal>(*brain);
  ASSERT_NE(goal, nullptr);
  ASSERT_EQ(mech->members.size(), 2u);
  for (const vector3d& at : {vector3d(4.0f, 0.0f, -3.0f), vector3d(3.0f, 0.0f, -2.0f), vector3d(3.5f, 0.0f, -4.0f)}) {
    po p;
    p.set_position(at);
    mech->set_rel_po(p);
    frames(1);
    EXPECT_EQ(brain->current_goal, goal) << "it idles";
    EXPECT_LT((mech->get_last_position() - at).length(), 1e-4f);
    for (entity* m : mech->members) {
      EXPECT_LT((m->get_last_position() - m->get_abs_position()).length(), 1e-4f) << m->id.get_name().c_str();
    }
  }
}

// Turrets open, fire and close through the three functions their AI file names: one shot every
// 1 +- 0.5 s while the hero is in sight within max_dist; with max_dist 0 never a shot.
TEST_F(SampleLevelRobots, the_turret_opens_fires_and_closes_through_its_three_script_functions) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr) << "the yard's script";
  struct row {
    const char* ai_file;
    int min_shots, max_shots;
  };
  const row rows[] = {
      {"M1sample\\ai\\robotyard_turret", 3, 12},
      {"M1sample\\ai\\robotyard_turret_blind", 0, 0},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.ai_file);
    const std::string id = "TURRET_" + std::to_string(n++);
    put_hero(vector3d(2.0f, 0.0f, 4.0f));
    ai_component* turret = post(id.c_str(), vector3d(-2.0f, 0.0f, -4.0f), r.ai_file, true);
    ASSERT_NE(turret, nullptr);
    auto* goal = goal_of<generic_turret_goal>(*turret);
    ASSERT_NE(goal, nullptr);
    const int opened = calls(TURRET_OPEN), fired = calls(TURRET_FIRE), closed = calls(TURRET_CLOSE);
    frames(60 * 6);
    EXPECT_EQ(calls(TURRET_OPEN) - opened, 1) << "opened once";
    EXPECT_TRUE(goal->is_open());
    EXPECT_GE(calls(TURRET_FIRE) - fired, r.min_shots);
    EXPECT_LE(calls(TURRET_FIRE) - fired, r.max_shots);
    EXPECT_EQ(calls(TURRET_CLOSE) - closed, 0);
    hero_leaves(*turret);
    int waited = 0;
    frames(60 * 15, [&] {
      ++waited;
      return calls(TURRET_CLOSE) - closed > 0;
    });
    EXPECT_EQ(calls(TURRET_CLOSE) - closed, 1) << "closed after standing open without a target";
    EXPECT_GE(waited, 60 * 5) << "not before 5 s";
    EXPECT_FALSE(goal->is_open());
    turret->set_flags(ai_interface::ACTIVE, false);
  }
}

TEST_F(SampleLevelRobots, the_animal_howls_at_random_intervals_with_a_drifting_volume) {
  ai_component* animal = post("ANIMAL", vector3d(3.0f, 0.0f, -3.0f), "M1sample\\ai\\robotyard_animal", false);
  ASSERT_NE(animal, nullptr);
  ASSERT_NE(goal_of<animal_sounds_goal>(*animal), nullptr);
  std::vector<line_said> said;
  int frame = 0;
  delete animal->speech;
  animal->speech = new heard_voice(animal, &said, &frame);
  frames(60 * 12, [&] {
    ++frame;
    return false;
  });
  ASSERT_GE(said.size(), 4u) << "a call every 2 +- 1 s";
  EXPECT_LE(said.size(), 13u);
  bool drifted = false;
  for (size_t i = 0; i < said.size(); ++i) {
    EXPECT_EQ(said[i].line, "HOWL");
    EXPECT_FLOAT_EQ(said[i].priority, 1.3f);
    if (i > 0) {
      EXPECT_GE(said[i].frame - said[i - 1].frame, 60 - 1) << "at least 1 s apart";
      EXPECT_LE(said[i].frame - said[i - 1].frame, 3 * 60 + 1) << "at most 3 s apart";
      EXPECT_LE(std::fabs(said[i].volume - said[i - 1].volume), 0.2f + 1e-5f) << "one step of volume_var";
      drifted = drifted || said[i].volume != said[i - 1].volume;
    }
  }
  EXPECT_TRUE(drifted) << "the volume drifts from call to call";
}

// The yard's animal in its own body, whose sound groups have its call: each HOWL the voice starts
// is heard through the sound layer at the animal's post, as loud as the volume it was called at.
// The voice keeps a named line it started requested for its 8 s request timeout and refuses the same
// line meanwhile, so the calls in between are not heard.
TEST_F(SampleLevelRobots, the_animals_howls_are_heard_at_their_drifting_volumes) {
  ear = vector3d(3.0f, 1.0f, -3.0f);
  ai_component* animal = post("ANIMAL", vector3d(3.0f, 0.0f, -3.0f), "M1sample\\ai\\robotyard_animal", false,
                              tools::walker::yard_animal);
  ASSERT_NE(animal, nullptr);
  ASSERT_NE(goal_of<animal_sounds_goal>(*animal), nullptr);
  std::vector<line_said> said;
  int frame = 0;
  delete animal->speech;
  animal->speech = new heard_voice(animal, &said, &frame);
  howl_heard.clear();
  frames(60 * 20, [&] {
    ++frame;
    return false;
  });
  ASSERT_GE(said.size(), 6u);
  // Each call's loudest frame before the next call, against the volume it was called at.
  std::vector<float> volumes;
  int last_start = -1;
  for (size_t i = 0; i < said.size(); ++i) {
    const size_t from = static_cast<size_t>(said[i].frame - 1);
    const size_t to = i + 1 < said.size() ? static_cast<size_t>(said[i + 1].frame - 1) : howl_heard.size();
    float peak = 0.0f;
    for (size_t f = from; f < to && f < howl_heard.size(); ++f) peak = std::max(peak, howl_heard[f]);
    SCOPED_TRACE(i);
    EXPECT_EQ(said[i].line, "HOWL");
    if (!said[i].started) {
      EXPECT_LT(peak, 0.01f) << "a refused call is not heard";
      ASSERT_GE(last_start, 0);
      EXPECT_LT(said[i].frame - last_start, 8 * 60) << "refused only within the request timeout";
      continue;
    }
    last_start = said[i].frame;
    ASSERT_GT(said[i].volume, 0.0f);
    // The clip's own level times the volume, which the sound layer holds to full scale at most.
    const float expected = static_cast<float>(tools::animal_howl.amplitude) * std::min(said[i].volume, 1.0f);
    EXPECT_NEAR(peak, expected, 0.03f * expected) << "heard as loud as called, at " << said[i].volume;
    volumes.push_back(said[i].volume);
  }
  ASSERT_GE(volumes.size(), 2u) << "howls heard";
  EXPECT_NE(volumes[0], volumes[1]) << "at drifting volumes";
}

TEST_F(SampleLevelRobots, two_bladewings_dive_at_the_hero_and_bite_him_with_their_hooks) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr) << "the yard's script";
  const char* ids[] = {"BAT_1", "BAT_2"};
  const vector3d posts[] = {vector3d(-2.0f, 2.0f, -3.0f), vector3d(3.0f, 2.0f, -3.0f)};
  for (int i = 0; i < 2; ++i) {
    ai_component* wing = post(ids[i], posts[i], "M1sample\\ai\\robotyard_bladewing", true, bat_file().c_str());
    ASSERT_NE(wing, nullptr);
    ASSERT_NE(goal_of<bladewing_combat_goal>(*wing), nullptr);
  }
  const int starts = calls(BAT_ATTACK_START), bites = calls(BAT_ATTACK_BITE);
  frames(60 * 30, [&] { return bites_by("BAT_1") > 0 && bites_by("BAT_2") > 0; });
  for (const char* id : ids) {
    EXPECT_GT(bites_by(id), 0) << id << " bit the hero";
  }
  for (const hit_seen& h : hits) {
    if (h.kind == bladewing_combat_goal::bite_kind) {
      EXPECT_EQ(h.amount, 2) << "(int) damage_amount";
    }
  }
  EXPECT_GE(calls(BAT_ATTACK_START) - starts, 2) << "bladewing_attack_start for each dive";
  EXPECT_GE(calls(BAT_ATTACK_BITE) - bites, 2) << "bladewing_attack_bite for each bite";
}

TEST_F(SampleLevelRobots, the_slayer_stands_and_flames_with_both_flamers) {
  ASSERT_NE(hero, nullptr);
  ai_component* slayer = post("SLAYER", vector3d(-2.0f, 0.0f, -4.0f), "M1sample\\ai\\robotyard_slayer_flamer", true);
  ASSERT_NE(slayer, nullptr);
  gun* left = cannon(*slayer, "l_flamer", "SLAYER_L_FLAMER");
  gun* right = cannon(*slayer, "r_flamer", "SLAYER_R_FLAMER");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  auto* goal = goal_of<slayer_combat_goal>(*slayer);
  ASSERT_NE(goal, nullptr);
  float v = 0.0f;
  ASSERT_TRUE(goal->get_num(packed_name("FLAMER_CHANCE"), v));
  EXPECT_EQ(v, 1.0f) << "the upper-case keys are read";
  int flames = 0;
  bool flaming = false, moved_while_flaming = false;
  vector3d flame_start;
  frames(60 * 8, [&] {
    const vector3d at = slayer->owner->get_abs_position();
    if (goal->flaming && !flaming) {
      flame_start = at;
      ++flames;
    }
    // What is left of the stride when it stops.
    if (goal->flaming) moved_while_flaming = moved_while_flaming || (at - flame_start).length() > 0.05f;
    flaming = goal->flaming;
    return false;
  });
  EXPECT_GE(flames, 2) << "a flaming every 2 +- 0.5 s";
  EXPECT_FALSE(moved_while_flaming) << "it stands while it flames";
  EXPECT_GT(left->shots_fired, 0);
  EXPECT_GT(right->shots_fired, 0);
}

// Slayers with one attack or none: the punch closes on the hero and lands; with no attack it only
// keeps its distance and backs off a hero within 3.
TEST_F(SampleLevelRobots, the_slayer_punches_or_keeps_its_distance_by_its_chances) {
  ASSERT_NE(hero, nullptr);
  struct row {
    const char* ai_file;
    vector3d hero_at, slayer_at;
    bool punches;
    float min_gap, max_gap;
  };
  const row rows[] = {
      {"M1sample\\ai\\robotyard_slayer_punch", {2.0f, 0.0f, 4.0f}, {-2.0f, 0.0f, -4.0f}, true, 0.0f, 2.5f},
      {"M1sample\\ai\\robotyard_slayer_wait", {1.0f, 0.0f, 2.5f}, {1.0f, 0.0f, 1.0f}, false, 2.5f, 12.0f},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.ai_file);
    const std::string id = "SLAYER_" + std::to_string(n++);
    put_hero(r.hero_at);
    ai_component* slayer = post(id.c_str(), r.slayer_at, r.ai_file, true);
    ASSERT_NE(slayer, nullptr);
    frames(60 * 10, [&] { return r.punches && hits_of(id.c_str(), DAMAGE_MELEE) > 0; });
    EXPECT_EQ(hits_of(id.c_str(), DAMAGE_MELEE) > 0, r.punches);
    EXPECT_GE(gap_to_hero(*slayer), r.min_gap);
    EXPECT_LE(gap_to_hero(*slayer), r.max_gap);
    slayer->set_flags(ai_interface::ACTIVE, false);
    slayer->owner->set_rel_position(vector3d(-30.0f, 0.0f, 10.0f));
  }
}

// Light mechs with eight PPCs (four on each arm) and no missile launchers, the hero ahead within
// 10: with its guns active the mech fires volleys of the arm on his side only, each PPC's shot set
// to the mech's damage; with none active it never fires.
TEST_F(SampleLevelRobots, the_light_mech_fires_ppc_volleys_unless_no_gun_is_active) {
  ASSERT_NE(hero, nullptr);
  // The arm that fires by the hero's side of the mech ('r' toward +x of its facing, 'l' toward -x);
  // 0: neither.
  struct row {
    const char* ai_file;
    vector3d hero_at;
    char firing_arm;
  };
  const row rows[] = {
      {"M1sample\\ai\\robotyard_mech_volley", {2.0f, 0.0f, 4.0f}, 'r'},
      {"M1sample\\ai\\robotyard_mech_volley", {-6.0f, 0.0f, 4.0f}, 'l'},
      {"M1sample\\ai\\robotyard_mech_quiet", {2.0f, 0.0f, 4.0f}, 0},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.ai_file);
    const std::string id = "MECH_" + std::to_string(n++);
    put_hero(r.hero_at);
    ai_component* mech_ai = post(id.c_str(), vector3d(-2.0f, 0.0f, -4.0f), r.ai_file, true);
    ASSERT_NE(mech_ai, nullptr);
    std::vector<gun*> ppcs;
    for (const char* side : {"l", "r"}) {
      for (int i = 1; i <= 4; ++i) {
        const std::string slot = std::string(side) + "_ppc_" + std::to_string(i);
        ppcs.push_back(cannon(*mech_ai, slot.c_str(), (id + "_" + slot).c_str()));
        ASSERT_NE(ppcs.back(), nullptr);
      }
    }
    auto* goal = goal_of<light_mech_combat_goal>(*mech_ai);
    ASSERT_NE(goal, nullptr);
    bool volley_seen = false;
    frames(60 * 8, [&] {
      volley_seen = volley_seen || goal->left_volley != nullptr || goal->right_volley != nullptr;
      return false;
    });
    int left_shots = 0, right_shots = 0;
    for (size_t i = 0; i < ppcs.size(); ++i) (i < 4 ? left_shots : right_shots) += ppcs[i]->shots_fired;
    EXPECT_EQ(left_shots > 0, r.firing_arm == 'l') << left_shots << " from the left arm";
    EXPECT_EQ(right_shots > 0, r.firing_arm == 'r') << right_shots << " from the right arm";
    if (r.firing_arm != 0) {
      EXPECT_TRUE(volley_seen);
      for (size_t i = 0; i < ppcs.size(); ++i) {
        if (ppcs[i]->shots_fired > 0) {
          EXPECT_EQ(ppcs[i]->shot_damage, 2) << "(int) ppc_damage";
        }
      }
    }
    mech_ai->set_flags(ai_interface::ACTIVE, false);
    mech_ai->owner->set_rel_position(vector3d(-30.0f, 0.0f, 10.0f));
  }
}

// The bat's flying speed by the hero's mode: 1.0 hovering and 1.5 diving while he stands, 4.0
// while a stand-in for his locomotion says he swings.
TEST_F(SampleLevelRobots, a_bladewing_flies_faster_while_the_hero_swings) {
  ASSERT_NE(hero, nullptr);
  ai_component* wing = post("BAT", vector3d(-2.0f, 2.0f, -3.0f), "M1sample\\ai\\robotyard_bladewing", true, bat_file().c_str());
  ASSERT_NE(wing, nullptr);
  auto* goal = goal_of<bladewing_combat_goal>(*wing);
  ASSERT_NE(goal, nullptr);
  std::set<float> standing, swinging;
  frames(60 * 6, [&] {
    standing.insert(wing->loco->speed_modifier);
    return false;
  });
  EXPECT_FALSE(goal->fast);
  EXPECT_EQ(standing, (std::set<float>{1.0f, 1.5f})) << "hovering and diving";
  const hero_services saved = get_hero_services();
  hero_services swings = saved;
  swings.locomotion_mode = [](entity*) { return int32_t{3}; };
  set_hero_services(swings);
  frames(60 * 6, [&] {
    swinging.insert(wing->loco->speed_modifier);
    return false;
  });
  const bool fast = goal->fast;
  set_hero_services(saved);
  EXPECT_TRUE(fast);
  EXPECT_EQ(swinging.count(4.0f), 1u);
  EXPECT_EQ(swinging.count(1.5f), 0u) << "never the diving speed while he swings";
}

// A grenade thrown at the light mech from the hero's side: the mech sees it in flight within its
// reach and dodges (the chance is drawn on every think while the grenade closes in).
TEST_F(SampleLevelRobots, the_light_mech_dodges_a_grenade_thrown_at_it) {
  ASSERT_NE(hero, nullptr);
  ai_component* mech_ai = post("MECH", vector3d(-2.0f, 0.0f, -4.0f), "M1sample\\ai\\robotyard_mech_volley", true);
  ASSERT_NE(mech_ai, nullptr);
  auto* goal = goal_of<light_mech_combat_goal>(*mech_ai);
  ASSERT_NE(goal, nullptr);
  frames(60);
  EXPECT_FALSE(goal->dodge_request) << "nothing to dodge yet";
  EXPECT_LE(goal->dodge_cooldown, 0.0f);
  const vector3d from = hero->get_abs_position() + vector3d(0.0f, 1.5f, 0.0f);
  auto* item = dynamic_cast<thrown_item*>(
      testing_support::place_from_file(tools::sample_items::grenade, "YARD_GRENADE", from, world->get_terrain()));
  ASSERT_NE(item, nullptr);
  vector3d toward = mech_ai->owner->get_abs_position() + vector3d(0.0f, 1.0f, 0.0f) - from;
  toward.normalize();
  ASSERT_NE(item->launch(toward, 6.0f, true, from), nullptr);
  bool dodged = false;
  frames(60 * 2, [&] {
    dodged = dodged || goal->dodge_request || goal->dodge_cooldown > 0.0f;
    return dodged;
  });
  EXPECT_TRUE(dodged);
  EXPECT_EQ(goal->light_mech_state, light_mech_combat_goal::REPOSITION) << "a dodge repositions";
  frames(60 * 4);  // the fuse runs out
}

// A web foe the hero has begun to wrap and then left: its web wears off until a bat that the glider
// rider would summon (made here as his goal makes it: its combat and repair goals by their types)
// comes within reach and keeps it growing, a frame's worth each frame, until it is full; then the
// bat lets the victim go.
TEST_F(SampleLevelRobots, a_summoned_bat_grows_a_web_trapped_victims_web_until_it_is_full) {
  ASSERT_NE(hero, nullptr);
  // Two web foes, the first out in the yard beyond the bat's 20; the hero has tied only the second.
  web_trap_goal* traps[2] = {nullptr, nullptr};
  entity* foes[2] = {nullptr, nullptr};
  const vector3d places[] = {vector3d(-28.0f, 0.0f, 19.0f), vector3d(4.0f, 0.0f, -3.0f)};
  for (int i = 0; i < 2; ++i) {
    po at;
    at.set_position(places[i]);
    foes[i] = entity_maker::instance->create_from_file(pooled_string("web_foe"), entity_id(i == 0 ? "FAR_VICTIM" : "VICTIM"), at, 0);
    ASSERT_NE(foes[i], nullptr);
    ASSERT_NE(foes[i]->ai.base(), nullptr);
    auto* brain = static_cast<ai_component*>(foes[i]->ai.base());
    brain->set_flags(ai_interface::ACTIVE, true);
    // The far one does not hear the radio: it would come over to its tied friend at his call.
    if (i == 0 && brain->receiver != nullptr) brain->receiver->enabled = false;
    traps[i] = web_trap_goal::of(foes[i]);
    ASSERT_NE(traps[i], nullptr) << "the web foe's own WEB_TRAP goal";
  }
  web_trap_goal* trap = traps[1];
  entity* foe = foes[1];
  // The hero's tie: a second of web, then he lets go.
  for (int i = 0; i < 60; ++i) {
    trap->add_web(frame_step(), hero);
    frames(1);
  }
  ASSERT_EQ(ai_component::ai_of_entity(foe)->current_goal, trap) << "held in the web";
  ASSERT_FALSE(trap->full);
  ASSERT_GT(trap->web_amount, 0.9f);

  ai_component* bat = summon_bat("REPAIR_BAT", vector3d(-4.0f, 2.0f, 2.0f));
  ASSERT_NE(bat, nullptr);
  auto* repair = goal_of<bladewing_repair_goal>(*bat);
  ASSERT_NE(repair, nullptr) << "the real repair goal, made by its type";
  ASSERT_NE(goal_of<bladewing_combat_goal>(*bat), nullptr);
  const float start_gap = (foe->get_abs_position() - bat->owner->get_abs_position()).length();
  ASSERT_LT(start_gap, 20.0f);
  ASSERT_GT(start_gap, 3.25f);
  ASSERT_GT((foes[0]->get_abs_position() - bat->owner->get_abs_position()).length(), 20.0f);

  // Frames until the web is full: it grows only with the bat within 3.25 of the victim, by the
  // frame's time.
  bool chosen = false, grew_out_of_reach = false, wore_off = false, broke_out = false, far_chosen = false;
  float far_gap2 = 1e9f;
  float last = trap->web_amount, biggest_step = 0.0f;
  int growing = 0;
  frames(60 * 15, [&] {
    broke_out = broke_out || trap->broken;
    const float gap2 = (foe->get_abs_position() - bat->owner->get_abs_position()).length2();
    chosen = chosen || (bat->current_goal == repair && repair->victim.trap == trap);
    far_chosen = far_chosen || repair->victim.trap == traps[0];
    far_gap2 = std::min(far_gap2, (foes[0]->get_abs_position() - bat->owner->get_abs_position()).length2());
    const float step = trap->web_amount - last;
    if (step > 1e-6f) {
      ++growing;
      biggest_step = std::max(biggest_step, step);
      grew_out_of_reach = grew_out_of_reach || gap2 > bladewing_repair_goal::wrap_reach_sq;
    } else if (step < -1e-6f && growing == 0) {
      wore_off = true;
    }
    last = trap->web_amount;
    return trap->full;
  });
  EXPECT_TRUE(chosen) << "the victim within 20 taken, the repair goal running";
  ASSERT_GT(far_gap2, bladewing_repair_goal::search_radius_sq);
  ASSERT_NE(bladewing_repair_goal::shared_list(), nullptr);
  const auto& gathered = *bladewing_repair_goal::shared_list();
  EXPECT_TRUE(std::any_of(gathered.begin(), gathered.end(),
                          [&](const bladewing_repair_goal::trap_entry& t) { return t.trap == traps[0]; }))
      << "the far foe is among the victims";
  EXPECT_FALSE(far_chosen) << "the first victim gathered (unfinished: its web is not full), but beyond 20";
  EXPECT_TRUE(wore_off) << "left alone, the web wore off until the bat came";
  EXPECT_TRUE(trap->full) << "the bat finished the wrap";
  EXPECT_FALSE(broke_out) << "the bat came in time";
  EXPECT_FALSE(grew_out_of_reach);
  EXPECT_GT(growing, 30);
  EXPECT_NEAR(biggest_step, frame_step(), 1e-4f) << "a frame's worth of web a frame";
  EXPECT_EQ(trap->webber.get(), hero) << "the bat is no webber of its own";
  frames(2);
  EXPECT_EQ(repair->victim.trap, nullptr) << "a full web: the victim let go";
  EXPECT_NE(bat->current_goal, repair);
}

// A crate the hero throws at the light mech: no thrown item, so never a projectile the mech dodges
// in flight (even with a dodge certain for one), but its smash is a melee hit, which the mech
// cancels by its melee dodge chance (hit points kept, off into its reposition with a spin asked
// for) or takes.
TEST_F(SampleLevelRobots, the_light_mech_cancels_a_thrown_crates_hit_by_its_melee_dodge_chance) {
  ASSERT_NE(hero, nullptr);
  struct row {
    float melee_dodge_chance;
    bool cancelled;
  };
  const row rows[] = {{1.0f, true}, {0.0f, false}};
  // All the crates at once, out in the yard: a crate made later is a copy of the first made, which
  // would be copied as it is after its smash, hidden.
  std::vector<manip_obj*> crates;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string id = "YARD_CRATE_" + std::to_string(i);
    crates.push_back(dynamic_cast<manip_obj*>(testing_support::place_from_file(
        tools::sample_props::web_crate, id.c_str(), vector3d(-30.0f, 0.0f, -3.0f * static_cast<float>(i)), world->get_terrain())));
    ASSERT_NE(crates.back(), nullptr);
  }
  int n = 0;
  for (const row& r : rows) {
    manip_obj* crate = crates[static_cast<size_t>(n)];
    SCOPED_TRACE(r.melee_dodge_chance);
    const std::string id = "MECH_" + std::to_string(n++);
    put_hero(vector3d(2.0f, 0.0f, 4.0f));
    ai_component* mech_ai = post(id.c_str(), vector3d(-2.0f, 0.0f, -4.0f), "M1sample\\ai\\robotyard_mech_volley", true);
    ASSERT_NE(mech_ai, nullptr);
    entity* body = mech_ai->owner;
    damage_interface& d = create_damage_interface(*body);
    d.hit_points.set_max(500);
    d.hit_points.set(500);
    auto* goal = goal_of<light_mech_combat_goal>(*mech_ai);
    ASSERT_NE(goal, nullptr);
    frames(30);
    ASSERT_EQ(mech_ai->current_goal, goal);
    goal->set_num(packed_name("MELEE_DODGE_CHANCE"), r.melee_dodge_chance);
    goal->set_num(packed_name("WEB_GOO_DODGE_CHANCE"), 1.0f);
    goal->set_num(packed_name("SPIN_ATTACK_CHANCE"), 0.0f);
    goal->dodge_cooldown = 0.0f;
    goal->dodge_request = false;

    // Let go 3 off the mech, on the hero's side at hand height, thrown at the mech as the hero's
    // throw sends one at its target.
    vector3d toward = hero->get_abs_position() - body->get_abs_position();
    toward.y = 0.0f;
    toward.normalize();
    const vector3d from = body->get_abs_position() + toward * 3.0f + vector3d(0.0f, 1.2f, 0.0f);
    crate->set_rel_position(from);
    crate->compute_sector(world->get_terrain(), false);
    ASSERT_TRUE(crate->is_visible());
    physical_interface* flight = get_physical_interface(*crate);
    ASSERT_NE(flight, nullptr);
    crate->thrower = entity_handle(hero);
    crate->throw_origin = hero->get_abs_position();
    flight->set_flag(physical_interface::ENABLED, true);
    flight->apply_force(throw_action::throw_impulse(from, body->get_abs_position()), true);
    bool dodged_in_flight = false, repositioned = false;
    const int points = d.hit_points.value;
    frames(60, [&] {
      if (crate->is_visible()) {
        dodged_in_flight = dodged_in_flight || goal->dodge_request;
        return false;
      }
      repositioned = goal->light_mech_state == light_mech_combat_goal::REPOSITION || goal->spin_request;
      return true;
    });
    EXPECT_FALSE(crate->is_visible()) << "smashed on the mech";
    EXPECT_FALSE(dodged_in_flight) << "a crate is no thrown projectile";
    EXPECT_EQ(d.hit_points.value, r.cancelled ? points : points - tools::sample_props::web_crate_damage);
    EXPECT_EQ(goal->accumulated_damage, r.cancelled ? 0u : static_cast<uint32_t>(tools::sample_props::web_crate_damage));
    EXPECT_EQ(repositioned, r.cancelled) << "a cancelled hit sends the mech off";
    mech_ai->set_flags(ai_interface::ACTIVE, false);
    body->set_rel_position(vector3d(-30.0f, 0.0f, 10.0f));
  }
}

TEST_F(SampleLevelRobots, steady_blows_end_each_machines_fight_and_death_takes_over_and_the_yard_hears_of_it) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr) << "the yard's script";
  const struct {
    const char* name;
    const char* ai_file;
    bool bat;
    std::vector<const char*> slots;  // its weapons (sample rifles), by slot
  } rows[] = {
      {"sentry", "M1sample\\ai\\robotyard_sentry", false, {"l_ac", "r_ac"}},
      {"slayer", "M1sample\\ai\\robotyard_slayer_flamer", false, {"l_flamer", "r_flamer"}},
      {"light_mech", "M1sample\\ai\\robotyard_mech_volley", false,
       {"l_ppc_1", "l_ppc_2", "l_ppc_3", "l_ppc_4", "r_ppc_1", "r_ppc_2", "r_ppc_3", "r_ppc_4"}},
      {"bladewing", "M1sample\\ai\\robotyard_bladewing", true, {}},
      {"turret", "M1sample\\ai\\robotyard_turret", false, {}},
  };
  int deaths = calls(ROBOT_DIED);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    put_hero(vector3d(2.0f, 0.0f, 4.0f));
    const std::string id = std::string("BEATEN_") + r.name;
    ai_component* ai = r.bat ? post(id.c_str(), vector3d(-2.0f, 2.0f, -3.0f), r.ai_file, true, bat_file().c_str())
                             : post(id.c_str(), vector3d(-2.0f, 0.0f, -4.0f), r.ai_file, true);
    ASSERT_NE(ai, nullptr);
    for (const char* slot : r.slots) ASSERT_NE(cannon(*ai, slot, (id + "_" + slot).c_str()), nullptr);
    testing_support::give_hit_points(*ai->owner, 500);
    const int took = testing_support::beat_until_dead(*ai, hero, [&](int n) { frames(n); });
    EXPECT_GT(took, 0) << "DEATH took over within 3 minutes";
    EXPECT_EQ(calls(ROBOT_DIED), ++deaths) << "the yard's script heard of the death";
  }
}

TEST_F(SampleLevelRobots, after_the_unload_no_robot_is_left_and_the_pools_are_back_to_their_counts) {
  ASSERT_NE(hero, nullptr);
  // One of each, all at once in the hall.
  struct row {
    const char* id;
    vector3d at;
    const char* ai_file;
    const char* body;
    const char* weapons[2];
  };
  const row rows[] = {
      {"SENTRY", {-2.0f, 0.0f, -4.0f}, "robotyard_sentry", "walker", {"l_ac", "r_ac"}},
      {"TURRET", {2.0f, 0.0f, -4.0f}, "robotyard_turret", "walker", {}},
      {"ANIMAL", {3.0f, 0.0f, -3.0f}, "robotyard_animal", tools::walker::yard_animal, {}},
      {"SLAYER", {-3.0f, 0.0f, 0.0f}, "robotyard_slayer_flamer", "walker", {"l_flamer", "r_flamer"}},
      {"MECH", {0.0f, 0.0f, -5.0f}, "robotyard_mech_volley", "walker", {"l_ppc_1", "r_ppc_1"}},
      {"BAT", {1.0f, 2.0f, -2.0f}, "robotyard_bladewing", nullptr, {}},
  };
  std::vector<entity_handle> posted;
  const int level_ais = ai_component::live_count();
  for (const row& r : rows) {
    const std::string file = std::string("M1sample\\ai\\") + r.ai_file;
    const std::string body = r.body != nullptr ? r.body : bat_file();
    ai_component* ai = post(r.id, r.at, file.c_str(), r.weapons[0] != nullptr || r.body == nullptr, body.c_str());
    ASSERT_NE(ai, nullptr) << r.id;
    for (const char* slot : r.weapons) {
      if (slot != nullptr) posted.emplace_back(cannon(*ai, slot, (std::string(r.id) + "_" + slot).c_str()));
    }
    posted.emplace_back(ai->owner);
  }
  ai_component* supermech = make_supermech();
  // A web foe half-wrapped, the bat that repairs his web and a crate on the floor.
  po at;
  at.set_position(vector3d(4.0f, 0.0f, 2.0f));
  entity* foe = entity_maker::instance->create_from_file(pooled_string("web_foe"), entity_id("VICTIM"), at, 0);
  ASSERT_NE(foe, nullptr);
  static_cast<ai_component*>(foe->ai.base())->set_flags(ai_interface::ACTIVE, true);
  web_trap_goal* trap = web_trap_goal::of(foe);
  ASSERT_NE(trap, nullptr);
  trap->add_web(0.5f, hero);
  posted.emplace_back(foe);
  ai_component* bat = summon_bat("REPAIR_BAT", vector3d(1.0f, 2.0f, 2.0f));
  ASSERT_NE(bat, nullptr);
  posted.emplace_back(bat->owner);
  posted.emplace_back(testing_support::place_from_file(tools::sample_props::web_crate, "YARD_CRATE", vector3d(-1.0f, 0.0f, 3.0f),
                                                       world->get_terrain()));
  frames(60 * 4);
  EXPECT_EQ(ai_component::live_count(), level_ais + static_cast<int>(std::size(rows)) + 3)
      << "the robots, the supermech, the victim and the repair bat";
  EXPECT_NE(supermech->current_goal, nullptr);
  EXPECT_NE(bladewing_repair_goal::shared_list(), nullptr) << "the victims gathered";
  mech.reset();
  hooks.release();
  object = nullptr;
  testing_support::unload_level(world);
  EXPECT_EQ(ai_component::live_count(), 0);
  EXPECT_EQ(bladewing_repair_goal::shared_list(), nullptr) << "freed with the last repair goal";
  for (const entity_handle& h : posted) EXPECT_EQ(h.get(), nullptr) << "its handle answers nothing";
  testing_support::expect_pools_refilled();
  world = new world_dynamics_system();
}

}  // namespace
}  // namespace zv
