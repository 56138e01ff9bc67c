#pragma once
// Test doubles of visual reps and light sets (visual/visual_rep.h): reps with settable answers and
// mesh faces, light sets that record the ambient colours they are asked to take, and a bank of reps
// by name to install as the visual hooks.

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "visual/visual_rep.h"

namespace zv::testing_support {

class fake_visual_rep : public visual_rep {
public:
  explicit fake_visual_rep(int rep_kind = MESH) : kind(rep_kind) {}

  int get_kind() const override { return kind; }
  uint32_t get_flags() const override { return flags; }
  float get_radius(float) const override { return radius; }
  bool has_animated_texture() const override { return animated_texture; }
  bool animates() const override { return animated; }
  int get_frame_count() const override { return frames; }
  float distance_query(const vector3d&) const override { return distance; }
  bool fades_with_distance() const override { return fades; }
  void free_build_data() override { ++build_data_freed; }
  int get_face_count() const override { return static_cast<int>(face_vertices.size()); }
  vector3d get_face_first_vertex(int face) const override { return face_vertices[static_cast<size_t>(face)]; }
  uint32_t get_face_list_word() const override { return face_word; }
  uint32_t get_render_passes() const override { return passes; }
  void render(uint32_t pass_flags, draw_record& record) override { drawn.push_back({pass_flags, record}); }

  int kind;
  uint32_t flags = 0;
  float radius = 0.0f;
  bool animated_texture = false;
  bool animated = false;
  int frames = 1;
  float distance = 0.0f;
  bool fades = false;
  int build_data_freed = 0;
  std::vector<vector3d> face_vertices;  // the first vertex of each face, in the mesh's space
  uint32_t face_word = 0;
  uint32_t passes = PASS_OPAQUE;
  struct draw {
    uint32_t pass_flags;
    draw_record record;
  };
  std::vector<draw> drawn;  // every render call, in order
};

class fake_light_set : public light_manager {
public:
  unsigned get_light_count() const override { return count; }
  void set_light_count(unsigned n) override { count = n; }
  void take_region_ambient(level_region* region) override { ambient_regions.push_back(region); }
  void frame_advance(level_region* region, float dt, bool drawn) override { advances.push_back({region, dt, drawn}); }
  colorf get_color(int which) const override { return which >= 0 && which < 3 ? colors[which] : colorf(); }

  struct advance {
    level_region* region;
    float dt;
    bool drawn;
  };
  unsigned count = 1;
  colorf colors[3] = {colorf(0, 0, 0, 0), colorf(0, 0, 0, 0), colorf(1, 1, 1, 1)};
  std::vector<level_region*> ambient_regions;
  std::vector<advance> advances;
};

// The visual hooks over a bank of named reps; new light sets are fake_light_sets (the last one
// made is kept for inspection, owned by its entity).
struct fake_visual_bank {
  static inline std::map<std::string, visual_rep*> reps;
  static inline fake_light_set* last_light_set = nullptr;

  static visual_rep* find(const pooled_string& name) {
    auto it = reps.find(name.c_str());
    return it != reps.end() ? it->second : nullptr;
  }
  static inline std::vector<std::string> loaded;   // files asked of load_new_visual_rep, in order
  static inline int shares = 0;
  static inline std::vector<std::unique_ptr<fake_visual_rep>> copies;  // made by copy_visual_rep

  static light_manager* new_light_set() { return last_light_set = new fake_light_set; }
  // The rep whose name in reps ends the file's path (case ignored) (null when none), as the bank would load it.
  static visual_rep* load(const pooled_string& file, uint32_t) {
    const std::string path = file.c_str();
    loaded.push_back(path);
    auto lower = [](std::string t) {
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    const std::string p = lower(path);
    for (const auto& [name, rep] : reps) {
      const std::string n = lower(name);
      if (p.size() >= n.size() && p.compare(p.size() - n.size(), n.size(), n) == 0) return rep;
    }
    return nullptr;
  }
  static visual_rep* share(visual_rep* rep) {
    ++shares;
    return rep;
  }
  static visual_rep* copy(visual_rep* rep) {
    auto* from = static_cast<fake_visual_rep*>(rep);
    auto made = std::make_unique<fake_visual_rep>(from->kind);
    made->flags = from->flags;
    made->radius = from->radius;
    made->animated_texture = from->animated_texture;
    made->animated = from->animated;
    made->frames = from->frames;
    copies.push_back(std::move(made));
    return copies.back().get();
  }
  static visual_hooks hooks() { return visual_hooks{&find, &new_light_set, &load, &share, &copy, &set_fog_distance}; }
  // Empties the bank's records (reps are owned by the test).
  static void clear() {
    reps.clear();
    loaded.clear();
    shares = 0;
    copies.clear();
    last_light_set = nullptr;
    fog_distances.clear();
  }
  static inline std::vector<float> fog_distances;  // set_fog_distance calls, in order
  static void set_fog_distance(float d) { fog_distances.push_back(d); }
};

}  // namespace zv::testing_support
