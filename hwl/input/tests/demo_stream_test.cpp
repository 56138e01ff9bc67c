/*
 * Checks a stream that packs 32-bit words into blocks, each made of an eight-word dictionary (32
 * bytes), one-byte runs and a zero byte that ends the block. The round trips put words into one
 * stream, hand a copy of its bytes to a second through adopt_bytes and compare what drain gets
 * back. Other tests feed fixtures or hand-made bytes, so the layout itself is pinned as well as
 * the round trip.
 */
#include "hwl/input/demo_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/memory.h"

namespace zv {
namespace {

std::string fixture(const char* name) {
  std::ifstream in(std::string(ZV_TEST_DATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cap of 100000 words turns a stream that never reports its end into a failed comparison
// instead of a hang.
node_vector<uint32_t> drain(demo_stream& s) {
  node_vector<uint32_t> words;
  uint32_t w;
  while (words.size() < 100000 && s.get(w)) words.push_back(w);
  return words;
}

// A stream over bytes, as a recording file is read (the end word left off).
void adopt_bytes(demo_stream& s, const std::string& bytes) {
  auto* buffer = static_cast<uint8_t*>(mem_alloc(static_cast<int>(bytes.size())));
  std::memcpy(buffer, bytes.data(), bytes.size());
  s.adopt(buffer, static_cast<int32_t>(bytes.size()));
}

TEST(DemoStream, an_empty_frame_is_four_zero_words_in_125_bytes) {
  demo_stream s;
  s.init(10000);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.put(0));
  ASSERT_EQ(s.byte_count(), 121);
  const std::string file = fixture("empty_frame.dem");
  ASSERT_EQ(file.size(), 125u);
  EXPECT_EQ(std::memcmp(s.data(), file.data(), 121), 0);

  demo_stream r;
  adopt_bytes(r, file.substr(0, 121));
  EXPECT_EQ(drain(r), (node_vector<uint32_t>{0, 0, 0, 0}));
}

// A run byte holds its count in the upper five bits and a dictionary index in the lower three, so
// 31 is the largest count. Forty sevens at index 0 become 31 + 9, the bytes 248 and 72.
TEST(DemoStream, a_long_repeat_takes_runs_of_at_most_31) {
  demo_stream s;
  s.init(10000);
  for (int i = 0; i < 40; ++i) s.put(7);
  EXPECT_EQ(s.data()[32], 31 << 3);
  EXPECT_EQ(s.data()[33], 9 << 3);
  EXPECT_EQ(s.data()[34], 0);
  demo_stream r;
  adopt_bytes(r, std::string(reinterpret_cast<const char*>(s.data()), s.byte_count()));
  EXPECT_EQ(drain(r), node_vector<uint32_t>(40, 7));
}

// The dictionary holds eight different words. Eight runs fill bytes 32 to 39 and the zero sits at
// 40, so the next block starts at 44, the next multiple of four, and its runs at 44 + 32 = 76.
TEST(DemoStream, a_ninth_word_opens_a_block_on_the_next_boundary) {
  demo_stream s;
  s.init(10000);
  for (uint32_t w = 1; w <= 9; ++w) s.put(w * 0x01010101u);
  EXPECT_EQ(s.byte_count(), 120 + 8 + 40 + 1);
  EXPECT_EQ(s.data()[39], (1 << 3) | 7);  // the eighth run
  EXPECT_EQ(s.data()[40], 0);              // ends the first block
  EXPECT_EQ(s.data()[44], 9);              // the new block's first dictionary word
  EXPECT_EQ(s.data()[76], 1 << 3);         // and its first run
  demo_stream r;
  adopt_bytes(r, std::string(reinterpret_cast<const char*>(s.data()), s.byte_count()));
  const node_vector<uint32_t> words = drain(r);
  ASSERT_EQ(words.size(), 9u);
  EXPECT_EQ(words[8], 9 * 0x01010101u);
}

TEST(DemoStream, the_buffer_grows_by_its_first_size) {
  demo_stream s;
  s.init(121);  // rounded to 124
  EXPECT_EQ(s.capacity(), 124);
  node_vector<uint32_t> words;
  for (uint32_t i = 0; i < 600; ++i) {
    // Twenty-three different values overflow the eight-word dictionary again and again, which
    // forces many blocks and so the growth.
    words.push_back(i % 23);
    ASSERT_TRUE(s.put(i % 23));
  }
  EXPECT_EQ(s.capacity() % 124, 0);
  EXPECT_LE(s.byte_count(), s.capacity());
  demo_stream r;
  adopt_bytes(r, std::string(reinterpret_cast<const char*>(s.data()), s.byte_count()));
  EXPECT_EQ(drain(r), words);
}

TEST(DemoStream, small_or_missing_buffers_take_no_words) {
  demo_stream s;
  s.init(100);
  EXPECT_EQ(s.byte_count(), 120);
  EXPECT_FALSE(s.put(1));
  demo_stream none;
  EXPECT_FALSE(none.put(1));
  uint32_t w;
  EXPECT_FALSE(none.get(w));
}

TEST(DemoStream, reads_stop_at_the_end_of_a_cut_stream) {
  const std::string cut = fixture("cut_in_dictionary.dem");
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut in the dictionary", cut.substr(0, cut.size() - 4)},
      {"a run naming a word past the end", std::string(32, '\0') + std::string(1, '\x0F')},
      {"runs to the very end", std::string(32, '\x11') + std::string(8, '\x08')},
      {"empty", std::string()},
  };
  for (const auto& c : cases) {
    demo_stream r;
    adopt_bytes(r, c.bytes);
    EXPECT_LE(drain(r).size(), 8u) << c.name;
  }
  // A first block without runs ends the stream, whatever follows.
  std::string lead(200, '\0');
  // If the reader skipped the empty block, it would go on at byte 36, find this run at 36 + 32 and
  // return one word.
  lead[36 + 32] = 8;
  demo_stream r;
  adopt_bytes(r, lead);
  EXPECT_TRUE(drain(r).empty());
}

}  // namespace
}  // namespace zv
