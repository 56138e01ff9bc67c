#pragma once
// What the engine's own pools tell AddressSanitizer. A pool hands out pieces of big blocks that the
// heap never sees again, so without this a read of a freed node or string buffer, or a write past
// a node, goes unreported. In a sanitized build a free piece is poisoned and a piece in use is
// addressable exactly for the bytes asked; elsewhere these calls are nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ASAN 1
#endif
#endif

#if defined(ZV_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace zv {

inline void asan_poison(const void* p, size_t n) {
#if defined(ZV_ASAN)
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void asan_unpoison(const void* p, size_t n) {
#if defined(ZV_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace zv
