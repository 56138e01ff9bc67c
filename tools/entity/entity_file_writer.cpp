/*
 * Records an entity file as a list of typed values and renders that list as text or as binary
 * chunk data. The keyword methods append through label, string, number and integer, so the list
 * keeps the order of the calls, and callers must add lines in the order the file needs. Rendering
 * only reads the list, so one writer can give both forms. Label and string look alike in the text;
 * in the binary one is a padded id, the other a string with its length.
 */
#include "tools/entity/entity_file_writer.h"

#include <cstdio>

#include "tools/chunk/nibf_writer.h"

namespace zv {

namespace {

// A token the text reader takes back unchanged: bare when it is plain, quoted otherwise.
std::string token_text(const std::string& s) {
  // An empty value has to be quoted, as a bare one would leave no token at all.
  bool plain = !s.empty();
  for (char c : s) {
    // A slash forces quotes because it could open a comment.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '/') plain = false;
  }
  if (plain) return s;
  std::string out = "\"";
  for (char c : s) {
    // The value a "b" is written as "a \"b\"".
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool entity_file_writer::label(std::string_view text) {
  // The length is checked here because binary() ignores what id() returns: an overlong label would
  // just be missing from its output.
  if (text.size() > static_cast<size_t>(nibf_writer::max_id_length)) return false;
  values_.push_back({kind_of::label, std::string(text)});
  return true;
}

bool entity_file_writer::string(std::string_view text) {
  if (text.size() > static_cast<size_t>(nibf_writer::max_string_length)) return false;
  values_.push_back({kind_of::string, std::string(text)});
  return true;
}

void entity_file_writer::number(float v) { values_.push_back({kind_of::number, {}, v}); }

void entity_file_writer::integer(int32_t v) { values_.push_back({kind_of::integer, {}, 0.0f, v}); }

void entity_file_writer::newline() { values_.push_back({kind_of::newline, {}}); }

// Keywords of the node header (node, animid, po and the kind) are recorded as strings, those of
// the chunk body (meshfile, bone, collide, chunkend) as labels. Mixing them up changes the binary
// form but not the text.
void entity_file_writer::new_format(std::string_view node_name) {
  string("NEWENT");
  newline();
  string("node");
  string(node_name);
  newline();
}

void entity_file_writer::animid(std::string_view body_part) {
  string("animid");
  string(body_part);
  newline();
}

void entity_file_writer::po(const float (&columns)[12]) {
  string("po");
  for (float c : columns) number(c);
  newline();
}

void entity_file_writer::kind(std::string_view keyword) {
  string(keyword);
  newline();
}

void entity_file_writer::meshfile(std::string_view mesh) {
  label("meshfile");
  string(mesh);
  newline();
}

void entity_file_writer::vrextern(std::string_view file) {
  label("vrextern");
  string(file);
  label("x");
  newline();
}

void entity_file_writer::bone(int16_t index) {
  label("bone");
  integer(index);
  label("x");
  newline();
}

void entity_file_writer::collide(std::string_view sub_label, std::string_view mesh, std::string_view ps2mesh) {
  label("collide");
  label(sub_label);
  // The mesh name is written only after the sub-label meshfile and is ignored otherwise. An empty
  // ps2mesh leaves out its label as well.
  if (sub_label == "meshfile") string(mesh);
  if (!ps2mesh.empty()) {
    label("ps2mesh");
    string(ps2mesh);
  }
  label("x");
  newline();
}

void entity_file_writer::chunk_end() {
  label("chunkend");
  newline();
}

void entity_file_writer::node(std::string_view member_name) {
  string("node");
  string(member_name);
  newline();
}

void entity_file_writer::translation(const float (&offset)[3], float (&columns)[12]) {
  // No rotation, and the offset in every fourth place: an offset of 5, 6, 7 gives 1 0 0 5, 0 1 0
  // 6, 0 0 1 7.
  const float c[12] = {1, 0, 0, offset[0], 0, 1, 0, offset[1], 0, 0, 1, offset[2]};
  for (int i = 0; i < 12; ++i) columns[i] = c[i];
}

// Writes a whole member, header lines first and then a body with just the bone, closed by its own
// chunkend.
void entity_file_writer::bone_member(std::string_view member_name, std::string_view body_part,
                                     const float (&offset)[3], int16_t bone_index) {
  node(member_name);
  animid(body_part);
  float columns[12];
  translation(offset, columns);
  po(columns);
  kind("entity");
  bone(bone_index);
  chunk_end();
}

void entity_file_writer::old_format(std::string_view kind_name, std::string_view vrep_file, std::string_view collision,
                                    bool with_detail) {
  string(kind_name);
  string(vrep_file);
  string("unused");
  // The detail group is five values long and moves the collision name from fourth place to ninth.
  if (with_detail) {
    string("detail:");
    number(10.0f);
    number(20.0f);
    string("low");
    string("high");
  }
  string(collision);
  newline();
}

std::string entity_file_writer::text() const {
  std::string out;
  bool line_start = true;
  for (const value& v : values_) {
    if (v.kind == kind_of::newline) {
      // A newline at the start of a line adds nothing, so the text has no blank lines.
      if (!line_start) out += '\n';
      line_start = true;
      continue;
    }
    if (!line_start) out += ' ';
    line_start = false;
    switch (v.kind) {
      case kind_of::label:
      case kind_of::string:
        out += token_text(v.text);
        break;
      case kind_of::number: {
        char b[32];
        // Nine significant digits bring any float back exactly. A whole value such as 10.0f prints
        // as 10, without a point; binary() goes by the recorded kind instead.
        std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v.number));
        out += b;
        break;
      }
      case kind_of::integer:
        out += std::to_string(v.integer);
        break;
      case kind_of::newline:
        break;
    }
  }
  // Ends the last line when no newline was recorded after it; an empty list gives empty text.
  if (!line_start) out += '\n';
  return out;
}

std::string entity_file_writer::binary() const {
  // The writer starts with its tag, so even an empty list gives four bytes.
  nibf_writer w;
  for (const value& v : values_) {
    switch (v.kind) {
      case kind_of::label: w.id(v.text); break;
      case kind_of::string: w.string(v.text); break;
      case kind_of::number: w.float32(v.number); break;
      case kind_of::integer: w.int32(v.integer); break;
      case kind_of::newline: break;
    }
  }
  return std::string(w.view());
}

std::string single_entity_text(std::string_view name, std::string_view kind, std::string_view mesh) {
  entity_file_writer w;
  w.new_format(name);
  w.kind(kind);
  // An empty mesh leaves out the whole line, so the body is then just chunkend.
  if (!mesh.empty()) w.meshfile(mesh);
  w.chunk_end();
  return w.text();
}

}  // namespace zv
