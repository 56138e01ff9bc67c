// Hits from scripts: each function hands one hit to the entity's damage interface (none: nothing
// happens), which applies armour and hit points, reacts and raises the damage signals. The hits
// come from no attacker, with a tag of 0 and the empty name; amounts are truncated toward zero.
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "frontend/frontend_services.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "world/hook_calls.h"

namespace zv::entity_script {

namespace {

const vector3d zero_vector(0.0f, 0.0f, 0.0f);
// The invulnerable-hero bonus: while it is on, heroes ignore positive damage (it is also the one
// that keeps webbing from being spent).
constexpr int invulnerable_hero_bonus = 15;
constexpr int kill_amount = 32000;

void hit(entity& e, int amount, int kind, const vector3d& source, const vector3d& direction, const vector3d& at) {
  if (!e.damage) return;
  e.damage->apply_damage(nullptr, amount, kind, source, direction, 0, packed_name(), at);
}

// From straight ahead: against the entity's forward axis.
vector3d from_ahead(entity& e) { return -e.get_abs_po()->get_z_facing(); }

// Away from the centre; an entity at the centre itself gets a zero direction.
vector3d away_from(entity& e, const vector3d& centre) {
  vector3d d = e.get_abs_position() - centre;
  normalize_checked(d);
  return d;
}

}  // namespace

void register_damage_functions(script_library_class& cls) {
  bind_member(&cls, "apply_damage(num)", [](entity& e, int amount) {
    hit(e, amount, DAMAGE_PLAIN, zero_vector, from_ahead(e), zero_vector);
  });
  // The direction as given, not normalised.
  bind_member(&cls, "apply_directed_damage(num,vector3d)", [](entity& e, int amount, finite_vector3d direction) {
    hit(e, amount, DAMAGE_DIRECTIONAL, zero_vector, direction, zero_vector);
  });
  bind_member(&cls, "apply_explosive_damage(num,vector3d)", [](entity& e, int amount, finite_vector3d centre) {
    hit(e, amount, DAMAGE_EXPLOSIVE, centre, away_from(e, centre), zero_vector);
  });
  bind_member(&cls, "apply_explosive_damage(num,vector3d,vector3d)",
              [](entity& e, int amount, finite_vector3d centre, finite_vector3d at) {
                hit(e, amount, DAMAGE_EXPLOSIVE, centre, away_from(e, centre), at);
              });
  // Heroes too: the invulnerable-hero bonus is off for the one hit and put back as it was. An
  // entity marked invulnerable still ignores it (that is the damage interface's rule).
  bind_member(&cls, "seriously_kill()", [](entity& e) {
    const frontend_services& fs = get_frontend_services();
    const bool bonus = ask_hook<uint8_t>(fs.get_bonus, 0, invulnerable_hero_bonus) != 0;
    call_hook(fs.set_bonus, invulnerable_hero_bonus, false);
    hit(e, kill_amount, DAMAGE_PLAIN, zero_vector, from_ahead(e), zero_vector);
    call_hook(fs.set_bonus, invulnerable_hero_bonus, bonus);
  });
  bind_member(&cls, "apply_blast(vector3d,num,num)", [](entity&, vector3d, float, float) {});
}

}  // namespace zv::entity_script
