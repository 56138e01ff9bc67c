#include "core/base/debug_print.h"

namespace zv {

void debug_print(const char* fmt, ...) {}

}  // namespace zv
