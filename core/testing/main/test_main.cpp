// The main of every test program. Each program runs in a scratch working folder of its own, so the
// report file of a fatal error (and anything else a test writes to the working folder) never lands
// in the build tree or survives the run. Death-test children inherit the folder; only the process
// that made it removes it, also when a fatal error ends the program through exit().

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string g_folder;
pid_t g_owner = 0;

void remove_folder() {
  if (g_folder.empty() || getpid() != g_owner) return;
  std::error_code ec;
  std::filesystem::current_path("/", ec);
  std::filesystem::remove_all(g_folder, ec);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::error_code ec;
  std::string folder = (std::filesystem::temp_directory_path(ec) / "zv_tests_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("test main: no scratch working folder");
    return 1;
  }
  g_folder = folder;
  g_owner = getpid();
  std::atexit(remove_folder);
  std::filesystem::current_path(folder);
  return RUN_ALL_TESTS();
}
