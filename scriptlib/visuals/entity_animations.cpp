// Entities playing keyframe animations from scripts, all in the first slot: the plays, the waits
// for a play's end, the looping wait, and animation tables added to an entity.
#include <cstdint>

#include "core/base/ftol.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/visuals/visual_functions.h"

namespace zv::visual_script {

namespace {

constexpr uint32_t by_script = anim_ctrl::ALWAYS_ANIMATE;  // 0x80, on every play started here
constexpr uint32_t auto_kill = anim_ctrl::AUTO_RELEASE;
constexpr uint32_t looping = anim_ctrl::LOOPING;

uint32_t script_flags(int flags) { return (static_cast<uint32_t>(flags) & 0xFFFFu) | by_script; }

// The wait on an animation kept in state word 0 by its handle: false while it plays. An animation
// that something else removed (another play in the slot, kill_anim) ends the wait, with null.
bool kept_played_out(script_call& call, entity_anim*& kept) {
  kept = entity_anim::from_script_handle(call.state_word(0));
  return kept == nullptr || kept->played_out();
}

float finish_play_wait(script_call& call) {
  entity_anim* a = nullptr;
  if (!kept_played_out(call, a)) {
    call.wait();
    return 0.0f;
  }
  if (a == nullptr) return 0.0f;
  const float overrun = a->time - a->end_time;
  remove_from_world(*a);
  return overrun;
}

float start_play_wait(script_call& call, entity& e, const pooled_string& name, float start, uint32_t f) {
  entity_anim* a = e.play_anim_slot0(name, start, f, -1);
  if (a == nullptr) return 0.0f;
  call.set_state_word(0, a->script_handle());
  call.wait();
  return 0.0f;
}

}  // namespace

void register_animation_family(script_library_class& cls) {
  bind_member(&cls, "load_anim(str)", [](entity& e, const pooled_string& name) { e.load_anim(name); });
  bind_member(&cls, "play_anim(str)", [](entity& e, const pooled_string& name) -> entity_anim* {
    e.play_anim_slot0(name, 0.0f, by_script | auto_kill, -1);
    return nullptr;
  });
  bind_member(&cls, "play_anim(str,num,num)",
              [](script_call& call, entity& e, const pooled_string& name, float start, int flags) -> entity_anim* {
                uint32_t f = script_flags(flags);
                if ((f & looping) == 0) f |= auto_kill;
                if ((f & looping) && (f & auto_kill)) call.fail(pooled_string("play_anim3(): cannot AUTOKILL a LOOPING anim"));
                entity_anim* a = e.play_anim_slot0(name, start, f, -1);
                return (f & auto_kill) ? nullptr : a;
              });
  bind_member(&cls, "wait_play_anim(str)", [](script_call& call, entity& e, const pooled_string& name) {
    return call.resumed() ? finish_play_wait(call) : start_play_wait(call, e, name, 0.0f, by_script);
  });
  bind_member(&cls, "wait_play_anim(str,num,num)",
              [](script_call& call, entity& e, const pooled_string& name, float start, int flags) {
                if (call.resumed()) return finish_play_wait(call);
                const uint32_t f = script_flags(flags) & ~auto_kill;
                if (f & looping)
                  call.fail(pooled_string("wait_play_anim3(): use of ANIM_LOOPING in this function will create an infinite loop"));
                return start_play_wait(call, e, name, start, f);
              });
  // Loops - 1 more passes after the first, truncated (1.5 gives 0); 0 loops for ever.
  bind_member(&cls, "wait_looping_anim(str,num,num)",
              [](script_call& call, entity& e, const pooled_string& name, float loops, bool reverse) {
                if (!call.resumed()) {
                  const uint32_t f = by_script | looping | (reverse ? uint32_t{anim_ctrl::REVERSED} : 0u);
                  entity_anim* a = e.play_anim_slot0_quarter(name, f, ftol_truncate(loops - 1.0f));
                  call.set_state_word(0, a != nullptr ? a->script_handle() : 0u);
                  call.wait();
                  return;
                }
                entity_anim* a = nullptr;
                if (!kept_played_out(call, a)) {
                  call.wait();
                  return;
                }
                if (a != nullptr) remove_from_world(*a);
              });
  bind_member(&cls, "append_ani(str)", [](entity& e, const pooled_string& file) {
    if (anim_interface* table = e.anim.get()) {
      table->load_file(file, true);
    } else {
      create_anim_interface(e).load_file(file, false);
    }
  });
}

}  // namespace zv::visual_script
