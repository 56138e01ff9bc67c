#pragma once
// Constructor arguments of script instances read from a chunk file (the scene's instance section):
// the adapter that script_object::create_instance and the classes' read_value take.

#include "core/files/chunk_file.h"
#include "script/script_library.h"

namespace zv {

class chunk_value_source : public script_value_source {
public:
  explicit chunk_value_source(chunk_file& file) : file_(file) {}
  float read_float() override;
  pooled_string read_string() override;
  pooled_string position_text() const override;  // the open file's name

private:
  chunk_file& file_;
};

}  // namespace zv
