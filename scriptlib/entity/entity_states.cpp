// The switches that decide how the rest of the engine treats an entity, its age, and the five
// generic signals by which one script tells other scripts' callbacks that something happened.
#include "core/base/ftol.h"
#include "entity/base/entity.h"
#include "entity/base/entity_components.h"
#include "scriptlib/entity/entity_script_rules.h"

namespace zv::entity_script {

namespace {

// The entity's targetting bit is flag word 2's bit 5, the one the "BEAMABLE" scan flag sets.
constexpr uint32_t targetting_bit = F2_BEAMABLE;

void set_bits(uint32_t& word, uint32_t mask, bool on) { word = on ? word | mask : word & ~mask; }

}  // namespace

void register_state_functions(script_library_class& cls) {
  bind_member(&cls, "set_visible(num)", [](entity& e, bool on) { e.set_visible(on); });
  bind_member(&cls, "set_active(num)", [](entity& e, bool on) { e.set_active(on); });
  bind_member(&cls, "set_physical(num)", [](entity& e, bool on) {
    if (e.physical) set_bits(e.physical.base()->flags, physical_interface_base::ENABLED, on);
  });
  bind_member(&cls, "enable_collisions(num)", [](entity& e, bool on) { e.enable_collisions(on, true); });
  bind_member(&cls, "collisions_enabled()", [](entity& e) { return e.are_collisions_enabled(); });
  bind_member(&cls, "set_invulnerable(num)", [](entity& e, bool on) { set_bits(e.flag_word2, F2_INVULNERABLE, on); });
  bind_member(&cls, "set_targetting(num)", [](entity& e, bool on) {
    set_bits(e.flag_word2, F2_NOT_TARGETABLE, !on);
    set_bits(e.flag_word2, targetting_bit, on);
  });
  bind_member(&cls, "set_hires_shadow(num)", [](entity& e, bool on) { set_bits(e.flag_word1, F1_HIRES_SHADOW, on); });
  // Both do nothing when the entity is already in the state asked for, so the AI's disable count
  // follows the flag and not the number of calls.
  bind_member(&cls, "suspend()", [](entity& e) { e.suspend(); });
  bind_member(&cls, "unsuspend()", [](entity& e) { e.unsuspend(); });
  bind_member(&cls, "reset()", [](entity& e) { e.set_age(0.0f); });
  // 1 to 5 (truncated) raise GENERIC_SIGNAL_1 to _5; the text names 1 to 4, and 5 is taken too.
  bind_member(&cls, "raise_generic_signal(num)", [](script_call& call, entity& e, float number) {
    const int n = ftol_truncate(number);
    if (n < 1 || n > 5) {
      call.fail(pooled_string("$") + e.id.get_name() + ".raise_generic_signal(): " +
                pooled_string::format("%0.3f", static_cast<double>(number)) + "not supported.  Use 1 to 4.");
    }
    e.raise_signal(entity::GENERIC_SIGNAL_1 + n - 1);
  });
  bind_member(&cls, "start()", [](entity&) {});
  bind_member(&cls, "stop()", [](entity&) {});
  bind_member(&cls, "set_control_active(num)", [](entity&, float) {});
}

}  // namespace zv::entity_script
