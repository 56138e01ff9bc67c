/*
 * Turns a terrain description into one chunk-form token stream, as text or binary, and builds the
 * text of portal mesh files. Both terrain entry points run the same write routine, which feeds
 * keywords, numbers and strings to a sink that alone knows the chosen form, so the two forms
 * cannot drift apart in token order. Errors collect in the sink while writing goes on, and the
 * result is handed over only at the end. The mesh functions build their strings directly, without
 * the sink, and report no errors.
 */
#include "tools/terx/terx_writer.h"

#include <cstdio>

#include "tools/chunk/nibf_writer.h"

namespace zv::tools {

namespace {

// The values of a chunk file in the order the reader takes them, in one of the two forms.
class token_sink {
public:
  explicit token_sink(bool binary) : binary_(binary) {}

  bool id(const std::string& text) {
    if (binary_) return nibf_.id(text) || fail("keyword too long: " + text);
    text_ += text;
    text_ += ' ';
    return true;
  }
  void int32(int32_t v) {
    if (binary_) {
      nibf_.int32(v);
    } else {
      text_ += std::to_string(v);
      text_ += ' ';
    }
  }
  void float32(float v) {
    if (binary_) {
      nibf_.float32(v);
      return;
    }
    // Nine significant digits are enough for a float to read back as the same value; the longest
    // form, such as "-1.17549435e-38 ", fits the buffer easily.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g ", static_cast<double>(v));
    text_ += buffer;
  }
  bool string(const std::string& s) {
    if (binary_) return nibf_.string(s) || fail("string too long: " + s);
    text_ += '"';
    for (char c : s) {
      if (c == '"') text_ += '\\';
      text_ += c;
    }
    text_ += "\" ";
    return true;
  }
  void line() {
    if (!binary_) text_ += '\n';
  }
  // Keeps only the first reason and returns false, so callers can ignore the result of each write
  // and still fail in result().
  bool fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  // On failure the caller's out is left untouched.
  bool result(std::string& out, std::string* error) const {
    if (!error_.empty()) {
      if (error) *error = error_;
      return false;
    }
    out = binary_ ? std::string(nibf_.view()) : text_;
    return true;
  }

private:
  bool binary_;
  std::string text_;
  nibf_writer nibf_;
  std::string error_;
};

// Walks the nodes with an explicit stack, so a deep tree cannot exhaust the call stack. With the
// default root of 0, an empty node table is refused here.
void write_tree(const terx_description& d, token_sink& out) {
  const int count = static_cast<int>(d.nodes.size());
  if (d.root < 0 || d.root >= count) {
    out.fail("root outside the node table");
    return;
  }
  std::vector<bool> seen(d.nodes.size(), false);
  std::vector<int> pending{d.root};
  while (!pending.empty()) {
    const int i = pending.back();
    pending.pop_back();
    // Also stops cycles: a node whose left child is itself would otherwise be pushed and written
    // forever.
    if (seen[static_cast<size_t>(i)]) {
      out.fail("node " + std::to_string(i) + " reached twice");
      return;
    }
    seen[static_cast<size_t>(i)] = true;
    const terx_node& n = d.nodes[static_cast<size_t>(i)];
    for (float v : n.point) out.float32(v);
    for (float v : n.normal) out.float32(v);
    // An empty but present list still writes "facerefs 0"; an absent one writes nothing.
    if (n.facerefs) {
      out.id("facerefs");
      out.int32(static_cast<int32_t>(n.facerefs->size()));
      for (const auto& [a, b] : *n.facerefs) {
        out.int32(a);
        out.int32(b);
      }
    }
    if (!n.sector.empty()) {
      out.id("sector");
      out.string(n.sector);
    }
    // Both indices are checked before being pushed, so each popped index is valid for the table.
    for (int child : {n.left, n.right}) {
      if (child >= count || child < -1) {
        out.fail("child " + std::to_string(child) + " outside the node table");
        return;
      }
    }
    out.id(n.left >= 0 ? "left" : "null");
    out.id(n.right >= 0 ? "right" : "null");
    out.line();
    // Right goes first because the stack is last in, first out: for left 1 and right 2, node 1 and
    // its whole subtree are written before node 2.
    if (n.right >= 0) pending.push_back(n.right);
    if (n.left >= 0) pending.push_back(n.left);
  }
}

bool write(const terx_description& d, bool binary, std::string& out, std::string* error) {
  token_sink s(binary);
  s.id("regions");
  s.line();
  for (const terx_region& r : d.regions) {
    if (r.meshes.empty()) s.fail("region " + r.name + " has no mesh");
    s.id("region");
    s.string(r.name);
    if (r.ambient) {
      s.id("ambient");
      for (float v : *r.ambient) s.float32(v);
    }
    for (const std::string& m : r.meshes) {
      s.id("meshfile");
      s.string(m);
    }
    s.line();
  }
  s.id("chunkend");
  s.line();
  s.id("portals");
  s.line();
  for (const terx_portal& p : d.portals) {
    s.id("portal");
    s.string(p.first);
    s.string(p.second);
    s.id("mesh");
    s.string(p.mesh);
    s.line();
  }
  s.id("chunkend");
  s.line();
  if (d.node_count) {
    s.id("bsp_node");
    // A declared count replaces the real one without being compared to it.
    s.int32(d.declared_nodes.value_or(static_cast<int32_t>(d.nodes.size())));
    s.line();
  }
  if (d.sector_count) {
    int32_t sectors = 0;
    for (const terx_node& n : d.nodes) sectors += n.sector.empty() ? 0 : 1;
    s.id("bsp_sect");
    s.int32(d.declared_sectors.value_or(sectors));
    s.line();
  }
  if (d.root >= 0) {
    s.id("bsp_tree");
    s.line();
    write_tree(d, s);
  }
  s.id("chunkend");
  s.line();
  return s.result(out, error);
}

void append_mesh(std::string& out, const polygon_mesh& mesh) {
  char buffer[96];
  for (const auto& v : mesh.vertices) {
    std::snprintf(buffer, sizeof buffer, "vert %.9g %.9g %.9g\n", static_cast<double>(v[0]),
                  static_cast<double>(v[1]), static_cast<double>(v[2]));
    out += buffer;
  }
  for (const auto& f : mesh.faces) {
    std::snprintf(buffer, sizeof buffer, "face %d %d %d 0\n", f[0], f[1], f[2]);
    out += buffer;
  }
  out += "chunkend\n";
}

}  // namespace

bool terx_text(const terx_description& d, std::string& out, std::string* error) { return write(d, false, out, error); }

bool terx_binary(const terx_description& d, std::string& out, std::string* error) { return write(d, true, out, error); }

std::string polygon_mesh_text(const polygon_mesh& mesh) {
  std::string out;
  append_mesh(out, mesh);
  return out;
}

std::string portal_file_text(const std::vector<std::pair<std::string, polygon_mesh>>& portals) {
  std::string out = "portals " + std::to_string(portals.size()) + "\n";
  for (const auto& [name, mesh] : portals) {
    out += "portal mesh \"" + name + "\"\n";
    append_mesh(out, mesh);
    // Closes the portal; the "chunkend" from append_mesh closed only its mesh block.
    out += "chunkend\n";
  }
  return out;
}

}  // namespace zv::tools
