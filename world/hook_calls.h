#pragma once
// Calls through the service tables of the subsystems the world and the game reach before those are
// built: a null entry does nothing, or gives the caller's answer for "not there".

#include <utility>

namespace zv {

template <class F, class... A>
inline void call_hook(F* f, A&&... args) {
  if (f != nullptr) f(std::forward<A>(args)...);
}

template <class R, class F, class... A>
inline R ask_hook(F* f, R otherwise, A&&... args) {
  return f != nullptr ? f(std::forward<A>(args)...) : otherwise;
}

}  // namespace zv
