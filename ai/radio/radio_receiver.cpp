/*
 * Routes radio messages between AIs. Broadcast filters the shared AI list by mode and send names
 * one target; both stamp a local copy with the owner and hand it to the other side's receive. The
 * sign of the value must survive that trip, because it decides forcing at the far end and is
 * dropped only when the message is stored.
 */
#include "ai/radio/radio_receiver.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/component/ai_team_relations.h"

namespace zv {

void radio_message::copy(const radio_message& from) {
  const bool keep = pending;
  *this = from;
  pending = keep;
}

entity* radio_message::sender_entity() const { return sender != nullptr ? sender->owner : nullptr; }

bool radio_mode_chooses(int32_t mode, const ai_component& sender, const ai_component& ai) {
  if (&ai == &sender) return false;
  const uint32_t m = static_cast<uint32_t>(mode);
  const uint32_t from = sender.team, to = ai.team;
  const bool same_id = ai_same_team_id(from, to);
  if ((m & radio_receiver::SAME_TEAM_ID) && same_id) return true;
  if ((m & radio_receiver::FRIENDS) && (same_id || ai_teams_share_group(from, to))) return true;
  // Enmity is judged by the sender's enemy mask; the listener's own is not consulted.
  if ((m & radio_receiver::ENEMIES) && ai_team_is_enemy(to, from, sender.enemy_teams)) return true;
  if ((m & radio_receiver::ANY_GOOD) && (to & 0xff00u) != 0) return true;
  if ((m & radio_receiver::ANY_NEUT) && (to & 0xff0000u) != 0) return true;
  if ((m & radio_receiver::ANY_EVIL) && (to & 0xff000000u) != 0) return true;
  // An AI with team 0 can fail every test above even though -1 has all bits set; this line still
  // lets it in.
  return mode == radio_receiver::EVERYONE;
}

bool radio_receiver::receive(const radio_message& message, bool force) {
  if (!enabled) return false;
  if (held.pending && !force) {
    const bool replaces = message.value < 0.0f || message.value > held.value ||
                          (message.type >= 12 && (held.type <= 10 || message.value == held.value));
    if (!replaces) return false;
  }
  held.copy(message);
  // A forced -50 is held as 50, so a later unforced message of type 8 needs more than 50 to
  // displace it.
  held.value = std::fabs(message.value);
  held.pending = true;
  return true;
}

bool radio_receiver::send(ai_component* target, const radio_message& message) {
  if (!enabled || target == nullptr || target->receiver == nullptr) return false;
  radio_message stamped = message;
  stamped.sender = owner;
  stamped.pending = false;
  return target->receiver->receive(stamped, stamped.value < 0.0f);
}

int radio_receiver::broadcast(int32_t mode, const radio_message& message) {
  node_vector<ai_component*>* list = ai_component::ai_list;
  if (!enabled || list == nullptr || list->empty() || owner == nullptr) return 0;
  radio_message stamped = message;
  stamped.sender = owner;
  stamped.pending = false;
  int offered = 0;
  for (size_t i = 0; i < list->size(); ++i) {
    ai_component* ai = (*list)[i];
    if (!radio_mode_chooses(mode, *owner, *ai) || ai->receiver == nullptr) continue;
    ai->receiver->receive(stamped, stamped.value < 0.0f);
    ++offered;
  }
  return offered;
}

}  // namespace zv
