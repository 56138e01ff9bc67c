// The skirmish's handshake between the grelk and his riderless glider: PICKUP on the glider,
// HAILING and DISMOUNTING on the grelk, spoken over the radio.

#include "ai/component/ai_component.h"
#include "ai/links/vehicle_link.h"
#include "enemies/grelk/grelk_melee_actions.h"
#include "enemies/grelk/grelk_skirmish_goal.h"
#include "visual/entity_anim.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "world/game/message_board.h"

namespace zv {

namespace {

constexpr float notice_seconds = 1.0f;
const vector3d up(0.0f, 1.0f, 0.0f);

void notice(const char* text) { post_message(text, notice_seconds); }

// The held message, or null while nothing new is held.
radio_message* heard(ai_component& ai) {
  // The pointer refers to the component's own current message, so callers that need the contents
  // later take a copy.
  return ai.receiver != nullptr && ai.has_radio_message() ? &ai.current_radio_message() : nullptr;
}

// position_a carries the meeting place. In an acknowledgement it becomes the rendezvous that the
// hailing grelk flies to.
radio_message handshake_message(ai_component* from, int32_t type, const vector3d& point) {
  radio_message m(from, type, grelk_skirmish_goal::handshake_value);
  m.position_a = point;
  return m;
}

bool stands(entity& e) {
  physical_interface* body = e.physical.get();
  // An entity without a physical body counts as standing, so a hail cannot wait for ever in its
  // first step for a floor contact that will not come.
  return body == nullptr || body->on_floor;
}

// Plays the set on the flip-mount slot and shows its first frame at once.
void flip_mount(ai_component* ai, const char* set) {
  if (ai == nullptr || ai->owner == nullptr) return;
  if (!ai->play_anim(packed_name(set), grelk_skirmish_goal::flip_mount_slot, grelk_skirmish_goal::flip_mount_flags,
                     nullptr, nullptr, nullptr, nullptr, true)) {
    return;
  }
  if (entity_anim* a = ai->owner->get_anim(grelk_skirmish_goal::flip_mount_slot)) a->frame_advance(0.0f, false);
}

}  // namespace

// Scoring has side effects: it drops requests that are already fulfilled and takes over a pickup
// message. A mode already held returns its full score before its entry conditions are looked at,
// so ending it is left to its own update or to a higher score.
int32_t grelk_skirmish_goal::handshake_score(float, int32_t mode, bool staying) {
  const bool is_the_glider = glider_ai();
  switch (mode) {
    case PICKUP: {
      if (staying) return pickup_score;
      if (!is_the_glider || owner->vehicle_link->driver != nullptr) return 0;
      radio_message* m = heard(*owner);
      if (m == nullptr || m->type != pickup_request_type) return 0;
      notice("Received pickup message (We get signal...)");
      // The message is copied here because the receiver's current one may have changed by the time
      // update_pickup first runs.
      pickup_message = *m;
      pickup_sender = m->sender_entity();
      pickup_message.sender = nullptr;  // the handle stands for it
      return pickup_score;
    }
    case HAILING:
      if (staying) return hailing_score;
      // A grelk who already rides has what the hail asks for, so the request lapses here instead
      // of firing after his next dismount. The dismount request is dropped in the mirrored case.
      if (rides()) hail_requested = false;
      if (is_the_glider || rides() || !hail_requested) return 0;
      return hailing_score;
    case DISMOUNTING:
      if (staying) return dismount_score;
      if (!rides()) dismount_requested = false;
      if (is_the_glider || !rides() || !dismount_requested) return 0;
      return dismount_score;
    default: return 0;
  }
}

// Returns false when the partner has no AI component or this side has no receiver. The handshake
// steps ignore the result and rely on their own timers and partner checks.
bool grelk_skirmish_goal::tell_partner(int32_t type, const vector3d& point) {
  ai_component* other = ai_component::ai_of_entity(partner.get());
  if (other == nullptr || owner->receiver == nullptr) return false;
  return owner->send_radio_message(other, handshake_message(owner, type, point));
}

// This must run while mode_bit still names the handshake, since it decides who is told what. A
// glider that already has a driver sends no refusal, because its pickup succeeded. Clearing
// partner keeps a second call from sending another one.
void grelk_skirmish_goal::leave_handshake() {
  entity* e = get_entity();
  const vector3d here = e != nullptr ? e->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
  const bool driverless = owner->vehicle_link == nullptr || owner->vehicle_link->driver == nullptr;
  if (mode_bit() == PICKUP_BIT && driverless && partner.get() != nullptr) {
    notice("NAK'ing grelk, out of service");
    tell_partner(pickup_refusal_type, here);
    partner = nullptr;
  } else if (mode_bit() == HAILING_BIT && !rides() && partner.get() != nullptr) {
    notice("NAK'ing glider, out of service");
    tell_partner(pickup_refusal_type, here);
    partner = nullptr;
    hail_action = nullptr;
  }
}

// --- PICKUP (the glider) ----------------------------------------------------------------------------

void grelk_skirmish_goal::update_pickup(float dt) {
  if (just_entered()) {
    pickup_step = 0;
    partner = pickup_sender;
  }
  // A refusal ends the pickup from whichever step it has reached; the test against step 4 keeps a
  // message still held from being reported twice.
  if (radio_message* m = heard(*owner); m != nullptr && m->type == pickup_refusal_type && pickup_step != 4) {
    notice("Got NAK'ed by grelk");
    pickup_step = 4;
  }
  entity* e = get_entity();
  entity* grelk = partner.get();
  // The steps below 4 dereference the grelk or the glider's entity, while the abort step needs
  // neither.
  if ((grelk == nullptr || e == nullptr) && pickup_step < 4) pickup_step = 4;  // nobody left to pick up
  switch (pickup_step) {
    case 0: {
      const vector3d at = grelk->get_abs_position();
      // The grelk is told his own position, while the glider aims one unit above it, so he can
      // wait beneath the glider.
      tell_partner(pickup_ack_type, at);
      notice("Pickup acknowledged, enroute");
      rendezvous = at + up;
      owner->goto_point(rendezvous, 2.0f, true, true, false);
      pickup_step = 1;
      break;
    }
    case 1:
      // The 9 is a squared distance: within 3 units of the grelk the glider stops at once and
      // skips the fine positioning.
      if ((grelk->get_abs_position() - e->get_abs_position()).length2() < 9.0f) {
        owner->stop_moving(false);
        pickup_step = 3;
        pickup_wait_timer = 5.0f;
      } else if ((owner->flags & ai_interface::DESTINATION_REACHED) != 0) {
        notice("Jockey into pickup position");
        owner->jockey_to_point(rendezvous);
        pickup_step = 2;
      }
      break;
    case 2:
      // 0.0625 is 0.25 squared. A jockey that ends early also counts as arrival, or the glider
      // would wait here for a precision it is no longer working towards.
      if ((e->get_abs_position() - rendezvous).length2() < 0.0625f || !owner->is_jockeying()) {
        notice("In position, awaiting passenger");
        owner->stop_moving(false);
        pickup_step = 3;
        pickup_wait_timer = 5.0f;
      }
      break;
    case 3:
      notice("Glider pickup finish");
      // The request type sent back to the grelk now means that the glider is ready: step 4 of his
      // hail waits for it. It is repeated on each update, so he need not be listening at the first
      // one.
      tell_partner(pickup_request_type, e->get_abs_position());
      owner->stop_moving(false);
      pickup_wait_timer -= dt;
      // After 5 seconds without a passenger the next update aborts, and the glider returns to
      // hovering.
      if (pickup_wait_timer <= 0.0f) pickup_step = 4;
      break;
    default:
      notice("Pickup aborted");
      owner->stop_moving(false);
      partner = nullptr;
      enter_mode(HOVER_BIT, hover_score);
      break;
  }
}

// --- HAILING (the grelk on foot) ----------------------------------------------------------------------

void grelk_skirmish_goal::update_hailing(float dt) {
  entity* e = get_entity();
  // Returning before just_entered leaves the entry flag set, so the setup below still happens once
  // there is an entity.
  if (e == nullptr) return;
  if (just_entered()) {
    hail_step = 0;
    partner = nullptr;
    hail_timer = 3.0f;
    // He hovers over a building wave, pushing the hero off, until the glider comes.
    auto* wave = grelk_ground_zero_action::cache::acquire(this);
    const vector3d at = e->get_abs_position();
    wave->setup(at.x, at.y, at.z, 20.0f, 15.0f, 1.0f, 0.0f, 30.0f, 1, true);
    start_action(wave);
    hail_action = wave;
    notice("Awaiting stand state");
  }
  // The action comes from a cache and may finish on its own, so the pointer is dropped as soon as
  // the goal no longer holds it; otherwise a later abort could hit an action reused elsewhere.
  if (hail_action != nullptr && !has_action(hail_action)) hail_action = nullptr;
  if (partner.get() == nullptr) {
    partner = nullptr;
    // The glider that answered is gone: nothing will come to the meeting point.
    if (hail_step >= 2 && hail_step <= 4) hail_step = 6;
  }
  // Once one glider is accepted, an acknowledgement from another is answered with a refusal to
  // send it away. A refusal counts when it comes from the accepted partner, and no longer once
  // mounting has begun.
  if (radio_message* m = heard(*owner); m != nullptr && partner.get() != nullptr) {
    entity* from = m->sender_entity();
    if (m->type == pickup_ack_type && from != partner.get()) {
      notice("NAK'ing extra glider ack (This shouldn't happen...)");
      if (ai_component* extra = ai_component::ai_of_entity(from); extra != nullptr && owner->receiver != nullptr) {
        owner->send_radio_message(extra, handshake_message(owner, pickup_refusal_type, e->get_abs_position()));
      }
    } else if (m->type == pickup_refusal_type && from == partner.get() && hail_step < 5) {
      notice("Got NAK'ed by glider");
      hail_step = 6;
    }
  }
  // The 3 seconds measure just the wait for an answer. In the other steps the timer is refilled,
  // so the flight to the meeting point cannot time out.
  if (hail_step == 1) {
    hail_timer = hail_timer - dt > 0.0f ? hail_timer - dt : 0.0f;
  } else {
    hail_timer = 3.0f;
  }
  // From step 5 on, the mount can no longer be cancelled from here.
  if (hail_step < 5) {
    const bool cancelled = !hail_requested;
    const bool timed_out = hail_step == 1 && hail_timer <= 0.0f;
    if (cancelled || timed_out) {
      notice(cancelled ? "Cancel hail, due to cancel" : "Cancel hail, due to timeout");
      if (partner.get() != nullptr) {
        notice("NAK'ing glider because of cancel / out of time");
        tell_partner(pickup_refusal_type, e->get_abs_position());
        partner = nullptr;
      }
      hail_step = 6;
      // Without this the handshake score would see the request still standing and start the same
      // hail again.
      hail_requested = false;
    }
  }
  switch (hail_step) {
    case 0:
      if (stands(*e)) {
        notice("Awaiting standing state");
        hail_step = 1;
      }
      break;
    case 1: {
      radio_message* m = heard(*owner);
      // The first acknowledgement with a living sender wins; its position becomes the meeting
      // point and its sender the partner that later messages are checked against.
      if (m != nullptr && m->type == pickup_ack_type && m->sender_entity() != nullptr) {
        pickup_message = *m;
        partner = m->sender_entity();
        pickup_message.sender = nullptr;  // the handle stands for it
        rendezvous = m->position_a;
        notice("Acknowledge recieved, enroute to rendevous");
        owner->goto_point(rendezvous, 2.0f, true, true, false);
        hail_step = 2;
      } else if (owner->receiver != nullptr) {
        radio_message request = handshake_message(owner, pickup_request_type, e->get_abs_position());
        request.subject = entity_handle(e);
        // The request goes out on each update of this step, so a friendly glider that becomes free
        // within the 3 seconds can still hear it.
        owner->broadcast_radio_message(radio_receiver::FRIENDS, request);
        notice("Broadcast pickup request");
      }
      break;
    }
    case 2:
      if ((owner->flags & ai_interface::DESTINATION_REACHED) != 0) {
        notice("Jockey into pickup position");
        owner->jockey_to_point(rendezvous);
        hail_step = 3;
      }
      break;
    case 3: {
      // Level with the meeting point is enough: the glider hangs above it.
      const vector3d off = e->get_abs_position() - rendezvous;
      // Height is left out: an offset of (0.2, 1, 0.1) gives 0.04 + 0.01 = 0.05, below 0.0625, and
      // passes although the points are a unit apart vertically.
      if (off.x * off.x + off.z * off.z < 0.0625f || !owner->is_jockeying()) {
        notice("In position, awaiting glider");
        owner->stop_moving(false);
        hail_step = 4;
      }
      break;
    }
    case 4: {
      owner->stop_moving(false);
      radio_message* m = heard(*owner);
      // This is the glider's ready signal, sent from step 3 of its pickup.
      if (m != nullptr && m->type == pickup_request_type) hail_step = 5;
      break;
    }
    case 5: {
      notice("Mounting glider");
      // Mounting takes several updates: the first flags the wave to end, the following ones wait
      // for the action list to empty, and the last one mounts.
      if (hail_action != nullptr) {
        // The hover ends with its blast; mounting waits for it.
        hail_action->abort = true;
        hail_action = nullptr;
        break;
      }
      if (!actions.empty()) break;
      ai_component* glider_ai_of_partner = ai_component::ai_of_entity(partner.get());
      if (glider_ai_of_partner == nullptr) {
        hail_step = 6;  // the glider went while he waited
        break;
      }
      mount_vehicle(*owner, glider_ai_of_partner);
      // The request is fulfilled; clearing it and entering HOVER ends the hail without passing
      // through the abort step.
      hail_requested = false;
      owner->stop_moving(false);
      flip_mount(owner, "GLIDER_FLIP_MOUNT");
      flip_mount(glider_ai_of_partner, "GRELK_FLIP_MOUNT");
      enter_mode(HOVER_BIT, hover_score);
      break;
    }
    default:
      notice("Hail aborted");
      // The wave is told to end before the pointer is dropped, or he would go on hovering over it
      // after the hail is over.
      if (hail_action != nullptr) hail_action->abort = true;
      hail_action = nullptr;
      partner = nullptr;
      owner->stop_moving(false);
      enter_mode(HOVER_BIT, hover_score);
      break;
  }
}

// --- DISMOUNTING (the riding grelk) -------------------------------------------------------------------

void grelk_skirmish_goal::update_dismount(float) {
  if (just_entered()) {
    dismount_step = 0;
    notice("Dismounting glider");
  }
  // A finished dismount also leaves this way: step 1 clears the request without changing the mode,
  // so if the mode is still held, the next update takes step 2 and goes to HOVER.
  if (!dismount_requested) dismount_step = 2;
  switch (dismount_step) {
    case 0: dismount_step = 1; break;  // one frame's delay
    case 1:
      notice("Dismount finished");
      dismount_vehicle(*owner);
      dismount_requested = false;
      break;
    default:
      notice("Dismount aborted");
      owner->stop_moving(false);
      enter_mode(HOVER_BIT, hover_score);
      break;
  }
}

}  // namespace zv
