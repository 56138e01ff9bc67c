// What makes one placed entity differ from its file: the scene's instance sections, the copy of a
// prototype into a clone, and the flag change requests.
#include <memory>

#include "ai/ai_interface.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/text/split_path.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/section_tokens.h"
#include "items/carried_item.h"
#include "visual/visual_rep.h"
#include "world/collision/mesh_colgeom.h"
#include "world/entity_lists.h"
#include "world/level_space.h"

namespace zv {

namespace {

// Every call takes a new number, so items made here for different carriers or clones never share
// an id.
entity_id next_unique_id() { return entity_id(pooled_string::format("_ENTID_%d", entity_id::take_unique_number())); }

// May be null, so callers test the result before each use.
world_entity_lists* lists() { return world_entity_lists::instance; }

// One pair of requests on a bit: the first (set) wins over the second (clear). Answers whether
// anything was asked, and the wanted state in on.
bool requested(uint32_t requests, uint32_t set_bit, uint32_t clear_bit, bool& on) {
  if (requests & set_bit) {
    on = true;
    return true;
  }
  if (requests & clear_bit) {
    on = false;
    return true;
  }
  // Here on keeps its old value, so callers may read it only after an answer of true.
  return false;
}

// The "items" weapons of an instance: brain weapons of hand-held items, drawn, hidden and advanced
// every frame.
void read_instance_items(entity& carrier, chunk_file& file) {
  pooled_string token;
  while (section_tokens::next_in_section(file, token)) {
    path_parts parts;
    split_path(parts, token);
    // Only the name part of the path goes on, in upper case; the entity maker gets no directory
    // from the scene file.
    pooled_string name = parts.name;
    name.to_upper();
    auto create = get_entity_file_hooks().create_from_file;
    // Tested per entry, so an empty section passes even with no maker installed.
    if (create == nullptr) fatal_errorf("%s: the 'items' keyword cannot be read: no entity maker is installed", file.get_name().c_str());
    entity* w = create(name, next_unique_id(), po(), 0x81);
    if (w == nullptr || !w->is_an_item()) fatal_errorf("Entity item: entity %s is not an item", name.c_str());
    carried_item* weapon = as_carried_item(w);
    if (weapon == nullptr || !w->is_a_handheld_item())
      fatal_errorf("Entity item: entity %s is not an handheld item", name.c_str());
    w->set_default_active();
    // Must be set before add_item, which looks at this flag to skip stacking: a brain weapon keeps
    // its own place in the list instead of being folded into a similar item's count.
    weapon->item_flags |= carried_item::BRAIN_WEAPON;
    if (!carrier.add_item(w)) {
      warningf("%s: brain weapon '%s' added more than once to entity '%s'", file.get_name().c_str(), name.c_str(),
               carrier.id.get_name().c_str());
      continue;
    }
    weapon->draw(true);
    weapon->hide();
    if (lists() != nullptr) lists()->add_always_active_entity(w);
  }
}

void read_instance_lighting(entity& e, chunk_file& file) {
  pooled_string k;
  while (section_tokens::next_in_section(file, k)) {
    if (k != "max_lights") fatal_errorf("Bad keyword %s in lighting section", k.c_str());
    uint32_t n = 1;
    // The number is read before the light set is tested, so the reader moves past it in either
    // case; an entity without a light set just drops the value.
    file.read_uint(n);
    if (e.get_light_set() != nullptr) e.set_max_lights(n);
  }
}

// A copy of a carried item for a clone, in the world's item list and given to the clone.
entity* copy_item_for(entity& clone, entity& item) {
  // The copy enters the world's item list first, and add_item takes it off again once the clone
  // keeps it. If add_item merges it into a stack instead, it returns before that step, so the copy
  // stays on the world's list with a count of 0. The copy is returned in both cases.
  entity* copy = item.make_instance(next_unique_id(), 0);
  if (lists() != nullptr) lists()->add_item(copy);
  clone.add_item(copy);
  return copy;
}

}  // namespace

// Answers true when the section was understood. Inside an "entity" section the keywords are
// handled one by one, and an unknown one ends the reading at once with false, leaving the rest of
// the section unread. Other labels go first to the shared section reader and only then to
// "special_target".
bool entity::parse_instance(const pooled_string& label, chunk_file& file) {
  if (label == "entity") {
    pooled_string k;
    while (section_tokens::next_in_section(file, k)) {
      if (k == "status") {
        uint32_t requests;
        file.read_uint(requests);
        // Applied at the moment of reading, so the mesh and collision geometry must already be in
        // place: the SCANABLE and geometry requests look at them.
        apply_flag_requests(requests);
        flag_word2 |= F2_STATUS_APPLIED;
      } else if (k == "invuln") {
        flag_word2 |= F2_INVULNERABLE;
      } else if (k == "items") {
        read_instance_items(*this, file);
      } else if (k == "lighting:") {
        // The block's own "chunkend" ends only the lighting block; the entity block goes on.
        read_instance_lighting(*this, file);
      } else {
        return false;
      }
    }
    return true;
  }
  if (read_shared_section(file, label, pooled_string())) return true;
  if (label == "special_target") {
    flag_word2 |= F2_SPECIAL_TARGET;
    return true;
  }
  return false;
}

// The clone starts with the flavor ENTITY and takes the prototype's flavor in copy_instance_data.
// The unique_ptr holds it until the copy is complete; after release the caller owns it.
entity* entity::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto e = std::make_unique<entity>(identity, entity_flavor::ENTITY, construction_flags);
  copy_instance_data(*e, *this);
  return e.release();
}

// Fills e from the prototype p. The flags are copied first because later steps read and change
// them: the shared-geometry bit chooses between sharing and cloning, and the active and mesh bits
// are added on top.
void entity::copy_instance_data(entity& e, entity& p) {
  e.flavor = p.flavor;
  e.body_part_id = p.body_part_id;
  e.radius = p.radius;
  e.bone_index = p.bone_index;
  e.copy_flags_from(p);

  if (p.vrep != nullptr) {
    const visual_hooks& v = get_visual_hooks();
    // A visual with any flag set is shared with the prototype; one with none is copied. Without
    // the matching hook the clone gets no visual.
    auto take = p.vrep->get_flags() != 0 ? v.share_visual_rep : v.copy_visual_rep;
    e.vrep = take != nullptr ? take(p.vrep) : nullptr;
    if (e.vrep != nullptr && e.vrep->get_kind() == visual_rep::MESH && e.vrep->has_animated_texture())
      e.flag_word1 |= F1_ACTIVE;
    e.flag_word1 |= F1_HAS_MESH;
  }

  // The geometry is placed while the clone stands at the origin.
  const po placement = e.rel_po;
  e.rel_po = po();
  e.dirty_family(false);
  e.po_changed();
  if (p.ext != nullptr && p.ext->geometry != nullptr) {
    entity_extension& x = e.get_extension();
    // Sharing needs both the flag and a bank entry. Prototype and clone then point at one geometry
    // object, and the flag stays set so that prepare_colgeom does not treat a placement as
    // lasting.
    if ((e.flag_word1 & F1_SHARED_COLGEOM) && collision_bank::count(p.ext->geometry) > 0) {
      collision_bank::share(p.ext->geometry);
      x.geometry = p.ext->geometry;
    } else {
      // A geometry the bank does not hold is the prototype's own: the clone gets a copy.
      e.flag_word1 &= ~F1_SHARED_COLGEOM;
      // With the shared bit now cleared, prepare_colgeom can place this copy at the clone's own po
      // and keep it there.
      x.geometry = p.ext->geometry->clone(&e);
    }
    e.collisions_on_again();
  }
  // The real placement returns only after the geometry is attached, and the family is marked and
  // notified again because the po changed a second time.
  e.rel_po = placement;
  e.dirty_family(false);
  e.po_changed();

  if (p.ext != nullptr) {
    // A copy of p's list: giving items to e can change nothing of p's, but stays safe if it does.
    const node_vector<entity*> items = p.ext->items;
    for (entity* i : items) {
      carried_item* item = as_carried_item(i);
      if (item == nullptr) continue;
      // A clone that is itself an item takes only linked items. Any other clone takes only
      // hand-held items that pass the weapon test below.
      if (e.is_an_item()) {
        if (item->linked) copy_item_for(e, *item);
        continue;
      }
      const uint32_t weapon = carried_item::BRAIN_WEAPON | carried_item::NON_AI_WEAPON;
      // Both bits are required: an item with BRAIN_WEAPON alone gives a nonzero result that still
      // differs from the mask, so it is skipped.
      if (!item->is_a_handheld_item() || (item->item_flags & weapon) != weapon) continue;
      carried_item* copy = as_carried_item(copy_item_for(e, *item));
      if (copy != nullptr) {
        if (item->item_flags & carried_item::DRAWN_WHEN_COPIED) {
          copy->draw(true);
        } else {
          copy->holster(true);
        }
      }
      if (lists() != nullptr) lists()->add_always_active_entity(copy);
    }
  }

  const entity_file_hooks& hooks = get_entity_file_hooks();
  // Neither hook runs unless both are installed, so a clone is not made physical without the
  // prototype's settings following.
  if (p.physical && hooks.make_file_physical != nullptr && hooks.copy_physical_settings != nullptr) {
    hooks.make_file_physical(e);
    hooks.copy_physical_settings(e, p);
  }
  if (p.anim && hooks.anim_share_table != nullptr) hooks.anim_share_table(e, p);
  if (p.sound && hooks.sound_share_groups != nullptr) hooks.sound_share_groups(e, p);
  if (p.damage && hooks.damage_copy_from != nullptr) hooks.damage_copy_from(e, p);
  if (p.convex_box != nullptr) {
    e.create_convex_box();
    e.convex_box->copy_from(*p.convex_box);
  }
  if (p.ai != nullptr) {
    // Noted before the call below, because only an AI component created here is switched on. The
    // switch comes after copy_from, so copying cannot overwrite it.
    const bool made = e.ai == nullptr;
    e.create_ai_interface();
    if (e.ai != nullptr) {
      e.ai->copy_from(*p.ai.get());
      if (made) e.ai->set_flags(ai_interface::ACTIVE, true);
    }
  }

  e.mesh = p.mesh;
  e.flag_word2 |= F2_PROTOTYPE_MESH;
}

// Most requests are pairs of bits: 0x200 turns BEAMABLE on, 0x400 turns it off, 0x600 turns it on
// because the set bit is tested first, and neither leaves it alone.
void entity::apply_flag_requests(uint32_t requests) {
  const bool direct = (requests & 0x20000000) != 0;
  bool on = false;
  // Flag word 2 through the virtual setter, or in place in direct mode.
  auto word2 = [&](uint32_t mask, bool value) {
    if (direct) {
      set_bits(flag_word2, mask, value);
    } else {
      set_ext_flags(mask, value);
    }
  };

  if (requested(requests, 0x200, 0x400, on)) word2(F2_BEAMABLE, on);
  if (requested(requests, 0x800, 0x1000, on)) {
    if (!on) {
      word2(F2_SCANABLE, false);
    } else if (get_mesh() == nullptr) {
      warningf("%s: entity must have mesh visrep to be set as SCANABLE", id.get_name().c_str());
    } else if (!direct || (flag_word2 & F2_SCANABLE) == 0) {
      word2(F2_SCANABLE, true);
    }
  }

  colgeom* g = get_colgeom();
  // In direct mode the cast below is valid only for mesh geometry, so the whole block is skipped
  // for anything else, and the two crawl requests are dropped with it. Otherwise set_colgeom_flags
  // does its own type test.
  if (!direct || (g != nullptr && g->get_type() == colgeom::MESH)) {
    auto geometry = [&](uint32_t mask, bool value) {
      if (direct) {
        set_bits(static_cast<mesh_colgeom*>(g)->flags, mask, value);
      } else {
        set_colgeom_flags(mask, value);
      }
    };
    if (requested(requests, 0x2000, 0x4000, on)) geometry(mesh_colgeom::COLLIDES_WITH_CAMERA, on);
    if (requested(requests, 0x8000, 0x10000, on)) geometry(mesh_colgeom::COLLIDES_WITH_ENTITIES, on);
    if (requested(requests, 0x2000000, 0x4000000, on)) word2(F2_SMALLCRAWL, on);
    if (requested(requests, 0x8000000, 0x10000000, on)) word2(F2_NONCRAWL, on);
  }

  // These two bits are written in place in both modes, past the virtual setter.
  if (requested(requests, 0x20000, 0x40000, on)) set_bits(flag_word2, F2_ACTIONABLE, on);
  if (requested(requests, 0x80000, 0x100000, on)) set_bits(flag_word2, F2_USE_FACING, on);

  const bool was_closed = (flag_word2 & F2_DOOR_CLOSED) != 0;
  if (requests & 0x200000) {
    // A new door starts closed; an entity that already is a door keeps its open or closed state.
    if ((flag_word2 & F2_DOOR) == 0) flag_word2 |= F2_DOOR | F2_DOOR_CLOSED;
  } else if (requests & 0x400000) {
    flag_word2 &= ~F2_DOOR;
  }
  // Runs after the door request, so one call can make an open door: 0xa00000 sets DOOR and
  // DOOR_CLOSED above, then clears DOOR_CLOSED here.
  if (flag_word2 & F2_DOOR) {
    if (requests & 0x800000) {
      flag_word2 &= ~F2_DOOR_CLOSED;
    } else if (requests & 0x1000000) {
      flag_word2 |= F2_DOOR_CLOSED;
    }
  }
  const bool closed = (flag_word2 & F2_DOOR_CLOSED) != 0;
  // The portal hears only of a net change. In the 0xa00000 case on an entity that was not closed
  // before, the state ends as it began and the portal is not called.
  if (closed != was_closed && ext != nullptr && ext->door_portal != nullptr) ext->door_portal->set_closed(closed);
}

}  // namespace zv
