/*
 * Builds the option tables from the macro lists, fills a startup_options with defaults and lets
 * ini_parser override them from a text file. parse() loads the file and hands it to parse_text(),
 * which pulls tokens from next_token() and stores each key and value through set_value(). Lines
 * that give no option are gathered by note_unread() and reported in one warning at the end. The
 * text_log at the end is separate and appends lines to a file of its own.
 */
#include "core/config/startup_options.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/files/file_manager.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"

namespace zv {

// These expand the same lists as the enums in the header, so an enum value is the index of its own
// name and default. The trailing "..." lets one macro serve lists of two and of three columns.
#define ZV_NAME_TEXT(name, ...) #name,
#define ZV_SECOND(name, value, ...) value,
#define ZV_THIRD(name, value, path) path,
const char* const startup_tables::flag_names[] = {ZV_STARTUP_FLAGS(ZV_NAME_TEXT)};
const bool startup_tables::flag_defaults[] = {ZV_STARTUP_FLAGS(ZV_SECOND)};
const char* const startup_tables::int_names[] = {ZV_STARTUP_INTS(ZV_NAME_TEXT)};
const int32_t startup_tables::int_defaults[] = {ZV_STARTUP_INTS(ZV_SECOND)};
const char* const startup_tables::string_names[] = {ZV_STARTUP_STRINGS(ZV_NAME_TEXT)};
const char* const startup_tables::string_defaults[] = {ZV_STARTUP_STRINGS(ZV_SECOND)};
const bool startup_tables::string_is_path[] = {ZV_STARTUP_STRINGS(ZV_THIRD)};
#undef ZV_NAME_TEXT
#undef ZV_SECOND
#undef ZV_THIRD

startup_options* startup_options::instance = nullptr;

namespace {

void (*ini_print)(const char* text) = nullptr;

void print_note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text over 4095 characters is cut. The line end is added on the stderr path only; an installed
// print gets the text without one.
void print_note(const char* fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (ini_print) {
    ini_print(text);
  } else {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
  }
}

// The casts are needed because toupper is undefined for negative char values. The closing
// comparison tells a prefix from a match: "GRAV" against "GRAVITY" ends with 0 against 'I'.
bool same_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// atoi without its undefined overflow: leading white space, a sign, digits; saturates.
int32_t ini_atoi(const char* text) {
  // Text without leading digits gives 0, so a flag written as "yes" is off. strtoll limits itself
  // to the long long range, and the checks below narrow that to int32_t: 3000000000 becomes
  // INT_MAX.
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(value);
}

// The match is exact in case. It works for the ini file because parse_text() upper-cases the key
// first and the table names are upper case.
int find_name(const char* const* names, int count, const char* key) {
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(names[i], key) == 0) return i;
  }
  return -1;
}

}  // namespace

void set_ini_print(void (*print)(const char* text)) { ini_print = print; }

file_manager_modes file_modes(const startup_options& options) {
  file_manager_modes modes;
  modes.run_from_stashes = options.flags[startup_flag::RUN_FROM_STASHES];
  modes.build_stashes = options.flags[startup_flag::BUILD_STASHES];
  return modes;
}

// Defaults go in before the file is read, so a key that is absent or cannot be read keeps its
// default.
startup_options::startup_options(const char* ini_name) {
  instance = this;
  set_defaults();
  ini_parser(ini_name).parse(*this);
}

startup_options::startup_options(defaults_only) {
  instance = this;
  set_defaults();
}

// A later options object takes over instance, so destroying an earlier one must not clear the
// pointer.
startup_options::~startup_options() {
  if (instance == this) instance = nullptr;
}

// The instance must have been made with new. The destructor clears the pointer, so a second call
// deletes null and does nothing.
void startup_options::destroy_instance() { delete instance; }

void startup_options::set_defaults() {
  for (int i = 0; i < startup_flag::count; ++i) flags[i] = startup_tables::flag_defaults[i];
  for (int i = 0; i < startup_int::count; ++i) ints[i] = startup_tables::int_defaults[i];
  for (int i = 0; i < startup_string::count; ++i) strings[i] = startup_tables::string_defaults[i];
}

bool startup_options::get_flag(const char* name) const {
  for (int i = 0; i < startup_flag::count; ++i) {
    if (same_ignoring_case(startup_tables::flag_names[i], name)) return flags[i];
  }
  fatal_errorf("Nonexistent option flag");
}

ini_parser::ini_parser(const char* file_name) {
  std::snprintf(file_name_, sizeof file_name_, "%s", file_name ? file_name : "");
}

void ini_parser::parse(startup_options& options) {
  os_file file(pooled_string(file_name_), os_open_read);
  if (!file.is_open()) fatal_errorf("Error.  Could not open ini file %s\n", file_name_);
  const int32_t size = file.get_size();  // fatal over 2 GB
  // One zeroed byte beyond the file's size ends the text for parse_text(), and an empty file
  // becomes an empty string.
  node_vector<char> text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  const int32_t got = file.read(text.data(), size > 0 ? size : 0);
  file.close();
  // Parsing stops at a zero byte: the rest of the file would be dropped without a word.
  if (const void* zero = std::memchr(text.data(), 0, static_cast<size_t>(got))) {
    const auto at = static_cast<const char*>(zero) - text.data();
    fatal_errorf("%s: zero byte on line %d", file_name_, line_at(text.data(), static_cast<int32_t>(at)));
  }
  parse_text(options, text.data());
}

// Counts the line feeds before position, so CR LF counts once. In "[ints]\nX" the X is at position
// 7, one line feed precedes it, and the answer is 2. The scan starts from the top, which is
// acceptable because it runs for reports alone.
int32_t ini_parser::line_at(const char* text, int32_t position) {
  int32_t line = 1;
  for (int32_t i = 0; i < position; ++i) line += text[i] == '\n';
  return line;
}

ini_parser::token_kind ini_parser::next_token() {
  // A pushed-back token is still in token_ and kind_, so clearing the mark is enough. This holds
  // one token, not more.
  if (pushed_) {
    pushed_ = false;
    return kind_;
  }
  auto at = [this] { return static_cast<unsigned char>(text_[position_]); };
  // Blank space and comments can alternate over many lines, so both are skipped until neither is
  // left. A ';' starts a comment only here, where a token would begin; inside a value it is
  // ordinary text.
  for (;;) {
    while (at() && std::isspace(at())) ++position_;
    if (at() != ';') break;
    while (at() && at() != '\n' && at() != '\r') ++position_;
  }
  if (at() == '=') {
    token_start_ = position_;
    ++position_;
    std::strcpy(token_, "=");
    return kind_ = kind_equals;
  }
  // Spaces inside a token stay and those at its end are trimmed: "GAME_TITLE = My game" gives
  // "GAME_TITLE", "=" and "My game".
  int32_t start = position_;
  token_start_ = start;
  while (at() && at() != '=' && at() != '\r' && at() != '\n') ++position_;
  int32_t end = position_;
  while (end > start && std::isspace(static_cast<unsigned char>(text_[end - 1]))) --end;
  int32_t length = end - start;
  // A cut value would reach the path check cut as well ("..\..\x" of a longer text).
  if (length > max_token) {
    fatal_errorf("%s: a key or value longer than %d characters on line %d", file_name_, max_token,
                 line_at(text_, start));
  }
  std::memcpy(token_, text_ + start, static_cast<size_t>(length));
  token_[length] = '\0';
  // Blank space, comments and '=' are dealt with above, so an empty token can only mean the end of
  // the text.
  if (length == 0) return kind_ = kind_end;
  if (token_[0] == '[') {
    for (char* p = token_; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return kind_ = kind_group;
  }
  return kind_ = kind_key;
}

// Keeps a pointer to text without copying it, so the text must stay alive during the call. The
// reading state is reset first, which lets one parser read several texts.
void ini_parser::parse_text(startup_options& options, const char* text) {
  text_ = text ? text : "";
  position_ = 0;
  // A byte-order mark is what an editor puts first, not a part of the first key.
  if (std::strncmp(text_, "\xEF\xBB\xBF", 3) == 0) position_ = 3;
  pushed_ = false;
  unread_count_ = 0;
  unread_.clear();
  bool any_token = false;
  int group = -1;  // 0 flags, 1 ints, 2 strings, -1 none (its keys are dropped)
  bool in_group = false;  // a group line has been read, known or not
  for (;;) {
    token_kind kind = next_token();
    if (kind == kind_end) break;
    any_token = true;
    if (kind == kind_group) {
      group = std::strcmp(token_, "[flags]") == 0     ? 0
              : std::strcmp(token_, "[ints]") == 0    ? 1
              : std::strcmp(token_, "[strings]") == 0 ? 2
                                                      : -1;
      in_group = true;
      // A group such as "[flags" matches no name, so the keys after it are dropped. Since in_group
      // is set, they are not listed one by one; the broken group line stands for them.
      if (token_[std::strlen(token_) - 1] != ']') {
        note_unread(token_start_, "group '%.80s' does not end in ']'", token_);
      }
      continue;
    }
    if (kind == kind_equals) {
      print_note("Mangled INI file, expected a key value, but found '=', trying to salvage things...");
      note_unread(token_start_, "'=' without a key");
      continue;
    }
    char key[max_token + 1];
    // The next call of next_token() overwrites token_ and token_start_, so the key and its
    // position are saved first. Both buffers have the same size.
    std::memcpy(key, token_, sizeof key);
    const int32_t key_start = token_start_;
    for (char* p = key; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (next_token() != kind_equals) {
      print_note("Mangled INI file, expected '=' but found '%s', trying to salvage things...", token_);
      note_unread(key_start, "no '=' after '%.80s'", key);
      // The token found instead of '=' may begin the next line. For "GRAVITY" followed by
      // "[ints]", the key is noted and "[ints]" is read again as a group.
      push_back();
      continue;
    }
    // A key whose "=" ends the file has no value: it keeps its default.
    if (next_token() == kind_end) {
      note_unread(key_start, "'%.80s' has no value", key);
      break;
    }
    if (!in_group) note_unread(key_start, "'%.80s' is outside any group", key);
    set_value(options, group, key, token_);
  }
  if (unread_count_ > 0) {
    // With 10 unread lines, 8 are listed and the warning ends in "and 2 more".
    const int32_t more = unread_count_ - max_unread_listed;
    warningf("%s: %d line%s cannot be read, the defaults stay: %s%s", file_name_, unread_count_,
             unread_count_ == 1 ? "" : "s", unread_.c_str(),
             more > 0 ? pooled_string::format("; and %d more", more).c_str() : "");
  } else if (!any_token) {
    warningf("%s holds no options: every default is kept", file_name_);
  }
}

void ini_parser::note_unread(int32_t position, const char* fmt, ...) {
  // The count goes on rising after the list is full, because the final warning needs the total.
  if (unread_count_++ >= max_unread_listed) return;
  char what[max_token + 64];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(what, sizeof what, fmt, args);
  va_end(args);
  if (!unread_.empty()) unread_ += "; ";
  unread_ += pooled_string::format("line %d, %s", line_at(text_, position), what).c_str();
}

// Expects key in upper case. An unknown key or group -1 changes nothing, and a key given twice
// keeps its last value.
void ini_parser::set_value(startup_options& options, int group, const char* key, const char* value) {
  if (group == 0) {
    int i = find_name(startup_tables::flag_names, startup_flag::count, key);
    if (i >= 0) options.flags[i] = ini_atoi(value) != 0;
  } else if (group == 1) {
    int i = find_name(startup_tables::int_names, startup_int::count, key);
    if (i >= 0) options.ints[i] = ini_atoi(value);
  } else if (group == 2) {
    int i = find_name(startup_tables::string_names, startup_string::count, key);
    if (i < 0) return;
    // Checked as it is read; the value is kept as written and put behind the data folder later.
    if (startup_tables::string_is_path[i]) (void)confined_data_path(value, file_name_);
    options.strings[i] = value;
  }
}

text_log::text_log() : text_log("untitled.log") {}

// Making a log already creates its file through set_name(). The ending is added to the whole name,
// so the default log is "untitled.log_pc.txt".
text_log::text_log(const char* name) : file_(new os_file) { set_name(name); }

text_log::text_log(const pooled_string& name) : text_log(name.c_str()) {}

text_log::~text_log() {
  file_->close();
  delete file_;
}

void text_log::set_name(const char* name) {
  name_ = pooled_string(name) + "_pc.txt";
  file_->open(name_, os_open_create);
  file_->close();
}

// The file is opened and closed around each line, so none stays open between calls. The move to
// the end comes before the write so that earlier lines are kept.
void text_log::write_line(const char* text) {
  file_->open(name_, os_open_write_keep);
  if (!file_->is_open()) return;
  file_->seek(0, 2);
  file_->write(text, static_cast<int32_t>(std::strlen(text)));
  file_->write("\r\n", 2);
  file_->close();
}

void text_log::printf(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  write_line(text);
}

}  // namespace zv
