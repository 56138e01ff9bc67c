#pragma once
// A file manager over a scratch folder, for the tests of the data-file readers: files written into
// the folder are found by name (case ignored) as they would be under the data root.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/files/file_manager.h"
#include "core/testing/temp_folder.h"

namespace zv::testing_support {

class reader_test : public ::testing::Test {
protected:
  reader_test();
  ~reader_test() override;

  // Writes bytes to a "/"-separated path below the scratch folder.
  void write(const std::string& relative, const std::string& bytes) const { folder.write(relative, bytes); }
  // Writes bytes to a new file of its own and answers its engine name (relative to the root).
  std::string write_case(const std::string& bytes, const char* extension = ".txt");
#ifdef ZV_TEST_DATA
  // The bytes of a fixture under the test program's own data folder.
  static std::string fixture(const std::string& relative) {
    return temp_folder::read_host(std::string(ZV_TEST_DATA) + "/" + relative);
  }
#endif

  temp_folder folder;
  std::unique_ptr<file_manager> files;

private:
  int cases_ = 0;
};

// text as a regular expression that matches exactly it.
std::string literal(const std::string& text);

}  // namespace zv::testing_support
