#include "tools/anmx/hero.h"

#include <cmath>
#include <filesystem>

#include "tools/anmx/walker.h"
#include "tools/entity/entity_file_writer.h"
#include "tools/tga/tga_writer.h"

namespace zv::tools::hero {

namespace {

constexpr int anim_action = 5;  // entity::ANIM_ACTION

// The suit: the mask on the head, the eyes on the jaw, the legs' colour on the legs and belly, the
// suit's on the rest.
uint32_t color_of(const char* part, const costume& c) {
  const std::string p = part;
  if (p == "HEAD") return c.mask;
  if (p == "JAW") return c.eyes;
  if (p.find("THIGH") != std::string::npos || p.find("CALF") != std::string::npos || p == "PELVIS" || p == "SPINE1") {
    return c.legs;
  }
  return c.suit;
}

// "characters\<name>\" in engine form.
std::string engine_folder(const costume& c) { return std::string("characters\\") + c.name + "\\"; }

using walker::about_x;
using walker::carry;
using walker::key;
using walker::node_of;

// A clip whose nodes mirror the skeleton under a root that binds to the hero himself.
anmx_description figure_clip(float length, bool crawl) {
  anmx_description d = walker::figure_clip(length);
  d.floor_offset = crawl ? crawl_floor_offset : floor_offset;
  return d;
}

// The pelvis keyed at its rest place: the clips that follow a corner move (a gait's first frame, the
// idle pose) take it back from where the move left it.
void pelvis_at_rest(anmx_description& d) {
  anmx_node& pelvis = node_of(d, "PELVIS");
  pelvis.has_prs = true;
  pelvis.positions = {{0, 0, 0, 0}};
}

anmx_description gait(const gait_clip& c) {
  anmx_description d = figure_clip(c.length, c.crawl);
  carry(d, c.length, c.stride);
  pelvis_at_rest(d);
  const struct {
    const char* part;
    float amplitude;
  } swings[] = {{"R_THIGH", c.thigh_swing}, {"L_THIGH", -c.thigh_swing}, {"R_UPPERARM", -c.arm_swing},
                {"L_UPPERARM", c.arm_swing}};
  for (const auto& s : swings) walker::swing(d, s.part, c.length, s.amplitude);
  // A crawl goes on all fours: the arms reach down ahead, the knees bent.
  if (c.crawl) {
    for (const char* part : {"R_CALF", "L_CALF"}) key(d, part, {about_x(0, crouch_calves)});
  }
  return d;
}

anmx_description pose(const pose_clip& c) {
  anmx_description d = figure_clip(c.length, c.crawl);
  if (c.forward != 0.0f) carry(d, c.length, c.forward);
  if (c.apex != 0.0f) {
    d.nodes[0].positions = {{0, 0, 0, 0},
                            {c.length / 2, 0, c.apex, c.apex_forward * c.forward},
                            {c.length, 0, c.rise, c.forward}};
  }
  if (std::string(c.set) == "IDLE") pelvis_at_rest(d);
  if (c.over_forward != 0.0f || c.over_up != 0.0f) {
    anmx_node& pelvis = node_of(d, "PELVIS");
    pelvis.has_prs = true;
    pelvis.positions = {{0, 0, 0, 0}, {c.length / 2, 0, 0, c.over_forward}, {c.length, 0, c.over_up, c.over_forward}};
  }
  const struct {
    const char* part;
    float from, to;
  } keys[] = {{"R_UPPERARM", c.arms_from, c.arms_to}, {"L_UPPERARM", c.arms_from, c.arms_to},
              {"R_THIGH", c.thighs_from, c.thighs_to},  {"L_THIGH", c.thighs_from, c.thighs_to},
              {"R_CALF", c.calves_from, c.calves_to},   {"L_CALF", c.calves_from, c.calves_to}};
  for (const auto& k : keys) key(d, k.part, {about_x(0, k.from), about_x(c.length, k.to)});
  for (const char* name : turn_about_clips) {
    if (std::string(name) != c.set) continue;
    anmx_node& root = d.nodes[0];
    root.has_prs = true;
    root.relative = true;
    if (root.positions.empty()) root.positions = {{0, 0, 0, 0}, {c.length, 0, 0, 0}};
    const float h = 0.70710678f;
    root.rotations = {{0, 1, 0, 0, 0}, {c.length / 2, h, 0, h, 0}, {c.length, 0, 0, 1, 0}};
  }
  if (c.action >= 0.0f) walker::mark(d.nodes[0], c.action, anim_action);
  return d;
}

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return s;
}

std::vector<named_clip> unprefixed_clips();

}  // namespace

std::vector<named_clip> clips() {
  std::vector<named_clip> out = unprefixed_clips();
  for (named_clip& c : out) c.file = clip_prefix + c.file;
  return out;
}

namespace {

std::vector<named_clip> unprefixed_clips() {
  std::vector<named_clip> out;
  for (const gait_clip& c : gait_clips) out.push_back({c.set, c.file, gait(c)});
  for (const pose_clip& c : pose_clips) out.push_back({c.set, c.file, pose(c)});
  for (const char* kind : zip_kinds) {
    const std::string k = kind;
    const bool crouched = k.rfind("CROUCH", 0) == 0 || k.rfind("GRAPPLE", 0) == 0;
    const float thighs = crouched ? crouch_thighs : 0.0f;
    const float calves = crouched ? crouch_calves : 0.0f;
    const pose_clip launch{"", "", zip_launch_length, 0.0f, arms_up, thighs, -0.4f, calves, 0.6f, 0.0f,
                           zip_launch_length / 2};
    const pose_clip fly{"", "", zip_fly_length, arms_up, arms_up, -0.4f, -0.4f, 0.6f, 0.6f};
    const pose_clip land{"", "", zip_land_length, arms_up, 0.0f, -0.4f, thighs, 0.6f, calves};
    out.push_back({k + "_ZIP_LAUNCH", lower(k) + "_zip_launch", pose(launch)});
    out.push_back({k + "_ZIP_FLY", lower(k) + "_zip_fly", pose(fly)});
    out.push_back({k + "_ZIP_LAND", lower(k) + "_zip_land", pose(land)});
  }
  return out;
}

}  // namespace

std::string member_name(const char* part) {
  std::string name = std::string("BIP01 ") + part;
  for (char& c : name) c = c == '_' ? ' ' : c;
  return name;
}

std::string costume_folder(const costume& c) { return std::string("characters/") + c.name; }

pcmesh_description mesh(const costume& c) {
  return walker::figure_mesh(c.name, floor_offset, [&c](const walker::bone& b) { return color_of(b.part, c); });
}

std::string char_file(const costume& c) {
  return walker::figure_char_file(c.name, floor_offset, [](const walker::bone& b) { return member_name(b.part); });
}

std::string extension_file(const costume& c) {
  // The capsule from the knees to the chest; the movement modes set their own from the bones.
  const std::string folder = engine_folder(c);
  const std::string damage =
      c.hit_points > 0
          ? "damage_interface: hit_points " + std::to_string(c.hit_points) + " " + std::to_string(c.hit_points) + " chunkend\n"
          : "";
  return "collision_data: CAPSULE: base 0 -0.5 0 end 0 0.5 0 radius 0.5 chunkend chunkend\n"
         "physics: mass 1.0 chunkend\n"
         "animation: ani_file " + folder + c.name + ".tbl chunkend\n" + damage +
         "ai: ai_file " + folder + c.name + " chunkend\n";
}

std::string anim_table(const costume& c) {
  // Bare: inside quotes the folder's last backslash would escape the closing quote.
  std::string text = "animation_root " + engine_folder(c) + "anims\\\nanimations:\n";
  for (const named_clip& clip : clips()) {
    const bool blow = clip.set == "JUMP_PUNCH" || clip.set == "JUMP_KICK";
    const std::string damage = blow ? " damage " + std::to_string(flying_attack_damage) : "";
    text += "  anim " + clip.set + " anim_set 1.0" + damage + " anim_file " + clip.file + " chunkend chunkend\n";
  }
  return text + "chunkend\n";
}

std::string ai_file(const costume& c) {
  const std::string portrait = c.portrait ? std::string("    head_icon ") + c.name + "_head\n" : "";
  return "locomotion:\n"
         "  type zelvan\n"
         "  swing_length 20\n"
         "  zip_length 40\n"
         "  grapple_zip_length 20\n"
         "  jump_force 20\n"
         "  double_jump_force 15\n"
         "  jump_xz_move_speed 7.5\n"
         "  double_jump_xz_move_speed 12.5\n"
         "  crawl_transition_time 0.25\n"
         "  enable_swing\n"
         "  enable_zip\n"
         "  enable_crawl\n"
         "  enable_hang\n"
         "chunkend\n"
         "goals:\n"
         "  zelvanx:\n"
         "    web_dome_cost 25\n"
         "    impact_web_damage 60\n"
         "    trail_alpha 200\n"
         "    additive_trails\n" +
         portrait +
         "  chunkend\n"
         "chunkend\n"
         "chunkend\n";
}

const std::vector<std::string>& preloaded_entities() {
  static const std::vector<std::string> names = {
      "zvshitassdome",        "zvshitassdomeadv",     "zvshitassglove_lu",    "zvshitassglove_ll",
      "zvshitassglove_ru",    "zvshitassglove_rl",    "zvshitassgloveadv_lu", "zvshitassgloveadv_ll",
      "zvshitassgloveadv_ru", "zvshitassgloveadv_rl", "marker"};
  return names;
}

bool write_all(const std::string& data_folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root(data_folder);
  fs::create_directories(root / anim_folder, ec);
  fs::create_directories(root / preload_folder, ec);
  for (const std::string& name : preloaded_entities()) {
    if (!write_file((root / preload_folder / (name + ".ent")).string(), "NEWENT node " + name + " entity chunkend\n")) {
      return false;
    }
  }
  fs::create_directories(root / impact_web_folder, ec);
  for (const impact_web_ball& b : impact_webs) {
    const std::string name = b.name;
    const std::string extension = "item: THROWN chunkend\nthrown_item_effects:\n  damage: damage " +
                                  std::to_string(b.damage) + " radius " + std::to_string(impact_web_radius) +
                                  " chunkend\nchunkend\n";
    auto ball = pcmesh_room(name, -0.1f, 0.1f, -0.1f, 0.1f, 0.2f, false, false);
    for (auto& m : ball.materials) m = pcmesh_texture_material("");
    if (!write_file((root / impact_web_folder / (name + ".ent")).string(), single_entity_text(name, "thrown", name)) ||
        !write_file((root / impact_web_folder / (name + ".enx")).string(), extension) ||
        !write_file((root / impact_web_folder / (name + ".pcmesh")).string(), pcmesh_bytes(ball))) {
      return false;
    }
  }
  if (!write_costume(data_folder, zelvan_costume)) return false;
  // The lock-on markers' entity: one frame-textured square the entity widgets show, lying in the
  // x-z plane as the interface's entities do (an entity widget stands it up to face the screen).
  // The interface space runs -1 to 1 across the screen both ways, so z is 4/3 of x for a square on
  // a 4:3 screen: at scale 1 it is marker_size pixels of 640 across; the markers' scales (about
  // 0.1 to 1.5) shrink it onto the target.
  {
    pcmesh_description bar;
    const float across = 2.0f * marker_size / 640.0f;
    pcmesh_mesh square = pcmesh_quad(marker_entity, across, 0xFFFFFFFFu);
    for (pcmesh_position& p : square.positions) {
      p.position = {p.position[0], 0.0f, p.position[1] * (4.0f / 3.0f)};
      p.normal = {0.0f, 1.0f, 0.0f};
    }
    square.fit_bounds();
    bar.meshes.push_back(square);
    // Blended: the frame's clear middle shows the target, and the markers fade by their alpha.
    bar.materials.push_back(pcmesh_texture_material(marker_entity, 2));
    const fs::path base = root / preload_folder / marker_entity;
    if (!write_file(base.string() + ".ent", single_entity_text(marker_entity, "entity", marker_entity)) ||
        !write_file(base.string() + ".pcmesh", pcmesh_bytes(bar))) {
      return false;
    }
  }
  fs::create_directories(root / "tga", ec);
  fs::create_directories(root / preload_folder / "tga", ec);
  return write_file((root / web_texture).string(), web_texture_image()) &&
         write_file((root / reticle_texture).string(), reticle_image()) &&
         write_file((root / marker_texture).string(), marker_image());
}

bool write_costume(const std::string& data_folder, const costume& c) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(data_folder) / costume_folder(c);
  fs::create_directories(folder / "anims", ec);
  const std::string base = (folder / c.name).string();
  if (!write_file(base + ".ent", char_file(c)) || !write_file(base + ".enx", extension_file(c)) ||
      !write_file(base + ".tbl", anim_table(c)) || !write_file(base + ".ai", ai_file(c)) ||
      !write_file(base + ".pcmesh", pcmesh_bytes(mesh(c)))) {
    return false;
  }
  for (const named_clip& clip : clips()) {
    if (!write_file((folder / "anims" / (clip.file + ".anml")).string(), anmx_bytes(clip.clip))) return false;
  }
  if (!c.portrait) return true;
  const fs::path pictures = fs::path(data_folder) / "interface" / "tga";
  fs::create_directories(pictures, ec);
  return write_file((pictures / (std::string(c.name) + "_head.tga")).string(), portrait_image(c));
}

std::string portrait_image(const costume& c) {
  // A round mask in its colour; two eyes in theirs.
  auto channel = [](uint32_t argb, int shift) { return static_cast<uint8_t>((argb >> shift) & 0xFF); };
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
      const bool face = dx * dx + dy * dy <= 15.0f * 15.0f;
      const bool eye = y >= 11 && y <= 15 && ((x >= 8 && x <= 13) || (x >= 18 && x <= 23));
      const uint32_t col = eye ? c.eyes : c.mask;
      rgba.insert(rgba.end(), {channel(col, 16), channel(col, 8), channel(col, 0), static_cast<uint8_t>(face ? 255 : 0)});
    }
  }
  return tga_image(32, 32, rgba, 32, true);
}

std::string web_texture_image() {
  // Across the strand: clear at its edges, an opaque white core.
  std::vector<uint8_t> rgba;
  constexpr uint8_t alpha[8] = {0, 96, 200, 255, 255, 200, 96, 0};
  for (int y = 0; y < 8; ++y) {
    for (uint8_t a : alpha) rgba.insert(rgba.end(), {240, 240, 250, a});
  }
  return tga_image(8, 8, rgba, 32, true);
}

std::string reticle_image() {
  // A white ring on clear, 128 across (the largest side the lowest detail level keeps): the
  // reticle is drawn at its texture's size times a scale of 0.05 to 0.85 that falls with the
  // distance, so a small picture left it a dot of a pixel or two.
  constexpr int side = 128;
  std::vector<uint8_t> rgba;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float dx = static_cast<float>(x) - 63.5f, dy = static_cast<float>(y) - 63.5f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const uint8_t a = r >= 50.0f && r <= 62.0f ? 255 : 0;
      rgba.insert(rgba.end(), {255, 255, 255, a});
    }
  }
  return tga_image(side, side, rgba, 32, true);
}

std::string marker_image() {
  // A white square frame two texels wide on clear, 16 across: the markers take their colour from
  // the widget.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool edge = x < 2 || x > 13 || y < 2 || y > 13;
      rgba.insert(rgba.end(), {255, 255, 255, static_cast<uint8_t>(edge ? 255 : 0)});
    }
  }
  return tga_image(16, 16, rgba, 32, true);
}

}  // namespace zv::tools::hero
