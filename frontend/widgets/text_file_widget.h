#pragma once
// text_file_widget: the lines of a text file, or lines scripts give it, handed out one at a time
// (the tips of a loading screen) or made into text_widget children that show them.
//
// Rules of the room:
// - At most 1024 lines, each of at most 255 characters while it is read from a file: a longer line
//   is cut, the lines past the 1024th are left out, each with one warning naming the file.
// - A file is read through the file manager while a level package is set, else straight from the
//   data folder, and the two split lines differently (kept as the data relies on them):
//   through the file manager a line runs up to and including its carriage return (or a byte 255),
//   so the line feed after it begins the next line; a line of at most two characters is kept as a
//   single space; a last line without its end is lost. From disk lines end at line feeds, a
//   carriage return before one is dropped, empty lines are skipped (and not counted) and a last
//   line without its line feed is kept.
// - A selector of n keeps only line n (counted from 1); -1 keeps every line.
// - A missing file leaves the widget not loaded, with no lines added; reading never ends the
//   program. The file manager's handle of the file read last stays open until the next read or the
//   widget's end.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "frontend/widgets/widget.h"

namespace zv {

class text_file_widget : public widget {
public:
  static constexpr int max_lines = 1024;
  static constexpr int max_line_length = 255;

  // Reads the file (loaded tells whether it could).
  text_file_widget(const char* name, widget* parent, float x, float y, const char* file_name);
  // No file.
  text_file_widget(const char* name, widget* parent, float x, float y);
  ~text_file_widget() override;

  // The children's heights summed; the first line (null without lines).
  float get_height() const override;
  const char* get_text() const override { return lines_.empty() ? nullptr : lines_.front().c_str(); }

  // The next line, from the first again after the last; null without lines.
  const char* get_line();
  // The line get_line would answer, without moving on.
  const char* peek_next_line() const;
  void rewind() { index_ = -1; }
  void add_line(const char* text);
  // The text wrapped into lines of about width characters (at white space where it can); a width
  // below 1 keeps the text whole.
  void add_large_line(const char* text, int width);
  // Removes " \n\t\r" from both ends of every line, then the empty lines at the end.
  void kill_surrounding_ws();
  void remove_all_lines();
  // Keeps line n only (it stays the selector), reads the file's lines after those held, then
  // wraps the last line held again at width.
  void read_line(const char* file_name, int n, int width);
  // A text_widget per line at (x, y) in the font, spread over their height from y by align_y
  // (0 down from y, 1 up to y, 2 centred on it, 3 a third above); y is a screen fraction.
  void make_renderable(float x, float y, const char* font_name, int align_x, int align_y, float r, float g, float b,
                       float a);

  bool is_loaded() const { return loaded_; }
  int get_num_lines() const { return static_cast<int>(lines_.size()); }
  int get_longest_length() const { return longest_; }
  const node_string& line(int i) const { return lines_[static_cast<size_t>(i)]; }
  int32_t get_file_size() const { return file_size_; }

  // The file's lines as each reader splits them (the readers' own rules, for tests and fuzzing):
  // through the file manager's bytes, or from the disk file's bytes.
  struct split_result {
    node_vector<node_string> lines;
    int longest = 0;
    bool cut_long_line = false;
    bool dropped_lines = false;
  };
  static void split_package_lines(const uint8_t* data, int32_t size, int selector, int room, split_result& out);
  static void split_disk_lines(const uint8_t* data, int32_t size, int selector, int room, split_result& out);

private:
  bool read_file();
  void store(node_string line);
  void close_handle();

  bool loaded_ = false;
  int32_t index_ = -1;
  int32_t file_size_ = 0;
  int32_t handle_ = -1;
  // Outside the string pool: a file of long lines would use up its largest buffers.
  node_vector<node_string> lines_;
  pooled_string file_name_;
  int32_t longest_ = 0;
  int32_t selector_ = -1;
};

}  // namespace zv
