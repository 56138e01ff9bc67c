/*
 * Reads HUD layout files into a list of named entries and answers position, size, scale, layer and
 * flags from it. load builds the path and opens the file; read parses the blocks, filling a new
 * entry or changing the one already held under that name, so files loaded later override earlier
 * ones key by key. The queries go through find, which remembers its last hit. The free functions
 * at the end pass the same queries to one current layout, which hud_layouts_create must make
 * before hud_layouts_load has an effect.
 */
#include "frontend/hud/widget_layout.h"

#include <cmath>
#include <memory>

#include "core/base/error_report.h"
#include "core/base/pooled_string.h"
#include "core/files/chunk_file.h"

namespace zv {

namespace {

// Owned here: made and deleted only by hud_layouts_create and hud_layouts_destroy, and null
// between levels.
widget_layout* g_current = nullptr;

// The block's end pulls the position into the screen-safe area.
void adjust_into_safe_area(widget_layout_entry& e) {
  // At most one of the two x steps applies: a value below 256 ends below 288, which is short of
  // 384. The same holds for y, where a value below 192 ends below 232.
  if (e.pos_x < 256.0f) e.pos_x += 32.0f;
  if (e.pos_x > 384.0f) e.pos_x -= 32.0f;
  if (e.pos_y < 192.0f) e.pos_y += 40.0f;
  if (e.pos_y > 288.0f) e.pos_y -= 40.0f;
}

pooled_string lower_token(chunk_file& file) {
  pooled_string token;
  file.read_string(token);
  token.to_lower();
  return token;
}

}  // namespace

widget_layout::~widget_layout() {
  // The list holds plain pointers and owns them. Entries are deleted nowhere else, so a pointer
  // from find or entries() lasts as long as the layout.
  for (widget_layout_entry* e : entries_) delete e;
  entries_.clear();
}

void widget_layout::load(const char* base) {
  const pooled_string name = pooled_string("interface\\") + base + ".fe";
  chunk_file file;
  file.open(name, chunk_file::open_read | chunk_file::text_only);
  // Returns before read, so a missing file is not listed in files_ either.
  if (file.not_open()) return;
  read(file, name.c_str());
}

void widget_layout::read(chunk_file& file, const char* file_name) {
  files_.push_back(pooled_string(file_name));
  bool ended = false;
  int blocks = 0;
  while (!file.at_end()) {
    const pooled_string token = lower_token(file);
    // An empty token ends the list as well, so it does not reach the report of an unknown word.
    if (token.empty() || token == "chunkend") {
      ended = true;
      break;
    }
    if (token != "widget") fatal_errorf("%s: unknown chunk '%s'", file_name, token.c_str());
    if (file.at_end()) fatal_errorf("%s: cut before the name of a widget", file_name);
    pooled_string element;
    file.read_string(element);
    // Raised before the key is made, so the stored name and the element named in the reports have
    // the same spelling.
    element.to_upper();
    const packed_name key = packed_name::from_string(element);
    // A new entry joins the list at the end of its block; a fatal report on the way frees it.
    std::unique_ptr<widget_layout_entry> fresh;
    // The entries are created non-const by this class, so taking the const off the pointer from
    // find is allowed. An entry found here is changed in place, and keys the block leaves out keep
    // their earlier values.
    auto* entry = const_cast<widget_layout_entry*>(find(key));
    if (entry == nullptr) {
      fresh = std::make_unique<widget_layout_entry>();
      entry = fresh.get();
      entry->name = key;
    }
    // A value cut off, not a number or a size below 0 would place the element nowhere sensible.
    auto value = [&](const pooled_string& k, float& into, bool size) {
      if (file.at_end()) fatal_errorf("%s: cut inside the block of widget '%s'", file_name, element.c_str());
      float v = 0.0f;
      file.read_float(v);
      // Zero is accepted as a size. Positions, alignments and scale may be negative, as their
      // callers pass false for size.
      if (!std::isfinite(v) || (size && v < 0.0f)) {
        fatal_errorf("%s: bad %s %g for widget '%s'", file_name, k.c_str(), static_cast<double>(v), element.c_str());
      }
      // Stored only after the checks, so a rejected value does not reach the entry.
      into = v;
    };
    auto integer = [&](int32_t& into) {
      if (file.at_end()) fatal_errorf("%s: cut inside the block of widget '%s'", file_name, element.c_str());
      file.read_int(into);
    };
    for (;;) {
      if (file.at_end()) fatal_errorf("%s: cut inside the block of widget '%s'", file_name, element.c_str());
      const pooled_string k = lower_token(file);
      // This chunkend closes the block alone; the one that closes the file is read by the outer
      // loop.
      if (k == "chunkend") break;
      if (k == "alignx") value(k, entry->alignx, false);
      else if (k == "aligny") value(k, entry->aligny, false);
      else if (k == "pos_x") value(k, entry->pos_x, false);
      else if (k == "pos_y") value(k, entry->pos_y, false);
      else if (k == "width") value(k, entry->width, true);
      else if (k == "height") value(k, entry->height, true);
      else if (k == "scale") value(k, entry->scale, false);
      else if (k == "layer") integer(entry->layer);
      else if (k == "flags") integer(entry->flags);
      else fatal_errorf("%s: unknown chunk '%s' for widget '%s'", file_name, k.c_str(), element.c_str());
    }
    // Runs once per block, even when the block gave no position: a new element with only a width
    // ends at 32, 40.
    adjust_into_safe_area(*entry);
    // Ownership passes from the unique_ptr to the list. For an element named before, fresh is null
    // and its place in the order stays.
    if (fresh) entries_.push_back(fresh.release());
    ++blocks;
  }
  // What was read stands; a layout that says nothing, or stops short of its end, is told.
  if (blocks == 0) warningf("%s: a HUD layout of no widgets", file_name);
  else if (!ended) warningf("%s: the HUD layout ends without its last chunkend", file_name);
}

const widget_layout_entry* widget_layout::find(const packed_name& name) const {
  // The name is compared on every call, so the remembered entry is used only for its own name. It
  // needs no reset after a load, because entries are neither moved nor freed while the layout
  // lives.
  if (cached_ != nullptr && cached_->name == name) return cached_;
  for (const widget_layout_entry* e : entries_) {
    if (e->name == name) {
      cached_ = e;
      return e;
    }
  }
  // A miss leaves the remembered entry as it was.
  return nullptr;
}

float widget_layout::get_pos_x(const packed_name& name) const {
  const widget_layout_entry* e = find(name);
  return e != nullptr ? e->pos_x : 0.0f;
}
float widget_layout::get_pos_y(const packed_name& name) const {
  const widget_layout_entry* e = find(name);
  return e != nullptr ? e->pos_y : 0.0f;
}
float widget_layout::get_width(const packed_name& name) const {
  const widget_layout_entry* e = find(name);
  return e != nullptr ? e->width : 0.0f;
}
float widget_layout::get_height(const packed_name& name) const {
  const widget_layout_entry* e = find(name);
  return e != nullptr ? e->height : 0.0f;
}
float widget_layout::get_scale(const packed_name& name) const {
  const widget_layout_entry* e = find(name);
  // The default is 1 and not 0, so an element without an entry keeps its natural size.
  return e != nullptr ? e->scale : 1.0f;
}
int32_t widget_layout::get_layer(const packed_name& name) const {
  const widget_layout_entry* e = find(name);
  return e != nullptr ? e->layer : 0;
}
int32_t widget_layout::get_flags(const packed_name& name) const {
  const widget_layout_entry* e = find(name);
  return e != nullptr ? e->flags : 0;
}

hud_layout_values& hud_values() {
  // Built on the first call and shared by all callers, who get a reference and can change the
  // values.
  static hud_layout_values values;
  return values;
}

void hud_layouts_create() {
  // Deleting null does nothing, so this also serves the first level. Entry pointers taken from the
  // old layout end here.
  delete g_current;
  g_current = new widget_layout;
}

void hud_layouts_load(const char* base) {
  // Without a current layout the call is ignored; it does not create one.
  if (g_current != nullptr && base != nullptr) g_current->load(base);
}

void hud_layouts_destroy() {
  delete g_current;
  g_current = nullptr;
}

widget_layout* hud_layouts() { return g_current; }

float get_widget_pos_x(const char* name) { return g_current != nullptr ? g_current->get_pos_x(name) : 0.0f; }
float get_widget_pos_y(const char* name) { return g_current != nullptr ? g_current->get_pos_y(name) : 0.0f; }
float get_widget_width(const char* name) { return g_current != nullptr ? g_current->get_width(name) : 0.0f; }
float get_widget_height(const char* name) { return g_current != nullptr ? g_current->get_height(name) : 0.0f; }
// Repeats the default of get_scale, so callers cannot tell a missing layout from a missing entry.
float get_widget_scale(const char* name) { return g_current != nullptr ? g_current->get_scale(name) : 1.0f; }
int32_t get_widget_layer(const char* name) { return g_current != nullptr ? g_current->get_layer(name) : 0; }
int32_t get_widget_flags(const char* name) { return g_current != nullptr ? g_current->get_flags(name) : 0; }

}  // namespace zv
