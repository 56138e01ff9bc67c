#include "hwl/platform/private_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/memory.h"
#include "core/files/host_path.h"
#include "hwl/platform/atomic_file.h"

namespace zv {
namespace {

bool same_name(const char* a, size_t an, const char* b) {
  if (std::strlen(b) != an) return false;
  for (size_t i = 0; i < an; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// [begin, end) trimmed of spaces and tabs.
void trim(const char*& begin, const char*& end) {
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
}

// Between profile_batch_begin and profile_batch_end one file is read once and written once.
struct batch_state {
  int depth = 0;
  std::string host;
  node_string text;
  bool dirty = false;
};
batch_state& batch() {
  static batch_state b;
  return b;
}
bool in_batch(const std::string& host) { return batch().depth > 0 && batch().host == host; }

node_string read_from_disk(const std::string& host) {
  node_string text;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (f == nullptr) return text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  return text;
}

node_string read_whole(const std::string& host) { return in_batch(host) ? batch().text : read_from_disk(host); }

// One line of the file: its bytes without the line break, and where the break ends.
struct line_view {
  size_t begin = 0;      // first byte
  size_t end = 0;        // one past the last byte before the break
  size_t next = 0;       // first byte of the next line
};

enum class line_kind { other, section, key };

struct parsed_line {
  line_kind kind = line_kind::other;
  const char* name = nullptr;  // section or key name, trimmed
  size_t name_len = 0;
  const char* value = nullptr;  // key value, trimmed
  size_t value_len = 0;
};

parsed_line parse(const node_string& text, const line_view& l) {
  parsed_line p;
  const char* b = text.data() + l.begin;
  const char* e = text.data() + l.end;
  const char* s = b;
  while (s < e && blank(*s)) ++s;
  if (s == e || *s == ';') return p;
  if (*s == '[') {
    const char* close = static_cast<const char*>(std::memchr(s, ']', static_cast<size_t>(e - s)));
    const char* nb = s + 1;
    const char* ne = close != nullptr ? close : e;
    trim(nb, ne);
    p.kind = line_kind::section;
    p.name = nb;
    p.name_len = static_cast<size_t>(ne - nb);
    return p;
  }
  const char* eq = static_cast<const char*>(std::memchr(s, '=', static_cast<size_t>(e - s)));
  if (eq == nullptr) return p;
  const char* kb = s;
  const char* ke = eq;
  trim(kb, ke);
  const char* vb = eq + 1;
  const char* ve = e;
  trim(vb, ve);
  p.kind = line_kind::key;
  p.name = kb;
  p.name_len = static_cast<size_t>(ke - kb);
  p.value = vb;
  p.value_len = static_cast<size_t>(ve - vb);
  return p;
}

node_vector<line_view> split_lines(const node_string& text) {
  node_vector<line_view> lines;
  size_t at = 0;
  while (at < text.size()) {
    line_view l;
    l.begin = at;
    size_t nl = text.find('\n', at);
    if (nl == node_string::npos) {
      // A lone CR ends the file's last line as it would before a LF.
      l.next = text.size();
      l.end = text[l.next - 1] == '\r' ? l.next - 1 : l.next;
    } else {
      l.end = (nl > at && text[nl - 1] == '\r') ? nl - 1 : nl;
      l.next = nl + 1;
    }
    lines.push_back(l);
    at = l.next;
  }
  return lines;
}

// Where a key sits in the file, or where its section is.
struct lookup {
  bool section_found = false;
  size_t section_line = 0;     // the section header's line
  size_t last_content = 0;     // the section's last non-blank line (the header when it has none)
  bool key_found = false;
  size_t key_line = 0;
  parsed_line key;
};

lookup find(const node_string& text, const node_vector<line_view>& lines, const char* section, const char* key) {
  lookup r;
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const parsed_line p = parse(text, lines[i]);
    if (p.kind == line_kind::section) {
      if (inside) break;  // the first matching section only
      if (same_name(p.name, p.name_len, section)) {
        inside = true;
        r.section_found = true;
        r.section_line = r.last_content = i;
      }
      continue;
    }
    if (!inside) continue;
    const char* b = text.data() + lines[i].begin;
    const char* e = text.data() + lines[i].end;
    trim(b, e);
    if (b != e) r.last_content = i;
    if (p.kind == line_kind::key && !r.key_found && same_name(p.name, p.name_len, key)) {
      r.key_found = true;
      r.key_line = i;
      r.key = p;
    }
  }
  return r;
}

// Writes text to a temporary file beside host and renames it over host (in a batch: keeps it for
// the batch's end).
bool replace_file(const std::string& host, const node_string& text) {
  if (in_batch(host)) {
    batch().text = text;
    batch().dirty = true;
    return true;
  }
  return write_file_atomically(host, text.data(), text.size());
}

// A value in enclosing double quotes is read without them.
void unquote(const char*& value, size_t& len) {
  if (len >= 2 && value[0] == '"' && value[len - 1] == '"') ++value, len -= 2;
}

// What a line break written after the file's last line must be: nothing when it has one, a LF
// after a lone CR, the file's own line ending otherwise.
const char* break_after_last_line(const node_string& text, const char* eol) {
  if (text.empty() || text.back() == '\n') return "";
  return text.back() == '\r' ? "\n" : eol;
}

}  // namespace

int profile_get_string(const char* file, const char* section, const char* key, const char* def, char* buffer,
                       int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const node_string text = read_whole(std::string(host_path(file).c_str()));
  const node_vector<line_view> lines = split_lines(text);
  const lookup r = find(text, lines, section, key);
  const char* src = def != nullptr ? def : "";
  size_t len = std::strlen(src);
  if (r.key_found) {
    src = r.key.value, len = r.key.value_len;
    unquote(src, len);
  }
  if (len > static_cast<size_t>(size - 1)) len = static_cast<size_t>(size - 1);
  std::memcpy(buffer, src, len);
  buffer[len] = '\0';
  return static_cast<int>(len);
}

int32_t profile_get_int(const char* file, const char* section, const char* key, int32_t def) {
  char value[256];
  if (profile_get_string(file, section, key, "", value, sizeof value) == 0) return def;
  const char* s = value;
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  uint32_t n = 0;  // wraps like a 32-bit accumulator
  for (; *s >= '0' && *s <= '9'; ++s) n = n * 10u + static_cast<uint32_t>(*s - '0');
  return static_cast<int32_t>(negative ? 0u - n : n);
}

bool profile_write_string(const char* file, const char* section, const char* key, const char* value) {
  const std::string host(host_path(file).c_str());
  node_string text = read_whole(host);
  const node_vector<line_view> lines = split_lines(text);
  const lookup r = find(text, lines, section, key);
  const char* eol = "\r\n";
  if (!lines.empty() && lines[0].end < text.size() && text[lines[0].end] == '\n') eol = "\n";

  if (r.key_found) {
    // A key that already holds the value is not written again.
    if (r.key.value_len == std::strlen(value) && std::memcmp(r.key.value, value, r.key.value_len) == 0) return true;
    const line_view& l = lines[r.key_line];
    node_string line(r.key.name, r.key.name_len);
    line += '=';
    line += value;
    text.replace(l.begin, l.end - l.begin, line);
  } else if (r.section_found) {
    const line_view& l = lines[r.last_content];
    node_string line;
    if (l.next == text.size()) line += break_after_last_line(text, eol);  // the section ends the file
    line += key;
    line += '=';
    line += value;
    line += eol;
    text.insert(l.next, line);
  } else {
    text += break_after_last_line(text, eol);
    text += '[';
    text += section;
    text += ']';
    text += eol;
    text += key;
    text += '=';
    text += value;
    text += eol;
  }
  return replace_file(host, text);
}

void profile_batch_begin(const char* file) {
  batch_state& b = batch();
  const std::string host(host_path(file).c_str());
  if (b.depth > 0 && b.host != host) {  // one file at a time: another file's batch is closed first
    b.depth = 1;
    profile_batch_end();
  }
  if (b.depth++ > 0) return;
  b.host = host;
  b.text = read_from_disk(host);
  b.dirty = false;
}

bool profile_batch_end() {
  batch_state& b = batch();
  if (b.depth == 0 || --b.depth > 0) return true;
  const bool ok = !b.dirty || write_file_atomically(b.host, b.text.data(), b.text.size());
  b.host.clear();
  b.text.clear();
  b.dirty = false;
  return ok;
}

bool profile_write_int(const char* file, const char* section, const char* key, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  return profile_write_string(file, section, key, text);
}

}  // namespace zv
