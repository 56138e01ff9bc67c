/*
 * Packs a sequence of 32-bit words into dictionary blocks and unpacks it again, so that repeated
 * words share one run byte. put() extends the last run or starts a new one, growing the buffer
 * through reserve(), while get() walks the same blocks with its own read position. The buffer
 * comes from init() for writing or from adopt() for reading, and both drop the previous one
 * through clear().
 */
#include "hwl/input/demo_stream.h"

#include <cstring>
#include <limits>

#include "core/base/memory.h"

namespace zv {
namespace {

int32_t align4(int32_t pos) { return (pos + 3) & ~3; }

}  // namespace

void demo_stream::clear() {
  mem_free(buffer_);
  buffer_ = nullptr;
  capacity_ = growth_ = 0;
  block_ = dict_used_ = 0;
  run_ = -1;
  byte_count_ = 0;
  read_block_ = read_run_ = read_taken_ = 0;
  read_started_ = false;
}

void demo_stream::init(int32_t capacity) {
  clear();
  if (capacity < 0) capacity = 0;
  capacity = capacity > std::numeric_limits<int32_t>::max() - 3 ? std::numeric_limits<int32_t>::max() & ~3
                                                                 : align4(capacity);
  // The count is 120 even when no buffer is made below; put() then refuses on the null buffer.
  byte_count_ = start_byte_count;
  if (capacity >= start_byte_count) {
    buffer_ = static_cast<uint8_t*>(mem_alloc(capacity));
    std::memset(buffer_, 0, static_cast<size_t>(capacity));
    capacity_ = capacity;
    growth_ = capacity;
  }
}

// Takes ownership: clear() later frees the buffer with mem_free. growth_ stays 0, which makes
// put() refuse such a stream.
void demo_stream::adopt(uint8_t* buffer, int32_t size) {
  clear();
  buffer_ = buffer;
  capacity_ = size;
}

bool demo_stream::reserve(int32_t more) {
  if (!buffer_ || growth_ <= 0) return false;
  while (static_cast<int64_t>(byte_count_) + more > capacity_) {
    const int64_t grown = static_cast<int64_t>(capacity_) + growth_;
    if (grown > std::numeric_limits<int32_t>::max()) return false;
    auto* fresh = static_cast<uint8_t*>(mem_alloc(static_cast<int32_t>(grown)));
    // The new tail must be zero, since put() never writes the zero run byte that ends a block.
    std::memset(fresh, 0, static_cast<size_t>(grown));
    std::memcpy(fresh, buffer_, static_cast<size_t>(capacity_));
    mem_free(buffer_);
    buffer_ = fresh;
    capacity_ = static_cast<int32_t>(grown);
  }
  return true;
}

uint32_t demo_stream::word_at(int32_t pos) const {
  return static_cast<uint32_t>(buffer_[pos]) | static_cast<uint32_t>(buffer_[pos + 1]) << 8 |
         static_cast<uint32_t>(buffer_[pos + 2]) << 16 | static_cast<uint32_t>(buffer_[pos + 3]) << 24;
}

bool demo_stream::put(uint32_t word) {
  if (!buffer_ || growth_ <= 0) return false;  // a stream read from a file takes no words
  int32_t index = -1;
  for (int32_t i = dict_used_ - 1; i >= 0; --i) {
    if (word_at(block_ + 4 * i) == word) {
      index = i;
      break;
    }
  }
  if (index >= 0 && run_ >= 0 && (buffer_[run_] & 7) == index && (buffer_[run_] >> 3) < max_run) {
    // Adding 8 raises the count in bits 3 to 7: index 2 seen once is 10, twice 18 and 31 times
    // 250, where a further 8 would overflow the byte.
    buffer_[run_] = static_cast<uint8_t>(buffer_[run_] + 8);
    return true;
  }
  if (index < 0) {
    if (dict_used_ == block_words) {
      // The byte after the last run stays 0 and ends the block.
      if (!reserve(40)) return false;
      // With the last run at 41, byte 42 ends the block and align4(43) starts the next at 44. The
      // 40 counted below covers 32 dictionary bytes, the end byte and up to 3 of padding.
      block_ = align4(run_ + 2);
      dict_used_ = 0;
      run_ = -1;
      byte_count_ += 40;
    }
    index = dict_used_++;
    uint8_t* w = buffer_ + block_ + 4 * index;
    w[0] = static_cast<uint8_t>(word);
    w[1] = static_cast<uint8_t>(word >> 8);
    w[2] = static_cast<uint8_t>(word >> 16);
    w[3] = static_cast<uint8_t>(word >> 24);
  }
  if (!reserve(1)) return false;
  run_ = run_ < 0 ? block_ + 4 * block_words : run_ + 1;
  buffer_[run_] = static_cast<uint8_t>(index | 8);
  byte_count_ += 1;
  return true;
}

bool demo_stream::get(uint32_t& word) {
  if (!buffer_) return false;
  if (!read_started_) {
    read_started_ = true;
    read_block_ = 0;
    read_run_ = 4 * block_words;
    read_taken_ = 0;
    if (read_run_ >= capacity_ || (buffer_[read_run_] >> 3) == 0) read_run_ = capacity_;  // empty
  }
  for (;;) {
    if (read_run_ >= capacity_) return false;
    const uint8_t run = buffer_[read_run_];
    const int32_t count = run >> 3;
    if (count > 0) {
      if (count > read_taken_) {
        const int32_t at = read_block_ + 4 * (run & 7);
        if (at + 4 > capacity_) return false;
        ++read_taken_;
        word = word_at(at);
        return true;
      }
      ++read_run_;
      read_taken_ = 0;
      continue;
    }
    // End of the block's runs: the next block, unless its first run is empty.
    const int32_t next = align4(read_run_ + 1);
    // Rounding up from the end byte matches put(): an end byte at 42 gives block 44, whose first
    // run is at 76.
    const int64_t first = static_cast<int64_t>(next) + 4 * block_words;
    if (first >= capacity_ || (buffer_[first] >> 3) == 0) {
      read_run_ = capacity_;
      return false;
    }
    read_block_ = next;
    read_run_ = static_cast<int32_t>(first);
    read_taken_ = 0;
  }
}

}  // namespace zv
