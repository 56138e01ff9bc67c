/*
 * Switches the calling thread's floating-point control state to the game's mode and keeps the
 * found state, so that a later restore can put it back.
 */
#include "hwl/platform/fpu_mode.h"

#include <fenv.h>
#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

namespace zv {
namespace {

bool replaced = false;
#if defined(__x86_64__) || defined(__i386__)
fpu_control_t saved_x87 = 0;
unsigned int saved_mxcsr = 0;
#else
fenv_t saved_env;
#endif

}  // namespace

bool fpu_set_game_mode() {
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t x87 = 0;
  _FPU_GETCW(x87);
  const unsigned int mxcsr = _mm_getcsr();
  // Clears the precision bits, selects single and masks the six exceptions; the next step clears
  // the rounding bits. A found 0x037F becomes 0x007F.
  const fpu_control_t want_x87 = static_cast<fpu_control_t>((x87 & ~(_FPU_EXTENDED | _FPU_DOUBLE | _FPU_SINGLE)) |
                                                            _FPU_SINGLE | 0x3F);
  const fpu_control_t want_x87_rounded = static_cast<fpu_control_t>(want_x87 & ~0x0C00);  // to nearest
  const unsigned int want_mxcsr = (mxcsr & ~0x6000u) | 0x1F80u;  // to nearest, all masked
  // Leaving before the save keeps the first found mode when the game's mode is already loaded.
  if (x87 == want_x87_rounded && mxcsr == want_mxcsr) return false;
  saved_x87 = x87;
  saved_mxcsr = mxcsr;
  fpu_control_t set = want_x87_rounded;
  _FPU_SETCW(set);
  _mm_setcsr(want_mxcsr);
#else
  fegetenv(&saved_env);
  fesetround(FE_TONEAREST);
#endif
  replaced = true;
  return true;
}

void fpu_restore_mode() {
  // Without a replacement there is no saved mode to load.
  if (!replaced) return;
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t set = saved_x87;
  _FPU_SETCW(set);
  _mm_setcsr(saved_mxcsr);
#else
  fesetenv(&saved_env);
#endif
  replaced = false;
}

}  // namespace zv
