#pragma once
// Path splitting: the engine names files by paths such as levels\m1\m1.scn and hands the file
// manager a name, an extension and a folder hint, never a full path. Only the backslash separates
// folders (a "/" is an ordinary character); case is kept. directory + name + extension always gives
// back the path. Touches no file and never fails.

#include "core/base/pooled_string.h"

namespace zv {

struct path_parts {
  pooled_string directory;  // the folder part with its trailing backslash, or empty
  pooled_string name;       // no folder, no extension
  pooled_string extension;  // from the last "." after the last backslash, point included; or empty
};

void split_path(path_parts& out, const pooled_string& path);

}  // namespace zv
