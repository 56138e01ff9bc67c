#pragma once
// foreign_allocations: while one lives, blocks that the system's libraries allocate on this thread
// (the video driver, the GL implementation loaded behind SDL) are not counted by the leak checker of
// sanitized builds. Those libraries keep some blocks for the life of the process and free nothing at
// exit; the engine's own blocks stay checked. Every call into them that may allocate holds one.
// Elsewhere it does nothing.

#include "core/base/sanitizer.h"

#if defined(ZV_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace zv {

struct foreign_allocations {
#if defined(ZV_ASAN)
  foreign_allocations() { __lsan_disable(); }
  ~foreign_allocations() { __lsan_enable(); }
#else
  foreign_allocations() {}  // user-provided, so a scope object is not an unused variable
  ~foreign_allocations() {}
#endif
  foreign_allocations(const foreign_allocations&) = delete;
  foreign_allocations& operator=(const foreign_allocations&) = delete;
};

}  // namespace zv
