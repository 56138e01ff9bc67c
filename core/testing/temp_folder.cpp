/*
 * Makes a uniquely named folder, resolves relative paths below it for writing and reading, and
 * deletes the whole tree at the end. A second type changes the working folder of the process for
 * one scope. Both destructors pass an error code to the filesystem call, so a failed clean-up is
 * not thrown out of a destructor.
 */
#include "core/testing/temp_folder.h"

#include "core/base/error_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zv::testing_support {

temp_folder::temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zv_test_XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and path_ is
  // taken from it afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_folder::~temp_folder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void temp_folder::make_folder(const std::string& relative) const {
  std::filesystem::create_directories(path_ + "/" + relative);
}

void temp_folder::write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path full = path_ + "/" + relative;
  // An output stream creates the file but not its folders, so these come first.
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string temp_folder::read(const std::string& relative) const { return read_host(path_ + "/" + relative); }

std::string temp_folder::read_host(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  // An empty file gives an empty string, which lets a test tell it from one that cannot be opened.
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool temp_folder::exists(const std::string& relative) const {
  return std::filesystem::exists(path_ + "/" + relative);
}

working_folder::working_folder(const std::string& folder) : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

working_folder::~working_folder() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

void quiet_clipboard() {
  // Starting from the installed table keeps the other hooks as they are.
  report_hooks hooks = get_report_hooks();
  hooks.set_clipboard_text = [](const char*) { return true; };
  set_report_hooks(hooks);
}

}  // namespace zv::testing_support
