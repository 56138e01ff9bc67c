#pragma once
// demo_stream: the dictionary code of demo recordings, a growable buffer of 32-bit words.
//
// The stream is a run of blocks, each on a 4-byte boundary: 8 dictionary words (unused ones 0),
// then run bytes (bits 0-2 the dictionary index, bits 3-7 a repeat count 1 to 31), a run byte of
// count 0 ending the runs, zero padding to the next boundary. The stream ends where a block would
// begin whose first run byte has the count 0, or at the end of the buffer. The byte count (what a
// file holds) starts at a margin of 120 and grows by 1 per run byte and 40 per closed block, so the
// coded data is always followed by zero bytes.
//
// Every read stays inside the buffer: a truncated or damaged stream simply ends.

#include <cstdint>

namespace zv {

class demo_stream {
public:
  static constexpr int32_t block_words = 8;
  static constexpr int32_t max_run = 31;
  static constexpr int32_t start_byte_count = 120;

  demo_stream() = default;
  ~demo_stream() { clear(); }
  demo_stream(const demo_stream&) = delete;
  demo_stream& operator=(const demo_stream&) = delete;

  // Frees a previous buffer. Capacity rounded up to a multiple of 4, byte count 120; at least 120
  // bytes make a zero-filled buffer whose size is also the growth step, fewer make none.
  void init(int32_t capacity);
  // Appends a word; false when the buffer cannot grow (or there is none).
  bool put(uint32_t word);
  // The next word; false at the end of the stream.
  bool get(uint32_t& word);
  // Frees the buffer and zeroes every field.
  void clear();
  // Takes a buffer from mem_alloc of `size` readable bytes (a file without its end word); reading
  // starts at its start.
  void adopt(uint8_t* buffer, int32_t size);

  const uint8_t* data() const { return buffer_; }
  int32_t byte_count() const { return byte_count_; }
  int32_t capacity() const { return capacity_; }

private:
  bool reserve(int32_t more);  // grows so that byte_count + more fits
  uint32_t word_at(int32_t pos) const;

  uint8_t* buffer_ = nullptr;
  int32_t capacity_ = 0;
  int32_t growth_ = 0;
  // Writing.
  int32_t block_ = 0;       // start of the current block
  int32_t dict_used_ = 0;   // dictionary words used in it
  int32_t run_ = -1;        // position of the current run byte, -1 before the block's first
  int32_t byte_count_ = 0;
  // Reading.
  int32_t read_block_ = 0;
  int32_t read_run_ = 0;
  int32_t read_taken_ = 0;  // words already read from the current run
  bool read_started_ = false;
};

}  // namespace zv
