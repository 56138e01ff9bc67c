#include "visual/reps/billboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "visual/view/geometry_manager.h"

namespace zv {

namespace {

int batches_this_frame = 0;
int frame_counts[billboard::frame_slots];
int frame_starts[billboard::frame_slots];
// Record indices by frame: grows to the largest batch and keeps its room.
node_vector<int> placed;

struct flag_name {
  const char* name;
  uint32_t bit;
};
constexpr flag_name flag_names[] = {
    {"AXIS_LOCK", billboard::AXIS_LOCK},
    {"DISABLE_PERSPECTIVE", billboard::DISABLE_PERSPECTIVE},
    {"FORCE_NEAR", billboard::FORCE_NEAR},
    {"AXIS_LOCK_POS", billboard::AXIS_LOCK_POS},
    {"AXIS_LOCK_HALFPOS", billboard::AXIS_LOCK_HALFPOS},
    {"AXIS_LOCK_LOCAL", billboard::AXIS_LOCK_LOCAL},
    {"AXIS_LOCK_PERSPECTIVE", billboard::AXIS_LOCK_PERSPECTIVE},
};

// Called four times a quad: kept inline.
[[gnu::always_inline]] inline vector3d point_times(const vector3d& p, const matrix4x4& m) {
  return vector3d(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                  p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
}

// The batch frame followed by the world transform (a times b as 4x4 matrices), only the parts a
// point transform reads: each entry as the full product makes it.
[[gnu::always_inline]] inline void frame_then(const po& a, const po& b, po& out) {
  for (int i = 0; i < 4; ++i) {
    const float a0 = a.m[4 * i], a1 = a.m[4 * i + 1], a2 = a.m[4 * i + 2], a3 = a.m[4 * i + 3];
    for (int j = 0; j < 3; ++j) out.m[4 * i + j] = a0 * b.m[j] + a1 * b.m[4 + j] + a2 * b.m[8 + j] + a3 * b.m[12 + j];
  }
}

vector3d normalized_if_long(const vector3d& v) {
  const float l2 = v.length2();
  return l2 > 1e-10f ? v * (1.0f / std::sqrt(l2)) : v;
}

// A scratch mesh's index pairs are 16-bit: a mesh holds at most this many quads of four records.
constexpr int max_mesh_quads = 16384;
// Quads are worked out this many at a time and handed to the mesh together.
constexpr int group_quads = 64;

// The scratch mesh of one run: its quads, the box around them.
struct run_mesh {
  vector3d lo{1e32f, 1e32f, 1e32f}, hi{-1e32f, -1e32f, -1e32f};
  int quads = 0;

  void grow(const vector3d& p) {
    lo = vector3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = vector3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
};

// One quad's records at quad q of a reservation whose pairs start at (first position, first
// attribute): four corners with the colour and texture coordinates, and the index pairs 0, 0, 1, 2,
// 3, 3 from its first vertex (as one section of four corners would have them).
[[gnu::always_inline]] inline void put_quad(gfxIndexPair* pairs, gfxPositionRecord* positions, gfxAttributeRecord* attributes,
                                            uint32_t first_position, uint32_t first_attribute, int q,
                                            const vector3d (&c)[4], uint32_t color, const float (&uv)[4][2]) {
  gfxPositionRecord* p = positions + 4 * q;
  gfxAttributeRecord* a = attributes + 4 * q;
  for (int i = 0; i < 4; ++i) {
    p[i] = {c[i].x, c[i].y, c[i].z, 0.0f, 0.0f, 0.0f};
    a[i] = gfxAttributeRecord{color, {{uv[i][0], uv[i][1]}, {0.0f, 0.0f}, {0.0f, 0.0f}}};
  }
  static constexpr uint16_t offsets[6] = {0, 0, 1, 2, 3, 3};
  gfxIndexPair* x = pairs + 6 * q;
  const uint32_t pq = first_position + 4 * static_cast<uint32_t>(q), aq = first_attribute + 4 * static_cast<uint32_t>(q);
  for (int i = 0; i < 6; ++i) x[i] = {static_cast<uint16_t>(pq + offsets[i]), static_cast<uint16_t>(aq + offsets[i])};
}

// Where a piece's quads go. Where every record makes a quad, the piece is reserved whole and each
// quad written in place; where records can be skipped (screen-space quads behind the eye), quads
// wait in a group and each group is reserved as it fills.
struct quad_sink {
  gfxIndexPair* pairs = nullptr;
  gfxPositionRecord* positions = nullptr;
  gfxAttributeRecord* attributes = nullptr;
  uint32_t first_position = 0, first_attribute = 0;
  bool whole = false;
  int written = 0;  // quads in the reservation
  vector3d corners[group_quads][4];
  uint32_t colors[group_quads];
  int waiting = 0;

  bool reserve(int quads) {
    gfxMeshAddSection(6 * quads, 4 * quads, 4 * quads, &pairs, &positions, &attributes);
    if (pairs == nullptr || positions == nullptr || attributes == nullptr) return false;
    first_position = pairs[0].position, first_attribute = pairs[0].attribute;
    written = 0;
    return true;
  }
  void begin(int quads, bool every_record) {
    whole = every_record && reserve(quads);
    waiting = 0;
  }
  // The corners the next quad is worked out in.
  vector3d (&next())[4] { return corners[waiting]; }
  void add(run_mesh& out, uint32_t color, const float (&uv)[4][2]) {
    if (whole) {
      put_quad(pairs, positions, attributes, first_position, first_attribute, written++, corners[waiting], color, uv);
      ++out.quads;
      return;
    }
    colors[waiting] = color;
    if (++waiting == group_quads) flush(out, uv);
  }
  void flush(run_mesh& out, const float (&uv)[4][2]) {
    if (whole || waiting == 0) return;
    const int n = waiting;
    waiting = 0;
    if (!reserve(n)) return;
    for (int q = 0; q < n; ++q) put_quad(pairs, positions, attributes, first_position, first_attribute, q, corners[q], colors[q], uv);
    out.quads += n;
  }
};

constexpr float flat_uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
constexpr float locked_uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};

}  // namespace

void reset_billboard_batches() { batches_this_frame = 0; }
int billboard_batches_drawn() { return batches_this_frame; }

billboard::billboard(const pooled_string& file_name, int) {
  chunk_file file;
  file.open(file_name, chunk_file::open_read);
  read(file);
  file.close();
}

billboard::billboard(chunk_file& file, bool is_shared) : shared(is_shared) { read(file); }

billboard::billboard(const billboard& other)
    : visual_rep(), mat(other.mat), axis(other.axis), width(other.width), height(other.height), z_push(other.z_push),
      bb_flags(other.bb_flags), shared(other.shared) {}

void billboard::read(chunk_file& file) {
  axis = vector3d(0.0f, 1.0f, 0.0f);
  width = height = z_push = 1.0f;
  bb_flags = 0;
  // The textures are beside the folder of the file's folder: data\fx\glow.tbb uses data\tga\.
  pooled_string dir = file.get_dir();
  if (file_manager::instance != nullptr) dir = file_manager::instance->strip_root(dir);
  const int last = dir.rfind_char('\\');
  const int previous = last > 0 ? dir.rfind_char_from('\\', last - 1) : -1;
  dir.truncate(previous + 1);
  const pooled_string texture_folder = dir + "tga\\";
  chunk_id id;
  for (;;) {
    file.read_id(id);
    if (id == chunk_end_id || id == chunk_eof_id) break;
    if (id == "material") {
      material::read(file, mat, texture_folder, 0);
    } else if (id == "width") {
      file.read_float(width);
    } else if (id == "height") {
      file.read_float(height);
    } else if (id == "radius") {
      file.read_float(width);
      height = width;
    } else if (id == "flags") {
      pooled_string text;
      file.read_string(text);
      const char* s = text.c_str();
      if (s[0] >= '0' && s[0] <= '9') {
        bb_flags = static_cast<uint32_t>(std::atoi(s));
      } else {
        for (const flag_name& f : flag_names)
          if (std::strstr(s, f.name) != nullptr) bb_flags |= f.bit;
      }
    } else if (id == "axis") {
      file.read_float(axis.x);
      file.read_float(axis.y);
      file.read_float(axis.z);
      axis = normalized_if_long(axis);
      bb_flags |= AXIS_LOCK;
    } else if (id == "z_push") {
      file.read_float(z_push);
      if (z_push != 0.0f) bb_flags |= FORCE_NEAR;
      else bb_flags &= ~FORCE_NEAR;
    } else {
      fatal_error(pooled_string("Unknown chunk type ") + id.c_str() + " in file " + file.get_name());
    }
  }
}

void billboard::render_batch(uint32_t pass_flags, draw_record* first, int count, const int16_t* frame_table) {
  if (!mat.has_texture() || batches_this_frame >= max_batches || first == nullptr || count <= 0) return;
  ++batches_this_frame;
  matrix4x4 batch_scene, to_camera, to_world;
  gfxGetSceneMatrix(&batch_scene, (pass_flags & 0x40) ? 1 : 3);
  gfxGetSceneMatrix(&to_camera, 2);
  gfxGetSceneMatrix(&to_world, 0);
  const geometry_manager* gm = geometry_manager::instance;
  const vector3d eye = gm != nullptr ? gm->eye : vector3d(0.0f, 0.0f, 0.0f);
  const vector3d view_direction = gm != nullptr ? gm->view_direction : vector3d(0.0f, 0.0f, 1.0f);

  // Frames, counted, then the records placed by frame: a counting placement that keeps the
  // records of a frame in their order and leaves the caller's array as it was.
  const int n = mat.get_frame_count();
  std::memset(frame_counts, 0, sizeof frame_counts);
  for (int i = 0; i < count; ++i) {
    draw_record& r = first[i];
    int frame = 0;
    if (n >= 2) {
      frame = r.animation.get_frame(n);
      if (frame_table != nullptr && frame >= 0 && frame < n) frame = frame_table[frame];
    }
    // Frames beyond the counter table (long frame lists, table entries out of range) are held in it.
    frame = std::clamp(frame, 0, frame_slots - 1);
    r.frame = frame;
    ++frame_counts[frame];
  }
  // One frame in all (the usual case): the records in their own order.
  const bool one_frame = frame_counts[first[0].frame] == count;
  if (!one_frame) {
    if (placed.size() < static_cast<size_t>(count)) placed.resize(static_cast<size_t>(count));
    int at = 0;
    for (int f = 0; f < frame_slots; ++f) {
      frame_starts[f] = at;
      at += frame_counts[f];
    }
    for (int i = 0; i < count; ++i) placed[static_cast<size_t>(frame_starts[first[i].frame]++)] = i;
  }

  const bool locked = (bb_flags & AXIS_LOCK) != 0;
  const bool camera_facing = locked && (bb_flags & AXIS_LOCK_LOCAL) == 0;
  po batch_frame;
  if (camera_facing) {
    vector3d right = vector3d_cross(axis, view_direction);
    if (right.length2() > 0.0f) {
      right = right * (1.0f / right.length());
      batch_frame.from_axes(right, axis, vector3d_cross(right, axis), vector3d(0.0f, 0.0f, 0.0f));
    }
  }
  const float k = gm != nullptr ? gm->inverse_zoom : 1.0f;
  const float s1 = gm != nullptr ? gm->screen_scale_1 : 1.0f, s2 = gm != nullptr ? gm->screen_scale_2 : 1.0f;
  matrix4x4 rotation = gm != nullptr ? gm->xforms[geometry_manager::VIEW_PROJECTION] : matrix4x4();

  const float half_diagonal = std::sqrt(width * width + height * height);
  const float(&uv)[4][2] = locked ? locked_uv : flat_uv;
  static quad_sink sink;
  const bool every_record = !locked || (bb_flags & AXIS_LOCK_PERSPECTIVE) != 0;
  for (int start = 0; start < count;) {
    const int frame = one_frame ? first[0].frame : first[placed[static_cast<size_t>(start)]].frame;
    const int run = frame_counts[frame];
    // A run longer than a mesh holds goes into as many meshes as it needs.
    for (int piece = start; piece < start + run; piece += max_mesh_quads) {
      const int piece_end = std::min(start + run, piece + max_mesh_quads);
      const int mesh = gfxCreateMesh(6 * (piece_end - piece));
      if (mesh < 0) return;
      run_mesh out;
      sink.begin(piece_end - piece, every_record);
      for (int i = piece; i < piece_end; ++i) {
        const draw_record& r = first[one_frame ? i : placed[static_cast<size_t>(i)]];
        const vector3d pos = r.world.get_position();
        const float a = r.angle;
        // Most billboards are not rolled: cos 0 and sin 0 (of either sign) need no call.
        const float ca = a == 0.0f ? 1.0f : std::cos(a), sa = a == 0.0f ? a : std::sin(a);
        vector3d(&corners)[4] = sink.next();
        if (!locked) {
          const vector3d p = point_times(pos, to_camera);
          const float hw = r.scale * 0.5f * width * 0.75f, hh = r.scale * 0.5f * height * 0.75f;
          const float A = hw * ca, C = -hw * sa, B = -hh * ca, D = -hh * sa;
          corners[0] = vector3d(p.x - A - D, p.y - C - B, p.z);
          corners[1] = vector3d(p.x + A - D, p.y + C - B, p.z);
          corners[2] = vector3d(p.x - A + D, p.y - C + B, p.z);
          corners[3] = vector3d(p.x + A + D, p.y + C + B, p.z);
          const float half = r.scale * 0.5f * half_diagonal;
          out.grow(p - vector3d(half, half, half));
          out.grow(p + vector3d(half, half, half));
        } else {
          const float hw = width * r.scale * 0.5f, hh = height * r.scale * 0.5f;
          vector3d ax = axis;
          if (bb_flags & AXIS_LOCK_LOCAL) ax = normalized_if_long(r.world.xform_vector(axis));
          if (bb_flags & AXIS_LOCK_PERSPECTIVE) {
            const vector3d R = vector3d(ca, -sa, 0.0f) * hw, U = vector3d(sa, ca, 0.0f) * hh;
            vector3d facing = view_direction;
            if (bb_flags & AXIS_LOCK_HALFPOS) facing = normalized_if_long(normalized_if_long(pos - eye) * 0.5f + view_direction);
            else if (bb_flags & AXIS_LOCK_POS) facing = normalized_if_long(pos - eye);
            po frame_po;
            if ((bb_flags & (AXIS_LOCK_POS | AXIS_LOCK_HALFPOS | AXIS_LOCK_LOCAL)) == 0) {
              frame_then(batch_frame, r.world, frame_po);
            } else {
              vector3d right = vector3d_cross(ax, facing);
              if (right.length2() == 0.0f) {
                frame_po.set_position(pos);
              } else {
                right = right * (1.0f / right.length());
                frame_po.from_axes(right, ax, vector3d_cross(right, ax), pos);
              }
            }
            const vector3d offsets[4] = {-R - U, -R + U, R - U, R + U};
            for (int c = 0; c < 4; ++c) corners[c] = point_times(frame_po.xform_point(offsets[c]), to_camera);
          } else {
            const float x = pos.x * batch_scene.m[0] + pos.y * batch_scene.m[4] + pos.z * batch_scene.m[8] + batch_scene.m[12];
            const float y = pos.x * batch_scene.m[1] + pos.y * batch_scene.m[5] + pos.z * batch_scene.m[9] + batch_scene.m[13];
            const float z = pos.x * batch_scene.m[2] + pos.y * batch_scene.m[6] + pos.z * batch_scene.m[10] + batch_scene.m[14];
            const float w = pos.x * batch_scene.m[3] + pos.y * batch_scene.m[7] + pos.z * batch_scene.m[11] + batch_scene.m[15];
            if (!(w > 1e-5f)) continue;
            const vector3d c(x / w, y / w, z / w);
            const vector3d screen_axis(ax.x * rotation.m[0] + ax.y * rotation.m[4] + ax.z * rotation.m[8],
                                       ax.x * rotation.m[1] + ax.y * rotation.m[5] + ax.z * rotation.m[9], 0.0f);
            const float kw = k / w;
            vector3d L(screen_axis.x, -screen_axis.y, 0.0f);
            if (L.length2() > 1e-10f) L = L * (hh * kw * s2 / L.length());
            vector3d S(-L.y, L.x, 0.0f);
            if (S.length2() > 1e-10f) S = S * (hw * kw * s1 / S.length());
            corners[0] = c - S - L;
            corners[1] = c - S + L;
            corners[2] = c + S - L;
            corners[3] = c + S + L;
          }
          for (const vector3d& p : corners) out.grow(p);
        }
        sink.add(out, r.color.word, uv);
      }
      sink.flush(out, uv);
      if (out.quads == 0) continue;
      gfxMeshSetMaterial(mat.record());
      const vector3d centre = (out.lo + out.hi) * 0.5f;
      gfxMeshSetSphere(gfxVec4{centre.x, centre.y, centre.z, 1.0f}, (out.lo - centre).length());
      gfxCloseMesh();
      gfxRenderParams params;
      params.flags = GFX_RP_TEXTURE_FRAME;
      params.texture_frame = static_cast<uint32_t>(frame);
      gfxListAddScratchMesh(mesh, to_world, &params);
    }
    start += run;
  }
}

}  // namespace zv
