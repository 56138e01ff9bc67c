#include "core/text/split_path.h"

namespace zv {

void split_path(path_parts& out, const pooled_string& path) {
  const int length = path.length();
  const int slash = path.rfind_char('\\');
  const int name_start = slash + 1;
  // A point inside the folder part does not start an extension.
  int dot = path.rfind_char('.');
  if (dot < name_start) dot = -1;
  out.directory = path.substr(0, name_start);
  if (dot >= 0) {
    out.name = path.substr(name_start, dot - name_start);
    out.extension = path.substr(dot, length - dot);
  } else {
    out.name = path.substr(name_start, length - name_start);
    out.extension = pooled_string();
  }
}

}  // namespace zv
