// The scene reader: a level is its scene file (".scn": a word, the terrain's name, the script
// executable, then sections) and its instance file (".sin": sections only), both read by one
// reader that knows sixteen section headers and accepts them only in their fixed order.
#include <cmath>
#include <memory>

#include "ai/ai_services.h"
#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/config/localizer.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/maker/entity_maker.h"
#include "frontend/frontend_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/platform/platform_api.h"
#include "items/items_services.h"
#include "script/chunk_value_source.h"
#include "script/script_object.h"
#include "visual/visual_services.h"
#include "world/controllers/gravity_controller.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/dynamics/world_parts.h"
#include "world/entity_kinds.h"
#include "world/hook_calls.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {

namespace {

// The section headers, in the one order the reader accepts them.
enum section : int {
  // The values index section_headers, so the two lists change together. read() starts its walk at
  // material_groups, so the first value is a header that is_header knows but no section reader
  // handles.
  gfx_buffer_size, material_groups, surface_types, variants, entities_section, entity_info, entity_detail, maps,
  char_groups, triggers, script_instances, paths, camera_paths, region_ambient_sounds, crawl_boxes_section,
  camera_boxes_section, section_count
};
// Sized by section_count, so a string left out still compiles and leaves a null pointer in the
// last place, which the comparisons would then read.
constexpr const char* section_headers[section_count] = {
    "gfx_buffer_size:", "material_groups:", "surface_types:", "variants:",     "entities:",
    "entity_info:",     "entity_detail:",   "maps:",          "char_groups:",  "triggers:",
    "script_instances:", "paths:",          "camera_paths:",  "region_ambient_sounds:", "crawl_boxes:",
    "camera_boxes:"};

// The fatal message in read_surface_types spells this range out as 0 to 7; change both together.
constexpr int surface_count = 8;

bool is_header(const pooled_string& word) {
  for (const char* h : section_headers) {
    if (word == h) return true;
  }
  return false;
}

// The hook is optional: with none set, a load runs the same without a meter.
void meter() {
  if (world_dynamics_system::advance_load_meter != nullptr) world_dynamics_system::advance_load_meter();
}
void pump() { call_hook(get_platform_services().process_window_messages); }

// Whether the file system has the file of that path (its folder as the hint).
bool file_known(const pooled_string& path) {
  // With no file manager no file counts as known, so open_scene_file ends in its "Couldn't open"
  // report.
  if (file_manager::instance == nullptr) return false;
  path_parts parts;
  split_path(parts, path);
  const pooled_string file = parts.name + parts.extension;
  return file_manager::instance->exists(file.c_str(), parts.directory.c_str());
}

// The next word, or the empty word at the end of the file.
pooled_string next_word(chunk_file& file) {
  // For places where the file may properly end, such as between sections. Inside a list use
  // next_entry, which treats the end as fatal.
  pooled_string w;
  if (!file.at_end()) file.read_string(w);
  return w;
}

[[noreturn]] void unexpected_end(chunk_file& file) { fatal_error(pooled_string("unexpected end of ") + file.get_name()); }

// The next word of a list that only its "chunkend" may end.
pooled_string next_entry(chunk_file& file) {
  // Tested before the read: past the end there is no "chunkend" to stop the callers' loops, so a
  // list cut short must end here.
  if (file.at_end()) unexpected_end(file);
  pooled_string w;
  file.read_string(w);
  return w;
}

// The same rule as next_entry, for places where a chunk id is expected instead of a free word.
chunk_id next_label(chunk_file& file) {
  if (file.at_end()) unexpected_end(file);
  chunk_id id;
  file.read_id(id);
  return id;
}

bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Three floats; the binary form can hold values no text gives, and no place is at infinity.
vector3d read_point(chunk_file& file, const char* key) {
  // The key serves only the message, so that the report tells which label held the bad point.
  vector3d v;
  file.read_float(v.x);
  file.read_float(v.y);
  file.read_float(v.z);
  if (!finite(v)) fatal_errorf("%s %g %g %g is not a finite point", key, v.x, v.y, v.z);
  return v;
}

// A word that must be a whole integer by the chunk reader's rule: a sign, then decimal digits.
bool whole_integer(const pooled_string& word, int64_t& out) {
  // "-12" sets negative, gathers 12 and gives -12; "3a" fails at the letter. out is written only
  // on success.
  const char* c = word.c_str();
  const bool negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  // An empty word and a bare sign have no digits and are refused.
  if (*c == 0) return false;
  int64_t value = 0;
  for (; *c != 0; ++c) {
    if (*c < '0' || *c > '9') return false;
    // Growth stops once value reaches 2^40, so the largest it can become is about 1.1e13 and
    // int64_t never overflows, however many digits follow. The digits after that are still
    // checked, and the number stays far too large to pass a range test.
    if (value < (int64_t{1} << 40)) value = value * 10 + (*c - '0');  // far past any index
  }
  out = negative ? -value : value;
  return true;
}

// A placement whose axes are not finite or do not span space (zero, parallel or in one plane)
// turns nothing the way a placement does and has no inverse.
bool spans_space(const po& p) {
  // All sixteen elements are tested, the position row included, so the caller must have filled the
  // whole matrix first.
  for (int i = 0; i < 16; ++i) {
    if (!std::isfinite(p.m[i])) return false;
  }
  const vector3d x = p.get_x_facing(), y = p.get_y_facing(), z = p.get_z_facing();
  const float lengths = x.length() * y.length() * z.length();
  // The triple product is the volume the axes span; weighing it against the product of their
  // lengths makes the test independent of scale. Axes of length 2 at right angles give 8 against
  // 0.000008 and pass; two parallel axes give a cross product of 0 and fail. The absolute value
  // lets mirrored axes through.
  return lengths > 0.0f && std::fabs(vector3d_dot(vector3d_cross(x, y), z)) > 1e-6f * lengths;
}

// What the "entities:" block of one instance gathers before the entity is made.
struct instance_block {
  pooled_string name;
  pooled_string kind;
  po placement;
  int32_t status = 0;
  node_vector<level_region_entry*> forced_regions;
  color32 color{255, 255, 255, 255};
  convex_box trigger_box;
  // The block owns the light parameters: create() lends out the bare pointer, and they are given
  // back through the free_light hook when the block goes. The deleter is a hook call because the
  // light reader, not this code, made them.
  std::unique_ptr<light_parameters, void (*)(light_parameters*)> light{nullptr, [](light_parameters* l) {
                                                                          if (auto f = get_entity_kind_makers().free_light) f(l);
                                                                        }};
};

// Serves one file for one read(). Between sections word_ holds the word not yet dealt with; a
// section reader is entered with its header in word_ and must consume everything up to and
// including its own closing "chunkend", or the next header is missed.
class scene_reader {
public:
  // The world and the file are held by reference and must outlive the reader. The folder is put in
  // front of the names of material sets, path files and entity files, so it must carry its
  // trailing separator.
  scene_reader(world_dynamics_system& w, chunk_file& f, const pooled_string& level_folder, bool instance)
      : world_(w), file_(f), folder_(level_folder), instance_file_(instance), file_context_(f.get_name()) {}

  void read();

private:
  void read_color(color32& out);
  void read_material_groups();
  void read_surface_types();
  void skip_to_header();
  void read_entities();
  void read_entity_block(int count);
  entity* create(instance_block& b);
  void hand_to_entity(entity* e, const pooled_string& instance_name, chunk_id label);
  void read_entity_info();
  void read_entity_detail();
  void read_triggers();
  void read_script_instances();
  void read_paths();
  void read_path_graph(const pooled_string& first_word);
  void read_camera_paths();
  void read_region_ambient_sounds();
  void read_crawl_boxes();
  void read_camera_boxes();

  // Null when there is no terrain or no such region; both callers turn that into a fatal error
  // naming the region.
  level_region_entry* region_named(const pooled_string& name) const {
    return world_.level_terrain_data != nullptr ? world_.level_terrain_data->find_region(name) : nullptr;
  }
  // Used where a block's labels form a closed set, as in the crawl and camera boxes. The entity
  // block hands labels it does not know to the entity instead.
  [[noreturn]] void unknown_label(const chunk_id& label) const {
    fatal_error(pooled_string("unknown chunk '") + label.c_str() + "' while parsing scene");
  }

  world_dynamics_system& world_;
  chunk_file& file_;
  pooled_string folder_;
  // Marks the entities made here as coming from the instance file, is passed on to compute_sector,
  // and turns on the check for leftover sections at the end of read().
  bool instance_file_;
  pooled_string word_;
  // The file's name stays on the error context for the whole read, so every report names it; the
  // second name (the first section's word, then the entity being read) goes with "entities:". The
  // second guard is made after the first has pushed, so it pops only its own name.
  context_guard file_context_;
  context_guard entry_context_;
};

// Walks the header list once while the file moves along with it. A section that is absent is just
// passed by, but one that comes too late is never reached: with "paths:" before "triggers:", the
// walk is already past triggers when that word turns up, nothing after it matches, and the rest of
// the file stays unread.
void scene_reader::read() {
  word_ = next_word(file_);
  entry_context_.push(word_);
  // A list already there is kept, so the instance file's pass shares the one from the scene file's
  // pass.
  if (world_.cues == nullptr) world_.cues = ask_hook<cue_list*>(get_ai_services().make_cue_list, nullptr);
  for (int s = material_groups; s < section_count; ++s) {
    if (word_ != section_headers[s]) continue;
    switch (s) {
      case material_groups: read_material_groups(); break;
      case surface_types: read_surface_types(); break;
      case variants:
      case maps:
      // The contents of these three sections are not interpreted; they are only read past.
      case char_groups: skip_to_header(); break;
      case entities_section: read_entities(); break;
      case entity_info: read_entity_info(); break;
      case entity_detail: read_entity_detail(); break;
      case triggers: read_triggers(); break;
      case script_instances: read_script_instances(); break;
      case paths: read_paths(); break;
      case camera_paths: read_camera_paths(); break;
      case region_ambient_sounds: read_region_ambient_sounds(); break;
      case crawl_boxes_section: read_crawl_boxes(); break;
      case camera_boxes_section: read_camera_boxes(); break;
      default: break;
    }
    // The skipped sections stop at a header, which they leave as the current word.
    if (s != variants && s != maps && s != char_groups) word_ = next_word(file_);
    meter();
    pump();
  }
  meter();
  // Drops the last section or entity name, so that a warning below is reported against the file
  // alone.
  entry_context_.pop_all();
  // Only the instance file is checked for sections left over; a scene file's read ends here.
  if (!instance_file_) return;
  while (word_ == "chunkend") word_ = next_word(file_);
  // A header still standing here was out of order, repeated, or one the walk does not try. Any
  // other word, or the end of the file, finishes the read without a report.
  if (is_header(word_)) {
    pooled_string text = pooled_string("Finished reading SIN file. Skipping chunk '") + word_ +
                         "' and everything thereafter." + "\n\nExpected chunk order is:\n";
    for (const char* h : section_headers) text = text + "   " + h + "\n";
    warning(text);
  }
}

// The section is a bare list of set names, each loaded from the level's folder as it is read.
void scene_reader::read_material_groups() {
  for (pooled_string name = next_entry(file_); name != "chunkend"; name = next_entry(file_)) {
    world_.load_material_set(folder_ + name);
  }
}

void scene_reader::read_surface_types() {
  while (true) {
    pooled_string w = next_entry(file_);
    if (w == "chunkend") return;
    int64_t index = 0;
    if (!whole_integer(w, index)) fatal_error(pooled_string("surface_type '") + w + "' is not a number");
    // Checked while still 64 bits wide, so the cast to int below cannot turn a huge number into a
    // valid index.
    if (index < 0 || index >= surface_count) fatal_error(pooled_string("surface_type ") + w + " out of range (0 to 7)");
    surface_record& record = world_.surface(static_cast<int>(index));
    // Cleared before reading because the effect is optional: an entry without one must not keep
    // the effect name and value of an earlier entry for the same index.
    record.name = pooled_string();
    record.effect_name = pooled_string();
    record.value = 0.0f;
    file_.read_string(record.name);
    pooled_string word = next_entry(file_);
    if (word == "sound_groups:") {
      auto read = get_entity_file_hooks().read_sound_groups;
      // Fatal rather than skipped: only the installed reader knows where the groups end, so
      // without it the words that follow could not be placed.
      if (read == nullptr) fatal_error(file_.get_name() + ": surface sound groups cannot be read: no sound group reader is installed");
      read(file_, record.sound_groups);
    }
    word = next_entry(file_);
    // The entry closed without an effect; the next word is another index or the end of the
    // section.
    if (word == "chunkend") continue;
    record.effect_name = word;
    file_.read_float(record.value);
    // Takes the word that closes the entry, so the loop starts again at an index.
    next_entry(file_);
    world_.get_cached_entity(pooled_string("fx\\") + word, pooled_string());
  }
}

// Reads before it tests, because word_ still holds the skipped section's own header and would
// otherwise stop the loop at once. Any known header ends the skip, wherever it belongs in the
// order, so such a word cannot appear inside a skipped section.
void scene_reader::skip_to_header() {
  do {
    word_ = next_word(file_);
  } while (!word_.empty() && !is_header(word_));
}

void scene_reader::read_entities() {
  int count = 0;
  for (pooled_string w = next_entry(file_); w != "chunkend"; w = next_entry(file_)) {
    if (w != "entity") fatal_error(pooled_string("Unknown chunk ") + w + " in entity list.");
    read_entity_block(count++);
  }
  // The last entity's name would otherwise stay on the error context and be blamed for faults in
  // later sections.
  entry_context_.pop_all();
}

// Four ints r, g, b, a, each a byte: a value outside 0 to 255 is refused, not cut to its low byte.
void scene_reader::read_color(color32& out) {
  int32_t c[4];
  // All four are read before any is checked, so the message can show the whole colour.
  for (int32_t& v : c) file_.read_int(v);
  for (int32_t v : c) {
    if (v < 0 || v > 255) fatal_errorf("color %d %d %d %d out of range (0 to 255)", c[0], c[1], c[2], c[3]);
  }
  out = color32(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]),
                static_cast<uint8_t>(c[3]));
}

// Gathers the common labels until "chunkend" or the first label it does not know. At that label
// the entity is made from what has been gathered and reads the rest of the block itself, so common
// labels must come first: a "color" after one of the entity's own keys goes to parse_instance, not
// to read_color.
void scene_reader::read_entity_block(int count) {
  // Moves the meter on every third block: with seven entities, at counts 2 and 5.
  if (count % 3 == 2) meter();
  instance_block b;
  // Names are stored in upper case, and read_entity_info and the path assignments raise theirs too
  // before searching, so the case used in the files does not matter.
  b.name = upper_case(next_entry(file_));
  b.kind = upper_case(next_entry(file_));
  // Replaces the name pushed before instead of adding one, so the context stays one entry deep
  // however many entities there are.
  entry_context_.replace_last(b.name);
  for (chunk_id label = next_label(file_);; label = next_label(file_)) {
    if (label == "chunkend") {
      create(b);
      return;
    }
    if (label == "pos") {
      // Starts from a fresh placement, so "pos" has to come before "lookat": after a "lookat" or a
      // "po" it would throw the orientation away.
      b.placement = po();
      b.placement.set_position(read_point(file_, "pos"));
    } else if (label == "lookat") {
      b.placement.look_at(read_point(file_, "lookat"));
    } else if (label == "po") {
      // The first column of the four rows, then the second, then the third.
      for (int column = 0; column < 3; ++column) {
        // The first four floats go to m[0], m[4], m[8] and m[12], the next four to m[1], m[5],
        // m[9] and m[13], twelve in all.
        for (int row = 0; row < 4; ++row) file_.read_float(b.placement.m[4 * row + column]);
      }
      // The fourth column is not in the file; it is set to 0, 0, 0, 1. This has to precede the
      // test below, which looks at all sixteen elements.
      for (int row = 0; row < 4; ++row) b.placement.m[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
      if (!spans_space(b.placement)) fatal_error_cstr("po has no orientation: its axes are zero, parallel or not finite");
    } else if (label == "light") {
      auto read = get_entity_kind_makers().read_light;
      if (read == nullptr) fatal_error(file_.get_name() + ": scene lights cannot be read: no light reader is installed");
      // A second "light" in the same block replaces the first, which is freed here.
      b.light.reset(read(file_));
    } else if (label == "status") {
      file_.read_int(b.status);
    } else if (label == "forcergn") {
      pooled_string region;
      file_.read_string(region);
      level_region_entry* r = region_named(region);
      if (r == nullptr) fatal_error(pooled_string("Entity force_region: unknown region: ") + region);
      // One region per label; repeated labels add up. Regions are found by name in the terrain,
      // which load_scene makes before any section is read.
      b.forced_regions.push_back(r);
    } else if (label == "mndetail") {
      int32_t ignored;
      // The number is not used but must be taken, or it would be read as the next label.
      file_.read_int(ignored);
    } else if (label == "color") {
      read_color(b.color);
    } else if (label == "material") {
      pooled_string set;
      file_.read_string(set);
      // Takes effect at once on the world and leaves nothing in the block.
      world_.load_material_set(folder_ + set);
    } else if (label == "trigger") {
      // Labels other than "convxbox" are passed over, and the list runs to its own "chunkend",
      // separate from the one that closes the entity.
      for (chunk_id inner = next_label(file_); inner != "chunkend"; inner = next_label(file_)) {
        if (inner == "convxbox") {
          b.trigger_box = convex_box();
          b.trigger_box.read(file_);
        }
      }
    } else {
      // The entity's own keys: it is made now and reads them itself.
      hand_to_entity(create(b), b.name, label);
      // The entity has read up to the block's "chunkend", so going on here would eat into the next
      // entity.
      return;
    }
  }
}

// The kind, already in upper case, picks the maker. The gathered light reaches only the two light
// kinds and the trigger box only BOX_TRIGGER; for other kinds they are dropped with the block.
entity* scene_reader::create(instance_block& b) {
  entity* e;
  if (b.kind == "_OMNI_LIGHT" || b.kind == "_DIR_LIGHT") {
    e = world_.create_scene_light(b.name, b.placement, b.light.get(), b.forced_regions, b.status);
  } else if (b.kind == "BOX_TRIGGER") {
    e = world_.create_box_trigger(b.name, b.placement, b.trigger_box, b.forced_regions, b.status);
  } else {
    // Tested only on this branch, since the world makes lights and box triggers without the entity
    // maker.
    if (entity_maker::instance == nullptr) fatal_error_cstr("world: there is no entity maker");
    e = entity_maker::instance->create_from_file(b.kind, entity_id(b.name), b.placement,
                                                 static_cast<uint32_t>(b.status), &b.forced_regions, folder_);
  }
  e->set_ext_flags(F2_FROM_INSTANCE_FILE, instance_file_);
  // White and opaque unless the block had a "color".
  e->set_render_color(b.color);
  return e;
}

void scene_reader::hand_to_entity(entity* e, const pooled_string& instance_name, chunk_id label) {
  // Starts with the label the caller has already read, so none is lost. parse_instance must take
  // exactly the values that belong to its label; whatever it leaves is read as the next label.
  for (; label != "chunkend"; label = next_label(file_)) {
    if (!e->parse_instance(label.to_string(), file_)) {
      fatal_error(instance_name + ": unrecognized instance chunk: " + label.c_str());
    }
  }
}

void scene_reader::read_entity_info() {
  for (pooled_string name = next_entry(file_); name != "chunkend"; name = next_entry(file_)) {
    // The entity must already exist, which the section order provides: "entities:" comes first.
    // The instance file may also name entities made by the scene file, as the search covers the
    // world.
    entity* e = world_.find_entity(upper_case(name));
    if (e == nullptr) {
      fatal_error(file_.get_name() + ": unknown entity '" + name + "' in entity_specs section");
    }
    for (chunk_id label = next_label(file_); label != "chunkend"; label = next_label(file_)) {
      if (!e->parse_instance(label.to_string(), file_)) {
        fatal_error(file_.get_name() + ": unknown instance chunk '" + label.c_str() + "' for entity '" + name + "'");
      }
    }
    // Comes after the keys, so the sector is worked out from the placement they leave.
    e->compute_sector(world_.level_space, instance_file_);
  }
}

void scene_reader::read_entity_detail() {
  for (pooled_string w = next_entry(file_); w != "chunkend"; w = next_entry(file_)) {
    if (w != "detail") fatal_error_cstr("unknown chunk found in entity_detail section");
    int32_t ignored;
    file_.read_int(ignored);
    // The body is empty on purpose: the words are read only to reach the closing "chunkend".
    for (pooled_string inner = next_entry(file_); inner != "chunkend"; inner = next_entry(file_)) {
    }
  }
}

void scene_reader::read_triggers() {
  const items_services& is = get_items_services();
  pooled_string w = next_entry(file_);
  // Each trigger may be followed by two optional parts, so w runs one word ahead; when neither is
  // present it is already the first word of the next trigger. The parts have a fixed order: a
  // "forcergn" after "use_any_char" would be taken as the start of a new trigger.
  while (w != "chunkend") {
    const pooled_string type = next_entry(file_);
    // Tested inside the loop, so an empty section needs no reader installed.
    if (is.read_trigger == nullptr) fatal_error(file_.get_name() + ": triggers cannot be read: no trigger reader is installed");
    trigger* t = is.read_trigger(file_, w, type);
    w = next_entry(file_);
    if (w == "forcergn") {
      // Here "forcergn" opens a list closed by "chunkend", unlike in an entity block, where it
      // takes a single name.
      for (pooled_string region = next_entry(file_); region != "chunkend"; region = next_entry(file_)) {
        call_hook(is.add_trigger_region, t, region);
      }
      w = next_entry(file_);
    }
    if (w == "use_any_char") {
      call_hook(is.set_trigger_any_character, t);
      w = next_entry(file_);
    }
  }
}

// Each entry: the script object's name, the instance's name, the constructor's arguments.
void scene_reader::read_script_instances() {
  for (pooled_string object_name = next_entry(file_); object_name != "chunkend"; object_name = next_entry(file_)) {
    // Script objects come from the script load_scene loads before the sections.
    script_object* object = world_.scripts.find_script_object(object_name);
    if (object == nullptr) fatal_error(pooled_string("script object type ") + object_name + " not found\n");
    pooled_string instance_name;
    file_.read_string(instance_name);
    // The constructor's arguments are drawn straight from the scene file, so the instance must
    // take as many as the file gives or the next name is misread.
    chunk_value_source source(file_);
    object->create_instance(instance_name, &source);
  }
}

void scene_reader::read_paths() {
  for (pooled_string w = next_entry(file_); w != "chunkend"; w = next_entry(file_)) {
    // Only all lower or all upper case counts as a keyword; any other spelling falls through and
    // is read as the start of a path graph.
    if (w == "polypath" || w == "POLYPATH") {
      pooled_string name;
      file_.read_string(name);
      // The mesh belongs to the world, so the limit spans both files: one in the scene file rules
      // out another in the instance file.
      if (world_.navigation_mesh != nullptr) fatal_error_cstr("Only one polypath allowed per level!");
      auto read = get_ai_services().read_polypath;
      if (read == nullptr) fatal_error(file_.get_name() + ": the navigation mesh cannot be read: no navigation mesh reader is installed");
      chunk_file mesh_file;
      world_.open_scene_file(mesh_file, folder_ + name, ".path", chunk_file::open_read);
      world_.navigation_mesh = read(mesh_file);
      mesh_file.close();
    } else if (w == "assign:" || w == "ASSIGN:") {
      // Pairs of entity name and path name. The graph must have been read already, either earlier
      // in this section or from the scene file.
      for (pooled_string who = next_entry(file_); who != "chunkend"; who = next_entry(file_)) {
        const pooled_string entity_name = upper_case(who);
        const pooled_string path_name = upper_case(next_entry(file_));
        entity* e = world_.find_entity(entity_name);
        if (e == nullptr) fatal_errorf("Entity '%s' does not exist!", entity_name.c_str());
        if (world_.is_hero(e)) fatal_error_cstr("Cannot assign paths to the hero!");
        if (e->ai == nullptr) fatal_errorf("Character '%s' does not have an AI!", entity_name.c_str());
        path_graph* g = world_.find_path_graph(path_name);
        if (g == nullptr) fatal_errorf("Path '%s' does not exist!", path_name.c_str());
        call_hook(get_ai_services().assign_path, e, g);
      }
    } else {
      // The word already taken is the graph's first, so it is passed along instead of being lost.
      read_path_graph(w);
    }
  }
}

void scene_reader::read_path_graph(const pooled_string& first_word) {
  auto g = std::make_unique<path_graph>();
  pooled_string token = first_word;
  g->read(file_, token);
  // The special names are compared in upper case, so they are recognized in any case.
  const pooled_string name = upper_case(g->name);
  if (name == "AUX_FLY_PATH") {
    if (world_.aux_fly_path != nullptr) fatal_error_cstr("Only one AUX_FLY_PATH allowed per level!");
    world_.aux_fly_path = g.get();
  } else if (name == "AUX_CRAWL_PATH") {
    if (world_.aux_crawl_path != nullptr) fatal_error_cstr("Only one AUX_CRAWL_PATH allowed per level!");
    world_.aux_crawl_path = g.get();
  }
  // A second graph of a listed name is not kept: the first one stays the one found by name.
  if (world_.add_path_graph(g.get())) g.release();
}

void scene_reader::read_camera_paths() {
  for (pooled_string w = next_entry(file_); w != "chunkend"; w = next_entry(file_)) {
    auto g = std::make_unique<path_graph>();
    // Set before the read, so that the graph already has its track while it is being read.
    g->track = new camera_track;
    pooled_string token = w;
    g->read(file_, token);
    // The world owns the graph only when it accepts it; otherwise the unique_ptr frees it at the
    // end of this turn.
    if (world_.add_camera_path(g.get())) g.release();
  }
}

void scene_reader::read_region_ambient_sounds() {
  // Entries are region, sound and volume. The region goes on as a name and is not looked up here,
  // unlike the "forcergn" regions.
  for (pooled_string region = next_entry(file_); region != "chunkend"; region = next_entry(file_)) {
    pooled_string sound;
    float volume = 0.0f;
    file_.read_string(sound);
    file_.read_float(volume);
    world_.set_region_ambient_sound(region, sound, volume);
  }
}

void scene_reader::read_crawl_boxes() {
  for (chunk_id block = next_label(file_); block != "chunkend"; block = next_label(file_)) {
    if (block != "crawlbox") unknown_label(block);
    // Declared inside the loop, so nothing carries over from the box before. Labels may come in
    // any order, and one left out keeps its default: type 0, the origin, not forced.
    convex_box box;
    int32_t type = 0;
    vector3d position(0.0f, 0.0f, 0.0f);
    bool forced = false;
    for (chunk_id label = next_label(file_); label != "chunkend"; label = next_label(file_)) {
      if (label == "convxbox") {
        box.read(file_);
      } else if (label == "type") {
        file_.read_int(type);
      } else if (label == "pos") {
        position = read_point(file_, "pos");
      } else if (label == "forced") {
        file_.read_bool(forced);
      } else {
        unknown_label(label);
      }
    }
    world_.add_crawl_box(type, forced, position, box);
  }
}

void scene_reader::read_camera_boxes() {
  for (chunk_id block = next_label(file_); block != "chunkend"; block = next_label(file_)) {
    if (block != "cambox") unknown_label(block);
    convex_box box;
    vector3d position(0.0f, 0.0f, 0.0f);
    node_vector<level_region*> regions;
    for (chunk_id label = next_label(file_); label != "chunkend"; label = next_label(file_)) {
      if (label == "convxbox") {
        box.read(file_);
      } else if (label == "pos") {
        position = read_point(file_, "pos");
      } else if (label == "forcergn") {
        pooled_string name;
        file_.read_string(name);
        level_region_entry* r = region_named(name);
        if (r == nullptr) fatal_error(pooled_string("Camera box force_region: unknown region: ") + name);
        // Keeps the region itself, where an entity's forced regions are kept as terrain entries.
        regions.push_back(r->get_region());
      } else {
        unknown_label(label);
      }
    }
    world_.add_camera_box(position, box, regions);
  }
}

}  // namespace

pooled_string world_dynamics_system::open_scene_file(chunk_file& file, const pooled_string& path, const char* extension,
                                                     int32_t open_flags) {
  const pooled_string full = path + extension;
  // Asked first, so that a missing file is reported without an attempt to open it; the test after
  // open() catches a file that is known but cannot be opened.
  if (!file_known(full)) {
    fatal_error(pooled_string("Couldn't open \"") + full + "\"");
  }
  file.open(full, open_flags);
  if (file.not_open()) fatal_error(pooled_string("Couldn't open \"") + full + "\"");
  return full;
}

void world_dynamics_system::read_scene(chunk_file& file, const pooled_string& folder, bool instance_file) {
  // The reader lives only for this statement, so the names it put on the error context go before
  // the caller carries on.
  scene_reader(*this, file, folder, instance_file).read();
}

void world_dynamics_system::load_scene(const pooled_string& path, const pooled_string& hero_name) {
  if (auto stand_in = get_world_part_hooks().load_scene) return stand_in(*this, path, hero_name);
  // A second level on top of the first would keep its terrain and lists and name everything twice.
  if (level_terrain_data != nullptr) {
    fatal_error(pooled_string("Scene ") + path + ": the world still holds the level " + level_path);
  }
  // 1-3.
  level_path = path;
  call_hook(get_frontend_services().reset_bonus_messages);
  meter();
  path_parts parts;
  split_path(parts, path);
  pooled_string folder = parts.directory, name = parts.name + parts.extension;
  if (folder.empty()) {
    // A bare name stands for a folder holding files of the same name: "city" gives the folder
    // "city\" and the files "city\city.scn" and "city\city.sin".
    folder = path + "\\";
    name = path;
  }
  struct loading_scene {
    explicit loading_scene(bool& b) : flag(b) { flag = true; }
    // Lowers the flag however the function is left. On a normal load it is already lowered by hand
    // before the instance file is read, and doing so again changes nothing.
    ~loading_scene() { flag = false; }
    bool& flag;
  } loading(scene_loading);
  // 4, 5: the terrain. Every report until the scene file is read names it.
  chunk_file scene;
  open_scene_file(scene, folder + name, ".scn", chunk_file::open_read);
  scene_file_name = scene.get_name();
  context_guard scene_context(scene_file_name);
  next_word(scene);
  meter();
  pooled_string terrain_name;
  scene.read_string(terrain_name);
  pump();
  level_terrain_data = new terrain(folder + terrain_name);
  // The same object under a second pointer; this is the one read_entity_info passes to
  // compute_sector.
  level_space = level_terrain_data;
  // 6, 7.
  add_controller(new gravity_controller(active_this_frame), controllers_a);
  // Emptied even when the scene names no script, so objects of an earlier level cannot be found.
  scripts.clear();
  const pooled_string word = next_word(scene);
  // Stands in for a name in the closing printout when the scene has no script.
  script_file_name = pooled_string("no script file");
  if (word == "script_file:") {
    pooled_string script_name;
    scene.read_string(script_name);
    script_file_name = localized_script_name(script_name);
    scripts.load((folder + script_file_name).c_str());
  }
  // 8-10: the scene's sections, then the instance file's.
  meter();
  read_scene(scene, folder, false);
  scene.close();
  // Taken off before the instance file is read, so that its reports do not name the scene file as
  // well.
  scene_context.pop_all();
  scene_loading = false;
  meter();
  pump();
  const pooled_string instances = folder + name + ".sin";
  if (!file_known(instances)) {
    // The instance file is required: a level without one does not load.
    fatal_errorf("SIN file '%s' not found!", instances.c_str());
  }
  chunk_file sin;
  sin.open(instances, chunk_file::open_read | chunk_file::text_only);
  read_scene(sin, folder, true);
  sin.close();
  // 11-13.
  level_terrain_data->build_static_indexes();
  meter();
  pump();
  setup_level(hero_name);
  const visual_services& vs = get_visual_services();
  call_hook(vs.load_debug_font);
  call_hook(vs.reset_camera_zoom);
  call_hook(get_ai_services().spread_periodic_work);
  int listed = 0;
  // The list can hold null places, so its size would count too many.
  for (const entity* e : entities) listed += e != nullptr ? 1 : 0;
  gfxPrintf("Scene %s: %d regions, %d portals, %d entities, %d paths, script %s\n", path.c_str(),
            static_cast<int>(level_terrain_data->regions.size()), static_cast<int>(level_terrain_data->portals.size()),
            listed, static_cast<int>(path_graphs.size()), script_file_name.c_str());
}

}  // namespace zv
