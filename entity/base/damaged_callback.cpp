/*
 * Remembers the entity and callback id of one DAMAGED hook, so that detach removes exactly that
 * callback.
 */
#include "entity/base/damaged_callback.h"

#include "entity/base/entity.h"

namespace zv {

void damaged_callback::attach(entity* e, function_signal_callback::function fn, void* data) {
  detach();
  signal* s = e != nullptr ? e->get_signal(entity::DAMAGED) : nullptr;
  if (s == nullptr) return;
  id_ = s->add_callback(fn, data, false);
  // An id of 0 means nothing was attached, so no entity is kept.
  if (id_ != 0) entity_ = e;
}

void damaged_callback::detach() {
  if (id_ != 0 && entity_ != nullptr) {
    if (signal* s = entity_->find_signal(entity::DAMAGED)) s->remove_callback(id_);
  }
  id_ = 0;
  entity_ = nullptr;
}

}  // namespace zv
