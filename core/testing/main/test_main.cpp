// The main of every test program. Each program runs in a scratch working folder of its own, so the
// report file of a fatal error (and anything else a test writes to the working folder) never lands
// in the build tree or survives the run. Death-test children inherit the folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::error_code ec;
  std::string folder = (std::filesystem::temp_directory_path(ec) / "zv_tests_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("test main: no scratch working folder");
    return 1;
  }
  std::filesystem::current_path(folder);
  const int result = RUN_ALL_TESTS();
  std::filesystem::current_path("/", ec);
  std::filesystem::remove_all(folder, ec);
  return result;
}
