/*
 * Runs os_file, the folder texts behind relative names and the stdio wrappers on real files in a
 * temporary folder. The fixture makes that folder the data folder, which is shared state, so a.txt
 * resolves into it until TearDown clears the setting. Tests compare reported state or bytes on
 * disc; the read-ahead test instead follows a plain descriptor step by step. A failed open quietly
 * leaves a closed object, while reading without a readable file, overlong folder texts and sizes
 * beyond signed 32 bits are fatal.
 */
#include "core/files/os_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/host_path.h"
#include "core/testing/temp_folder.h"

namespace zv {
namespace {

using testing_support::temp_folder;

class OsFile : public ::testing::Test {
protected:
  void SetUp() override {
    set_data_folder(pooled_string(dir.engine().c_str()));
    forget_host_folders();
  }
  void TearDown() override { set_data_folder(pooled_string()); }
  pooled_string in_dir(const char* rest) const { return pooled_string((dir.engine() + rest).c_str()); }
  temp_folder dir;
};

TEST_F(OsFile, relative_names_get_the_data_folder_absolute_ones_do_not) {
  dir.write("a.txt", "A");
  struct row {
    std::string name;
    std::string stored;
  } const rows[] = {
      {"a.txt", dir.engine() + "a.txt"},
      {"C:\\x\\a.txt", "C:\\x\\a.txt"},
      {"\\x\\a.txt", "\\x\\a.txt"},
      {dir.engine() + "a.txt", dir.engine() + "a.txt"},
  };
  for (const row& r : rows) {
    // The name is stored whether or not the open succeeds, so C:\x\a.txt needs no such file. A
    // file opened under a root behaves differently and has no name after a miss.
    os_file f(pooled_string(r.name.c_str()), os_open_read);
    EXPECT_STREQ(f.get_name().c_str(), r.stored.c_str()) << r.name;
  }
  os_file f(pooled_string("a.txt"), os_open_read);
  EXPECT_TRUE(f.is_open());
}

// Under a root, the name is the root's text and the path of the last open that found its file, and
// nothing after an open that found none, whether or not it was asked for in between.
TEST_F(OsFile, a_file_opened_under_a_root_is_named_by_its_last_open) {
  dir.write("Data/a.txt", "A");
  dir.write("Data/b.txt", "B");
  host_root root;
  root.set((dir.engine() + "Data\\").c_str());
  const std::string data = dir.engine() + "Data\\";
  struct row {
    const char* name;
    std::vector<const char*> opens;  // "?" asks for the name there, "-" closes
    std::string named;
  } const rows[] = {
      {"one open", {"a.txt"}, data + "a.txt"},
      {"closed after it", {"a.txt", "-"}, data + "a.txt"},
      {"a second open", {"a.txt", "b.txt"}, data + "b.txt"},
      {"asked, then a second open", {"a.txt", "?", "b.txt"}, data + "b.txt"},
      {"then a miss", {"a.txt", "missing.txt"}, ""},
      {"asked, then a miss", {"a.txt", "?", "missing.txt"}, ""},
  };
  for (const row& r : rows) {
    os_file f;
    for (const char* step : r.opens) {
      // Asking in the middle must not freeze the answer: the name given for a.txt may not survive
      // the open of b.txt or of a missing file.
      if (std::strcmp(step, "?") == 0) {
        (void)f.get_name();
      } else if (std::strcmp(step, "-") == 0) {
        f.close();
      } else {
        f.open_under(root, step, os_open_read);
      }
    }
    EXPECT_EQ(std::string(f.get_name().c_str()), r.named) << r.name;
  }
}

// Reads ahead or not, a read-only file gives what an unbuffered descriptor gives: the same bytes,
// counts, at_end, positions and seek answers, on a fixed random walk of small and large reads and
// seeks of every mode (inside the block read ahead, outside it, before the start, past the end).
TEST_F(OsFile, reading_ahead_gives_what_the_descriptor_gives) {
  // Three full blocks and 777 bytes, so the walk meets block borders and a last block that is only
  // partly filled.
  std::string bytes(3 * os_file::read_ahead + 777, '\0');
  unsigned seed = 99;
  // The seed is fixed, so each run takes the same walk. The comma first steps the generator, whose
  // unsigned overflow wraps by definition, then yields a value from 0 to n-1; the shift drops the
  // low bits, which repeat soonest in such a generator.
  const auto next = [&seed](unsigned n) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % n; };
  for (char& c : bytes) c = static_cast<char>(next(256));
  dir.write("walk.bin", bytes);
  os_file f;
  f.set_read_ahead(true);
  f.open(pooled_string("walk.bin"), os_open_read);
  ASSERT_TRUE(f.is_open());
  // A separate open has its own file position, so the two sides advance independently.
  const int fd = ::open((dir.path() + "/walk.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<char> got(2 * os_file::read_ahead), want(got.size());
  const int32_t size = static_cast<int32_t>(bytes.size());
  for (int step = 0; step < 3000; ++step) {
    const unsigned what = next(10);
    // Of ten outcomes, four read 0 to 63 bytes, two read up to just under two blocks, and four
    // seek.
    if (what < 6) {
      const int32_t count = static_cast<int32_t>(what < 4 ? next(64) : next(static_cast<unsigned>(got.size())));
      const int32_t n = f.read(got.data(), count);
      const ssize_t m = ::read(fd, want.data(), static_cast<size_t>(count));
      ASSERT_EQ(n, m) << "step " << step;
      ASSERT_EQ(std::memcmp(got.data(), want.data(), static_cast<size_t>(n)), 0) << "step " << step;
      // at_end reports a short read, not a position: reading exactly the remaining bytes leaves it
      // false, and so does asking for 0 bytes.
      ASSERT_EQ(f.at_end(), n < count) << "step " << step;
    } else {
      const int32_t mode = static_cast<int32_t>(next(3));
      // From the start the offset runs from -100 to size + 99; from the position or the end it
      // runs from about -size/2 to size/2 + 200. Both ranges reach past the borders of the file.
      const int32_t offset = static_cast<int32_t>(next(static_cast<unsigned>(size) + 200)) - (mode == 0 ? 100 : size / 2);
      const int whence = mode == 1 ? SEEK_CUR : mode == 2 ? SEEK_END : SEEK_SET;
      // A seek before the start gives -1 and leaves the descriptor where it was; the tell below
      // checks that os_file stays put as well.
      const off_t at = ::lseek(fd, offset, whence);
      ASSERT_EQ(f.seek(offset, mode), at < 0 ? -1 : static_cast<int32_t>(at)) << "step " << step;
    }
    ASSERT_EQ(f.tell(), static_cast<int32_t>(::lseek(fd, 0, SEEK_CUR))) << "step " << step;
  }
  ::close(fd);
}

TEST_F(OsFile, short_read_sets_at_end) {
  dir.write("sixty.bin", std::string(60, 'x'));
  os_file f(pooled_string("sixty.bin"), os_open_read);
  ASSERT_TRUE(f.is_open());
  EXPECT_FALSE(f.at_end());
  EXPECT_EQ(f.get_size(), 60);
  char buf[100];
  EXPECT_EQ(f.read(buf, 100), 60);
  EXPECT_TRUE(f.at_end());
  EXPECT_EQ(f.read(buf, 100), 0);
  EXPECT_TRUE(f.at_end());
  f.close();
  EXPECT_FALSE(f.is_open());
  // A closed file answers as ended and with size -1, so a loop that reads until at_end stops.
  EXPECT_TRUE(f.at_end());
  EXPECT_EQ(f.get_size(), -1);
}

TEST_F(OsFile, open_flags_create_empty_or_keep) {
  dir.write("log.txt", "0123456789");
  {
    // Keeping opens at position 0 and does not append: AB replaces the first two of ten digits,
    // and the other eight remain.
    os_file f(pooled_string("log.txt"), os_open_write_keep);
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.write("AB", 2), 2);
  }
  EXPECT_EQ(dir.read("log.txt"), "AB23456789");
  {
    os_file f(pooled_string("log.txt"), os_open_create);
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.get_size(), 0);
  }
  EXPECT_EQ(dir.read("log.txt"), "");
  {
    os_file f(pooled_string("new.bin"), os_open_read_write);
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.write("xyz", 3), 3);
    EXPECT_EQ(f.seek(0, 0), 0);
    char buf[4] = {};
    EXPECT_EQ(f.read(buf, 3), 3);
    EXPECT_STREQ(buf, "xyz");
  }
  os_file none(pooled_string("none.bin"), 0x10);
  EXPECT_FALSE(none.is_open());
  EXPECT_FALSE(dir.exists("none.bin"));
  // The read bit wins over the others: a missing file is not created.
  os_file both(pooled_string("both.bin"), os_open_read | os_open_create);
  EXPECT_FALSE(both.is_open());
  EXPECT_FALSE(dir.exists("both.bin"));
}

TEST_F(OsFile, failed_open_is_silent_and_folders_are_not_files) {
  dir.make_folder("sub");
  ::testing::internal::CaptureStderr();
  // Both opens run under the capture, so the empty text shows that neither a missing file nor a
  // folder causes output on stderr.
  os_file missing(pooled_string("missing.bin"), os_open_read);
  os_file folder(pooled_string("sub"), os_open_read);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(missing.is_open());
  EXPECT_FALSE(folder.is_open());
  EXPECT_TRUE(path_is_folder(pooled_string("sub")));
  EXPECT_FALSE(path_is_file(pooled_string("sub")));
  dir.write("f.bin", "x");
  EXPECT_TRUE(path_is_file(pooled_string("F.BIN")));
  EXPECT_FALSE(path_is_folder(pooled_string("f.bin")));
  EXPECT_FALSE(path_is_file(pooled_string("nothing")));
  EXPECT_FALSE(path_is_folder(pooled_string("nothing")));
}

TEST_F(OsFile, opening_again_closes_the_first_file) {
  dir.write("one.txt", "one");
  dir.write("two.txt", "two");
  os_file f(pooled_string("one.txt"), os_open_read);
  f.open(pooled_string("two.txt"), os_open_read);
  char buf[4] = {};
  EXPECT_EQ(f.read(buf, 3), 3);
  EXPECT_STREQ(buf, "two");
  // The earlier file is given up even when the new open fails, so the object ends closed rather
  // than still on two.txt.
  f.open(pooled_string("missing.txt"), os_open_read);
  EXPECT_FALSE(f.is_open());
}

TEST_F(OsFile, seek_modes) {
  dir.write("ten.bin", "0123456789");
  os_file f(pooled_string("ten.bin"), os_open_read);
  // The rows run in order, and each reads one byte after its seek. After row one the position is
  // 4, so +2 gives 6; 10 - 2 gives 8; mode 7 counts from the start like 0 and gives 1; the read
  // moves to 2, and -1 gives 1.
  struct row {
    int32_t offset, mode, position;
    char next;
  } const rows[] = {{3, 0, 3, '3'}, {2, 1, 6, '6'}, {-2, 2, 8, '8'}, {1, 7, 1, '1'}, {-1, 1, 1, '1'}};
  for (const row& r : rows) {
    EXPECT_EQ(f.seek(r.offset, r.mode), r.position) << r.offset << "," << r.mode;
    EXPECT_EQ(f.tell(), r.position);
    char c = 0;
    EXPECT_EQ(f.read(&c, 1), 1);
    EXPECT_EQ(c, r.next);
  }
}

TEST_F(OsFile, mapping_only_for_non_empty_read_only_files) {
  dir.write("data.bin", "mapped");
  dir.write("empty.bin", "");
  os_file f(pooled_string("data.bin"), os_open_read);
  const void* data = nullptr;
  int32_t size = -1;
  ASSERT_TRUE(f.map_read_only(data, size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(size)), "mapped");
  const void* again = nullptr;
  // Mapping again returns the same view and takes no second hold: one unmap succeeds, and the next
  // has nothing left to release.
  ASSERT_TRUE(f.map_read_only(again, size));
  EXPECT_EQ(again, data);
  EXPECT_TRUE(f.unmap());
  EXPECT_FALSE(f.unmap());

  struct row {
    const char* name;
    int32_t flags;
  } const rows[] = {{"empty.bin", os_open_read}, {"data.bin", os_open_write_keep}, {"fresh.bin", os_open_create}};
  for (const row& r : rows) {
    os_file g(pooled_string(r.name), r.flags);
    ASSERT_TRUE(g.is_open()) << r.name;
    // Set to a non-null pointer and 5, so that a refusal must clear both outputs and not merely
    // leave them alone.
    data = &size;
    size = 5;
    EXPECT_FALSE(g.map_read_only(data, size)) << r.name;
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
  }
  os_file closed;
  EXPECT_FALSE(closed.map_read_only(data, size));
}

TEST_F(OsFile, folder_texts) {
  set_root_folder(pooled_string("/game\\"));
  EXPECT_STREQ(get_root_folder(), "/game\\");
  EXPECT_STREQ(get_data_folder(), dir.engine().c_str());
  // One leading "\" or "/" is enough, and so is a drive letter with a colon, even without a
  // separator after it as in C:x.
  EXPECT_TRUE(is_absolute_path("\\x"));
  EXPECT_TRUE(is_absolute_path("/x"));
  EXPECT_TRUE(is_absolute_path("C:x"));
  EXPECT_FALSE(is_absolute_path("x\\y"));
  EXPECT_FALSE(is_absolute_path(""));
  // TearDown clears only the data folder, so the root folder is put back here.
  set_root_folder(pooled_string());
}

TEST_F(OsFile, fatal_read_failure_and_overlong_folders) {
  ZV_EXPECT_FATAL(
      {
        os_file f;
        char c;
        f.read(&c, 1);
      },
      "Something weird about file ");
  dir.write("w.bin", "x");
  ZV_EXPECT_FATAL(
      {
        os_file f(pooled_string("w.bin"), os_open_create);
        char c;
        f.read(&c, 1);
      },
      "Something weird about file .*w\\.bin");
  // One character over each limit is fatal, 384 and 256; 383 is still accepted for the data
  // folder, as checked below.
  ZV_EXPECT_FATAL(set_data_folder(pooled_string(std::string(384, 'd').c_str())), "Data folder longer than 383");
  ZV_EXPECT_FATAL(set_root_folder(pooled_string(std::string(256, 'r').c_str())), "Root folder longer than 255");
  set_data_folder(pooled_string(std::string(383, 'd').c_str()));
  EXPECT_EQ(std::string(get_data_folder()).size(), 383u);
}

TEST_F(OsFile, stdio_wrappers) {
  const std::string path = dir.path() + "/stdio.bin";
  // Low bits 3 are no mode; reading needs the file.
  EXPECT_EQ(fopen_flags(path.c_str(), 3), nullptr);
  EXPECT_EQ(fopen_flags(path.c_str(), 7), nullptr);
  EXPECT_EQ(fopen_flags(path.c_str(), 0), nullptr);
  EXPECT_EQ(fopen_flags(path.c_str(), 4), nullptr);
  // 1 is "wb": empties; 2 is "ab": appends; 4 is "rt".
  std::FILE* w = fopen_flags(path.c_str(), 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(stdio_write(w, "hello", 5), 5);
  stdio_close(w);
  std::FILE* a = fopen_flags(path.c_str(), 2);
  EXPECT_EQ(stdio_write(a, "!", 1), 1);
  stdio_close(a);
  EXPECT_EQ(dir.read("stdio.bin"), "hello!");

  std::FILE* r = fopen_flags((dir.engine() + "STDIO.BIN").c_str(), 4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(stdio_size(r), 6);
  char buf[8] = {};
  EXPECT_EQ(stdio_read(r, buf, 2), 2);
  // Modes here differ from os_file::seek: 0 counts from the current position and 1 from the start.
  // After "he", staying gives 'l' and rewinding gives 'h'; -1 from the end leaves one byte, so a
  // read of 8 returns 1.
  EXPECT_EQ(stdio_seek(r, 0, 0), 0);  // stays
  EXPECT_EQ(stdio_read(r, buf, 1), 1);
  EXPECT_EQ(buf[0], 'l');
  EXPECT_EQ(stdio_seek(r, 0, 1), 0);  // rewinds
  EXPECT_EQ(stdio_read(r, buf, 1), 1);
  EXPECT_EQ(buf[0], 'h');
  EXPECT_EQ(stdio_seek(r, -1, 2), 0);
  EXPECT_EQ(stdio_read(r, buf, 8), 1);
  EXPECT_EQ(buf[0], '!');
  stdio_close(r);
  EXPECT_EQ(fopen_flags((dir.engine() + "missing").c_str(), 4), nullptr);
}

TEST_F(OsFile, stdio_wrappers_take_a_null_stream) {
  char buf[4];
  // A null stream is answered as a failure, -1 for seek and size and 0 for bytes moved, and
  // closing it is allowed.
  EXPECT_EQ(stdio_seek(nullptr, 0, 1), -1);
  EXPECT_EQ(stdio_read(nullptr, buf, 4), 0);
  EXPECT_EQ(stdio_write(nullptr, buf, 4), 0);
  EXPECT_EQ(stdio_size(nullptr), -1);
  stdio_close(nullptr);
}

TEST_F(OsFile, a_fifo_or_device_is_never_opened_and_never_blocks) {
  ASSERT_EQ(::mkfifo((dir.path() + "/pipe").c_str(), 0600), 0);
  // Both routes are tried, below the data folder and by absolute path. A blocking open would hang
  // the test, as nothing holds the other end of the pipe.
  for (int32_t flags : {os_open_read, os_open_create, os_open_write_keep}) {
    os_file relative(pooled_string("pipe"), flags);
    EXPECT_FALSE(relative.is_open()) << flags;
    os_file absolute(in_dir("pipe"), flags);
    EXPECT_FALSE(absolute.is_open()) << flags;
  }
  os_file device(pooled_string("/dev/zero"), os_open_read);
  EXPECT_FALSE(device.is_open());
}

class OsFileDeathTest : public OsFile {};

TEST_F(OsFileDeathTest, a_file_over_2_gb_is_fatal_when_its_size_is_asked) {
  // Sizes are 32-bit: the low bits of 4 GB + 69 bytes would say 69.
  dir.write("huge.bin", "");
  // truncate extends the empty file without writing data, so little disc space is needed where
  // sparse files are supported. The open succeeds; only asking for the size is fatal.
  ASSERT_EQ(::truncate((dir.path() + "/huge.bin").c_str(), (int64_t{1} << 32) + 69), 0);
  os_file f(pooled_string("huge.bin"), os_open_read);
  ASSERT_TRUE(f.is_open());
  ZV_EXPECT_FATAL(f.get_size(), "File .*huge\\.bin is too large: 4294967365 bytes");
  dir.write("max.bin", "");
  ASSERT_EQ(::truncate((dir.path() + "/max.bin").c_str(), INT32_MAX), 0);
  os_file max(pooled_string("max.bin"), os_open_read);
  EXPECT_EQ(max.get_size(), INT32_MAX);
}

}  // namespace
}  // namespace zv
