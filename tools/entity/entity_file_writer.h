#pragma once
// entity_file_writer: writes entity files (".ent", new and old style) and entity extension files
// (".enx") for the tests, fuzz seeds and the sample game, in the text form and, for ".ent", the
// binary ("NIBF") twin that reads the same.
//
// A file is a stream of values in the order their reader takes them; the writer keeps the stream
// typed (labels, strings, numbers) so one description gives both forms: the text form writes each
// value as a token (strings quoted when they must be), the binary form writes labels as 16-byte
// ids, strings with their length and numbers as 4 bytes. The helpers below write the layouts the
// engine reads; raw values make broken files on purpose.
// Refused (false, nothing written): a label over 16 characters, a string over 255.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class entity_file_writer {
public:
  // ---- values ----
  bool label(std::string_view text);   // a chunk label (read as an id)
  bool string(std::string_view text);  // a name or keyword (read as a string)
  void number(float value);
  void integer(int32_t value);
  void newline();                      // text layout only

  // ---- ".ent", new style ----
  // "NEWENT", "node" and the node's name; then optionally animid / po, then one kind keyword.
  void new_format(std::string_view node_name);
  void animid(std::string_view body_part);
  // The 12 numbers of a "po", column by column.
  void po(const float (&columns)[12]);
  void kind(std::string_view keyword);
  // Labels of the entity chunk of kind "entity".
  void meshfile(std::string_view mesh);
  void vrextern(std::string_view file);
  void bone(int16_t index);
  // "collide" with its sub-label ("capsule", "visrep", "meshfile" + name) and the token after it;
  // ps2mesh, when not empty, is written as "ps2mesh" <name> <token>.
  void collide(std::string_view sub_label, std::string_view mesh = {}, std::string_view ps2mesh = {});
  void chunk_end();

  // ---- conglomerate node chunks ----
  // "node" and the member's name. Optionally animid / po follow, then the member's kind (kind()),
  // its chunk and chunk_end(); the nodes inside it come next, then the node's own chunk_end().
  void node(std::string_view member_name);
  // A member of kind "entity" riding on bone `bone` of the skinned mesh, placed at offset from its
  // parent and named body_part for the animations: node, animid, po, "entity", "bone", the entity
  // chunk's end. The node itself is left open for the members inside it.
  void bone_member(std::string_view member_name, std::string_view body_part, const float (&offset)[3], int16_t bone);
  // The 12 numbers of a po that only translates by offset.
  static void translation(const float (&offset)[3], float (&columns)[12]);

  // ---- ".ent", old style ----
  // kind name, visual rep file, an ignored string, optionally "detail:" with its four values, the
  // collision token ("capsule", "none" or a collision mesh file).
  void old_format(std::string_view kind_name, std::string_view vrep_file, std::string_view collision,
                  bool with_detail = false);

  // ---- ".enx" ----
  // A section label, then its keywords and values through string / number / integer.
  void section(std::string_view label) { newline(), string(label), newline(); }

  // The text form (tokens separated by blanks and the newlines asked for).
  std::string text() const;
  // The binary form: "NIBF" and the values.
  std::string binary() const;

private:
  enum class kind_of : uint8_t { label, string, number, integer, newline };
  struct value {
    kind_of kind;
    std::string text;
    float number = 0.0f;
    int32_t integer = 0;
  };
  std::vector<value> values_;
};

// The text of a new-style entity file of one node: its kind and, when given, its mesh.
std::string single_entity_text(std::string_view name, std::string_view kind, std::string_view mesh = {});

}  // namespace zv
