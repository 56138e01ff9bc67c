/*
 * Adapts a chunk file to script constructor arguments: each read takes the file's next value, so
 * call order matters.
 */
#include "script/chunk_value_source.h"

namespace zv {

float chunk_value_source::read_float() {
  float f = 0.0f;
  file_.read_float(f);
  return f;
}

pooled_string chunk_value_source::read_string() {
  pooled_string s;
  file_.read_string(s);
  return s;
}

pooled_string chunk_value_source::position_text() const { return file_.get_name(); }

}  // namespace zv
