/*
 * Fills a gfx_api table with functions that write down what they are asked instead of rendering.
 * None of them captures anything, so they find their recorder through the static current_, which
 * install() sets and the destructor restores. Loads and releases go through two maps of counted
 * records, and frame calls append to public vectors. Scratch meshes are built in one shared
 * buffer: creating sizes it, adding a section hands out pointers into it, and closing copies the
 * used part out.
 */
#pragma once
// A recording stand-in for the renderer, installed through the same export table (gfx_api.h).
//
// Every call is appended to `calls` as one line, the function's name and its arguments
// ("gfxSetClearColor(1,0,0,1)"); texts printed through gfxPrintf go to `printed` as well. Textures
// and meshes are plain records owned by the recorder, counted by name as the real banks count them,
// so callers' load/release balance can be checked with `texture_count`. Nodes added to the frame are
// kept in order and can be drawn with draw_nodes(); meshes added keep their matrix and parameters
// (mesh_adds), and each closed scratch mesh keeps the records its sections were given
// (scratch_meshes). The previous table comes back on destruction.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hwl/graphics/gfx_api.h"

namespace zv {

// Recorders can nest, each remembering the table and recorder it replaced, so they have to be
// destroyed in the reverse order of their installation.
class gfx_recorder {
public:
  struct node {
    uint32_t type;
    gfxDrawFn draw;
    void* data;
    gfxSortInfo sort;
  };

  gfx_recorder() = default;
  // Copying is barred because the installed table is a member of this object, and a copy would
  // carry a saved state that it must not restore.
  gfx_recorder(const gfx_recorder&) = delete;
  gfx_recorder& operator=(const gfx_recorder&) = delete;
  ~gfx_recorder() {
    // A recorder that was never installed, or is not the current one, leaves the export table
    // alone.
    if (current_ == this) {
      gfx_install_api(saved_);
      current_ = saved_current_;
    }
  }

  // Call it once per recorder and before any renderer call: log() and the table functions go
  // through current_, which is null until the first install. The old table is read first because
  // the last line replaces it.
  void install() {
    saved_ = gfx_installed_api();
    saved_current_ = current_;
    current_ = this;
    back_buffer_.kind = front_buffer_.kind = GFX_TEXTURE_MEMORY;
    back_buffer_.name = gfxNameKey::make("gfxbackbuf");
    front_buffer_.name = gfxNameKey::make("gfxfrontbuf");
    table_ = make_table();
    gfx_install_api(&table_);
  }

  // Calls seen, in order.
  std::vector<std::string> calls;
  // Every text of gfxPrintf and gfxCriticalError.
  std::string printed;
  // Answers.
  int screen_width = 640;
  int screen_height = 480;
  // gfxSetDisplayInfo writes into this same map, so a value set by the code under test is what
  // later queries return.
  std::map<int, int> display_info;     // gfxGetDisplayInfo by code (index ignored); missing: 0
  // Both these names and the requested one pass through gfxNameKey::make before they are compared,
  // so they match under the same rules as loaded names.
  std::vector<std::string> missing;    // texture and mesh names that fail to load
  bool ignore_texture_limits = true;
  bool no_tnl = false;                 // the start-up failure flags gfxInit leaves
  bool desktop_color_too_low = false;
  // Frame contents since the last gfxListInit.
  std::vector<node> nodes;
  // The parameters are copied, so the caller's may go away after the call. When has_params is
  // false the caller passed null and params holds default values.
  struct mesh_add {
    gfxMesh* mesh;
    matrix4x4 matrix;
    bool has_params;
    gfxRenderParams params;
  };
  // gfxListInit does not clear this list, so it gathers the meshes of all frames; a test that
  // wants a single frame has to clear it itself.
  std::vector<mesh_add> mesh_adds;
  struct scratch_mesh {
    std::vector<gfxIndexPair> pairs;
    std::vector<gfxPositionRecord> positions;
    std::vector<gfxAttributeRecord> attributes;
    gfxVec4 centre;  // the last sphere set
    // Centre and radius are not reset between meshes, so a mesh closed without a sphere of its own
    // shows the one set before it.
    float radius = 0.0f;
    // Check this before reading material: when it is false, material still holds whatever an
    // earlier mesh was given.
    bool has_material = false;  // the last material set
    gfxMaterial material;
  };
  // gfxListResetScratch restarts the handles at 0 but keeps this list, so after a reset a handle
  // no longer equals the position here.
  std::vector<scratch_mesh> scratch_meshes;  // in the order they were closed
  std::vector<gfxQuad> quads;
  std::vector<std::string> strings;

  // The reference count of a texture name the recorder handed out (0 when none is held).
  int texture_count(const char* name) const {
    auto it = textures_.find(key_text(gfxNameKey::make(name)));
    return it == textures_.end() ? 0 : it->second.count;
  }
  int mesh_count(const char* name) const {
    auto it = meshes_.find(key_text(gfxNameKey::make(name)));
    return it == meshes_.end() ? 0 : it->second.count;
  }
  // Runs the draw operations of the frame's nodes in the order they were added.
  void draw_nodes() const {
    // Node data may lie in blocks from the frame arena, so draw before the next gfxListInit, which
    // frees them and empties the list.
    for (const node& n : nodes)
      if (n.draw != nullptr) n.draw(n.data);
  }
  // True when some call line begins with prefix.
  bool called(const std::string& prefix) const {
    // A bare name also matches longer ones: "gfxSetFont" is found in "gfxSetFontColor(0)". Include
    // the opening bracket to test for one function.
    for (const auto& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

private:
  // An entry stays in the map when its count falls to 0, so pointers handed out remain valid and a
  // later load returns the same record. The mesh entries work alike.
  struct texture_entry {
    std::unique_ptr<gfxTexture> record;
    int count = 0;
  };
  struct mesh_entry {
    std::unique_ptr<gfxMesh> record;
    int count = 0;
  };

  static std::string key_text(const gfxNameKey& k) { return k.text().s; }
  static std::string num(double v) {
    char b[64];
    // Six significant digits are kept: 0.5 prints as "0.5" and 640 as "640", but 268435456 prints
    // as "2.68435e+08", so large flag values do not appear in full.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  // Logs whether a pointer was given and not its address, so that expected lines can be written
  // down in a test.
  static std::string ptr(const void* p) { return p == nullptr ? "null" : "ptr"; }
  static void log(const std::string& line) { current_->calls.push_back(line); }

  gfxTexture* texture_for(const gfxNameKey& k) {
    const std::string name = key_text(k);
    // Tested before the map is touched, so a name that fails to load gets no entry and its count
    // is unaffected.
    for (const auto& m : missing)
      if (key_text(gfxNameKey::make(m.c_str())) == name) return nullptr;
    texture_entry& e = textures_[name];
    if (!e.record) {
      e.record = std::make_unique<gfxTexture>();
      e.record->name = k;
      // Every texture gets the same made-up size of 64 by 64 at 32 bits, whatever its name.
      e.record->width = e.record->height = 64;
      e.record->texel_depth = 32;
    }
    ++e.count;
    return e.record.get();
  }
  // Searches by record address. The back and front buffer textures are not in the map, so they
  // yield null: releasing one returns -1 and adding a reference returns false.
  texture_entry* entry_of(const gfxTexture* t) {
    for (auto& [name, e] : textures_)
      if (e.record.get() == t) return &e;
    return nullptr;
  }

  gfx_api make_table() {
    gfx_api t;
    t.set_file_hooks = [](const gfxFileHooks&) { log("gfxSetFileHooks"); };
    t.set_window = [](void* w, bool windowed) { log("gfxSetWindow(" + ptr(w) + "," + num(windowed) + ")"); };
    t.init = [] { log("gfxInit"); };
    t.shutdown = [] { log("gfxShutdown"); };
    t.reset_device = [] { log("gfxResetDevice"); };
    t.flip = [] { log("gfxFlip"); };
    t.no_tnl = [] { return current_->no_tnl; };
    t.desktop_color_too_low = [] { return current_->desktop_color_too_low; };
    t.add_reset_callback = [](void (*)(), void (*)()) { log("gfxAddResetCallback"); };
    t.remove_reset_callback = [](void (*)()) { log("gfxRemoveResetCallback"); };
    t.get_back_buffer_texture = [] { return &current_->back_buffer_; };
    t.get_front_buffer_texture = [] { return &current_->front_buffer_; };
    t.get_screen_width = [] { return current_->screen_width; };
    t.get_screen_height = [] { return current_->screen_height; };
    t.set_texture_path = [](const char* p) { log(std::string("gfxSetTexturePath(") + p + ")"); };
    t.set_mesh_path = [](const char* p) { log(std::string("gfxSetMeshPath(") + p + ")"); };
    t.set_data_root = [](const char* p) { log(std::string("gfxSetDataRoot(") + p + ")"); };
    t.get_texture_frame = [] { return current_->texture_frame_; };
    t.set_texture_frame = [](uint32_t f) { current_->texture_frame_ = f; };
    t.get_free_physical_memory = [] { return 65536; };
    t.print_memory_status = [] { log("gfxPrintMemoryStatus"); };
    // The text is collected without a line in calls; critical_error below does both.
    t.print = [](const char* text) { current_->printed += text; };
    t.critical_error = [](const char* text) {
      current_->printed += text;
      log(std::string("gfxCriticalError(") + text + ")");
    };
    t.get_display_info = [](int code, int) {
      auto it = current_->display_info.find(code);
      return it == current_->display_info.end() ? 0 : it->second;
    };
    t.set_display_info = [](int code, int value) {
      current_->display_info[code] = value;
      log("gfxSetDisplayInfo(" + num(code) + "," + num(value) + ")");
    };
    // Returns the setting from before the call, so that a caller can put it back afterwards.
    t.set_ignore_texture_limits = [](int flag) {
      const bool was = current_->ignore_texture_limits;
      current_->ignore_texture_limits = flag != 0;
      log("gfxSetIgnoreTextureLimits(" + num(flag) + ")");
      return was;
    };
    t.switch_resolution = [](int w, int h, int d) {
      log("gfxSwitchResolution(" + num(w) + "," + num(h) + "," + num(d) + ")");
    };
    t.load_texture = [](const gfxNameKey& k) {
      // Logged ahead of the lookup, so a failed load leaves its line too.
      log("gfxLoadTexture(" + key_text(k) + ")");
      return current_->texture_for(k);
    };
    // The file buffer is not read. The name alone picks the record, so loading one name from
    // memory and from file counts on the same entry.
    t.load_texture_from_mem = [](const gfxNameKey& k, int kind, gfxFileBuf*) {
      log("gfxLoadTextureFromMem(" + key_text(k) + "," + num(kind) + ")");
      return current_->texture_for(k);
    };
    t.release_texture = [](gfxTexture* tex) {
      if (tex == nullptr) return 0;
      log("gfxReleaseTexture(" + key_text(tex->name) + ")");
      texture_entry* e = current_->entry_of(tex);
      if (e == nullptr) return -1;
      // Returns the references left and stops at 0: with two held, three releases give 1, 0 and 0.
      // An extra release therefore shows in the log and not as a negative count.
      return --e->count <= 0 ? (e->count = 0) : e->count;
    };
    t.add_ref_texture = [](gfxTexture* tex) {
      texture_entry* e = current_->entry_of(tex);
      if (e == nullptr) return false;
      ++e->count;
      return true;
    };
    // Looks up without taking a reference, unlike get_mesh below, and treats a name whose count is
    // 0 as not loaded.
    t.get_texture = [](const gfxNameKey& k) -> gfxTexture* {
      const std::string name = key_text(k);
      if (name == "gfxbackbuf") return &current_->back_buffer_;
      if (name == "gfxfrontbuf") return &current_->front_buffer_;
      auto it = current_->textures_.find(name);
      return it == current_->textures_.end() || it->second.count == 0 ? nullptr : it->second.record.get();
    };
    t.release_all_textures = [] {
      log("gfxReleaseAllTextures");
      for (auto& [name, e] : current_->textures_)
        if (name != "font8x12" && name != "hwlshadow") e.count = 0;
    };
    t.lock_texture = [](gfxTexture* tex) { return tex != nullptr; };
    t.unlock_texture = [](gfxTexture*) { return true; };
    t.create_render_texture = [](int w, int h) -> gfxTexture* {
      log("gfxCreateRenderTexture(" + num(w) + "," + num(h) + ")");
      // Null sends the caller down its path for a render texture that could not be made; the log
      // still shows the size it asked for.
      return nullptr;
    };
    t.load_mesh = [](const char* name) -> gfxMesh* {
      log(std::string("gfxLoadMesh(") + name + ")");
      const std::string k = key_text(gfxNameKey::make(name));
      for (const auto& m : current_->missing)
        if (key_text(gfxNameKey::make(m.c_str())) == k) return nullptr;
      mesh_entry& e = current_->meshes_[k];
      if (!e.record) {
        e.record = std::make_unique<gfxMesh>();
        // The normalised 32-byte key becomes the mesh name, which is what gfxListAddMesh prints
        // later.
        std::memcpy(e.record->name, gfxNameKey::make(name).bytes, 32);
        e.record->radius = 1.0f;
      }
      ++e.count;
      return e.record.get();
    };
    t.get_mesh = [](const char* name) -> gfxMesh* {
      auto it = current_->meshes_.find(key_text(gfxNameKey::make(name)));
      if (it == current_->meshes_.end() || it->second.count == 0) return nullptr;
      // A successful lookup takes a reference, so the caller owes a release for it just as after a
      // load.
      ++it->second.count;
      return it->second.record.get();
    };
    t.add_ref_mesh = [](gfxMesh* m) {
      for (auto& [name, e] : current_->meshes_)
        if (e.record.get() == m) return ++e.count, true;
      return false;
    };
    // Writes no log line, so check mesh releases through mesh_count. A count already at 0 stays
    // there.
    t.release_mesh = [](gfxMesh* m) {
      for (auto& [name, e] : current_->meshes_)
        if (e.record.get() == m && e.count > 0) --e.count;
    };
    t.release_all_meshes = [] {
      log("gfxReleaseAllMeshes");
      for (auto& [name, e] : current_->meshes_) e.count = 0;
    };
    t.list_init = [] {
      log("gfxListInit");
      current_->nodes.clear();
      current_->quads.clear();
      current_->strings.clear();
      // Frees the blocks handed out by list_alloc. The nodes that may point into them are cleared
      // in the same call, so none is left with dead data.
      current_->arena_.clear();
    };
    t.list_send = [](bool flip) { log("gfxListSend(" + num(flip) + ")"); };
    t.list_begin_scene = [] { log("gfxListBeginScene"); };
    t.list_end_scene = [] { log("gfxListEndScene"); };
    t.list_alloc = [](int size, int) -> void* {
      // Blocks come zeroed, and a size of 0 or less still gets one byte, so the caller receives a
      // usable, distinct pointer. The second argument is ignored.
      current_->arena_.emplace_back(new unsigned char[size > 0 ? size : 1]());
      return current_->arena_.back().get();
    };
    t.list_add_node = [](uint32_t type, gfxDrawFn draw, void* data, const gfxSortInfo& sort) {
      current_->nodes.push_back({type, draw, data, sort});
    };
    t.set_clear_flags = [](uint32_t f) { log("gfxSetClearFlags(" + num(f) + ")"); };
    t.set_clear_z = [](float z) { log("gfxSetClearZ(" + num(z) + ")"); };
    t.set_clear_stencil = [](uint32_t s) { log("gfxSetClearStencil(" + num(s) + ")"); };
    t.set_clear_color = [](float r, float g, float b, float a) {
      log("gfxSetClearColor(" + num(r) + "," + num(g) + "," + num(b) + "," + num(a) + ")");
    };
    t.set_fog_color = [](float r, float g, float b) {
      log("gfxSetFogColor(" + num(r) + "," + num(g) + "," + num(b) + ")");
    };
    t.set_fog = [](float a, float b, float c, float d) {
      log("gfxSetFog(" + num(a) + "," + num(b) + "," + num(c) + "," + num(d) + ")");
    };
    t.set_render_target = [](gfxTexture* tex) { log("gfxSetRenderTarget(" + ptr(tex) + ")"); };
    t.set_viewport = [](float x0, float y0, float x1, float y1) {
      log("gfxSetViewport(" + num(x0) + "," + num(y0) + "," + num(x1) + "," + num(y1) + ")");
    };
    t.set_perspective_matrix = [](float fov, float cx, float cy, float n, float f, float z0, float z1) {
      // Kept for get_projection_params. The last two arguments are only logged, and
      // set_ortho_matrix stores nothing, so after it the query still returns the last perspective
      // values.
      current_->fov_ = fov, current_->cx_ = cx, current_->cy_ = cy, current_->near_ = n, current_->far_ = f;
      log("gfxSetPerspectiveMatrix(" + num(fov) + "," + num(cx) + "," + num(cy) + "," + num(n) + "," + num(f) +
          "," + num(z0) + "," + num(z1) + ")");
    };
    t.set_ortho_matrix = [](float cx, float cy, float n, float f, float z0, float z1) {
      log("gfxSetOrthoMatrix(" + num(cx) + "," + num(cy) + "," + num(n) + "," + num(f) + "," + num(z0) + "," +
          num(z1) + ")");
    };
    t.set_view_matrix = [](const matrix4x4& v) {
      current_->view_ = v;
      log("gfxSetViewMatrix");
    };
    t.get_projection_params = [](float* fov, float* cx, float* cy, float* n, float* f) {
      // Any of the outputs may be null when the caller does not need that value.
      if (fov) *fov = current_->fov_;
      if (cx) *cx = current_->cx_;
      if (cy) *cy = current_->cy_;
      if (n) *n = current_->near_;
      if (f) *f = current_->far_;
    };
    t.project_point = [](gfxVec4* out, gfxVec4* p) {
      // Projection leaves the point where it is, so screen results equal the input. The w of the
      // caller's own point is set to 1 as well, not just that of the result.
      p->w = 1.0f;
      *out = *p;
    };
    t.get_viewport_max_z = [](float* out) { *out = 1.0f; };
    t.get_scene_matrix = [](matrix4x4* out, int which) {
      // Index 2 returns the view matrix last set; 0, 1 and 3 give a default-constructed matrix,
      // and any other index leaves out untouched.
      if (which == 2) *out = current_->view_;
      else if (which >= 0 && which <= 3) *out = matrix4x4();
    };
    t.list_add_mesh = [](gfxMesh* m, const matrix4x4& matrix, const gfxRenderParams* p) {
      current_->mesh_adds.push_back({m, matrix, p != nullptr, p != nullptr ? *p : gfxRenderParams()});
      log(std::string("gfxListAddMesh(") + (m ? m->name : "null") + "," + num(p ? p->flags : 0) + ")");
    };
    t.list_add_light_node = [](uint32_t type, void*, uint32_t mask) -> gfxLightNode* {
      log("gfxListAddLightNode(" + num(type) + "," + num(mask) + ")");
      // No light node is handed out, so callers must cope with null here, as they must with the
      // light context below.
      return nullptr;
    };
    t.list_add_dir_light = [](uint32_t mask, const gfxVec4&, const float*) {
      log("gfxListAddDirLight(" + num(mask) + ")");
    };
    t.list_add_point_light = [](uint32_t type, uint32_t mask, const gfxVec4&, float n, float f, const float*) {
      log("gfxListAddPointLight(" + num(type) + "," + num(mask) + "," + num(n) + "," + num(f) + ")");
    };
    t.list_add_light = [](const gfxLightDesc& l, const gfxVec4&, const gfxVec4&) {
      log("gfxListAddLight(" + num(l.kind) + "," + num(l.mask) + ")");
    };
    t.create_light_context = []() -> gfxLightContext* {
      log("gfxCreateLightContext");
      return nullptr;
    };
    t.set_light_color_scale = [](float r, float g, float b, float a) {
      log("gfxSetLightColorScale(" + num(r) + "," + num(g) + "," + num(b) + "," + num(a) + ")");
    };
    t.create_mesh = [](int n) {
      log("gfxCreateMesh(" + num(n) + ")");
      // At most 512 handles are given out between resets. The next request is logged but returns
      // -1, and the buffer of the mesh before it stays as it was.
      if (current_->scratch_count_ >= 512) return -1;
      // Holds n index pairs of 4 bytes, n positions of 24 and n attributes of 28, which makes 56
      // per vertex. For n = 100 that is 5600 bytes, with positions starting at 400 and attributes
      // at 2800.
      current_->scratch_.assign(static_cast<size_t>(n > 0 ? n : 0) * 56, 0);
      current_->scratch_used_[0] = current_->scratch_used_[1] = current_->scratch_used_[2] = 0;
      current_->scratch_capacity_ = n;
      return current_->scratch_count_++;
    };
    // Reserves the next run in each of the three arrays and returns pointers to their starts. The
    // pointers lead into the shared buffer, so they must be filled before the mesh is closed and
    // not used after the next gfxCreateMesh.
    t.mesh_add_section = [](int v, int p, int a, gfxIndexPair** pairs, gfxPositionRecord** pos,
                            gfxAttributeRecord** attr) {
      log("gfxMeshAddSection(" + num(v) + "," + num(p) + "," + num(a) + ")");
      gfx_recorder& r = *current_;
      int* used = r.scratch_used_;
      // Each kind is limited to the capacity by itself. With room for 100 and 60 positions used,
      // 40 more fit and 41 do not; then all three outputs are null and nothing is reserved.
      if (used[0] + v > r.scratch_capacity_ || used[1] + p > r.scratch_capacity_ ||
          used[2] + a > r.scratch_capacity_) {
        *pairs = nullptr, *pos = nullptr, *attr = nullptr;
        return;
      }
      unsigned char* base = r.scratch_.data();
      const size_t n = static_cast<size_t>(r.scratch_capacity_);
      *pairs = reinterpret_cast<gfxIndexPair*>(base) + used[0];
      *pos = reinterpret_cast<gfxPositionRecord*>(base + n * 4) + used[1];
      *attr = reinterpret_cast<gfxAttributeRecord*>(base + n * 28) + used[2];
      // The pairs start out pointing at the first position and attribute of this section, counted
      // from the start of the mesh. After a section with 4 of each, the next one's pairs begin as
      // {4, 4}.
      for (int i = 0; i < v; ++i)
        (*pairs)[i] = {static_cast<uint16_t>(used[1]), static_cast<uint16_t>(used[2])};
      used[0] += v, used[1] += p, used[2] += a;
    };
    t.close_mesh = [] {
      gfx_recorder& r = *current_;
      unsigned char* base = r.scratch_.data();
      // The offsets must repeat those of mesh_add_section, or the records would be read from the
      // wrong place.
      const size_t n = static_cast<size_t>(r.scratch_capacity_);
      auto* pairs = reinterpret_cast<gfxIndexPair*>(base);
      auto* pos = reinterpret_cast<gfxPositionRecord*>(base + n * 4);
      auto* attr = reinterpret_cast<gfxAttributeRecord*>(base + n * 28);
      scratch_mesh closed;
      closed.pairs.assign(pairs, pairs + r.scratch_used_[0]);
      closed.positions.assign(pos, pos + r.scratch_used_[1]);
      closed.attributes.assign(attr, attr + r.scratch_used_[2]);
      closed.centre = r.sphere_centre_;
      closed.radius = r.sphere_radius_;
      closed.has_material = r.has_material_;
      closed.material = r.material_;
      // Cleared so that the next mesh does not pass for one with a material of its own.
      r.has_material_ = false;
      r.scratch_meshes.push_back(std::move(closed));
      log("gfxCloseMesh");
      return 0;
    };
    t.mesh_set_material = [](const gfxMaterial& m) {
      current_->has_material_ = true;
      current_->material_ = m;
      log("gfxMeshSetMaterial(" + num(m.flags) + ")");
    };
    t.mesh_set_sphere = [](const gfxVec4& c, float r) {
      current_->sphere_centre_ = c;
      current_->sphere_radius_ = r;
      log("gfxMeshSetSphere(" + num(c.x) + "," + num(c.y) + "," + num(c.z) + "," + num(r) + ")");
    };
    t.mesh_set_flags = [](uint32_t f) { log("gfxMeshSetFlags(" + num(f) + ")"); };
    t.list_add_scratch_mesh = [](int index, const matrix4x4&, const gfxRenderParams* p) {
      log("gfxListAddScratchMesh(" + num(index) + "," + num(p ? p->flags : 0) + ")");
    };
    t.list_reset_scratch = [] {
      log("gfxListResetScratch");
      // Handles start again from 0. Meshes that were already closed remain in scratch_meshes.
      current_->scratch_count_ = 0;
    };
    t.list_add_quad = [](const gfxQuad& q) { current_->quads.push_back(q); };
    t.list_add_shaded_quad = [](const float pos[4][2], const float col[4][4], float depth) {
      gfxQuad q;
      // Gives the fields not set below their usual start values before the corners are filled in.
      gfxInitQuad(&q);
      for (int i = 0; i < 4; ++i) {
        q.corner[i].x = pos[i][0], q.corner[i].y = pos[i][1];
        // Packs r, g, b, a floats into ARGB, cutting off fractions: (1, 0.5, 0, 1) becomes
        // 0xFFFF7F00, since 127.5 turns into 127. Components must lie between 0 and 1, or they
        // spill into their neighbours.
        q.corner[i].color = static_cast<uint32_t>(col[i][3] * 255) << 24 | static_cast<uint32_t>(col[i][0] * 255) << 16 |
                            static_cast<uint32_t>(col[i][1] * 255) << 8 | static_cast<uint32_t>(col[i][2] * 255);
      }
      q.depth = depth;
      current_->quads.push_back(q);
    };
    t.load_font = [](const gfxNameKey& k, int slot) { log("gfxLoadFont(" + key_text(k) + "," + num(slot) + ")"); };
    t.release_font = [](int slot) { log("gfxReleaseFont(" + num(slot) + ")"); };
    t.find_font = [](const gfxNameKey&) { return 0; };
    t.set_font = [](int slot) { log("gfxSetFont(" + num(slot) + ")"); };
    t.set_font_color = [](uint32_t c) { log("gfxSetFontColor(" + std::to_string(c) + ")"); };
    t.set_font_z = [](float z) { log("gfxSetFontZ(" + num(z) + ")"); };
    t.set_font_scale = [](float sx, float sy) { log("gfxSetFontScale(" + num(sx) + "," + num(sy) + ")"); };
    t.list_add_string = [](float x, float y, const char* text) {
      // The text is copied, so the caller may reuse its buffer straight away.
      current_->strings.push_back(text);
      log("gfxListAddString(" + num(x) + "," + num(y) + "," + text + ")");
    };
    t.set_wireframe = [](bool on) { log("gfxSetWireframe(" + num(on) + ")"); };
    t.screenshot = [] { log("gfx_screenshot"); };
    t.get_back_buffer = [] {
      // Rebuilt on every call, so a change to screen_width or screen_height shows at once. The
      // address stays the same, and there is nothing for the caller to free.
      current_->back_surface_ = {static_cast<uint32_t>(current_->screen_width),
                                 static_cast<uint32_t>(current_->screen_height), 22, nullptr};
      return &current_->back_surface_;
    };
    t.make_staging_surface = [](uint32_t w, uint32_t h, uint32_t f) -> gfxSurface* {
      log("gfx_make_staging_surface(" + num(w) + "," + num(h) + "," + num(f) + ")");
      return nullptr;
    };
    t.release_staging_surface = [](gfxSurface*) { log("gfx_release_staging_surface"); };
    t.copy_surface = [](gfxSurface*, gfxSurface*) { log("gfx_copy_surface"); };
    t.lock_surface = [](gfxSurface*, int* pitch) -> void* {
      // A pitch of 0 and a null pointer tell the caller that there are no pixels to read.
      if (pitch) *pitch = 0;
      return nullptr;
    };
    t.unlock_surface = [](gfxSurface*) {};
    t.release_surface = [](gfxSurface*) {};
    return t;
  }

  // The export table is installed by address, so this member has to live for as long as the
  // recorder is the current one.
  gfx_api table_;
  const gfx_api* saved_ = nullptr;
  gfx_recorder* saved_current_ = nullptr;
  std::map<std::string, texture_entry> textures_;
  std::map<std::string, mesh_entry> meshes_;
  // Each block is an allocation of its own, so earlier pointers stay valid while the vector grows.
  std::vector<std::unique_ptr<unsigned char[]>> arena_;
  std::vector<unsigned char> scratch_;
  // Records used so far in the open mesh: index pairs, positions and attributes, in that order.
  int scratch_used_[3] = {};
  int scratch_capacity_ = 0;
  // Both the number of handles given out since the last reset and the next handle.
  int scratch_count_ = 0;
  gfxVec4 sphere_centre_;
  bool has_material_ = false;
  gfxMaterial material_;
  float sphere_radius_ = 0.0f;
  uint32_t texture_frame_ = 0;
  float fov_ = 0, cx_ = 0, cy_ = 0, near_ = 0, far_ = 0;
  matrix4x4 view_;
  gfxTexture back_buffer_{};
  gfxTexture front_buffer_{};
  gfxSurface back_surface_{};
  // Shared by all recorders and null when none is installed. With nested recorders it is the
  // innermost one that receives the calls.
  static inline gfx_recorder* current_ = nullptr;
};

}  // namespace zv
