/*
 * Roots a file manager at the scratch folder, so that files a test writes there are found by name,
 * and escapes text for use in a regular expression.
 */
#include "core/testing/reader_fixture.h"

#include <string_view>

namespace zv::testing_support {

reader_test::reader_test() : files(std::make_unique<file_manager>(file_manager_modes{false, false})) {
  files->set_root_name(pooled_string(folder.engine().c_str()));
}

reader_test::~reader_test() = default;

std::string reader_test::write_case(const std::string& bytes, const char* extension) {
  // The counter keeps names apart within one test: case_0.txt, then case_1.txt.
  std::string name = "case_" + std::to_string(cases_++) + extension;
  write(name, bytes);
  return name;
}

std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace zv::testing_support
