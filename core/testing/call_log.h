#pragma once
// One ordered log of calls that several recording doubles share, so a test can check the order in
// which code reached different subsystems (creation orders, frame orders). Doubles append one line
// per call ("audInit", "trigger_manager::reset"); a test may point the log at another vector (a
// renderer recorder's own list) for its scope, so lines of both land in one sequence.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace zv::testing_support {

inline std::vector<std::string>*& call_log_target() {
  static std::vector<std::string> own;
  static std::vector<std::string>* target = &own;
  return target;
}
inline std::vector<std::string>& call_log() { return *call_log_target(); }
inline void log_call(const std::string& line) { call_log().push_back(line); }
inline void log_callf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline void log_callf(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  log_call(text);
}

// The lines of the log that start with one of the prefixes, in order (a view of one subsystem's
// calls, or of the calls a test cares about).
inline std::vector<std::string> calls_with_prefix(const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : call_log()) {
    if (std::any_of(prefixes.begin(), prefixes.end(),
                    [&](const std::string& p) { return line.compare(0, p.size(), p) == 0; }))
      out.push_back(line);
  }
  return out;
}

// For one scope the log is empty and, when given, writes into target; the previous log comes back.
class scoped_call_log {
public:
  scoped_call_log() : saved_(call_log_target()) { call_log_target() = &own_; }
  explicit scoped_call_log(std::vector<std::string>& target) : saved_(call_log_target()) {
    target.clear();
    call_log_target() = &target;
  }
  ~scoped_call_log() { call_log_target() = saved_; }
  scoped_call_log(const scoped_call_log&) = delete;
  scoped_call_log& operator=(const scoped_call_log&) = delete;

private:
  std::vector<std::string>* saved_;
  std::vector<std::string> own_;
};

}  // namespace zv::testing_support
