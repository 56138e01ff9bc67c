/*
 * Turns a description of meshes and materials into the bytes of one level mesh file, and builds
 * ready-made meshes to describe. pcmesh_bytes walks the description twice: the first walk only
 * adds up sizes to fix where each block starts, the second fills a zeroed buffer at those places,
 * so both must agree on block order and record sizes. The builders append positions, attributes
 * and index pairs in step, close their vertices into sections, and call fit_bounds last, because
 * the bounds come from the positions present at that moment. pcmesh_room wraps its mesh in a full
 * description with materials; the other mesh builders leave that to the caller.
 */
#include "tools/pcmesh/pcmesh_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hwl/graphics/pcmesh_format.h"

namespace zv::tools {

namespace {

namespace f = pcmesh_format;

// The type of the value decides how many bytes are written, so a uint16_t takes 2 and a float 4.
// Bytes go out in the host's order, and out must already reach at + sizeof value, since nothing
// grows here.
template <class T>
void put(std::string& out, size_t at, T value) {
  std::memcpy(&out[at], &value, sizeof value);
}

// A name longer than room is cut. A shorter one leaves the rest of the field as it was, which is
// zero in the fresh buffer; a name that fills the room has no zero after it.
void put_name(std::string& out, size_t at, const std::string& name, size_t room) {
  std::memcpy(&out[at], name.data(), std::min(name.size(), room));
}

// Keeps the low 32 bits, the width of the count and offset fields.
uint32_t size32(size_t n) { return static_cast<uint32_t>(n); }

}  // namespace

void pcmesh_mesh::fit_bounds() {
  // Without positions the centre, radius and box keep the values they had.
  if (positions.empty()) return;
  std::array<float, 3> lo = positions[0].position, hi = lo;
  for (const auto& p : positions)
    for (size_t i = 0; i < 3; ++i) lo[i] = std::min(lo[i], p.position[i]), hi[i] = std::max(hi[i], p.position[i]);
  // The bits of c choose the high side per axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
  // (binary 101) is thus high x, low y, high z.
  for (size_t c = 0; c < 8; ++c)
    box[c] = {(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2], 1.0f};
  // Sums the squared half extents, so the radius is half the box's diagonal. A flat square of side
  // 2 has half extents 1, 1 and 0, which gives a radius of about 1.414.
  float r2 = 0;
  for (size_t i = 0; i < 3; ++i) {
    centre[i] = 0.5f * (lo[i] + hi[i]);
    r2 += (hi[i] - centre[i]) * (hi[i] - centre[i]);
  }
  radius = std::sqrt(r2);
}

// Overrides change only the numbers stored in the file, except record_size, which also moves what
// follows the record. The blocks themselves are laid out from the real vector sizes.
std::string pcmesh_bytes(const pcmesh_description& d) {
  const size_t mesh_count = d.meshes.size();
  // Record offsets.
  std::vector<size_t> record_at(mesh_count);
  size_t at = f::header_size;
  for (size_t m = 0; m < mesh_count; ++m) {
    record_at[m] = at;
    // A given record size is rounded down to a multiple of 4 for the layout: 250 advances by 248,
    // while the record itself still stores 250.
    at += d.meshes[m].record_size.value_or(f::record_min_size) & ~3u;
    // A given size below the minimum is stored as given, but the record still takes the minimum
    // space; otherwise its fields would be overwritten by the next record.
    if (d.meshes[m].record_size.value_or(f::record_min_size) < f::record_min_size) at = record_at[m] + f::record_min_size;
  }
  std::vector<size_t> sections_at(mesh_count);
  for (size_t m = 0; m < mesh_count; ++m) {
    sections_at[m] = at;
    at += d.meshes[m].sections.size() * f::section_size;
  }
  // One material table serves all meshes, so sections of different meshes may point at the same
  // entry.
  const size_t materials_at = at;
  at += d.materials.size() * f::material_size;
  // Offsets from the start of the file to the four arrays of one mesh. They are kept from the
  // sizing walk for use as both record fields and write positions.
  struct arrays {
    size_t bones, positions, attributes, pairs;
  };
  std::vector<arrays> arr(mesh_count);
  for (size_t m = 0; m < mesh_count; ++m) {
    const pcmesh_mesh& mesh = d.meshes[m];
    // Having bones selects the longer position record. The filling walk makes the same choice from
    // the same test; if the two differed, positions would run into the attributes.
    const size_t position_size = mesh.bones.empty() ? f::position_size : f::skinned_position_size;
    arr[m].bones = at;
    at += mesh.bones.size() * f::bone_size;
    arr[m].positions = at;
    at += mesh.positions.size() * position_size;
    arr[m].attributes = at;
    at += mesh.attributes.size() * f::attribute_size;
    arr[m].pairs = at;
    at += mesh.pairs.size() * f::pair_size;
  }

  // After the sizing walk, at is the length of the whole file. Zero filling matters because bytes
  // that no put reaches, such as the tails of names, stay as they are here.
  std::string out(at, '\0');
  std::memcpy(&out[0], d.magic.data(), 4);
  put(out, f::version_at, d.version);
  put(out, f::record_count_at, d.record_count.value_or(size32(mesh_count)));

  for (size_t m = 0; m < mesh_count; ++m) {
    const pcmesh_mesh& mesh = d.meshes[m];
    const size_t r = record_at[m];
    const bool skinned = !mesh.bones.empty();
    // The position count goes into the record only for a mesh with bones; a boneless mesh stores 0
    // here although it has positions.
    put(out, r + f::skin_count_at, mesh.skin_count.value_or(skinned ? size32(mesh.positions.size()) : 0));
    put(out, r + f::positions_at, mesh.positions_offset.value_or(size32(arr[m].positions)));
    put(out, r + f::attribute_count_at, mesh.attribute_count.value_or(size32(mesh.attributes.size())));
    put(out, r + f::attributes_at, mesh.attributes_offset.value_or(size32(arr[m].attributes)));
    // Vertices are counted by index pairs, not by positions, since a pair is what joins a position
    // to an attribute and several pairs may share either.
    put(out, r + f::vertex_count_at, mesh.vertex_count.value_or(size32(mesh.pairs.size())));
    put(out, r + f::pairs_at, mesh.pairs_offset.value_or(size32(arr[m].pairs)));
    put(out, r + f::flags_at, mesh.flags);
    put(out, r + f::record_size_at, mesh.record_size.value_or(f::record_min_size));
    put_name(out, r + f::name_at, mesh.name, f::name_size);
    for (size_t i = 0; i < 3; ++i) put(out, r + f::centre_at + 4 * i, mesh.centre[i]);
    put(out, r + f::radius_at, mesh.radius);
    for (size_t c = 0; c < 8; ++c)
      for (size_t i = 0; i < 4; ++i) put(out, r + f::box_at + 16 * c + 4 * i, mesh.box[c][i]);
    put(out, r + f::bone_count_at, mesh.bone_count.value_or(size32(mesh.bones.size())));
    put(out, r + f::bones_at, mesh.bones_offset.value_or(size32(arr[m].bones)));
    put(out, r + f::section_count_at, mesh.section_count.value_or(size32(mesh.sections.size())));
    put(out, r + f::sections_at, mesh.sections_offset.value_or(size32(sections_at[m])));

    // Running start of the next section. Sections of 4, 4 and 6 vertices start at 0, 4 and 8. An
    // overridden first_vertex does not disturb this sum, so later sections keep their default
    // starts.
    uint32_t first = 0;
    for (size_t s = 0; s < mesh.sections.size(); ++s) {
      const pcmesh_section& sec = mesh.sections[s];
      const size_t o = sections_at[m] + s * f::section_size;
      put(out, o + f::section_first_vertex_at, sec.first_vertex.value_or(first));
      first += sec.vertex_count;
      put(out, o + f::section_vertex_count_at, sec.vertex_count);
      // Sections refer to their material by file offset, not by index: index 2 becomes
      // materials_at plus two material sizes.
      const size_t material = materials_at + static_cast<size_t>(sec.material) * f::material_size;
      put(out, o + f::section_material_at, sec.material_offset.value_or(size32(material)));
    }
    for (size_t b = 0; b < mesh.bones.size(); ++b)
      for (size_t i = 0; i < 16; ++i) put(out, arr[m].bones + b * f::bone_size + 4 * i, mesh.bones[b][i]);
    const size_t position_size = skinned ? f::skinned_position_size : f::position_size;
    for (size_t p = 0; p < mesh.positions.size(); ++p) {
      const pcmesh_position& pos = mesh.positions[p];
      const size_t o = arr[m].positions + p * position_size;
      // Position fills bytes 0 to 11 of the record and normal bytes 12 to 23, the part that both
      // record kinds share.
      for (size_t i = 0; i < 3; ++i) put(out, o + 4 * i, pos.position[i]), put(out, o + 12 + 4 * i, pos.normal[i]);
      if (!skinned) continue;
      // Four 2-byte bone indices fill bytes 24 to 31 and four float weights bytes 32 to 47, which
      // completes the 48-byte record. The index type must stay 16 bits wide for this spacing to
      // hold.
      for (size_t i = 0; i < 4; ++i) put(out, o + 24 + 2 * i, pos.bones[i]), put(out, o + 32 + 4 * i, pos.weights[i]);
    }
    for (size_t a = 0; a < mesh.attributes.size(); ++a) {
      const pcmesh_attribute& attr = mesh.attributes[a];
      const size_t o = arr[m].attributes + a * f::attribute_size;
      // The colour comes first, then three uv sets of 8 bytes each, starting at bytes 4, 12 and
      // 20.
      put(out, o, attr.color);
      for (size_t k = 0; k < 3; ++k) put(out, o + 4 + 8 * k, attr.uv[k][0]), put(out, o + 8 + 8 * k, attr.uv[k][1]);
    }
    for (size_t p = 0; p < mesh.pairs.size(); ++p) {
      put(out, arr[m].pairs + p * f::pair_size, mesh.pairs[p][0]);
      put(out, arr[m].pairs + p * f::pair_size + 2, mesh.pairs[p][1]);
    }
  }

  for (size_t i = 0; i < d.materials.size(); ++i) {
    const pcmesh_material& mat = d.materials[i];
    const size_t o = materials_at + i * f::material_size;
    put(out, o + f::material_flags_at, mat.flags);
    // Each layer name has its own offset, so the loop does not rely on the four fields being
    // evenly spaced.
    const int names[4] = {f::layer0_name_at, f::layer1_name_at, f::layer2_name_at, f::layer3_name_at};
    for (size_t l = 0; l < 4; ++l) put_name(out, o + static_cast<size_t>(names[l]), mat.layer_names[l], f::layer_name_size);
    put(out, o + f::blend_mode_at, mat.blend_mode);
    put(out, o + f::layer3_blend_mode_at, mat.layer3_blend_mode);
    put(out, o + f::layer3_factor_alpha_at, mat.layer3_factor_alpha);
    put(out, o + f::layer2_uv_scale_at, mat.layer2_uv_scale[0]);
    put(out, o + f::layer2_uv_scale_at + 4, mat.layer2_uv_scale[1]);
    put(out, o + f::factor_color_at, mat.factor_color);
    put(out, o + f::material_id_at, mat.material_id);
    put(out, o + f::sort_key_at, mat.sort_key);
    put(out, o + f::scroll_speed_at, mat.scroll_speed[0]);
    put(out, o + f::scroll_speed_at + 4, mat.scroll_speed[1]);
  }
  return out;
}

pcmesh_material pcmesh_texture_material(const std::string& texture, uint32_t blend_mode) {
  pcmesh_material m;
  if (!texture.empty()) {
    m.flags = 0x10;
    m.layer_names[0] = texture;
  }
  m.blend_mode = blend_mode;
  return m;
}

pcmesh_mesh pcmesh_quad(const std::string& name, float size, uint32_t color) {
  pcmesh_mesh m;
  m.name = name;
  const float h = size * 0.5f;
  // Each row is x, y, u, v. With size 2 the first row is (-1, 1) with uv (0, 0) and the last (1,
  // -1) with uv (1, 1), so v grows downwards.
  const float corners[4][4] = {{-h, h, 0, 0}, {h, h, 1, 0}, {-h, -h, 0, 1}, {h, -h, 1, 1}};
  for (uint16_t i = 0; i < 4; ++i) {
    pcmesh_position p;
    p.position = {corners[i][0], corners[i][1], 0.0f};
    m.positions.push_back(p);
    pcmesh_attribute a;
    a.color = color;
    a.uv[0] = a.uv[1] = a.uv[2] = {corners[i][2], corners[i][3]};
    m.attributes.push_back(a);
    m.pairs.push_back({i, i});
  }
  // The two empty optionals are the material offset and first vertex, which pcmesh_bytes then
  // works out from the layout.
  m.sections.push_back({4, 0, std::nullopt, std::nullopt});
  m.fit_bounds();
  return m;
}

// The value of rows must be at least 1, because the height fraction t divides by it.
pcmesh_mesh pcmesh_two_bone_strip(const std::string& name, float width, float height, int rows, uint32_t color) {
  pcmesh_mesh m;
  m.name = name;
  const pcmesh_matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  m.bones = {identity, identity};
  for (int r = 0; r <= rows; ++r) {
    // Runs from 0 at the foot to 1 at the top. With 4 rows, r = 1 gives t = 0.25: a quarter of the
    // height, weights 0.75 and 0.25, and v = 0.75.
    const float t = static_cast<float>(r) / static_cast<float>(rows);
    for (int side = 0; side < 2; ++side) {
      pcmesh_position p;
      p.position = {side == 0 ? -width * 0.5f : width * 0.5f, t * height, 0.0f};
      p.bones = {0, 1, 0, 0};
      p.weights = {1.0f - t, t, 0.0f, 0.0f};
      // Read before the push, so it is the index the new position is about to get. It has 16 bits,
      // which limits a mesh to 65536 positions.
      const auto index = static_cast<uint16_t>(m.positions.size());
      m.positions.push_back(p);
      pcmesh_attribute a;
      a.color = color;
      a.uv[0] = {static_cast<float>(side), 1.0f - t};
      m.attributes.push_back(a);
      m.pairs.push_back({index, index});
    }
  }
  m.sections.push_back({static_cast<uint32_t>(m.pairs.size()), 0, std::nullopt, std::nullopt});
  m.fit_bounds();
  return m;
}

pcmesh_mesh pcmesh_skinned_strip(const std::string& name, int vertices, int bones, int section_vertices) {
  pcmesh_mesh m;
  m.name = name;
  // Rounds up to even so that the zig-zag ends on a full left and right pair: 7 becomes 8, and 8
  // stays 8.
  const int count = (vertices + 1) / 2 * 2;
  for (int b = 0; b < bones; ++b) {
    // The translation sits in the last row, elements 12 to 14. Bone b moves y by -b here, so the
    // inverse of its matrix moves it by +b.
    pcmesh_matrix bone{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, static_cast<float>(-b), 0, 1};
    m.bones.push_back(bone);
  }
  for (int i = 0; i < count; ++i) {
    const float y = static_cast<float>(i / 2) * 0.01f;
    pcmesh_position p;
    p.position = {(i & 1) ? 0.5f : -0.5f, y, 0.0f};
    p.normal = {0.0f, 0.0f, -1.0f};
    // Both vertices of a pair use the same three neighbouring bones, wrapping at the end: with 5
    // bones, vertex 8 is in pair 4 and takes bones 4, 0 and 1. The count of bones must be above
    // zero for the remainder; with fewer than three, some indices repeat.
    const int b0 = (i / 2) % bones, b1 = (b0 + 1) % bones, b2 = (b0 + 2) % bones;
    p.bones = {static_cast<uint16_t>(b0), static_cast<uint16_t>(b1), static_cast<uint16_t>(b2), 0};
    p.weights = {0.5f, 0.3f, 0.2f, 0.0f};
    m.positions.push_back(p);
    pcmesh_attribute a;
    a.color = 0xFF808080u;
    a.uv[0] = {static_cast<float>(i & 1), y};
    a.uv[1] = a.uv[2] = a.uv[0];
    m.attributes.push_back(a);
    m.pairs.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i)});
  }
  // The last section takes what is left: 10 vertices in sections of 4 give 4, 4 and 2. A
  // section_vertices of zero or less would never bring the loop to its end.
  for (int first = 0; first < count; first += section_vertices)
    m.sections.push_back({static_cast<uint32_t>(std::min(section_vertices, count - first)), 0, std::nullopt, std::nullopt});
  m.fit_bounds();
  return m;
}

pcmesh_mesh pcmesh_skinned_figure(const std::string& name, const std::vector<pcmesh_figure_bone>& bones) {
  pcmesh_mesh m;
  m.name = name;
  // Each face: its outward normal and two axes u, v with u x v = -normal, so that the corners
  // (-u+v, +u+v, -u-v, +u-v) face outwards as the quad's do.
  struct face {
    int n, u, v;        // axis indices
    float sn, su, sv;   // their signs
  };
  const face faces[6] = {{2, 0, 1, -1, 1, 1}, {2, 0, 1, 1, -1, 1}, {0, 2, 1, 1, 1, 1},
                         {0, 2, 1, -1, -1, 1}, {1, 0, 2, 1, 1, 1}, {1, 0, 2, -1, 1, -1}};
  for (size_t b = 0; b < bones.size(); ++b) {
    const pcmesh_figure_bone& bone = bones[b];
    pcmesh_matrix rest{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, bone.head[0], bone.head[1], bone.head[2], 1};
    m.bones.push_back(rest);
    // Counts the vertices of this bone's box, joining vertices included: 4 for the first face and
    // 6 for each of the other five, 34 in all.
    uint32_t count = 0;
    // Adds position, attribute and pair together so that one index serves both arrays. The vertex
    // gets its full weight on bone b; the other three slots name bone 0 with weight 0.
    auto add = [&](const std::array<float, 3>& p, const std::array<float, 3>& n) {
      pcmesh_position pos;
      pos.position = p;
      pos.normal = n;
      pos.bones = {static_cast<uint16_t>(b), 0, 0, 0};
      pos.weights = {1.0f, 0.0f, 0.0f, 0.0f};
      const auto index = static_cast<uint16_t>(m.positions.size());
      m.positions.push_back(pos);
      pcmesh_attribute a;
      a.color = bone.color;
      m.attributes.push_back(a);
      m.pairs.push_back({index, index});
      ++count;
    };
    std::array<float, 3> centre;
    for (int i = 0; i < 3; ++i) centre[i] = bone.head[i] + bone.box_offset[i];
    for (int f = 0; f < 6; ++f) {
      const face& fc = faces[f];
      std::array<float, 3> normal{0, 0, 0};
      normal[static_cast<size_t>(fc.n)] = fc.sn;
      // Moves from the box's centre out to the face along n, then to a corner along u and v. On
      // the first face, which looks toward -z, corner(-1, 1) lies at low x, high y and low z.
      auto corner = [&](float du, float dv) {
        std::array<float, 3> p = centre;
        p[static_cast<size_t>(fc.n)] += fc.sn * bone.half_size[static_cast<size_t>(fc.n)];
        p[static_cast<size_t>(fc.u)] += du * fc.su * bone.half_size[static_cast<size_t>(fc.u)];
        p[static_cast<size_t>(fc.v)] += dv * fc.sv * bone.half_size[static_cast<size_t>(fc.v)];
        return p;
      };
      const std::array<float, 3> quad[4] = {corner(-1, 1), corner(1, 1), corner(-1, -1), corner(1, -1)};
      if (f > 0) {
        // Two repeated vertices join the faces without a visible triangle; the count stays even.
        const pcmesh_position last = m.positions.back();
        // Here last must be a copy, since add grows the positions and may move their storage.
        add(last.position, last.normal);
        add(quad[0], normal);
      }
      for (const auto& q : quad) add(q, normal);
    }
    m.sections.push_back({count, 0, std::nullopt, std::nullopt});
  }
  m.fit_bounds();
  return m;
}

}  // namespace zv::tools

namespace zv::tools {

pcmesh_description pcmesh_room(const std::string& name, float x0, float x1, float z0, float z1, float height,
                               bool door_at_x0, bool door_at_x1, float door, float door_top,
                               std::optional<std::array<float, 4>> gap, const std::vector<pcmesh_block>& blocks) {
  pcmesh_description d;
  // The order is fixed: cell receives these materials by index, 0 for floor, 1 for wall and 2 for
  // door frame.
  d.materials = {pcmesh_texture_material("floor"), pcmesh_texture_material("wall"),
                 pcmesh_texture_material("doorframe")};
  pcmesh_mesh m;
  m.name = name;
  const float cx = (x0 + x1) * 0.5f, cz = (z0 + z1) * 0.5f;
  // Distance from the middle of the floor plan to a corner, so that the darkening term in shade
  // reaches its full 45 percent exactly at the corners.
  const float reach = std::sqrt((x1 - cx) * (x1 - cx) + (z1 - cz) * (z1 - cz));
  auto shade = [&](const std::array<float, 3>& p, float base) {
    const float dx = p[0] - cx, dz = p[2] - cz;
    // A floor vertex with base 0.95 has k = 0.95 * 0.85 = 0.8075 at the centre, grey level 206. In
    // a corner t is 1, which multiplies that by 0.55 and gives 113. The clamp below keeps the
    // level within one byte.
    const float t = std::sqrt(dx * dx + dz * dz) / reach;
    const float k = base * (1.0f - 0.45f * t * t) * (0.85f + 0.15f * p[1] / height);
    const uint32_t c = static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, k)) * 255.0f));
    return 0xFF000000u | c << 16 | c << 8 | c;
  };
  // One cell: corners top left, top right, bottom left, bottom right (a strip).
  auto cell = [&](const std::array<float, 3>& tl, const std::array<float, 3>& tr, const std::array<float, 3>& bl,
                  const std::array<float, 3>& br, int material, float base) {
    const std::array<float, 3>* c[4] = {&tl, &tr, &bl, &br};
    static constexpr float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      pcmesh_position p;
      p.position = *c[i];
      m.positions.push_back(p);
      pcmesh_attribute a;
      a.color = shade(*c[i], base);
      a.uv[0] = a.uv[1] = a.uv[2] = {uv[i][0], uv[i][1]};
      m.attributes.push_back(a);
      // Taken after the push, hence the minus 1. With four vertices a cell and 16-bit indices, a
      // room can hold 16384 cells.
      const auto k = static_cast<uint16_t>(m.positions.size() - 1);
      m.pairs.push_back({k, static_cast<uint16_t>(m.attributes.size() - 1)});
    }
    m.sections.push_back({4, material, std::nullopt, std::nullopt});
  };
  // Cuts a..b into equal pieces of about 2 units and returns the cut points, both ends included.
  // From 0 to 5, 2.5 rounds to 3 pieces, with cuts near 1.67 and 3.33; a short span still gives
  // one piece.
  auto steps = [](float a, float b) {
    std::vector<float> s;
    const int n = std::max(1, static_cast<int>(std::lround((b - a) / 2.0f)));
    for (int i = 0; i <= n; ++i) s.push_back(a + (b - a) * static_cast<float>(i) / static_cast<float>(n));
    return s;
  };
  const std::vector<float> xs = steps(x0, x1), zs = steps(z0, z1);
  // A door_top of 0, or one at or above the ceiling, means the opening runs the full height and no
  // wall is built over it.
  const bool lintel = door_top > 0.0f && door_top < height;
  // Under a lintel the walls are cut as a room of the door's height would be, so that a wall of
  // the neighbour room in the same plane meets them vertex for vertex.
  std::vector<float> ys = steps(0.0f, lintel ? door_top : height);
  if (lintel) {
    const std::vector<float> above = steps(door_top, height);
    // Skips the first cut of the upper part, which repeats door_top and would make a row of cells
    // without height. Height 4 with door_top 2.5 gives 0, 2.5, 4.
    ys.insert(ys.end(), above.begin() + 1, above.end());
  }
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    for (size_t j = 0; j + 1 < zs.size(); ++j) {
      // The floor takes the higher z as its top edge and so faces up; the ceiling below swaps the
      // z order to face down. With a gap the floor comes from floor_span instead.
      if (!gap) cell({xs[i], 0, zs[j + 1]}, {xs[i + 1], 0, zs[j + 1]}, {xs[i], 0, zs[j]}, {xs[i + 1], 0, zs[j]}, 0, 0.95f);
      cell({xs[i], height, zs[j]}, {xs[i + 1], height, zs[j]}, {xs[i], height, zs[j + 1]}, {xs[i + 1], height, zs[j + 1]}, 1, 0.55f);
    }
  // With a gap, the floor in the spans either side of it; the gap's bottom, its two walls and its ends.
  auto floor_span = [&](float a, float b, float y) {
    const std::vector<float> fx = steps(a, b);
    for (size_t i = 0; i + 1 < fx.size(); ++i)
      for (size_t j = 0; j + 1 < zs.size(); ++j)
        cell({fx[i], y, zs[j + 1]}, {fx[i + 1], y, zs[j + 1]}, {fx[i], y, zs[j]}, {fx[i + 1], y, zs[j]}, 0, 0.95f);
  };
  if (gap) {
    // A gap of {4, 6, 3, 1} leaves the floor at 0 up to x = 4, puts the trench bottom at -3, and
    // continues at -1 from x = 6.
    const float g0 = (*gap)[0], g1 = (*gap)[1], depth = (*gap)[2], drop = (*gap)[3];
    floor_span(x0, g0, 0.0f);
    floor_span(g1, x1, -drop);
    floor_span(g0, g1, -depth);
    // Each trench wall starts at the floor on its own side, 0 at g0 and -drop at g1, and goes down
    // to -depth. The depth must therefore exceed the drop.
    for (const auto& [x, top] : {std::pair{g0, 0.0f}, std::pair{g1, -drop}})
      for (size_t j = 0; j + 1 < zs.size(); ++j)
        cell({x, top, zs[j]}, {x, top, zs[j + 1]}, {x, -depth, zs[j]}, {x, -depth, zs[j + 1]}, 1, 0.6f);
    // Closes the trench at both ends. Beyond it the room's walls stop at height 0, so a lowered
    // floor also needs a strip from there down to -drop.
    for (float z : {z0, z1}) {
      cell({g0, 0, z}, {g1, 0, z}, {g0, -depth, z}, {g1, -depth, z}, 1, 0.6f);
      if (drop > 0.0f) cell({g1, 0, z}, {x1, 0, z}, {g1, -drop, z}, {x1, -drop, z}, 1, 0.6f);
    }
    // The wall at x1 needs the same strip down to the lowered floor.
    if (drop > 0.0f)
      for (size_t j = 0; j + 1 < zs.size(); ++j)
        cell({x1, 0, zs[j]}, {x1, 0, zs[j + 1]}, {x1, -drop, zs[j]}, {x1, -drop, zs[j + 1]}, 1, 0.6f);
  }
  // Walls along x (at z0 and z1).
  for (float z : {z0, z1})
    for (size_t i = 0; i + 1 < xs.size(); ++i)
      for (size_t k = 0; k + 1 < ys.size(); ++k)
        cell({xs[i], ys[k + 1], z}, {xs[i + 1], ys[k + 1], z}, {xs[i], ys[k], z}, {xs[i + 1], ys[k], z}, 1, 0.7f);
  // Walls along z (at x0 and x1), open between -door and door where a door is; the frame beside it.
  const float frame = 0.3f;
  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? x0 : x1;
    const bool has_door = side == 0 ? door_at_x0 : door_at_x1;
    std::vector<std::pair<float, float>> spans;
    // With door 2 and z from -5 to 5, the spans are -5 to -2.3, -2.3 to -2, 2 to 2.3 and 2.3 to 5.
    // The room must reach past the door and frame on both sides for the outer spans to have width.
    if (has_door) spans = {{z0, -door - frame}, {-door - frame, -door}, {door, door + frame}, {door + frame, z1}};
    else spans = {{z0, z1}};
    for (const auto& [a, b] : spans) {
      // Frame pieces are recognised by their width. The small margin is needed because 2.3 - 2 in
      // floats need not equal 0.3.
      const bool is_frame = has_door && (b - a) < frame + 1e-3f;
      const std::vector<float> zz = is_frame ? std::vector<float>{a, b} : steps(a, b);
      for (size_t j = 0; j + 1 < zz.size(); ++j)
        for (size_t k = 0; k + 1 < ys.size(); ++k)
          cell({x, ys[k + 1], zz[j]}, {x, ys[k + 1], zz[j + 1]}, {x, ys[k], zz[j]}, {x, ys[k], zz[j + 1]},
               is_frame ? 2 : 1, is_frame ? 0.8f : 0.7f);
    }
    // A room taller than its door keeps its wall above the opening.
    if (has_door && lintel) {
      // The upper cuts are the same as in ys, so the cells over the opening meet the walls beside
      // it at the same heights.
      const std::vector<float> zz = steps(-door, door), above = steps(door_top, height);
      for (size_t j = 0; j + 1 < zz.size(); ++j)
        for (size_t k = 0; k + 1 < above.size(); ++k)
          cell({x, above[k + 1], zz[j]}, {x, above[k + 1], zz[j + 1]}, {x, above[k], zz[j]}, {x, above[k], zz[j + 1]},
               1, 0.7f);
    }
  }
  // The blocks: each face one cell, its corners ordered so that it faces out of the block.
  for (const pcmesh_block& b : blocks) {
    const float a = b.tilt_x * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    const std::array<float, 3> mid{(b.min[0] + b.max[0]) * 0.5f, (b.min[1] + b.max[1]) * 0.5f,
                                   (b.min[2] + b.max[2]) * 0.5f};
    // Half sizes let each face be placed from the block's centre, about which the tilt turns.
    const std::array<float, 3> half{(b.max[0] - b.min[0]) * 0.5f, (b.max[1] - b.min[1]) * 0.5f,
                                    (b.max[2] - b.min[2]) * 0.5f};
    // Local offsets from the centre to the world: y turns toward +z, z toward -y.
    auto place = [&](float lx, float ly, float lz) {
      return std::array<float, 3>{mid[0] + lx, mid[1] + ly * c - lz * s, mid[2] + ly * s + lz * c};
    };
    for (int axis = 0; axis < 3; ++axis)
      for (float side : {-1.0f, 1.0f}) {
        // Taking the axes in cyclic order makes u x v point along +axis for each of the three: for
        // y, u is z and v is x.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        std::array<std::array<float, 3>, 4> corner;
        static constexpr float su[4] = {-1, 1, -1, 1}, sv[4] = {1, 1, -1, -1};
        for (int k = 0; k < 4; ++k) {
          std::array<float, 3> l{};
          l[axis] = side * half[axis];
          l[u] = su[k] * half[u];
          l[v] = sv[k] * half[v];
          corner[k] = place(l[0], l[1], l[2]);
        }
        // The cell faces along (tr - tl) x (bl - tl), here -(u x v), which is minus the face's axis.
        if (side > 0.0f) {
          // Exchanging left and right in both rows turns the cell round, so the face on the
          // positive side also looks outwards.
          std::swap(corner[0], corner[1]);
          std::swap(corner[2], corner[3]);
        }
        // Top and underside are told apart in the block's own axes, before the tilt, so a tilted
        // slab keeps its light top.
        const float base = axis == 1 ? (side > 0.0f ? 0.9f : 0.45f) : 0.7f;
        cell(corner[0], corner[1], corner[2], corner[3], 1, base);
      }
  }
  // Comes after the last cell so that the bounds also take in the trench and the blocks.
  m.fit_bounds();
  d.meshes.push_back(m);
  return d;
}

}  // namespace zv::tools
