/*
 * Builds a boxy human figure and its variants from one bone table, which supplies the skinned
 * mesh, the nested entity members and the clip nodes alike. A clip starts in figure_clip, gets its
 * motion from key, swing and carry and its signals from mark, and is turned into bytes when
 * written. Most variants are described by rows of clip tables, and the same rows yield both the
 * animation table's text and the files, so the names agree. The write functions chain these steps
 * and stop at the first failure.
 */
#include "tools/anmx/walker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <utility>

#include "tools/entity/entity_file_writer.h"
#include "tools/wave/sample_voice_lines.h"

namespace zv::tools::walker {

namespace {

constexpr uint32_t skin = 0xFFD0A080u;
constexpr uint32_t shirt = 0xFF3060C0u;
constexpr uint32_t trousers = 0xFF404850u;
constexpr uint32_t shoes = 0xFF201810u;

const std::vector<bone> bones = {
    {"pelvis", "PELVIS", -1, {0, 1.0f, 0}, {0, -0.02f, 0}, {0.16f, 0.08f, 0.1f}, trousers},
    {"spine1", "SPINE1", 0, {0, 1.1f, 0}, {0, 0.1f, 0}, {0.15f, 0.1f, 0.09f}, shirt},
    {"spine2", "SPINE2", 1, {0, 1.3f, 0}, {0, 0.1f, 0}, {0.18f, 0.12f, 0.1f}, shirt},
    {"neck", "NECK", 2, {0, 1.52f, 0}, {0, 0.04f, 0}, {0.04f, 0.05f, 0.04f}, skin},
    {"head", "HEAD", 3, {0, 1.6f, 0}, {0, 0.1f, 0}, {0.09f, 0.11f, 0.1f}, skin},
    {"jaw", "JAW", 4, {0, 1.6f, 0.02f}, {0, -0.03f, 0.05f}, {0.06f, 0.02f, 0.05f}, 0xFFA06050u},
    {"r_clavicle", "R_CLAVICLE", 2, {-0.06f, 1.46f, 0}, {-0.06f, 0, 0}, {0.06f, 0.03f, 0.04f}, shirt},
    {"r_upperarm", "R_UPPERARM", 6, {-0.2f, 1.46f, 0}, {0, -0.13f, 0}, {0.04f, 0.13f, 0.04f}, shirt},
    {"r_forearm", "R_FOREARM", 7, {-0.2f, 1.2f, 0}, {0, -0.12f, 0}, {0.035f, 0.12f, 0.035f}, skin},
    {"r_hand", "R_HAND", 8, {-0.2f, 0.96f, 0}, {0, -0.04f, 0}, {0.03f, 0.04f, 0.02f}, skin},
    {"r_finger0", "R_FINGER0", 9, {-0.2f, 0.92f, 0}, {0, -0.03f, 0}, {0.025f, 0.03f, 0.015f}, skin},
    {"l_clavicle", "L_CLAVICLE", 2, {0.06f, 1.46f, 0}, {0.06f, 0, 0}, {0.06f, 0.03f, 0.04f}, shirt},
    {"l_upperarm", "L_UPPERARM", 11, {0.2f, 1.46f, 0}, {0, -0.13f, 0}, {0.04f, 0.13f, 0.04f}, shirt},
    {"l_forearm", "L_FOREARM", 12, {0.2f, 1.2f, 0}, {0, -0.12f, 0}, {0.035f, 0.12f, 0.035f}, skin},
    {"l_hand", "L_HAND", 13, {0.2f, 0.96f, 0}, {0, -0.04f, 0}, {0.03f, 0.04f, 0.02f}, skin},
    {"l_finger0", "L_FINGER0", 14, {0.2f, 0.92f, 0}, {0, -0.03f, 0}, {0.025f, 0.03f, 0.015f}, skin},
    {"r_thigh", "R_THIGH", 0, {-0.09f, 0.95f, 0}, {0, -0.21f, 0}, {0.06f, 0.21f, 0.06f}, trousers},
    {"r_calf", "R_CALF", 16, {-0.09f, 0.53f, 0}, {0, -0.2f, 0}, {0.05f, 0.2f, 0.05f}, trousers},
    {"r_foot", "R_FOOT", 17, {-0.09f, 0.1f, 0}, {0, -0.05f, 0.03f}, {0.05f, 0.05f, 0.08f}, shoes},
    {"r_toe0", "R_TOE0", 18, {-0.09f, 0.03f, 0.11f}, {0, 0, 0.03f}, {0.05f, 0.03f, 0.03f}, shoes},
    {"l_thigh", "L_THIGH", 0, {0.09f, 0.95f, 0}, {0, -0.21f, 0}, {0.06f, 0.21f, 0.06f}, trousers},
    {"l_calf", "L_CALF", 20, {0.09f, 0.53f, 0}, {0, -0.2f, 0}, {0.05f, 0.2f, 0.05f}, trousers},
    {"l_foot", "L_FOOT", 21, {0.09f, 0.1f, 0}, {0, -0.05f, 0.03f}, {0.05f, 0.05f, 0.08f}, shoes},
    {"l_toe0", "L_TOE0", 22, {0.09f, 0.03f, 0.11f}, {0, 0, 0.03f}, {0.05f, 0.03f, 0.03f}, shoes},
};

// Entity signal numbers of the footsteps, of the action point and of a blow.
constexpr int footstep_l = 9;
constexpr int footstep_r = 10;
constexpr int anim_action = 5;
constexpr int attack = 8;

void step(anmx_description& d, const char* part, float time, int signal) { mark(node_of(d, part), time, signal); }

// The right foot's step at right_step, the left's half a cycle on.
void footsteps(anmx_description& d, float length, float right_step) {
  step(d, "R_FOOT", right_step, footstep_r);
  // The left step is not wrapped round, so right_step must not exceed half the length if both
  // marks are to fall inside the clip.
  step(d, "L_FOOT", right_step + length / 2, footstep_l);
}

// The legs stand straight whatever the gait before left them.
void legs_straight(anmx_description& d) {
  // A single key with no rotation is enough to hold a bone still for the whole clip.
  for (const char* part : {"R_THIGH", "L_THIGH", "R_CALF", "L_CALF"}) key(d, part, {about_x(0, 0)});
}

// Each arm swings against the leg of its own side, and the two sides are mirror images in time.
// The root is carried forward by stride over one cycle, while the limbs end in the pose they
// started from, so the cycle can repeat.
anmx_description gait(float length, float stride, float thigh, float arm, float right_step) {
  anmx_description d = figure_clip(length);
  carry(d, length, stride);
  swing(d, "R_THIGH", length, thigh);
  swing(d, "L_THIGH", length, -thigh);
  swing(d, "R_UPPERARM", length, -arm);
  swing(d, "L_UPPERARM", length, arm);
  footsteps(d, length, right_step);
  return d;
}

}  // namespace

const std::vector<bone>& skeleton() { return bones; }

// Compares the upper-case part name, not the member name, and gives -1 when nothing matches; mouth
// uses that same -1 to end its climb.
int bone_index(const char* part) {
  for (size_t i = 0; i < bones.size(); ++i) {
    if (std::strcmp(bones[i].part, part) == 0) return static_cast<int>(i);
  }
  return -1;
}

// A unit quaternion holds the sine and cosine of half the angle: a quarter turn gives (0.7071,
// 0.7071, 0, 0). A positive angle tips an upright bone towards +z, so a limb hanging down goes
// forward with a negative one.
anmx_rotation_key about_x(float time, float angle) {
  return {time, std::cos(angle / 2), std::sin(angle / 2), 0.0f, 0.0f};
}

// Node 0 is an unnamed root above the pelvis, which carry and many of the marks use. An empty list
// means the whole figure. The order of a list does not matter, but a bone whose parent was left
// out is dropped too, so a list must hold the full chain up to the pelvis.
anmx_description figure_clip(float length, const std::vector<int>& only) {
  anmx_description d;
  d.length = length;
  d.add_root("");
  // Maps a bone's index to its node's; -1 stays for a bone that was left out, which is how its
  // children come to be skipped.
  std::vector<int> node_of(bones.size(), -1);
  for (size_t i = 0; i < bones.size(); ++i) {
    const bool wanted = only.empty() || std::find(only.begin(), only.end(), static_cast<int>(i)) != only.end();
    const int parent = bones[i].parent < 0 ? 0 : node_of[static_cast<size_t>(bones[i].parent)];
    if (!wanted || parent < 0) continue;
    node_of[i] = d.add_child(parent, bones[i].part);
  }
  return d;
}

anmx_node& node_of(anmx_description& d, const char* part) {
  for (anmx_node& n : d.nodes) {
    if (n.name == part) return n;
  }
  // An unknown part, or one left out of a partial clip, gives the root, so a key or mark meant for
  // it lands there.
  return d.nodes.at(0);
}

// The keys are relative, so they describe travel from wherever the body is: nothing at the start,
// forward units along z at the end.
void carry(anmx_description& d, float length, float forward) {
  anmx_node& root = d.nodes[0];
  root.has_prs = true;
  root.relative = true;
  root.positions = {{0, 0, 0, 0}, {length, 0, 0, forward}};
}

// Replaces the rotations the part had, so the last call for a part wins. Positions and signals
// stay as they were.
void key(anmx_description& d, const char* part, std::vector<anmx_rotation_key> rotations) {
  anmx_node& n = node_of(d, part);
  n.has_prs = true;
  n.rotations = std::move(rotations);
}

void swing(anmx_description& d, const char* part, float length, float amplitude) {
  key(d, part, {about_x(0, amplitude), about_x(length / 2, -amplitude), about_x(length, amplitude)});
}

void mark(anmx_node& n, float time, int signal) {
  n.has_signals = true;
  // The clip stores a bit mask, so the signal number is a bit position from 0 to 31: 5 becomes
  // 0x20 and 8 becomes 0x100. Marks are appended in call order and not sorted by time.
  n.signals.push_back({time, 1u << signal});
}

// Every head is lowered here because mesh heads are absolute; figure_char_file lowers the root
// alone. Both must be given the same amount for one character, or its skin and its members part
// company.
pcmesh_description figure_mesh(const char* name, float lowered, const std::function<uint32_t(const bone&)>& color) {
  std::vector<pcmesh_figure_bone> figure;
  for (const bone& b : bones) {
    figure.push_back({b.parent, {b.head[0], b.head[1] - lowered, b.head[2]}, b.box_offset, b.half_size, color(b)});
  }
  pcmesh_description d;
  d.meshes.push_back(pcmesh_skinned_figure(name, figure));
  d.materials.push_back(pcmesh_texture_material("", 0));
  return d;
}

std::string figure_char_file(const char* name, float lowered, const std::function<std::string(const bone&)>& member) {
  entity_file_writer w;
  w.new_format(name);
  w.kind("char");
  w.meshfile(name);
  w.collide("capsule");
  w.chunk_end();
  // Each member's node holds its children's, so they close in reverse order.
  std::vector<int> open;
  for (size_t i = 0; i < bones.size(); ++i) {
    const bone& b = bones[i];
    // Closes finished branches until the bone's parent is the innermost open one. Coming from the
    // jaw to the right clavicle, whose parent is 2, it closes 5, 4 and 3 and leaves 0, 1 and 2
    // open.
    while (!open.empty() && open.back() != b.parent) {
      w.chunk_end();
      open.pop_back();
    }
    float offset[3];
    for (int k = 0; k < 3; ++k) {
      // Members are placed relative to their parent: the forearm's head at 1.2 under the upper
      // arm's at 1.46 gives -0.26.
      offset[k] = b.head[static_cast<size_t>(k)] -
                  (b.parent >= 0 ? bones[static_cast<size_t>(b.parent)].head[static_cast<size_t>(k)] : 0.0f);
    }
    // The children's offsets are relative, so lowering the root moves the whole body once.
    if (b.parent < 0) offset[1] -= lowered;
    // The bone number is the table index, the same order in which figure_mesh lists its bones.
    w.bone_member(member(b), b.part, offset, static_cast<int16_t>(i));
    open.push_back(static_cast<int>(i));
  }
  // After the last bone the pelvis and the left leg's four bones are still open, so this closes
  // five.
  for (size_t i = 0; i < open.size(); ++i) w.chunk_end();
  w.chunk_end();
  return w.text();
}

// The extra text lands inside the clip's own chunk, before the first chunkend, and has to bring
// its leading space, as in " damage 3".
std::string anim_row(const std::string& set, const std::string& file, const std::string& more) {
  return "  anim " + set + " anim_set 1.0 anim_file " + file + more + " chunkend chunkend\n";
}

// Drops needless zeros, so 30.0f gives "30" and 0.5f gives "0.5", and keeps at most six
// significant digits.
std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

std::string sound_group_row(const char* group, const char* file, bool voice) {
  return std::string("    soundgrp: name ") + group + (voice ? " voice" : "") + " sound: file sounds\\" + file +
         " chunkend chunkend\n";
}

anmx_description walk() { return gait(walk_length, walk_stride, walk_thigh_swing, walk_arm_swing, walk_right_step); }

anmx_description run() { return gait(run_length, run_stride, run_thigh_swing, run_arm_swing, run_right_step); }

// There is no carry, so the body stays in place; the feet still signal a step each per cycle
// although the legs do not move.
anmx_description idle() {
  anmx_description d = figure_clip(idle_length);
  legs_straight(d);
  swing(d, "R_UPPERARM", idle_length, idle_arm_swing);
  swing(d, "L_UPPERARM", idle_length, -idle_arm_swing);
  footsteps(d, idle_length, idle_right_step);
  return d;
}

anmx_description fidget() {
  anmx_description d = figure_clip(fidget_length);
  legs_straight(d);
  const auto about_y = [](float time, float angle) {
    return anmx_rotation_key{time, std::cos(angle / 2), 0.0f, std::sin(angle / 2), 0.0f};
  };
  // The head goes to one side, across to the other and back to the middle. The middle third covers
  // twice the angle in the same time, so it turns twice as fast as the outer two.
  key(d, "HEAD",
      {about_y(0, 0), about_y(fidget_length / 3, fidget_head_turn), about_y(2 * fidget_length / 3, -fidget_head_turn),
       about_y(fidget_length, 0)});
  return d;
}

anmx_description turn() {
  anmx_description d = figure_clip(turn_length);
  swing(d, "R_THIGH", turn_length, turn_thigh_swing);
  swing(d, "L_THIGH", turn_length, -turn_thigh_swing);
  footsteps(d, turn_length, turn_right_step);
  return d;
}

anmx_description punch() {
  anmx_description d = figure_clip(punch_length);
  // The arm reaches its furthest point, about 86 degrees forward, at punch_hit, the moment at
  // which the hand signals the blow.
  key(d, "R_UPPERARM", {about_x(0, 0), about_x(punch_hit, -1.5f), about_x(punch_length, 0)});
  step(d, "R_HAND", punch_hit, attack);
  return d;
}

anmx_description threaten() {
  anmx_description d = figure_clip(threaten_length);
  // Both arms get the same sign, so they move together rather than in turn as in a gait; the
  // negative amplitude makes them start and end raised forward.
  swing(d, "R_UPPERARM", threaten_length, -1.2f);
  swing(d, "L_UPPERARM", threaten_length, -1.2f);
  return d;
}

anmx_description cower() {
  anmx_description d = figure_clip(cower_length);
  // A held pose, the same angle at both ends. The calf inherits the thigh's turn, so bending it by
  // the opposite angle brings the shin back to vertical; the arms at -2.5 radians point up and
  // ahead.
  for (const auto& [part, angle] : {std::pair{"R_THIGH", -cower_bend}, std::pair{"L_THIGH", -cower_bend},
                                    std::pair{"R_CALF", cower_bend}, std::pair{"L_CALF", cower_bend},
                                    std::pair{"R_UPPERARM", -2.5f}, std::pair{"L_UPPERARM", -2.5f}}) {
    key(d, part, {about_x(0, angle), about_x(cower_length, angle)});
  }
  return d;
}

anmx_description mouth() {
  // Only the chain down to the jaw: the root, the spine, the neck, the head and the jaw.
  std::vector<int> chain;
  // Climbs from the jaw (5) through 4, 3, 2 and 1 to the pelvis (0), and stops at its parent, -1.
  // Each link is needed, as figure_clip drops a bone whose parent is missing.
  for (int b = bone_index("JAW"); b >= 0; b = bones[static_cast<size_t>(b)].parent) chain.push_back(b);
  anmx_description d = figure_clip(mouth_length, chain);
  // Open until 0.49, closed by 0.99 and held so to the end; mouth_length must lie beyond 0.99 to
  // keep the keys in order.
  key(d, "JAW", {about_x(0, mouth_open), about_x(0.49f, mouth_open), about_x(0.99f, 0), about_x(mouth_length, 0)});
  return d;
}

std::vector<uint8_t> voq_samples() {
  return {0, 0, 60, 120, 200, 200, 200, 200, 200, 200, 200, 200, 140, 80, 20, 0, 0, 90, 180, 180, 90, 30, 0, 0};
}

pcmesh_description mesh(const char* name, float lowered) {
  return figure_mesh(name, lowered, [](const bone& b) { return b.color; });
}

std::string char_file(const char* name, float lowered) {
  return figure_char_file(name, lowered, [](const bone& b) { return std::string(b.member); });
}

std::string extension_file() { return extension_file("walker"); }

// table picks the animation table by its bare name. more_groups must be whole rows, each with its
// newline, since they go inside the sound_groups chunk that the first of the two closing chunkends
// ends.
std::string extension_file(const std::string& table, const std::string& more_groups) {
  std::string text = "collision_data: CAPSULE: base 0 0.4 0 end 0 1.4 0 radius 0.4 chunkend chunkend\n"
                     "physics: mass 1.0 chunkend\n"
                     "animation: ani_file entities\\" + table + ".tbl chunkend\n"
                     "sound_interface:\n"
                     "  sound_groups:\n";
  // Its voice lines, one sound each (bare paths: see anim_table).
  for (const voice_line& line : walker_voice_lines) text += sound_group_row(line.group, line.file, true);
  return text + more_groups + "  chunkend\nchunkend\n";
}

std::string crawler_extension_file() { return extension_file("crawler"); }

// Appends a chunk to the walker's own text, so the civilian still plays from walker.tbl; write_all
// makes no table of its own for it.
std::string civilian_extension_file() {
  return extension_file() + "damage_interface: hit_points 25 25 chunkend\n";
}

// The AI file is only named here and has to be supplied separately; write_all does not create it.
std::string guard_extension_file() {
  return extension_file() + "damage_interface: hit_points 200 200 chunkend\n" +
         "ai: ai_file M1sample\\ai\\yard_guard chunkend\n";
}

std::string origin_soldier_extension_file() {
  return extension_file() + "damage_interface: hit_points 150 150 chunkend\n";
}

// The extension file written here points to walker.tbl, so the body needs the walker's table and
// clips from write_all in the same data folder.
bool write_origin_soldier(const std::string& data_folder) {
  std::error_code ec;
  const std::filesystem::path entities = std::filesystem::path(data_folder) / entity_folder;
  std::filesystem::create_directories(entities, ec);
  return write_file((entities / "origin_soldier.ent").string(), char_file()) &&
         write_file((entities / "origin_soldier.enx").string(), origin_soldier_extension_file());
}

namespace {

// The rows of a table of clips, each played from its own file.
template <typename Clip, size_t N>
std::string rows_of(const Clip (&clips)[N]) {
  std::string rows;
  for (const Clip& c : clips) rows += anim_row(c.set, c.file);
  return rows;
}

// Each clip of a table made and written to "<anims>/<file>.anml"; false when one fails.
template <typename Clip, size_t N, typename Make>
bool write_clips(const std::string& anims, const Clip (&clips)[N], Make make) {
  // Stops at the first failure and leaves the files already written. Rows that share a file, such
  // as the crawler's WALK and WALK_WALL, simply write the same content twice.
  for (const Clip& c : clips) {
    if (!write_file(anims + "/" + c.file + ".anml", anmx_bytes(make(c)))) return false;
  }
  return true;
}

// The table's rows of the weapon-handling clips and the riders' clips.
std::string handling_rows() { return rows_of(handling_clips) + rows_of(grelk_clips) + rows_of(rider_clips); }

}  // namespace

// Each anim_file here must match the name of a clip that write_all saves, without its extension;
// TALK, for one, plays mouth.
std::string anim_table() {
  // Bare: inside quotes the folder's last backslash would escape the closing quote.
  return std::string("animation_root ") + anim_root +
         "\n"
         "animations:\n"
         "  anim WALK anim_set 1.0 anim_file walk chunkend chunkend\n"
         "  anim RUN anim_set 1.0 anim_file run chunkend chunkend\n"
         "  anim IDLE anim_set 1.0 anim_file idle chunkend chunkend\n"
         "  anim FIDGET anim_set 1.0 anim_file fidget chunkend chunkend\n"
         "  anim FACING anim_set 1.0 anim_file turn chunkend chunkend\n"
         "  anim TALK anim_set 1.0 anim_file mouth chunkend chunkend\n"
         "  anim PUNCH anim_set 1.0 anim_file punch damage 3 chunkend chunkend\n"
         "  anim THREATEN anim_set 1.0 anim_file threaten chunkend chunkend\n"
         "  anim COWER anim_set 1.0 anim_file cower chunkend chunkend\n" +
         handling_rows() + "chunkend\n";
}

anmx_description handling(const handling_clip& clip) {
  anmx_description d = figure_clip(clip.length);
  swing(d, "R_UPPERARM", clip.length, -0.3f);
  swing(d, "L_UPPERARM", clip.length, -0.3f);
  mark(d.nodes[0], clip.action, anim_action);
  // A negative time means the clip has no second action; the first one is marked in every case.
  if (clip.second_action >= 0.0f) mark(d.nodes[0], clip.second_action, anim_action);
  return d;
}

// Limbs move straight from one angle to another, so with equal ends a row describes a held pose.
anmx_description rider(const rider_clip& clip) {
  anmx_description d = figure_clip(clip.length);
  const std::tuple<const char*, float, float> keys[] = {
      {"R_UPPERARM", clip.arms_from, clip.arms_to}, {"L_UPPERARM", clip.arms_from, clip.arms_to},
      {"R_THIGH", clip.thighs_from, clip.thighs_to}, {"L_THIGH", clip.thighs_from, clip.thighs_to},
      {"R_CALF", clip.calves_from, clip.calves_to},  {"L_CALF", clip.calves_from, clip.calves_to}};
  for (const auto& [part, from, to] : keys) key(d, part, {about_x(0, from), about_x(clip.length, to)});
  // An upright clip leaves the pelvis without keys, and it keeps its standing place from the
  // skeleton.
  if (clip.body_from != 0.0f || clip.body_to != 0.0f) {
    key(d, "PELVIS", {about_x(0, clip.body_from), about_x(clip.length, clip.body_to)});
    const float x = bones[0].head[0], z = bones[0].head[2];
    // These positions are not relative, so they carry the pelvis's own x and z as well as the
    // height; the flag that makes them count was set by key just above.
    node_of(d, "PELVIS").positions = {{0, x, pelvis_height(clip.body_from), z},
                                      {clip.length, x, pelvis_height(clip.body_to), z}};
  }
  return d;
}

// Blends from the standing height to lying_height in proportion to the pitch, the same for front
// and back. No pitch gives 1.0, half of lie_on_front the midpoint, and anything beyond
// lie_on_front stays at lying_height.
float pelvis_height(float pitch) {
  const float flat = std::min(std::fabs(pitch) / lie_on_front, 1.0f);
  return bones[0].head[1] + (lying_height - bones[0].head[1]) * flat;
}

anmx_description boss(const boss_clip& clip) {
  anmx_description d = figure_clip(clip.length);
  d.floor_offset = thrummer_lift;
  swing(d, "R_UPPERARM", clip.length, -1.0f);
  swing(d, "L_UPPERARM", clip.length, -1.0f);
  for (const float time : {clip.first_mark, clip.second_mark}) {
    // Negative times are skipped; zero is a real mark at the clip's start.
    if (time >= 0.0f) mark(d.nodes[0], time, anim_action);
  }
  return d;
}

namespace {

bool write_handling_clips(const std::string& anims) {
  return write_clips(anims, handling_clips, handling) && write_clips(anims, grelk_clips, handling) &&
         write_clips(anims, rider_clips, rider);
}

}  // namespace

namespace {

// The crawler's copies of the walker's gaits and its own clips, all off the surface.
struct crawl_copy {
  const char* set;
  const char* file;
  anmx_description (*make)();
};
const crawl_copy crawl_copies[] = {{"WALK", "crawl_walk", walk}, {"RUN", "crawl_run", run},
                                   {"WALK_WALL", "crawl_walk", walk}, {"RUN_WALL", "crawl_run", run},
                                   {"IDLE", "crawl_idle", idle}, {"FACING", "crawl_turn", turn}};

// Takes a copy, so the walker's own clip is untouched. The offset is the constant by which
// write_all lowers the crawler's mesh and members, and the three must change together.
anmx_description off_the_surface(anmx_description d) {
  d.floor_offset = crawl_floor_offset;
  return d;
}

// A crawl clip: a corner transition carries the body round the corner, the others hold it off the
// surface.
anmx_description crawl(const rider_clip& c) {
  anmx_description d = rider(c);
  bool corner = false;
  for (const crawl_carry& k : crawl_corner_carry) {
    // A set listed in crawl_corner_carry is a corner; its root travels both up and forward by the
    // listed amounts over the clip's length.
    if (std::strcmp(k.set, c.set) != 0) continue;
    anmx_node& root = d.nodes[0];
    root.has_prs = true;
    root.relative = true;
    root.positions = {{0, 0, 0, 0}, {c.length, 0, k.up, k.forward}};
    corner = true;
  }
  // A corner clip keeps the floor offset it came with, because its root motion already moves the
  // body.
  return corner ? d : off_the_surface(d);
}

bool write_crawl_clips(const std::string& anims) {
  return write_clips(anims, crawl_copies, [](const crawl_copy& c) { return off_the_surface(c.make()); }) &&
         write_clips(anims, crawl_clips, crawl);
}

}  // namespace

std::string crawler_anim_table() {
  return std::string("animation_root ") + anim_root + "\nanimations:\n" + rows_of(crawl_copies) + rows_of(crawl_clips) +
         "chunkend\n";
}

namespace {

// The thrummer's copies of the walker's gaits and punch, held thrummer_lift off the floor.
const crawl_copy thrummer_copies[] = {{"WALK", "thrummer_walk", walk},   {"RUN", "thrummer_run", run},
                                      {"IDLE", "thrummer_idle", idle},   {"FACING", "thrummer_turn", turn},
                                      {"PUNCH", "thrummer_punch", punch}};

bool write_thrummer_clips(const std::string& anims) {
  const auto lifted = [](const crawl_copy& c) {
    anmx_description d = c.make();
    d.floor_offset = thrummer_lift;
    return d;
  };
  // The copies need the lift added, while boss sets the same lift itself.
  return write_clips(anims, thrummer_copies, lifted) && write_clips(anims, thrummer_clips, boss);
}

}  // namespace

std::string thrummer_extension_file() { return extension_file("thrummer"); }

std::string thrummer_anim_table() {
  std::string text = std::string("animation_root ") + anim_root + "\nanimations:\n";
  for (const crawl_copy& c : thrummer_copies) {
    // Only the punch carries damage, the same 3 as in the walker's table.
    text += anim_row(c.set, c.file, std::strcmp(c.set, "PUNCH") == 0 ? " damage 3" : "");
  }
  return text + rows_of(thrummer_clips) + "chunkend\n";
}

anmx_description venkar(const venkar_clip& clip) {
  anmx_description d = figure_clip(clip.length);
  d.floor_offset = crawl_floor_offset;
  swing(d, "R_UPPERARM", clip.length, -1.0f);
  swing(d, "L_UPPERARM", clip.length, -1.0f);
  // Unlike boss, this tells the action point from the blows: one time sends anim_action and the
  // other two send attack. A negative time leaves its mark out.
  const std::pair<float, int> marks[] = {
      {clip.action_mark, anim_action}, {clip.attack_mark, attack}, {clip.second_attack, attack}};
  for (const auto& [time, signal] : marks) {
    if (time >= 0.0f) mark(d.nodes[0], time, signal);
  }
  return d;
}

namespace {

bool write_venkar_clips(const std::string& anims) { return write_clips(anims, venkar_clips, venkar); }

}  // namespace

std::string venkar_extension_file() { return extension_file("venkar"); }

// The crawler's rows (its gaits, corners and zips are the venkar's too), then the boss's clips.
std::string venkar_anim_table() {
  std::string text = crawler_anim_table();
  // Reopens the crawler's table by cutting its closing line, so that more rows can follow. This
  // relies on that line coming last: the rows also end in chunkend, and without it the search
  // would cut into the final row.
  text.erase(text.rfind("chunkend\n"));
  for (const venkar_clip& c : venkar_clips) {
    // A damage of zero or less adds nothing to the row.
    text += anim_row(c.set, c.file, c.damage > 0 ? " damage " + std::to_string(c.damage) : std::string());
  }
  return text + "chunkend\n";
}

// Creates the folders, then writes the characters and the shared clips. The venkar's table names
// the crawler's clip files, so write_crawl_clips serves both bosses' tables and cannot be left out
// for either.
bool write_all(const std::string& data_folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root(data_folder);
  fs::create_directories(root / entity_folder, ec);
  fs::create_directories(root / anim_folder, ec);
  const fs::path entities = root / entity_folder;
  const fs::path anims = root / anim_folder;
  // One chain of conditions: the first failed write skips all later ones and gives false, with the
  // earlier files left on disk. For each lowered character the entity and the mesh must be passed
  // the same name and offset.
  return write_file((entities / "walker.ent").string(), char_file()) &&
         write_file((entities / "walker.enx").string(), extension_file()) &&
         write_file((entities / "walker.tbl").string(), anim_table()) &&
         write_file((entities / "walker.pcmesh").string(), pcmesh_bytes(mesh())) &&
         write_file((entities / "civilian.ent").string(), char_file()) &&
         write_file((entities / "civilian.enx").string(), civilian_extension_file()) &&
         write_file((entities / "guard.ent").string(), char_file()) &&
         write_file((entities / "guard.enx").string(), guard_extension_file()) &&
         write_file((entities / "crawler.ent").string(), char_file("crawler", crawl_floor_offset)) &&
         write_file((entities / "crawler.pcmesh").string(), pcmesh_bytes(mesh("crawler", crawl_floor_offset))) &&
         write_file((entities / "crawler.enx").string(), crawler_extension_file()) &&
         write_file((entities / "crawler.tbl").string(), crawler_anim_table()) &&
         write_crawl_clips(anims.string()) &&
         write_file((entities / "thrummer.ent").string(), char_file("thrummer", thrummer_lift)) &&
         write_file((entities / "thrummer.pcmesh").string(), pcmesh_bytes(mesh("thrummer", thrummer_lift))) &&
         write_file((entities / "thrummer.enx").string(), thrummer_extension_file()) &&
         write_file((entities / "thrummer.tbl").string(), thrummer_anim_table()) && write_thrummer_clips(anims.string()) &&
         write_file((entities / "venkar.ent").string(), char_file("venkar", crawl_floor_offset)) &&
         write_file((entities / "venkar.pcmesh").string(), pcmesh_bytes(mesh("venkar", crawl_floor_offset))) &&
         write_file((entities / "venkar.enx").string(), venkar_extension_file()) &&
         write_file((entities / "venkar.tbl").string(), venkar_anim_table()) && write_venkar_clips(anims.string()) &&
         write_file((anims / "walk.anml").string(), anmx_bytes(walk())) &&
         write_file((anims / "run.anml").string(), anmx_bytes(run())) &&
         write_file((anims / "idle.anml").string(), anmx_bytes(idle())) &&
         write_file((anims / "fidget.anml").string(), anmx_bytes(fidget())) &&
         write_file((anims / "turn.anml").string(), anmx_bytes(turn())) &&
         write_file((anims / "mouth.anml").string(), anmx_bytes(mouth())) &&
         write_file((anims / "punch.anml").string(), anmx_bytes(punch())) &&
         write_file((anims / "threaten.anml").string(), anmx_bytes(threaten())) &&
         write_file((anims / "cower.anml").string(), anmx_bytes(cower())) &&
         write_file((anims / "walker_line.voq").string(), voq_bytes(voq_rate, voq_samples())) &&
         write_handling_clips(anims.string());
}

}  // namespace zv::tools::walker
