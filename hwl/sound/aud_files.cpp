/*
 * Turns bytes already in memory into sound data, without touching files or the output device. The
 * definition reader walks its text once and keeps nothing between lines: it reports what it finds
 * to the caller's sink as it goes, so the order of calls is the only link between a sound and its
 * options. The wave reader checks a header field by field and then follows the chunk chain to the
 * samples. The samples stay in the caller's bytes, which must therefore outlive the aud_wave that
 * points into them.
 */
#include "hwl/sound/aud_files.h"

#include <cstdlib>
#include <cstring>

namespace zv {

namespace {

// A newline is not a blank here, because lines are split on it first. '\r' is one, so the end of a
// CRLF line drops away.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// No keyword is the beginning of another, so the table's order does not change what is found. Add
// one that is, and the longer must come first.
struct keyword {
  const char* text;
  size_t length;
  aud_definition_option option;
};
// Tried in this order at every position.
constexpr keyword keywords[] = {
    {"loop", 4, AUD_OPTION_LOOP},       {"volume", 6, AUD_OPTION_VOLUME},
    {"ambient", 7, AUD_OPTION_AMBIENT}, {"music", 5, AUD_OPTION_MUSIC},
    {"voice", 5, AUD_OPTION_VOICE},     {"bink", 4, AUD_OPTION_BINK},
};

// The integer after "volume" as the C library reads it (leading blanks, a sign, digits), bounded
// by the line.
int read_int(const char* p, const char* end) {
  while (p < end && (is_blank(*p))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  long long value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    // Digits past this bound are skipped, not added, so value cannot overflow however long the
    // number is. It is still large enough to be clamped below.
    if (value < 1000000000000LL) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return 2147483647;
  if (value < -2147483647LL - 1) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace

// Each line goes through two steps: its first token becomes a sound_line or include call, then the
// rest is searched for option keywords. The text needs no terminating zero, as every scan is
// bounded by line_end.
void aud_parse_definitions(const char* text, size_t size, aud_definition_sink& sink) {
  const char* p = text;
  const char* const end = text + size;
  char token[512];
  while (p < end) {
    const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (line_end == nullptr) line_end = end;
    while (p < line_end && is_blank(*p)) ++p;
    // A line that opens with ';' is skipped whole, so "; loop" reports nothing, while "a.wav ;
    // loop" still reports the option. A zero byte ends only its line, not the text.
    if (p == line_end || *p == ';' || *p == '\0') {
      p = line_end + (line_end < end ? 1 : 0);
      continue;
    }
    const char* start = p;
    while (p < line_end && !is_blank(*p) && *p != ';' && *p != '\0') ++p;
    const size_t length = static_cast<size_t>(p - start);
    const bool include = length >= 3 && std::memcmp(start, "#in", 3) == 0;
    if (include) {
      // The name starts one character after the keyword "#inc".
      const char* name = start + 5 <= line_end ? start + 5 : line_end;
      while (name < line_end && is_blank(*name)) ++name;
      const char* name_end = name;
      while (name_end < line_end && !is_blank(*name_end) && *name_end != ';' && *name_end != '\0') ++name_end;
      const size_t n = static_cast<size_t>(name_end - name);
      if (n > aud_max_definition_name) {
        sink.include_too_long(n);
      } else {
        std::memcpy(token, name, n);
        token[n] = '\0';
        sink.include(token);
      }
    } else {
      // A longer path is cut to 511 characters to leave room for the zero. Only ASCII letters are
      // upper-cased, whatever the locale.
      const size_t n = length < sizeof token - 1 ? length : sizeof token - 1;
      for (size_t i = 0; i < n; ++i) {
        const char c = start[i];
        token[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      }
      token[n] = '\0';
      sink.sound_line(token);
    }
    // The options: keywords anywhere in the rest of the line, comments included.
    while (p < line_end) {
      bool matched = false;
      // There is no word boundary test: "looping" reports loop, and the scan goes on at "ing".
      for (const keyword& k : keywords) {
        if (static_cast<size_t>(line_end - p) >= k.length && std::memcmp(p, k.text, k.length) == 0) {
          p += k.length;
          sink.option(k.option, k.option == AUD_OPTION_VOLUME ? read_int(p, line_end) : 0);
          matched = true;
          break;
        }
      }
      if (!matched) ++p;
    }
    p = line_end + (line_end < end ? 1 : 0);
  }
}

namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// The first two faults only clear ok, so one call can print several messages and still fill out.
// Later faults return at once, and out may then be partly filled, so use it only when the answer
// is true.
bool aud_read_wave(const uint8_t* bytes, size_t size, aud_wave& out,
                   void (*print)(const char* text, void* user), void* user) {
  auto say = [&](const char* text) {
    if (print != nullptr) print(text, user);
  };
  bool ok = true;
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0) {
    say("Invalid wave file.\n");
    ok = false;
  }
  if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    say("RIFF file is not WAVE.\n");
    ok = false;
  }
  if (size < 20 || std::memcmp(bytes + 12, "fmt ", 4) != 0) {
    say("Wave file missing format section.\n");
    return false;
  }
  const uint32_t format_size = u32(bytes + 16);
  if (format_size != 16) say("Format chunk is wrong size.\n");
  // The fields read below end at byte 36, so this test must come before them.
  if (format_size < 16 || size < 36) return false;
  if (u16(bytes + 20) != 1) {
    say("Unexpected wave format.");
    return false;
  }
  out.format_tag = 1;
  out.channels = u16(bytes + 22);
  out.samples_per_second = u32(bytes + 24);
  out.block_alignment = u16(bytes + 32);
  out.bits_per_sample = u16(bytes + 34);
  // A format no PCM file can have is refused before its numbers reach a size or a rate.
  const bool bits_ok = out.bits_per_sample == 8 || out.bits_per_sample == 16 || out.bits_per_sample == 24 ||
                       out.bits_per_sample == 32;
  if (out.channels < 1 || out.channels > aud_wave_max_channels || !bits_ok || out.samples_per_second < 1 ||
      out.samples_per_second > aud_wave_max_rate ||
      out.block_alignment != out.channels * (out.bits_per_sample / 8)) {
    say("Wave file format is not PCM sound.\n");
    return false;
  }
  // The limits above keep this within 32 bits: at most 32 bytes a frame x 384000 = 12288000.
  out.average_bytes_per_second = out.block_alignment * out.samples_per_second;
  // The chunks after the format chunk (byte 36 for the canonical 16-byte one). Chunk sizes are
  // not rounded up to even.
  uint64_t at = 20 + static_cast<uint64_t>(format_size);
  while (true) {
    // The position is 64-bit, so adding a 32-bit chunk size cannot wrap. With a format size of 18
    // the walk starts at 38, and each step moves at least 8 bytes, so it ends.
    if (at + 8 > size) {
      say("Wave file missing data chunk.");
      return false;
    }
    const uint32_t chunk_size = u32(bytes + at + 4);
    if (std::memcmp(bytes + at, "data", 4) == 0) {
      if (at + 8 + chunk_size > size) {
        say("Wave file data chunk runs past the end of the file.\n");
        return false;
      }
      out.data = bytes + at + 8;
      out.data_size = chunk_size;
      return ok;
    }
    at += 8 + static_cast<uint64_t>(chunk_size);
  }
}

}  // namespace zv
