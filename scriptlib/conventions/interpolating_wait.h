#pragma once
// The interpolating wait of every "wait_set_..." style library function: values move from where
// they stood when the call began to a target over a duration in script time, applied once a frame.
//
// The rule:
// - The first call reads the start values and keeps them with the elapsed time (0) in the call's
//   state words (word 0 elapsed, words 1.. the starts), applies nothing and waits.
// - Each repetition adds the pass step to elapsed; while elapsed is below the duration it applies
//   start + t x (target - start) with t = elapsed / duration and waits again; once elapsed reaches
//   the duration it applies exactly the target and is done, in that same frame.
// - A duration that is not above 0 (0, negative, NaN) applies the target at once, without waiting.
// State words that would pass the end of the stack are the fatal stack overflow (script_call).

#include <array>
#include <cstddef>

#include "script/script_binding.h"

namespace zv {

// read_start() answers the N start values; apply(values) applies N values. step is what each
// repetition adds to elapsed: the pass step, or a step of its own (an entity's, slowed by its time
// scale).
template <size_t N, class ReadStart, class Apply>
void interpolating_wait(script_call& call, float duration, const std::array<float, N>& target, ReadStart read_start,
                        Apply apply, float step) {
  if (!(duration > 0.0f)) {
    apply(target);
    return;
  }
  if (!call.resumed()) {
    const std::array<float, N> start = read_start();
    call.set_state_num(0, 0.0f);
    for (size_t i = 0; i < N; ++i) call.set_state_num(static_cast<int>(i) + 1, start[i]);
    call.wait();
    return;
  }
  const float elapsed = call.state_num(0) + step;
  call.set_state_num(0, elapsed);
  if (elapsed >= duration) {
    apply(target);
    return;
  }
  const float t = elapsed / duration;
  std::array<float, N> now;
  for (size_t i = 0; i < N; ++i) {
    const float start = call.state_num(static_cast<int>(i) + 1);
    now[i] = start + t * (target[i] - start);
  }
  apply(now);
  call.wait();
}

// The same with the pass step.
template <size_t N, class ReadStart, class Apply>
void interpolating_wait(script_call& call, float duration, const std::array<float, N>& target, ReadStart read_start,
                        Apply apply) {
  interpolating_wait<N>(call, duration, target, read_start, apply, call.frame_dt());
}

}  // namespace zv
