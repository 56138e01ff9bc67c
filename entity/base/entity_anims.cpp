// The entity's animations: loading them into the world's bank, playing (or blending) one in a
// slot, finding, testing and stopping a slot's animation, taking an instance back when its player
// lets it go, and the scene animation that may drive the entity.
#include <algorithm>

#include "core/base/error_report.h"
#include "entity/base/entity.h"
#include "frontend/entity_widget.h"
#include "visual/anim_player.h"
#include "visual/entity_anim.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

// Null counts as not attached, so callers can pass a slot's pointer unchecked. A slot may hold an
// instance without the bit, and the code here treats it as not playing.
bool attached(const entity_anim* a) { return a != nullptr && (a->flags & anim_ctrl::ATTACHED) != 0; }

}  // namespace

// Creates the extension and the slot record on first use, so it suits the calls that are about to
// store something. The queries below test ext and anim_slots themselves and allocate nothing.
anim_slot_record& entity::get_anim_slots() {
  entity_extension& x = get_extension();
  if (x.anim_slots == nullptr) x.anim_slots = new anim_slot_record;
  return *x.anim_slots;
}

// The play calls and get_anim run this first, because they then use the number as a plain array
// index.
void entity::check_anim_slot(int slot) const {
  if (slot < 0 || slot >= ANIM_SLOT_COUNT)
    fatal_error(id.get_name() + ": animation slot " + pooled_string::from_int(slot) + " is outside 0 to 14");
}

// Answers false when no loader is installed. The prefix is put in front of the name only for an
// entity that has one.
bool entity::load_anim(const pooled_string& name) {
  auto load = get_anim_player_hooks().load;
  if (load == nullptr) return false;
  return load(has_anim_name_prefix() ? get_anim_name_prefix() + name : name);
}

// A missing acquire hook and a name that acquire doesn't know end in the same fatal error. The
// null second animation is what makes slot_play take its unblended path.
entity_anim* entity::play_anim(int slot, const pooled_string& name, float start, uint32_t play_flags, int loops) {
  check_anim_slot(slot);
  auto acquire = get_anim_player_hooks().acquire;
  animation* a = acquire != nullptr ? acquire(name) : nullptr;
  if (a == nullptr)
    fatal_errorf("%s: play_anim('%s'): must load anim before playing", id.get_name().c_str(), name.c_str());
  return slot_play(slot, name, a, nullptr, 0.0f, 0.0f, start, play_flags, loops);
}

entity_anim* entity::play_anim_image(int slot, const pooled_string& name, animation* image, float start,
                                     uint32_t play_flags, int loops) {
  check_anim_slot(slot);
  return slot_play(slot, name, image, nullptr, 0.0f, 0.0f, start, play_flags, loops);
}

entity_anim* entity::play_anim_blend(int slot, const pooled_string& a, const pooled_string& b, float wa, float wb,
                                     float start, uint32_t play_flags, int loops) {
  check_anim_slot(slot);
  auto acquire = get_anim_player_hooks().acquire;
  animation* first = acquire != nullptr ? acquire(a) : nullptr;
  if (first == nullptr)
    fatal_errorf("%s: play_anim('%s'): must load anim before playing", id.get_name().c_str(), a.c_str());
  // No test of acquire is needed here: with no hook, first would be null and the fatal error above
  // would have ended the call.
  animation* second = acquire(b);
  if (second == nullptr)
    fatal_errorf("%s: play_anim('%s'): must load anim before playing", id.get_name().c_str(), b.c_str());
  // Walk and run give the name "(walk+run)". slot_play compares this name, so the same pair in the
  // same order counts as the same animation.
  return slot_play(slot, pooled_string("(") + a + "+" + b + ")", first, second, wa, wb, start, play_flags, loops);
}

// Has three outcomes: a new instance when both slot and pool are empty, an adjusted one when the
// same animation still runs, or a replayed one otherwise. The answer can be null.
entity_anim* entity::slot_play(int slot, const pooled_string& name, animation* a, animation* b, float wa, float wb,
                               float start, uint32_t play_flags, int loops) {
  const anim_player_hooks& player = get_anim_player_hooks();
  anim_slot_record& record = get_anim_slots();
  // A reference to the slot itself, not a copy: release_anim may empty the slot during the removal
  // below, and in_slot must show that.
  entity_anim*& in_slot = record.slots[slot];
  // Fills only an empty slot. It takes from the front while release_anim adds at the back, so the
  // instance released longest ago is reused first.
  auto take_pooled = [&] {
    if (in_slot == nullptr && !record.pool.empty()) {
      in_slot = record.pool.front();
      record.pool.erase(record.pool.begin());
    }
  };
  take_pooled();
  if (in_slot == nullptr) {
    if (b == nullptr) {
      if (player.play != nullptr) in_slot = player.play(name, a, this, play_flags, start, slot, loops, owner_widget);
    } else if (player.play_blended != nullptr) {
      in_slot = player.play_blended(name, a, b, wa, wb, this, play_flags, start, slot, loops, owner_widget);
    }
    return in_slot;
  }

  entity_anim* current = in_slot;
  // An instance just taken from the pool fails this test, since release_anim cleared its ATTACHED
  // bit. One that has played out fails too and is started afresh.
  if (attached(current) && current->name == name && !current->played_out()) {
    // The same animation still running: it goes on from the start time, it is not set up again.
    const uint32_t kept = anim_ctrl::LOOPING | anim_ctrl::AUTO_RELEASE;
    // Only these two bits follow the new call; the others stay. With LOOPING and ATTACHED set, a
    // call asking for AUTO_RELEASE alone leaves ATTACHED and AUTO_RELEASE.
    current->flags = (current->flags & ~kept) | (play_flags & kept);
    if ((current->flags & anim_ctrl::REVERSED) != (play_flags & anim_ctrl::REVERSED)) {
      current->flags ^= anim_ctrl::REVERSED;
      // On a change of direction the instance keeps the time it has reached, and start is not
      // used. The time is set again after the bit flips, so that it is applied in the new
      // direction.
      current->set_time(current->time);
      current->update_root();
    } else {
      current->set_time(start);
    }
    return current;
  }

  if (attached(current)) {
    remove_from_player(current);
    // If the removal emptied the slot, the oldest pooled instance fills it, which need not be the
    // one just removed. If the slot is still filled, this does nothing and the same instance is
    // replayed.
    take_pooled();
  }
  entity_anim* target = in_slot;
  if (target == nullptr) return nullptr;
  if (b == nullptr) {
    if (player.replay != nullptr) player.replay(target, name, a, this, play_flags, start, slot, loops, owner_widget);
  } else if (player.replay_blended != nullptr) {
    player.replay_blended(target, name, a, b, wa, wb, this, play_flags, start, slot, loops, owner_widget);
  }
  return target;
}

entity_anim* entity::get_anim(int slot) const {
  check_anim_slot(slot);
  if (ext == nullptr || ext->anim_slots == nullptr) return nullptr;
  entity_anim* a = ext->anim_slots->slots[slot];
  return attached(a) ? a : nullptr;
}

void entity::remove_from_player(entity_anim* instance) {
  if (owner_widget != nullptr) {
    owner_widget->remove_anim(instance);
    return;
  }
  auto remove = get_world_hooks().remove_anim;
  if (remove != nullptr) {
    remove(instance);
  } else {
    release_anim(instance);  // no world holds it: let it go here
  }
}

void entity::kill_anim(int slot) {
  if (entity_anim* a = get_anim(slot)) remove_from_player(a);
}

// An empty slot counts as finished here, but not as near its end in anim_near_end.
bool entity::anim_finished(int slot) const {
  const entity_anim* a = get_anim(slot);
  return a == nullptr || a->played_out();
}

bool entity::anim_near_end(int slot) const {
  const entity_anim* a = get_anim(slot);
  // With an end_time of 1.0 and an end_window of 0.25, this holds from time 0.75 on.
  return a != nullptr && a->end_window >= a->end_time - a->time;
}

// Does nothing for an instance that no slot holds as attached, so a second release of the same one
// returns at the search.
void entity::release_anim(entity_anim* instance) {
  if (instance == nullptr || ext == nullptr || ext->anim_slots == nullptr) return;
  anim_slot_record& record = *ext->anim_slots;
  int slot = 0;
  while (slot < ANIM_SLOT_COUNT && !(record.slots[slot] == instance && attached(instance))) ++slot;
  if (slot == ANIM_SLOT_COUNT) return;
  // A script's handle must not follow the instance into its next play.
  instance->forget_script_handle();
  instance->clear();
  instance->flags &= ~anim_ctrl::ATTACHED;
  // A second entry in the pool would hand one instance to two slots, and delete_anim_slots would
  // delete it twice.
  if (std::find(record.pool.begin(), record.pool.end(), instance) == record.pool.end())
    record.pool.push_back(instance);
  record.slots[slot] = nullptr;
  // The lower slots take back the bones the released animation drove.
  for (int lower = 0; lower < slot; ++lower) {
    entity_anim* a = record.slots[lower];
    // They attach in rising order, so releasing slot 3 goes through 0, 1 and 2. Higher slots are
    // left alone.
    if (attached(a) && (a->flags & anim_ctrl::ACTIVE)) a->attach();
  }
}

void entity::clear_all_anims() {
  if (ext == nullptr || ext->anim_slots == nullptr) return;
  for (entity_anim* a : ext->anim_slots->slots) {
    if (attached(a)) a->clear();
  }
}

void entity::rebind_anims() {
  if (ext == nullptr || ext->anim_slots == nullptr) return;
  for (entity_anim* a : ext->anim_slots->slots) {
    if (attached(a)) a->rebind(this);
  }
}

// A lower priority is refused and an equal one takes over: against a current 5, a 4 fails and a 5
// succeeds. Null is accepted whatever the priority, and detaches the current controller.
bool entity::set_scene_anim(anim_ctrl* controller) {
  anim_slot_record& record = get_anim_slots();
  anim_ctrl* current = record.scene_anim;
  if (current != nullptr && controller != nullptr && controller->priority < current->priority) return false;
  if (current != nullptr && current != controller) current->detach();
  record.scene_anim = controller;
  return true;
}

// Forgets the controller without detaching it, unlike set_scene_anim(nullptr).
void entity::clear_scene_anim() {
  if (ext != nullptr && ext->anim_slots != nullptr) ext->anim_slots->scene_anim = nullptr;
}

// The extension must exist: ext is read here without a test.
void entity::delete_anim_slots() {
  anim_slot_record* record = ext->anim_slots;
  if (record == nullptr) return;
  if (record->scene_anim != nullptr && (record->scene_anim->flags & anim_ctrl::ATTACHED)) record->scene_anim->detach();
  // A playing instance leaves its player first, so no list keeps a deleted instance.
  for (entity_anim* a : record->slots) {
    if (attached(a)) remove_from_player(a);
  }
  // Unhooked before the deletes, so a release_anim call made during them finds no record and
  // returns.
  ext->anim_slots = nullptr;
  // release_anim empties the slot when it moves an instance to the pool, so the two loops don't
  // meet the same instance.
  for (entity_anim* a : record->slots) delete a;
  for (entity_anim* a : record->pool) delete a;
  delete record;
}

}  // namespace zv
