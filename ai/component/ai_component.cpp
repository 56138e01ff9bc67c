/*
 * Builds, clones and tears down AI components and manages the state they share through ai_list.
 * The constructor creates the parts that copy_from later uses without null checks; copy_from then
 * layers a prototype's goals, aimers, locomotion and settings on top. The destructor undoes both
 * in an order that lets a goal being stopped find either a whole object or a null pointer. The
 * list also times the shared state: the first AI in sets it up, the last one out releases it. The
 * remaining functions are small state changes and walks that disable, enable or destroy the listed
 * AIs.
 */
#include "ai/component/ai_component.h"

#include <algorithm>

#include "ai/actions/pool_prefill.h"
#include "ai/aimers/aimer.h"
#include "ai/combos/combo_table.h"
#include "ai/goals/disable_goal.h"
#include "ai/links/grapple_link.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion.h"
#include "ai/locomotion/locomotion_command.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/entity_maker.h"
#include "items/effect_info.h"
#include "world/collision/capsule_alter_sys.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

constexpr uint32_t script_creation_flags = 0x81;

// The caller owns the template and must give it back through delete_hit_reaction. All fields are
// set before the fill hook runs, because the hook receives the finished record; without a hook the
// template is made all the same.
effect_info* make_hit_reaction(const char* name, float lifetime, int count) {
  auto* info = new effect_info;
  info->entity_name = pooled_string(name);
  info->lifetime = lifetime;
  info->cache_count = count;
  if (auto fill = get_effect_hooks().fill_cache) fill(*info);
  return info;
}

// Takes the pointer by reference so the shared slot reads null afterwards, which is what makes
// set_up_shared_state build a new template for the next first AI.
void delete_hit_reaction(effect_info*& info) {
  if (info == nullptr) return;
  if (auto release = get_effect_hooks().release) release(*info);
  delete info;
  info = nullptr;
}

// A drop-shadow entity from the maker; null without one.
entity* make_shadow_entity() {
  entity_maker* maker = entity_maker::instance;
  return maker != nullptr ? maker->create_entity(pooled_string(drop_shadow_file), script_creation_flags) : nullptr;
}

}  // namespace

const packed_name& ai_component::death_type() {
  static const packed_name name("DEATH");
  return name;
}

const packed_name& ai_component::falling_type() {
  static const packed_name name("FALLING");
  return name;
}

void ai_component::set_up_shared_state() {
  prefill_pools();
  bucket_cycle = 0;
  frame_counter = 0;
  if (hit_reaction_a == nullptr) hit_reaction_a = make_hit_reaction("fx\\zvgothitreacta", 0.1f, 6);
  if (hit_reaction_b == nullptr) hit_reaction_b = make_hit_reaction("fx\\zvgothitreactb", 0.15f, 3);
  // A drop-shadow entity made now keeps the first shadow of the level from reading its file.
  if (entity* shadow = make_shadow_entity()) {
    // The count is taken after this shadow was made: from 2 upward the maker takes it back, below
    // that it is parked.
    if (entity_maker::instance->cached_count(pooled_string("DROPSHADOW")) >= 2) {
      entity_maker::instance->release_entity(shadow);
    } else {
      park_entity(*shadow);
    }
    shadow->set_visible(false);
  }
}

// The list holds plain pointers and is already empty when the destructor calls this, so deleting
// it frees no component. Nulling it makes live_count answer 0 and the next constructor start over.
void ai_component::release_shared_state() {
  release_action_caches();
  release_command_caches();
  delete_hit_reaction(hit_reaction_b);
  delete_hit_reaction(hit_reaction_a);
  delete ai_list;
  ai_list = nullptr;
}

ai_component::ai_component(entity* owner_entity) : ai_interface(owner_entity) {
  // 1, 2.
  own_cue = cue::made(0xB6, 0.0f, 0.0f, 25.0f, -1.0f);
  receiver = new radio_receiver(this);
  speech = new class voice(this);
  eye = new eye_scanner(this);
  ear = new ear_scanner(this);
  // 3, 4.
  if (ai_list == nullptr || ai_list->empty()) set_up_shared_state();
  // Must follow the test above, which has to see the list still missing or empty; pushing first
  // would skip the shared setup.
  if (ai_list == nullptr) ai_list = new node_vector<ai_component*>;
  ai_list->push_back(this);
  // 5, 6.
  threat_freq = 0.5f;
  threat_timer = zv_rand_unit() * 0.5f;
  callout_base = 5.0f;
  callout_var = 2.0f;
  // A signed roll of -0.5 gives 5 - 1 = 4. The random part keeps AIs made together from calling
  // out in step.
  callout_timer = 5.0f + 2.0f * zv_rand_signed();
  flags |= START_BIT | EXPLOSION_REACTS;
  fear_timer = zv_rand_unit() * 0.25f;
  // 7.
  auto* disable = new disable_goal(this);
  // The goals list owns this goal; disable_goal_ref only borrows it, so that copy_from can tell it
  // from the others.
  disable_goal_ref = disable;
  goals.push_back(disable);
  // 8.
  if (owner != nullptr) owner->flag_word1 |= OWNER_MOVABLE;
  flags2 &= ~ALERT_DAMAGE;
  flags |= AWAKE;
  // 9.
  frame_bucket = bucket_cycle;
  // Advanced after use: the first AI after a setup gets bucket 0, the fifth gets 4 and the sixth
  // shares 0 again.
  bucket_cycle = (bucket_cycle + 1) % 5;
}

void ai_component::scrub_references() {
  for (ai_component* other : *ai_list) {
    if (other->threat.ai == this) other->threat = threat_record{};
    other->remove_attacker(this);
    // The threat scan's list outlives its scan (the hero's goal reads it).
    other->threat_list.erase(std::remove_if(other->threat_list.begin(), other->threat_list.end(),
                                            [this](const threat_record& r) { return r.ai == this; }),
                             other->threat_list.end());
    if (other->receiver != nullptr) other->receiver->forget(this);
    if (other->speech != nullptr) other->speech->forget(this);
    // Only the pointers to this AI are cleared; the link record stays with the AI that owns it.
    if (vehicle_link_record* v = other->vehicle_link) {
      if (v->driver == this) v->driver = nullptr;
      if (v->vehicle == this) v->vehicle = nullptr;
    }
    if (grapple_link_record* g = other->grapple_link) {
      if (g->carrying == this) g->carrying = nullptr;
      if (g->carried_by == this) g->carried_by = nullptr;
    }
  }
  if (threat.ai != nullptr) threat.ai->remove_attacker(this);
  threat = threat_record{};
}

ai_component::~ai_component() {
  // 1, and nothing names this AI any more.
  if (ai_list != nullptr) {
    // A rider steps off, a carried body is let go: nobody stays seated on or held by this AI.
    leave_vehicle_links(*this);
    leave_grapple_links(*this);
    // Erased before the scrub, so the walk there meets only other AIs.
    ai_list->erase(std::remove(ai_list->begin(), ai_list->end(), this), ai_list->end());
    scrub_references();
  }
  // 2.
  delete combos;
  delete receiver;
  delete speech;
  delete eye;
  delete ear;
  delete loco;
  // The goals' actions stop in step 3 and must find these parts gone, not dangling.
  combos = nullptr;
  receiver = nullptr;
  speech = nullptr;
  eye = nullptr;
  ear = nullptr;
  loco = nullptr;
  // 3. Every goal's actions stop while every goal is whole (a stop may look up another goal);
  // then the goals go from a list that no longer names them.
  for (ai_goal* g : goals) g->give_back_actions();
  node_vector<ai_goal*> doomed;
  doomed.swap(goals);
  // These point into the goals about to be deleted, so they are nulled before the first delete.
  current_goal = forced_goal = nullptr;
  disable_goal_ref = nullptr;
  for (ai_goal* g : doomed) delete g;
  for (aimer* a : aimers) delete a;
  aimers.clear();
  // 4.
  delete grapple_link;
  // The links and the capsule controller go after the goals, so a stopping action can still reach
  // them.
  delete vehicle_link;
  delete capsule_alter;
  // 5.
  for (drop_shadow& d : drop_shadows) {
    entity* shadow = d.shadow.get();
    if (shadow == nullptr) continue;
    // A shadow with no maker record is removed from the world directly. One with a record goes
    // back to its maker, unless it is flagged as released already, which prevents a second
    // release.
    if (shadow->maker_record == nullptr) {
      if (world_dynamics_system::instance != nullptr) world_dynamics_system::instance->remove_entity(shadow);
    } else if ((shadow->flag_word2 & F2_RELEASED) == 0 && entity_maker::instance != nullptr) {
      entity_maker::instance->release_entity(shadow);
    }
  }
  drop_shadows.clear();
  // 6.
  if (ai_list != nullptr && ai_list->empty()) release_shared_state();
}

void ai_component::forget_member(entity* member) {
  for (aimer* a : aimers) a->forget_node(member);
  if (capsule_alter != nullptr) capsule_alter->forget_node(member);
}

// Expects a freshly constructed AI: goals and aimers are appended, so a second call would double
// them. Another kind of ai_interface is ignored. Goals must be cloned before the forced goal is
// set, since that is looked up by type name in this AI's own list.
void ai_component::copy_from(const ai_interface& prototype_seam) {
  const auto* found = dynamic_cast<const ai_component*>(&prototype_seam);
  if (found == nullptr) return;
  const ai_component& p = *found;
  // 1. Goals but the prototype's DISABLE goal, which this AI has of its own.
  for (ai_goal* g : p.goals) {
    if (g != p.disable_goal_ref) goals.push_back(g->clone(this));
  }
  // 2.
  for (const aimer* a : p.aimers) {
    aimer* copy = a->clone(this);
    // Copies start switched off, whatever the prototype's aimer was doing.
    copy->set_enabled(false);
    aimers.push_back(copy);
  }
  // 3. Shadows under the same members, else under this entity.
  for (const drop_shadow& d : p.drop_shadows) {
    entity* node = owner;
    entity* their_node = d.node.get();
    // The prototype's node belongs to its own body, so the member's name is the bridge: it is read
    // from one conglomerate and looked up in the other. An empty or unknown name falls back to the
    // owner.
    if (their_node != nullptr && their_node != p.owner && p.owner != nullptr && owner != nullptr &&
        p.owner->is_a_conglomerate() && owner->is_a_conglomerate()) {
      const pooled_string member = static_cast<conglomerate*>(p.owner)->get_member_name(their_node);
      node = member.empty() ? nullptr : static_cast<conglomerate*>(owner)->get_member(member);
      if (node == nullptr) node = owner;
    }
    entity* shadow = make_shadow_entity();
    if (node != nullptr && shadow != nullptr) drop_shadows.push_back({node, shadow, d.size});
  }
  // 4.
  if (p.loco != nullptr) {
    delete loco;
    loco = p.loco->clone(this);
  }
  // 5, 6.
  team = p.team;
  enemy_teams = p.enemy_teams;
  threat_freq = p.threat_freq;
  // Needs the frequency copied just above: with 2.0 and a roll of 0.25 the first scan is due after
  // 0.5.
  threat_timer = zv_rand_unit() * threat_freq;
  melee_distance = p.melee_distance;
  // The constructor makes these four parts on both sides, hence no null checks.
  eye->copy_settings(*p.eye);
  ear->copy_settings(*p.ear);
  speech->copy_settings(*p.speech);
  receiver->copy_settings(*p.receiver);
  // 7.
  if (p.capsule_alter != nullptr) {
    if (capsule_alter == nullptr && owner != nullptr) capsule_alter = new capsule_alter_sys(owner);
    if (capsule_alter != nullptr) capsule_alter->copy_from(*p.capsule_alter);
  } else {
    // Unlike locomotion, combos and links, which stay when the prototype has none, the capsule
    // controller is dropped to match.
    delete capsule_alter;
    capsule_alter = nullptr;
  }
  // 8.
  set_flags2(FORCE_SIMPLE_SHADOW, (p.flags2 & FORCE_SIMPLE_SHADOW) != 0);
  // Each copied bit is set or cleared to match; the other bits, such as AWAKE or HIT_RECEIVED,
  // remain this AI's own.
  set_flags(COSMETIC, (p.flags & COSMETIC) != 0);
  set_flags(DETECTOR, (p.flags & DETECTOR) != 0);
  // 9.
  if (p.combos != nullptr) {
    delete combos;
    combos = new combo_table;
    combos->copy_from(*p.combos);
  }
  // 10.
  if (p.grapple_link != nullptr) ensure_grapple_link().copy_from(*p.grapple_link);
  if (p.vehicle_link != nullptr) ensure_vehicle_link().copy_from(*p.vehicle_link);
  // 11.
  forced_goal = p.forced_goal != nullptr ? find_goal(p.forced_goal->type_name) : nullptr;
  // 12.
  base_visibility = p.base_visibility;
  visibility_factor = p.visibility_factor;
  target_priority = p.target_priority;
}

void ai_component::push_disable() {
  ++disable_count;
  // Ordered on every push, nested ones included: run on, path off, force on.
  if (owner != nullptr) goto_point(owner->get_abs_position(), 25.0f, true, false, true);
}

void ai_component::pop_disable() {
  // Disables nest, so two pushes need two pops. A surplus pop stops at 0 instead of cancelling a
  // later push.
  if (disable_count > 0) --disable_count;
}

void ai_component::set_target_priority(float value, bool also_damage) {
  target_priority = value;
  if (!also_damage || owner == nullptr || owner->damage == nullptr) return;
  if (damage_interface* d = owner->damage.base()->as_registered()) d->set_target_priority(value, false);
}

ai_voice* ai_component::get_voice() const { return speech; }

void ai_component::receive_hit(const damage_info& hit) {
  // One record is kept, so a later hit overwrites an earlier one.
  last_damage = hit;
  flags |= HIT_RECEIVED;
}

bool ai_component::is_jockeying() const { return loco != nullptr && loco->is_jockeying(); }

bool ai_component::is_halted() const { return loco != nullptr && loco->is_cruising(); }

int ai_component::locomotion_kind() const { return loco != nullptr ? loco->kind : NO_LOCOMOTION; }

// Differs from locomotion_kind only without a locomotion: this answers BASE, that one
// NO_LOCOMOTION.
int ai_component::get_locomotion_kind() const { return loco != nullptr ? loco->kind : locomotion::BASE; }

// Passing false cannot clear the bit while there is a target; clear_engaged does so regardless.
void ai_component::set_engaged(bool on) { set_flags(ENGAGED, on || get_target() != nullptr); }

void ai_component::add_attacker(ai_component* ai) {
  // Keeps each attacker listed once, so repeated calls do not inflate the list.
  if (std::find(attackers.begin(), attackers.end(), ai) == attackers.end()) attackers.push_back(ai);
}

void ai_component::remove_attacker(ai_component* ai) {
  attackers.erase(std::remove(attackers.begin(), attackers.end(), ai), attackers.end());
}

// --- Every AI at once -------------------------------------------------------------------------------

namespace {

// The AIs a disable or enable of every AI reaches (all false: not the cosmetic ones but heroes).
bool chosen(const ai_component& ai, bool all) {
  // A cosmetic AI without an owner is passed over when all is false.
  return all || !ai.is_cosmetic() || (ai.owner != nullptr && ai.owner->is_hero());
}

}  // namespace

void disable_all_ais(bool all) {
  if (ai_component::ai_list == nullptr) return;
  // Walks by index and rereads the size each round, so an AI joining the list during a call cannot
  // invalidate the walk.
  for (size_t i = 0; i < ai_component::ai_list->size(); ++i) {
    ai_component* ai = (*ai_component::ai_list)[i];
    if (chosen(*ai, all)) ai->push_disable();
  }
}

// Pass the same value as the matching disable. After disable_all_ais(false), enable_all_ais(true)
// would also pop a cosmetic AI's own separate disable.
void enable_all_ais(bool all) {
  if (ai_component::ai_list == nullptr) return;
  for (size_t i = 0; i < ai_component::ai_list->size(); ++i) {
    ai_component* ai = (*ai_component::ai_list)[i];
    if (chosen(*ai, all)) ai->pop_disable();
  }
}

void destroy_all_ais() {
  // The first listed AI goes each time: its entity's slot empties (or, without an entity, the
  // component itself is deleted, which a slot-by-entity walk would never reach).
  while (ai_component::ai_list != nullptr && !ai_component::ai_list->empty()) {
    // The front is fetched afresh each round because the destructor takes the AI out of the list,
    // and the last one deletes the list itself, which is why the loop tests for null too.
    ai_component* ai = ai_component::ai_list->front();
    entity* e = ai->owner;
    // The slot is emptied only if it holds this very component; otherwise the entity would lose a
    // different one and this AI would stay at the front for ever.
    if (e != nullptr && e->ai.base() == ai) {
      e->delete_ai_interface();
    } else {
      delete ai;
    }
  }
}

}  // namespace zv
