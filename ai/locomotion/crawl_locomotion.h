#pragma once
// crawl_locomotion: the kind (5, type "crawl") of bodies that walk floors, climb walls and cross
// ceilings, take inner and outer corners with transition clips, and get over gaps on web lines.
// Every new target becomes an ordered list of pooled movement commands (GOTO, PATH_GOTO, FACE,
// ZIP): its first entry runs each frame and hands over to the next when done.
//
// Rules of the room:
// - Settings and zip lines (crawl_locomotion.cpp): the keys of the "locomotion:" block, the line
//   material and hook entity (owned; a clone makes its own), the zip chance and the routes over the
//   level's AUX_CRAWL_PATH graph. A zip_speed of 0 or less warns and keeps 25.
// - Surface movement (crawl_surface.cpp): the physics' floor following keeps the body on its
//   surface in surface-floor mode; the step probes for corners ahead while a GOTO runs and plays
//   "INT_TRANS" or "EXT_TRANS" on channel 9, sliding to the corner for 35 % of the clip and taking
//   the new surface's axes when it ends; a body that loses its surface with nothing to do turns
//   upright and falls.
// - Route planning (crawl_planning.cpp): replan_commands surveys the target (its surface normal,
//   string-pulled mesh waypoints, a scatter), then plans along the graph, along a traced surface
//   route, across a gap, or by the orientation of the two surfaces. Every plan ends with a walk.
// - The entity must have a physical interface (fatal at creation otherwise).
// - Main thread only.

#include <cstdint>

#include "ai/locomotion/locomotion.h"
#include "ai/locomotion/locomotion_command.h"
#include "core/base/memory.h"

namespace zv {

class material;

class crawl_locomotion : public locomotion {
public:
  struct waypoint {
    const polypath_path::node* node;
    vector3d direction;
    float length;
  };
  struct surface_route_point {
    vector3d position;
    vector3d normal;
  };
  using surface_route = node_vector<surface_route_point>;

  explicit crawl_locomotion(ai_component* owning_ai);
  ~crawl_locomotion() override;

  static locomotion* make(ai_component* owner);

  // ---- Settings and zip lines ----
  locomotion* clone(ai_component* new_owner) const override;
  void copy_settings(const crawl_locomotion& from);
  void handle_chunk(chunk_file& file, const pooled_string& key) override;
  bool plan_graph_route(const vector3d& point) override;
  float zip_chance(float distance) const;
  // Appends the commands along route (the graph's) to target.
  void plan_graph_zip_route(const path_route& graph_route, const vector3d& target);
  virtual bool current_command_is_zip() const;
  virtual bool current_command_is_goto() const;
  pooled_string debug_text(bool flag_a, bool flag_b) override;

  // ---- Surface movement ----
  bool kind_step(float dt) override;
  bool goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) override;
  bool face_direction(const vector3d& direction, float speed) override;
  bool face_point(const vector3d& point, float speed) override;
  void begin_move() override;
  void end_move() override;
  bool reached_waypoint(vector3d point, const vector3d& position, const vector3d& previous, float radius,
                        bool flat) override;
  bool is_on_wall() const override { return in_transition; }
  // Thrown or knocked about: a body off the floor (or clinging) lets go and falls upright.
  void drop_upright();

  // ---- Route planning ----
  void replan_commands();
  void survey_target();
  bool find_nearest_surface(const vector3d& point, float d, level_region_entry* sector, uint32_t flags,
                            vector3d& out_point, vector3d& out_normal);
  bool trace_surface_route(surface_route& out, const vector3d& start, const vector3d& start_up,
                           const vector3d& target, const vector3d& target_normal_in);
  void commands_from_surface_route(const surface_route& route);
  void plan_floor_to_floor();
  void plan_ceiling_to_floor();
  void plan_wall_to_floor();
  void plan_to_wall_or_ceiling();
  // Stops and releases the commands; without all a first ZIP or FACE stays.
  void clear_commands(bool all);

  // Commands from their pools, bound and appended.
  goto_command* append_goto(const vector3d& point, float radius);
  path_goto_command* append_path_goto(const vector3d& point, float radius);
  face_command* append_face(const vector3d& point);
  zip_command* append_zip_point(const vector3d& point);
  zip_command* append_zip_query(const line_query& query);

  // Probes that cost one query each; counted for the benchmark's figures.
  bool terrain_probe(const vector3d& from, const vector3d& to, vector3d& hit, vector3d& normal);
  bool entity_probe(const vector3d& from, const vector3d& to);
  bool scenery_probe(line_query& q, const vector3d& from, const vector3d& to, bool allow_swap = false);
  bool clear_sight(const vector3d& from, const vector3d& to);
  static inline int64_t probe_count = 0;
  // Plans made (replan_commands runs), counted for the same figures.
  static inline int64_t replan_count = 0;

  node_list<locomotion_command*> commands;
  bool replan_pending = false;
  bool first_frame = true;
  vector3d target_normal{0.0f, 1.0f, 0.0f};
  vector3d own_right{1.0f, 0.0f, 0.0f}, own_up{0.0f, 1.0f, 0.0f}, own_forward{0.0f, 0.0f, 1.0f},
      own_position{0.0f, 0.0f, 0.0f};
  float target_floorness = 1.0f;
  float own_floorness = 1.0f;
  vector3d target_direction{0.0f, 0.0f, 1.0f};
  float target_distance = 0.0f;
  float floor_offset = 0.0f;
  node_vector<waypoint> waypoints;
  float first_yaw = 0.0f;
  vector3d scatter{0.0f, 0.0f, 0.0f};
  bool graph_route_found = false;
  bool graph_route_tried = false;
  pooled_string zip_attach_node;
  float min_zip_dist = 5.0f;
  float max_zip_dist = 50.0f;
  float zip_speed = 25.0f;
  float line_speed = 15.0f;
  bool allow_zip = true;
  bool show_zip_line = true;
  bool in_transition = false;
  vector3d transition_forward{0.0f, 0.0f, 1.0f};
  vector3d transition_up{0.0f, 1.0f, 0.0f};
  vector3d approach_point{0.0f, 0.0f, 0.0f};
  vector3d approach_direction{0.0f, 0.0f, 0.0f};
  vector3d look_point{0.0f, 0.0f, 0.0f};
  float approach_left = 0.0f;
  float approach_time = 0.0f;
  float approach_speed = 0.0f;
  float approach_elapsed = 0.0f;
  material* zipline_material = nullptr;
  pooled_string zipline_texture;
  entity_handle zip_hook_entity;  // the maker's; a script may destroy it
  pooled_string zip_hook;
  float int_start_dist = 1.0f;
  float int_finish_dist = 1.0f;
  float ext_start_dist = 1.0f;
  float ext_finish_dist = 1.0f;
  bool upright = false;
  bool force_zip_use_path = false;

private:
  void make_zipline_material();
  void make_zip_hook(bool fetch_cached);
  void give_back_hook();
  // Sets graph_route_found and graph_route_tried for the survey.
  void decide_graph_zip();
  bool chance(float distance) const;
  bool floor_between(const vector3d& from, const vector3d& dir, float length, const vector3d& up);
  // Where a zip from `from` toward `point` lands: just off the first surface met, or where a second
  // probe toward that spot moved by the in-plane scatter (at most scatter_limit long) meets one.
  // False, with aim = point, when the first probe meets nothing; normal is the first surface's.
  bool zip_aim(const vector3d& from, const vector3d& point, float scatter_limit, vector3d& aim, vector3d& normal);

  // Surface movement helpers.
  void corner_probes();
  void start_transition(const vector3d& point, const vector3d& normal, bool interior);
  // Lets go: drops every command and the move, turns upright and falls.
  void turn_upright_and_fall();
  void hand_over(locomotion_command* finished);

  // Planning blocks.
  vector3d in_plane_scatter(const vector3d& n) const;
  bool aim_probe(line_query& q, const vector3d& x, const vector3d& n, float lift, float depth, vector3d& aim);
  void walk_to(const vector3d& x, float radius) { append_goto(x, radius); }
  void finish();
  bool turn_back() const;
  void path_hand_off();
  void drop_to_floor(const line_query& probe, bool zip, const vector3d& x);
  void waypoint_chain(vector3d c, size_t first);
  void last_leg();
  vector3d first_point() const;
};

}  // namespace zv
