// The entity class's AI family: orders to go somewhere or follow a path, goal and locomotion
// parameters by key, threats, places to investigate, radio messages, voices, grapples and melee
// combo files. Each acts at once through the entity's AI component and never waits.
#include "ai/combos/combo_table.h"
#include "ai/component/ai_component.h"
#include "ai/links/grapple_link.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "entity/sound/sound_ifc.h"
#include "script/script_binding.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/items/item_script_classes.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

// Both ends belong to the range: types 12 and 19 are sent, while 11 and 20 are dropped without a
// message.
constexpr int first_radio_type = 12;
constexpr int last_radio_type = 19;
// A broadcast mask of this or more reaches every AI.
constexpr int every_team_mask = 1023;
// A script's line goes above the AI's own call-outs and past the voice's cooldown between
// requests, and is never lost to the crowd's chance of staying silent.
constexpr float script_line_priority = 2.0f;
constexpr float script_silence_chance = 0.0f;

// Gives null for an entity without an AI component, so each order tests the result and does
// nothing, or answers with a neutral value, in that case.
ai_component* ai_of(entity& e) { return ai_component::ai_of_entity(&e); }

// The sender is a reference, so callers test their AI pointer before building a message. The
// subject may be null and is passed on as it is.
radio_message message_of(ai_component& from, int type, entity* subject, const vector3d& a, const vector3d& b) {
  radio_message m(&from, type, 1.0f);
  m.subject = subject;
  m.position_a = a;
  m.position_b = b;
  return m;
}

bool radio_type_ok(int type) { return type >= first_radio_type && type <= last_radio_type; }

// Scripts pass run as a number, and anything but 0 counts as true: 1, 0.5 and -1 all mean the
// same.
void go_to(entity& e, const vector3d& p, float radius, float run, bool force) {
  if (ai_component* ai = ai_of(e)) ai->goto_point(p, radius, run != 0.0f, true, force);
}

}  // namespace

// The class must be registered already, since the functions are bound to it by pointer. The bound
// functions hold no state of their own; each looks up the AI component again when a script calls
// it.
void register_ai_order_functions(script_library_class& cls) {
  bind_member(&cls, "ai_goto(vector3d,num,num)",
              [](entity& e, finite_vector3d p, float r, float run) { go_to(e, p, r, run, false); });
  // Differs from ai_goto only in the force flag handed to goto_point.
  bind_member(&cls, "force_ai_goto(vector3d,num,num)",
              [](entity& e, finite_vector3d p, float r, float run) { go_to(e, p, r, run, true); });
  bind_member(&cls, "set_path_graph(str)", [](entity& e, const pooled_string& name) {
    ai_component* ai = ai_of(e);
    world_dynamics_system* w = world_dynamics_system::instance;
    // The graph is looked up by name at the time of the call, so both the AI and the world's
    // dynamics system have to exist; otherwise the path is left alone.
    if (ai != nullptr && w != nullptr) ai->set_path(w->find_path_graph(name));
  });
  bind_member(&cls, "set_ai_goal_num(str,str,num)",
              [](entity& e, const pooled_string& goal, const pooled_string& key, float v) {
                // The goal name and the key together select the parameter, both turned into packed
                // names first. The getters build the same pair, so a script reads a value back
                // with the strings it was set with.
                if (ai_component* ai = ai_of(e)) ai->set_goal_num(packed_name(goal.c_str()), packed_name(key.c_str()), v);
              });
  bind_member(&cls, "get_ai_goal_num(str,str)", [](entity& e, const pooled_string& goal, const pooled_string& key) {
    // The lookup writes its answer through this variable; an entity without AI leaves it at 0,
    // which is what the script receives.
    float v = 0.0f;
    if (ai_component* ai = ai_of(e)) ai->get_goal_num(packed_name(goal.c_str()), packed_name(key.c_str()), v);
    return v;
  });
  bind_member(&cls, "set_ai_goal_str(str,str,str)",
              [](entity& e, const pooled_string& goal, const pooled_string& key, const pooled_string& v) {
                if (ai_component* ai = ai_of(e)) ai->set_goal_str(packed_name(goal.c_str()), packed_name(key.c_str()), v);
              });
  // The entity class's shared result string (get_name() writes it too).
  bind_member(&cls, "get_ai_goal_str(str,str)",
              [](entity& e, const pooled_string& goal, const pooled_string& key) -> script_string& {
                script_string& out = static_result_string(static_result::entity_result);
                // The string is shared between calls, so it is emptied first; otherwise a failed
                // lookup would return the text of an earlier call. The result is overwritten by
                // the next call that uses the same string.
                out.text = pooled_string();
                pooled_string v;
                ai_component* ai = ai_of(e);
                if (ai != nullptr && ai->get_goal_str(packed_name(goal.c_str()), packed_name(key.c_str()), v)) out.text = v;
                return out;
              });
  bind_member(&cls, "set_ai_loco_num(str,num)", [](entity& e, const pooled_string& key, float v) {
    if (ai_component* ai = ai_of(e)) ai->set_loco_num(packed_name(key.c_str()), v);
  });
  bind_member(&cls, "get_ai_loco_num(str)", [](entity& e, const pooled_string& key) {
    float v = 0.0f;
    ai_component* ai = ai_of(e);
    // A failed lookup is forced back to 0, whatever it may have written to v.
    if (ai != nullptr && !ai->get_loco_num(packed_name(key.c_str()), v)) v = 0.0f;
    return v;
  });
  bind_member(&cls, "ai_set_desired_threat(entity)", [](entity& e, entity* threat) {
    if (ai_component* ai = ai_of(e)) ai->desired_threat = threat;
  });
  bind_member(&cls, "ai_investigate_pos(vector3d)", [](entity& e, finite_vector3d p) {
    if (ai_component* ai = ai_of(e)) {
      // The flag is added with OR so that the other bits of flags2 survive, and the position is
      // stored along with it.
      ai->flags2 |= ai_component::ALERT_INVESTIGATE;
      ai->investigate_pos = p;
    }
  });
  // The message lives on the stack for the send alone; the receiver copies what it keeps.
  bind_member(&cls, "ai_send_radio_message(entity,num,entity,vector3d,vector3d)",
              [](entity& e, entity* receiver, int type, entity* subject, finite_vector3d a, finite_vector3d b) {
                ai_component* from = ai_of(e);
                // The receiver may be null, so it is tested before it is dereferenced. Sender and
                // receiver both need an AI component, or nothing is sent.
                ai_component* to = receiver != nullptr ? ai_of(*receiver) : nullptr;
                if (from == nullptr || to == nullptr || !radio_type_ok(type)) return;
                const radio_message m = message_of(*from, type, subject, a, b);
                from->send_radio_message(to, m);
              });
  bind_member(&cls, "ai_broadcast_radio_message(num,num,entity,vector3d,vector3d)",
              [](entity& e, int mask, int type, entity* subject, finite_vector3d a, finite_vector3d b) {
                ai_component* from = ai_of(e);
                if (from == nullptr || !radio_type_ok(type)) return;
                // As an unsigned value -1 has all 32 bits set. A mask of 1023 or 5000 therefore
                // becomes 0xFFFFFFFF, while 1022 is passed on unchanged.
                if (mask >= every_team_mask) mask = -1;
                const radio_message m = message_of(*from, type, subject, a, b);
                from->broadcast_radio_message(static_cast<uint32_t>(mask), m);
              });
  bind_member(&cls, "ai_say_file(str,num)", [](entity& e, const pooled_string& file, float volume) {
    // The AI component is only a condition here: the file is played by the entity's sound
    // component, not through the AI's speech.
    if (ai_of(e) == nullptr) return;
    create_sound_ifc(e).play_3d_sound(file, volume, 1.0f);
  });
  bind_member(&cls, "ai_say_group(str,num)", [](entity& e, const pooled_string& group, float volume) {
    ai_component* ai = ai_of(e);
    if (ai != nullptr && ai->speech != nullptr) ai->speech->say(group, script_line_priority, volume);
  });
  // The entity gets its sound component even when the name is no voice event.
  bind_member(&cls, "ai_say_command(str,num)", [](entity& e, const pooled_string& event, float volume) {
    ai_component* ai = ai_of(e);
    if (ai == nullptr) return;
    create_sound_ifc(e);
    // The name is put in upper case before the lookup, so scripts may spell it in any case. A
    // negative index means no such event, and nothing is said.
    const int index = voice_event_index(upper_case(event).c_str());
    if (index >= 0 && ai->speech != nullptr) ai->speech->say_event(index, script_line_priority, volume, script_silence_chance);
  });
  bind_member(&cls, "ai_shut_up()", [](entity& e) {
    ai_component* ai = ai_of(e);
    if (ai != nullptr && ai->speech != nullptr) ai->speech->stop(false);
  });
  bind_member(&cls, "ai_is_speaking()", [](entity& e) {
    ai_component* ai = ai_of(e);
    return ai != nullptr && ai->get_voice() != nullptr && ai->get_voice()->is_speaking();
  });
  // The victim hears PICKED_UP whether or not the grab took.
  bind_member(&cls, "ai_grapple_pickup(entity)", [](entity& e, entity* victim) {
    ai_component* ai = ai_of(e);
    if (ai == nullptr || victim == nullptr) return;
    // The victim's own AI may be null here and is handed on as it is; only the carrier's AI and
    // the victim entity are required.
    grapple_attach(*ai, ai_of(*victim), true);
    victim->raise_signal(entity::PICKED_UP);
  });
  bind_member(&cls, "ai_grapple_putdown()", [](entity& e) {
    ai_component* ai = ai_of(e);
    // Follows the chain from the AI to its grapple link, to the carried AI and to that one's
    // entity. A null at any point means nobody is being carried, and the call ends without a
    // signal.
    ai_component* carried = ai != nullptr && ai->grapple_link != nullptr ? ai->grapple_link->carrying : nullptr;
    entity* body = carried != nullptr ? carried->owner : nullptr;
    if (body == nullptr) return;
    // The signal is raised while the grapple still holds, and the release comes after it; the
    // pick-up has the opposite order, attaching first and signalling second.
    body->raise_signal(entity::PUT_DOWN);
    grapple_release(*ai, true, true);
  });
  // The first file starts the table; later ones add to it.
  bind_member(&cls, "append_combo_file(str)", [](entity& e, const pooled_string& file) {
    ai_component* ai = ai_of(e);
    if (ai == nullptr) return;
    // This has to be read before ensure_combo_table, after which the table is there to be read
    // into. The first file gives fresh = true and read(file, false); a second one finds the table
    // and gives read(file, true).
    const bool fresh = ai->combos == nullptr;
    ai->ensure_combo_table();
    ai->combos->read(file, !fresh);
  });
}

}  // namespace zv
