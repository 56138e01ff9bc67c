#include "world/terrain/terrain.h"

#include <algorithm>
#include <cmath>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/config/startup_options.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "hwl/graphics/gfx_api.h"
#include "world/terrain/chunk_vector.h"
#include "world/terrain/floor_queries.h"

namespace zv {

namespace {

// NO_WARNINGS on while it lives; the previous value comes back after.
class quiet_meshes {
public:
  quiet_meshes() : options_(startup_options::instance) {
    if (options_) {
      saved_ = options_->flags[startup_flag::NO_WARNINGS];
      options_->flags[startup_flag::NO_WARNINGS] = true;
    }
  }
  ~quiet_meshes() {
    if (options_ && startup_options::instance == options_) options_->flags[startup_flag::NO_WARNINGS] = saved_;
  }
  quiet_meshes(const quiet_meshes&) = delete;
  quiet_meshes& operator=(const quiet_meshes&) = delete;

private:
  startup_options* options_;
  bool saved_ = false;
};

file_manager& files() {
  if (!file_manager::instance) fatal_errorf("terrain: no file manager");
  return *file_manager::instance;
}

// The smallest a tree node can be written: six one-digit numbers and two one-letter keywords with
// a separator each. No file holds more nodes (or sectors, one per node at most) than its size over
// this.
constexpr int32_t smallest_node_bytes = 16;

// The keyword of one child where the other's belongs ("left left") is a record written wrong.
[[noreturn]] void child_out_of_place(chunk_file& file, int32_t node, const char* keyword, const char* place) {
  fatal_errorf("%s: BSP node %d has the keyword %s in the place of its %s child", file.get_name().c_str(), node,
               keyword, place);
}

int32_t file_size(const path_parts& parts) {
  const int32_t handle = files().open_parts(parts);
  if (handle < 0) return 0;
  const int32_t size = files().get_size(handle);
  files().close(handle);
  return size;
}

}  // namespace

level_region* region_entry::get_region() const { return reg; }

portal* portal_of(const level_portal_link& link) { return static_cast<portal*>(link.portal); }

region_entry* far_entry_of(const level_portal_link& link) { return static_cast<region_entry*>(link.far_entry); }

terrain::terrain(const pooled_string& path) {
  path_parts parts;
  split_path(parts, path);
  folder_ = parts.directory;
  parts.extension = ".terx";
  path_parts found;
  split_path(found, files().strip_root(parts.directory + parts.name + parts.extension));
  table_limit_ = file_size(found) / smallest_node_bytes + 1;
  chunk_file file;
  file.open(parts.directory + parts.name + parts.extension, chunk_file::open_read);
  tree = std::make_unique<bsp_tree>(&sectors);
  read_terx(file);
}

terrain::~terrain() = default;

region_entry* terrain::find_region(const pooled_string& name) {
  auto found = region_map.find(name);
  return found == region_map.end() ? nullptr : &found->second;
}

region_entry& terrain::region_named(const pooled_string& file_name, const pooled_string& name) {
  region_entry* e = find_region(name);
  if (!e) fatal_error(file_name + ": Couldn't find region " + name);
  return *e;
}

void terrain::read_terx(chunk_file& file) {
  const pooled_string file_name = file.get_name();
  split_path(level_parts_, files().strip_root(file_name));
  load_level_meshes();
  chunk_id id;
  file.read_id(id);
  read_regions(file);

  file.read_id(id);
  node_vector<portal_record> records;
  for (file.read_id(id); id == "portal"; file.read_id(id)) {
    portal_record r;
    file.read_string(r.first);
    file.read_string(r.second);
    file.read_id(id);
    file.read_string(r.mesh);
    records.push_back(r);
  }
  make_portals(file_name, records);

  file.read_id(id);
  int32_t node_count = 0;
  int32_t sector_count = 0;
  const bool nodes_given = id == "bsp_node";
  if (nodes_given) {
    file.read_int(node_count);
    file.read_id(id);
  }
  const bool sectors_given = id == "bsp_sect";
  if (sectors_given) {
    file.read_int(sector_count);
    file.read_id(id);
  }
  if (!nodes_given) {
    warning_cstr("bsp_node chunk missing from TER file.\nRe-export terrain to remove this warning.");
    node_count = default_node_capacity;
  }
  if (!sectors_given) {
    warning_cstr("bsp_sect chunk missing from TER file.\nRe-export terrain to remove this warning.");
    sector_count = default_sector_capacity;
  }
  tree->reserve(std::min(node_count, table_limit_));
  if (sector_count > 0) sectors.reserve(static_cast<size_t>(std::min(sector_count, table_limit_)));
  if (id == "bsp_tree") {
    sectors.clear();
    tree->clear();
    read_tree(file);
    file.read_id(id);
  }
  // A count that is given must be the tree's own: anything else is a file cut short or written
  // wrong, whose tree cannot be trusted.
  if (nodes_given && node_count != tree->node_count()) {
    fatal_errorf("%s: bsp_node gives %d nodes, the tree has %d", file_name.c_str(), node_count, tree->node_count());
  }
  if (sectors_given && sector_count != static_cast<int32_t>(sectors.size())) {
    fatal_errorf("%s: bsp_sect gives %d sectors, the tree has %d", file_name.c_str(), sector_count,
                 static_cast<int32_t>(sectors.size()));
  }
  // Nothing could ever be filed in such a level: every point would be outside it.
  if (regions.empty()) fatal_error(file_name + ": no regions");
}

void terrain::load_level_meshes() {
  const pooled_string mesh_file = level_parts_.name + "R";
  if (!files().exists_parts({level_parts_.directory, mesh_file, pooled_string(".pcmesh")})) return;
  gfxSetMeshPath(level_parts_.directory.c_str());
  gfxSetTexturePath((level_parts_.directory + "tga\\").c_str());
  gfxLoadMesh(mesh_file.c_str());
}

void terrain::add_region_mesh(region& r, const pooled_string& mesh_file) {
  // The folder below the data root, as for the level's mesh file. The renderer's file hook takes
  // names of under 64 characters and strips only a drive-form data root ("x:\...\data"), so with
  // the host data folder left in, every region mesh kept in a file of its own would be lost once
  // the game is installed a few folders deep; from the folder below the root the file manager
  // finds the same file wherever the game lies.
  gfxSetMeshPath(level_parts_.directory.c_str());
  gfxSetTexturePath((level_parts_.directory + "tga\\").c_str());
  path_parts mesh;
  split_path(mesh, mesh_file);
  gfxMesh* m = gfxLoadMesh(mesh.name.c_str());
  if (startup_options::instance && startup_options::instance->flags[startup_flag::CHATTY_LOAD]) {
    gfxPrintf("Loading mesh %s - %p\n", mesh.name.c_str(), static_cast<void*>(m));
  }
  // A null mesh would be drawn with the region: leave it out.
  if (!m) {
    warningf("%s%s%s: region mesh '%s' not found", level_parts_.directory.c_str(), level_parts_.name.c_str(),
             level_parts_.extension.c_str(), mesh.name.c_str());
    return;
  }
  r.meshes.push_back(m);
}

void terrain::read_regions(chunk_file& file) {
  chunk_id id;
  file.read_id(id);
  while (id == "region") {
    pooled_string name;
    file.read_string(name);
    regions.push_back(std::make_unique<region>(name));
    region* r = regions.back().get();
    region_views_.push_back(r);
    auto [entry, fresh] = region_map.try_emplace(name);
    if (fresh) entry->second.reg = r;
    context_guard context(name);
    file.read_id(id);
    if (id == "ambient") {
      file.read_float(r->ambient.r);
      file.read_float(r->ambient.g);
      file.read_float(r->ambient.b);
      file.read_float(r->ambient.a);
      file.read_id(id);
    }
    // The first mesh's keyword is not looked at; later ones must be meshfile.
    do {
      pooled_string mesh;
      file.read_string(mesh);
      add_region_mesh(*r, mesh);
      file.read_id(id);
    } while (id == "meshfile");
  }
}

void terrain::make_portals(const pooled_string& file_name, const node_vector<portal_record>& records) {
  // Portal meshes have no wedges: NO_WARNINGS keeps the mesh reader quiet about it.
  quiet_meshes quiet;
  const path_parts& parts = level_parts_;
  struct shared_portal {
    std::unique_ptr<portal> p;
    pooled_string mesh;
  };
  node_vector<shared_portal> shared;
  const pooled_string portal_file_name = parts.name + "P";
  const bool have_portal_file = files().exists_parts({parts.directory, portal_file_name, pooled_string(".txtmesh")});
  pooled_string shared_file_name;
  if (have_portal_file) {
    chunk_file pf;
    pf.open(parts.directory + portal_file_name + ".txtmesh", chunk_file::open_read);
    shared_file_name = pf.get_name();
    chunk_id id;
    int32_t count = 0;
    pf.read_id(id);
    pf.read_int(count);
    for (int32_t i = 0; i < count; ++i) {
      pf.read_id(id);
      pf.read_id(id);
      shared_portal entry;
      pf.read_string(entry.mesh);
      {
        context_guard context(entry.mesh);
        entry.p = std::make_unique<portal>(pf);
      }
      pf.read_id(id);
      shared.push_back(std::move(entry));
    }
  }
  for (const portal_record& rec : records) {
    region_entry& first = region_named(file_name, rec.first);
    region_entry& second = region_named(file_name, rec.second);
    if (&first == &second) fatal_error(file_name + ": portal from region " + rec.first + " to itself");
    portal* made = nullptr;
    pooled_string mesh_file_name = shared_file_name;
    if (have_portal_file) {
      // Each shared portal serves the first record that names its mesh.
      auto match = std::find_if(shared.begin(), shared.end(),
                                [&](const shared_portal& s) { return s.p && s.mesh == rec.mesh; });
      if (match == shared.end()) continue;
      match->p->first = &first;
      match->p->second = &second;
      portals.push_back(std::move(match->p));
      made = portals.back().get();
    } else {
      portals.push_back(std::make_unique<portal>(&first, &second));
      made = portals.back().get();
      chunk_file mesh_file;
      mesh_file.open(folder_ + rec.mesh + ".txtmesh", chunk_file::open_read);
      context_guard context(pooled_string("NOWARN"));
      made->read_mesh(mesh_file);
      mesh_file_name = mesh_file.get_name();
    }
    // A polygon without an area has no plane: the portal would join its regions everywhere.
    if (const char* fault = made->shape_fault()) {
      fatal_error(file_name + ": portal " + rec.first + "->" + rec.second + ": mesh " + rec.mesh + " of " +
                  mesh_file_name + " " + fault);
    }
    first.links.push_back({made, &second});
    second.links.push_back({made, &first});
  }
  for (const auto& p : portals) portal_views_.push_back(p.get());
}

void terrain::read_tree(chunk_file& file) {
  struct pending {
    int32_t parent;
    int side;
    int depth;
  };
  node_vector<pending> stack;
  stack.reserve(bsp_tree::segment_frames);
  stack.push_back({-1, bsp_tree::root_side, 1});
  chunk_id id;
  while (!stack.empty()) {
    const pending at = stack.back();
    stack.pop_back();
    if (at.depth > bsp_tree::max_depth) {
      fatal_errorf("%s: BSP tree deeper than %d nodes", file.get_name().c_str(), bsp_tree::max_depth);
    }
    const int32_t node_number = tree->node_count();
    vector3d point, normal;
    read_vector3d(file, point);
    read_vector3d(file, normal);
    // A plane without a direction puts the whole level on one side of it. (A squared length that
    // is not finite also covers a normal too long to normalise.)
    const float length2 = normal.length2();
    if (!(length2 > normalize_epsilon2) || !std::isfinite(length2)) {
      fatal_errorf("%s: BSP node %d has a plane normal that is not finite and non-zero (%g %g %g)",
                   file.get_name().c_str(), node_number, static_cast<double>(normal.x),
                   static_cast<double>(normal.y), static_cast<double>(normal.z));
    }
    file.read_id(id);
    if (id == "facerefs") {
      int16_t count = 0;
      file.read_short(count);
      for (int16_t i = 0; i < count; ++i) {
        int16_t face;
        file.read_short(face);
        file.read_short(face);
      }
      file.read_id(id);
    }
    int32_t sector_index = -1;
    if (id == "sector") {
      pooled_string name;
      file.read_string(name);
      region_entry* e = find_region(name);
      if (!e) fatal_error(pooled_string("Unable to locate region ") + name + " in " + file.get_name());
      sectors.push_back({e});
      sector_index = static_cast<int32_t>(sectors.size()) - 1;
      file.read_id(id);
    }
    const bool has_left = id == "left";
    if (id == "right") child_out_of_place(file, node_number, "right", "left");
    file.read_id(id);
    const bool has_right = id == "right";
    if (id == "left") child_out_of_place(file, node_number, "left", "right");
    const int32_t node = tree->add_node(point, normal, sector_index);
    if (!std::isfinite(tree->node(node).split.d)) {
      fatal_errorf("%s: BSP node %d has a plane distance that is not finite", file.get_name().c_str(), node_number);
    }
    tree->attach(at.parent, at.side, node);
    // Right first, so that the left child is read next.
    if (has_right) stack.push_back({node, bsp_tree::right_side, at.depth + 1});
    if (has_left) stack.push_back({node, bsp_tree::left_side, at.depth + 1});
  }
}

void terrain::build_static_indexes() {
  for (const auto& r : regions) r->build_static_index();
}

level_region_entry* terrain::find_region_entry(const vector3d& p) {
  const sector* s = find_sector(p);
  return s ? s->entry : nullptr;
}

void terrain::gather_regions_in_sphere(node_vector<level_region_entry*>& out, level_region_entry* start,
                                       const vector3d& center, float radius, bool skip_closed) {
  out.clear();
  gather(out, static_cast<region_entry*>(start), center, radius, skip_closed);
}

void terrain::gather(node_vector<level_region_entry*>& out, region_entry* at, const vector3d& center, float radius,
                     bool skip_closed) {
  if (!at || std::find(out.begin(), out.end(), at) != out.end()) return;
  out.push_back(at);
  for (const level_portal_link& link : at->links) {
    if (std::find(out.begin(), out.end(), link.far_entry) != out.end()) continue;
    const portal& p = *portal_of(link);
    if (skip_closed && p.closed) continue;
    const float reach = p.radius + radius;
    if (!(vector3d_distance2(center, p.centre) < reach * reach)) continue;
    const float c = vector3d_dot(center - p.centre, p.normal);
    if (!(std::fabs(c) < p.thickness + radius)) continue;
    // The centre carried onto the portal's plane, and inside its rim.
    vector3d on_plane = center - p.normal * c;
    const vector3d out_of_centre = on_plane - p.centre;
    const float spread = out_of_centre.length();
    float a = std::fabs(c);
    if (spread > p.radius) {
      on_plane = p.centre + out_of_centre * (p.radius / spread);
      const float excess = spread - p.radius;
      a = std::sqrt(excess * excess + c * c);
    }
    const float remaining = p.thickness + radius - a;
    if (remaining > 0.0f) gather(out, far_entry_of(link), on_plane, remaining, skip_closed);
  }
}

void terrain::init_regions() {
  for (size_t i = regions.size(); i-- > 0;) regions[i]->init();
}

bool terrain::sphere_clear(const vector3d& centre, float radius, const vector3d& reference_direction,
                           vector3d& contact_normal, vector3d& contact_point) {
  tree->begin_sphere_query(reference_direction, &contact_normal, &contact_point);
  return !tree->intersect_sphere({tree->root(), bsp_tree::root_side}, centre, radius);
}

// The entries handed in are this terrain's own (find_region_entry gives no other kind).
float terrain::find_elevation(const vector3d& point, vector3d& floor_normal, level_region_entry* region,
                              entity** floor_entity) {
  const sector s{static_cast<region_entry*>(region)};
  return zv::find_elevation(*this, point, floor_normal, region ? &s : nullptr, floor_entity);
}

vector3d terrain::find_surface_along(const vector3d& point, vector3d& normal, level_region_entry* region,
                                     entity** hit_entity) {
  const sector s{static_cast<region_entry*>(region)};
  vector3d hit;
  find_floor_point(*this, hit, point, normal, region ? &s : nullptr, hit_entity);
  return hit;
}

}  // namespace zv
