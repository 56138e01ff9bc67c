#pragma once
// A scratch folder for file tests: made under the system's temporary folder, removed with
// everything in it when the object goes.

#include <string>

namespace zv::testing_support {

class temp_folder {
public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  const std::string& path() const { return path_; }  // host path, no trailing "/"
  // The folder as an engine path with a trailing "\" (it starts with "/", so it counts as absolute).
  std::string engine() const { return path_ + "\\"; }
  // Writes a file at a "/"-separated path below the folder, making the folders on the way.
  void write(const std::string& relative, const std::string& bytes) const;
  void make_folder(const std::string& relative) const;
  // The file's bytes, or "<missing>".
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // The bytes of any host file, or "<missing>".
  static std::string read_host(const std::string& host_path);

private:
  std::string path_;
};

// Runs the current test body in folder (as the working folder), going back afterwards.
class working_folder {
public:
  explicit working_folder(const std::string& folder);
  ~working_folder();

private:
  std::string previous_;
};

// For death tests: the fatal report's clipboard copy goes nowhere instead of into the working folder.
void quiet_clipboard();

}  // namespace zv::testing_support

// A fatal report whose text matches regex, with exit code 255.
#define ZV_EXPECT_FATAL(statement, regex)                                               \
  EXPECT_EXIT(                                                                          \
      {                                                                                 \
        ::zv::testing_support::quiet_clipboard();                                       \
        statement;                                                                      \
      },                                                                                \
      ::testing::ExitedWithCode(255), regex)
