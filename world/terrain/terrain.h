#pragma once
// terrain: the level's static geometry, read from the level's terrain file (".terx").
//
// Rules of the room:
// - The terrain owns the level's regions, the portals that join them, the sector table and the BSP
//   tree whose leaves name sectors. It is made once while the level's scene loads, fully read by
//   its constructor, and lives until the level is unloaded; every pointer between its records
//   stays valid for that time.
// - A point leads to a sector (find_sector), the sector to its region_entry, the entry to its
//   region and, through its links, to the portals that lead out of it.
// - The file is a chunk file (text or binary "NIBF"), read in this order:
//     a keyword (the region section's header, not tested)
//     region records: "region" NAME ["ambient" R G B A] KEYWORD MESH {"meshfile" MESH}
//       (the keyword after the colour, or after the name, is taken as meshfile untested; the
//       keyword that ends a region's meshes either starts the next region or ends the list)
//     a keyword (the portal section's header, not tested)
//     portal records: "portal" FIRST SECOND KEYWORD MESH, then one keyword that ends the list
//     ["bsp_node" COUNT] ["bsp_sect" COUNT] ["bsp_tree" NODES KEYWORD]
//   A list-ending keyword and the next section's header are two keywords. A tree node is
//   POINT(3) NORMAL(3) ["facerefs" N (N pairs of shorts)] ["sector" REGION] LEFT RIGHT, in
//   depth-first order (left subtree first), LEFT and RIGHT being the keywords "left" and "right"
//   when that child follows and any other keyword but the other child's when it does not.
// - Companion files, beside the terrain file: NAME + "P.txtmesh" holds every portal's mesh (without
//   it each portal reads MESH + ".txtmesh" from the terrain's folder); NAME + "R.pcmesh" holds the
//   level's meshes, which the renderer registers by name. Each region asks the renderer for its
//   meshes by base name, from the terrain's folder below the data root (textures from its "tga\");
//   a mesh the renderer cannot give is left out with a warning naming the mesh and the terrain file.
// - Bad data is fatal and names the file: a portal or a sector naming a region the file does not
//   define, a portal from a region to itself, a tree deeper than bsp_tree::max_depth, a node (by
//   its place in file order, from 0) whose plane normal is not finite and non-zero or whose
//   distance is not finite, a child keyword in the other child's place ("left left"), a bsp_node
//   or bsp_sect count that is not the tree's own, a file that ends with no regions, a portal mesh
//   without an area (portal.h), naming the portal, the mesh and the file it came from. Missing counts
//   are warned about and the tables take default sizes; no count sizes a table beyond what a file
//   of that size can hold.
// - Main thread only; the reader switches the start-up flag NO_WARNINGS on while it reads the
//   portals and restores it.

#include <memory>
#include <span>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/text/split_path.h"
#include "world/terrain/bsp_tree.h"
#include "world/terrain/portal.h"
#include "world/terrain/region.h"
#include "world/terrain/sector.h"

namespace zv {

class chunk_file;

class terrain : public level_terrain {
public:
  static constexpr int32_t default_node_capacity = 40000;
  static constexpr int32_t default_sector_capacity = 20000;

  // Reads folder + name + ".terx" of the path (its own extension is replaced); a missing file is
  // fatal.
  explicit terrain(const pooled_string& path);
  ~terrain() override;

  // The reader; the constructor's only call of it.
  void read_terx(chunk_file& file);
  // Every region builds its static index, in list order (once the scene's entities are placed).
  void build_static_indexes();
  // The level set-up's per-region hook, last region first.
  void init_regions();

  // The entry of the first region of that name, or null.
  region_entry* find_region(const pooled_string& name);
  // The sector holding the point, or null in solid space (and everywhere in an empty tree).
  const sector* find_sector(const vector3d& p) const { return tree->find_sector(p); }
  // What entities ask of the level (level_terrain): the entry of a point's sector; the regions a
  // sphere reaches through the portals it touches (start first, each once), with the centre
  // carried onto each portal and the radius shrunk by the distance; every portal.
  level_region_entry* find_region_entry(const vector3d& p) override;
  void gather_regions_in_sphere(node_vector<level_region_entry*>& out, level_region_entry* start,
                                const vector3d& center, float radius, bool skip_closed) override;
  std::span<level_portal* const> get_portals() const override { return portal_views_; }
  std::span<level_region* const> get_regions() const override { return region_views_; }
  // bsp_tree::intersect_segment.
  bool intersect_segment(const vector3d& start, const vector3d& end, vector3d& hit_point,
                         vector3d& hit_normal) override {
    return tree->intersect_segment(start, end, hit_point, hit_normal);
  }
  // Whether the sphere lies wholly in open space; when it does not, the contact point and normal
  // are written. A straddled plane whose normal is not facing along reference_direction (dot
  // product below 0.0001) may give the normal.
  bool sphere_clear(const vector3d& centre, float radius, const vector3d& reference_direction,
                    vector3d& contact_normal, vector3d& contact_point) override;
  // What moving bodies ask (level_terrain): the floor searches find_elevation and
  // find_floor_point (floor_queries.h) in the region given.
  float find_elevation(const vector3d& point, vector3d& floor_normal, level_region_entry* region,
                       entity** floor_entity) override;
  vector3d find_surface_along(const vector3d& point, vector3d& normal, level_region_entry* region,
                              entity** hit_entity) override;

  node_map<pooled_string, region_entry> region_map;  // the first region of each name
  node_vector<std::unique_ptr<region>> regions;      // in file order
  node_vector<std::unique_ptr<portal>> portals;      // in file order
  node_vector<sector> sectors;
  std::unique_ptr<bsp_tree> tree;

private:
  struct portal_record {
    pooled_string first;
    pooled_string second;
    pooled_string mesh;
  };
  void load_level_meshes();
  void add_region_mesh(region& r, const pooled_string& mesh_file);
  void read_regions(chunk_file& file);
  void make_portals(const pooled_string& file_name, const node_vector<portal_record>& records);
  void read_tree(chunk_file& file);
  region_entry& region_named(const pooled_string& file_name, const pooled_string& name);
  void gather(node_vector<level_region_entry*>& out, region_entry* at, const vector3d& center, float radius,
              bool skip_closed);

  pooled_string folder_;     // of the path given, with its backslash
  path_parts level_parts_;   // the terrain file's name below the data root
  int32_t table_limit_ = 0;  // the most nodes (or sectors) a file of this size can hold
  node_vector<level_portal*> portal_views_;  // the portals as the level sees them
  node_vector<level_region*> region_views_;  // the regions likewise, in file order
};

}  // namespace zv
