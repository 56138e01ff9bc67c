#pragma once
// The sound layer's two file readers, on bytes already in memory: sound definition files (".snd")
// and RIFF WAVE files. Both read only inside the bytes they are given, whatever those hold.
//
// Definition files are text: one sound a line, "; comment", "#inc NAME" include lines, and option
// keywords anywhere after a line's path (also inside a trailing comment, lower case only).

#include <cstddef>
#include <cstdint>

namespace zv {

// The options of a definition line, as the keyword scan finds them.
enum aud_definition_option : int {
  AUD_OPTION_LOOP,
  AUD_OPTION_VOLUME,  // with the integer read after the keyword
  AUD_OPTION_AMBIENT,
  AUD_OPTION_MUSIC,
  AUD_OPTION_VOICE,
  AUD_OPTION_BINK,
};

class aud_definition_sink {
public:
  virtual ~aud_definition_sink() = default;
  // A sound line: its path token upper-cased (zero-terminated, valid during the call).
  virtual void sound_line(const char* path) = 0;
  // An option of the current line; applies to the last sound line (none before the first).
  virtual void option(aud_definition_option option, int value) = 0;
  // An include line's file name as written (valid during the call), at most
  // aud_max_definition_name characters.
  virtual void include(const char* name) = 0;
  // An include line whose name is longer than that: no file of that name can be read.
  virtual void include_too_long(size_t length) = 0;
};

// The longest name of a definition file, the one read and those an include line names.
constexpr size_t aud_max_definition_name = 63;

// Walks the text line by line and reports every sound line, option and include in order.
void aud_parse_definitions(const char* text, size_t size, aud_definition_sink& sink);

// The PCM format and sample data of a WAVE file.
struct aud_wave {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t samples_per_second = 0;
  uint32_t average_bytes_per_second = 0;  // block alignment x samples per second
  uint16_t block_alignment = 0;
  uint16_t bits_per_sample = 0;
  const uint8_t* data = nullptr;  // inside the given bytes
  uint32_t data_size = 0;
};

// The widest PCM format a WAVE file may declare: 1 to 8 channels of 8, 16, 24 or 32 bits at 1 to
// 384 000 samples per second, the block alignment one frame (channels x bytes per sample).
constexpr uint16_t aud_wave_max_channels = 8;
constexpr uint32_t aud_wave_max_rate = 384000;

// Reads a RIFF WAVE file: "RIFF", size, "WAVE", a "fmt " chunk, then chunks up to the first "data"
// chunk. Every fault is printed ("Invalid wave file.\n", ...) through print; the answer is false
// when the file cannot give PCM samples (any fault but a format chunk of another size whose PCM
// fields are still there): a format outside the PCM range above, or a data chunk longer than the
// file, is refused too.
bool aud_read_wave(const uint8_t* bytes, size_t size, aud_wave& out,
                   void (*print)(const char* text, void* user), void* user);

}  // namespace zv
