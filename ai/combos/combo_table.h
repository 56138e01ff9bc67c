#pragma once
// combo_table: an AI's melee combo table (moves and the links between them), read from melee
// combo files.
//
// Rules of the room:
// - The AI component owns its table ("combo_file" makes it); a copied AI gets a copy.
// - The moves, links and the file reader belong to a later item; until then a table keeps the
//   names of the files read into it.
// - Main thread only.

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

struct combo_move;

class combo_table {
public:
  combo_table() = default;
  combo_table(const combo_table&) = delete;
  combo_table& operator=(const combo_table&) = delete;
  virtual ~combo_table() = default;

  // Reads a melee combo file into the table (mode 0: the file's moves replace the table's).
  virtual void read(const pooled_string& file_name, int mode) { files.push_back(file_name); }
  virtual void copy_from(const combo_table& other) { files = other.files; }

  node_vector<pooled_string> files;
};

}  // namespace zv
