/*
 * Passes each notice straight to the front end and keeps nothing itself.
 */
#include "world/game/message_board.h"

#include "frontend/frontend_services.h"

namespace zv {

void post_message(const char* text, float seconds, uint32_t colour) {
  if (auto post = get_frontend_services().post_message) post(text, seconds, colour);
}

}  // namespace zv
