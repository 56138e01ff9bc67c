/*
 * Lets a cache record go, closing an open block before release can delete it.
 */
#include "core/base/buffer_cache_entry.h"

namespace zv {

buffer_cache_entry::~buffer_cache_entry() {
  if (block == nullptr) return;
  if (open) block->close();
  block->release();
}

}  // namespace zv
