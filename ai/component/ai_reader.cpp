// The AI description: "ai:" sections, the ".ai" files they include and the ".gpk" goal packages.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/aimers/aimer.h"
#include "ai/combos/combo_table.h"
#include "ai/component/ai_blocks.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/component/ai_teams.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/goal_factory.h"
#include "ai/links/grapple_link.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/locomotion.h"
#include "ai/locomotion/locomotion_kinds.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/entity_maker.h"
#include "items/carried_item.h"
#include "world/collision/capsule_alter_sys.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

// Turns a team name into its single bit, or 0 for an unknown name, which read_teams treats as
// fatal. The groups fill bytes 1 to 3 and the digit picks the bit: GOOD_1 is 0x100, and EVIL_3 is
// bit 8 * 3 + 2 = 26, or 0x4000000. The low byte is never used, since the team_id lives there. The
// match is case-sensitive.
uint32_t team_bit(const char* name) {
  static const char* const groups[] = {"GOOD_", "NEUT_", "EVIL_"};
  for (int g = 0; g < 3; ++g) {
    const size_t n = std::strlen(groups[g]);
    // The matched prefix ensures that name[n] can be read, and the terminator test refuses longer
    // names such as GOOD_12.
    if (std::strncmp(name, groups[g], n) == 0 && name[n] >= '1' && name[n] <= '8' && name[n + 1] == '\0') {
      return 1u << (8 * (g + 1) + (name[n] - '1'));
    }
  }
  // The four special names share bits with numbered teams: HERO is GOOD_8, HERO_ALLY is GOOD_7,
  // BOSS is EVIL_8 and SUB_BOSS is EVIL_7. Masks cannot tell the two apart.
  if (std::strcmp(name, "HERO") == 0) return 0x8000u;
  if (std::strcmp(name, "HERO_ALLY") == 0) return 0x4000u;
  if (std::strcmp(name, "BOSS") == 0) return 0x80000000u;
  if (std::strcmp(name, "SUB_BOSS") == 0) return 0x40000000u;
  return 0;
}

namespace {

constexpr int32_t text_open = chunk_file::open_read | chunk_file::text_only;  // 0x101
constexpr uint32_t weapon_creation_flags = 0x81;

// Used in error messages, where an AI without an owner must still give a printable name.
pooled_string entity_name(const ai_component& ai) { return ai.owner != nullptr ? ai.owner->id.get_name() : pooled_string(); }

// Taken by value, so the caller's token keeps its spelling.
pooled_string lower(pooled_string s) {
  s.to_lower();
  return s;
}

pooled_string upper(pooled_string s) {
  s.to_upper();
  return s;
}

// The ".ai" files being read now, outermost first: a file that includes itself would read on
// until the stack overflowed.
node_vector<pooled_string>& include_stack() {
  // One list shared by the nested reads, made on first use. include_ai_file adds and removes the
  // entries.
  static node_vector<pooled_string> open_files;
  return open_files;
}

// Reads one open file into one AI. It holds references to both, so it must not outlive them;
// read_ai_file makes a temporary one per call. The block readers consume tokens from the shared
// file position, so each has to take exactly its own block, up to its chunkend, before the caller
// reads on.
class ai_reader {
public:
  ai_reader(ai_component& ai, chunk_file& file) : ai_(ai), file_(file) {}

  void read_section();

private:
  pooled_string next() { return next_ai_token(file_); }
  float next_float() {
    // Starts at 0, so a read that stores nothing still gives a defined value.
    float v = 0.0f;
    file_.read_float(v);
    return v;
  }
  pooled_string next_string() {
    pooled_string s;
    file_.read_string(s);
    return s;
  }
  // Tokens up to "chunkend" (as written) or the end of the file.
  template <class F>
  void each_until_end(F&& f) {
    // The callback may read further values from the file itself, and the loop goes on with the
    // token after them. An empty token ends nested loops as well, since the outer ones meet the
    // end of the file in turn.
    for (pooled_string t = next(); !t.empty() && t != "chunkend"; t = next()) f(t);
  }

  void read_goals();
  void read_aimers();
  void read_locomotion();
  void read_teams();
  void read_weapons();
  void read_weapon(const pooled_string& file_name);
  void read_dropshadow();
  void read_vehicle();
  void read_grapple();
  void rotate_carried(const vector3d& degrees);

  ai_component& ai_;
  chunk_file& file_;
};

// Settings take effect in file order, so a later line overrides an earlier one, and some keywords
// depend on blocks that came before. Keywords are compared in lower case. The speech, eye, ear and
// receiver objects are used without a test and must exist before the read.
void ai_reader::read_section() {
  for (pooled_string token = next(); !token.empty() && token != "chunkend"; token = next()) {
    const pooled_string key = lower(token);
    if (key == "ai_file") {
      // The included file is read to its end at this very spot and into the same AI, so lines
      // after it can override what it set.
      include_ai_file(ai_, next_string());
    } else if (key == "goals:") {
      read_goals();
    } else if (key == "melee_distance") {
      ai_.melee_distance = next_float();
    } else if (key == "aimers:") {
      read_aimers();
    } else if (key == "voice:") {
      ai_.speech->read_block(file_);
    } else if (key == "locomotion:") {
      read_locomotion();
    } else if (key == "teams:") {
      read_teams();
    } else if (key == "weapons:") {
      read_weapons();
    } else if (key == "eyes:") {
      ai_.eye->read_block(file_);
    } else if (key == "ears:") {
      ai_.ear->read_block(file_);
    } else if (key == "threat_freq") {
      ai_.threat_freq = next_float();
      // A random part of the period as the start value spreads out the threat checks of AIs that
      // share a frequency. It needs the frequency read just above.
      ai_.threat_timer = zv_rand_unit() * ai_.threat_freq;
    } else if (key == "combo_file") {
      const pooled_string name = next_string();
      // The table may not exist yet, and the next line reads through its pointer.
      ai_.ensure_combo_table();
      ai_.combos->read(name, 0);
    } else if (key == "cosmetic") {
      ai_.set_flags(ai_interface::COSMETIC, true);
    } else if (key == "detector") {
      ai_.set_flags(ai_component::DETECTOR, true);
    } else if (key == "adv_dropshadow") {
      // Accepted; nothing to do.
    } else if (key == "disable_voice") {
      ai_.speech->enabled = false;
    } else if (key == "enable_voice") {
      ai_.speech->enabled = true;
    } else if (key == "disable_radio") {
      ai_.receiver->enabled = false;
    } else if (key == "enable_radio") {
      ai_.receiver->enabled = true;
    } else if (key == "super_col_checks") {
      ai_.set_flags2(ai_component::SUPER_COL_CHECKS, true);
    } else if (key == "normal_col_checks") {
      ai_.set_flags2(ai_component::SUPER_COL_CHECKS, false);
    } else if (key == "force_simple_shadow") {
      ai_.set_flags2(ai_component::FORCE_SIMPLE_SHADOW, true);
    } else if (key == "dropshadow") {
      read_dropshadow();
    } else if (key == "patrol_id") {
      int32_t id = 0;
      file_.read_int(id);
      // The number is read from the file in either case, but it is kept only if a locomotion
      // already exists. A locomotion block therefore has to come before patrol_id.
      if (ai_.loco != nullptr) ai_.loco->patrol_id = id;
    } else if (key == "vehicle:") {
      read_vehicle();
    } else if (key == "grapple:") {
      read_grapple();
    } else if (key == "capsule_alter:") {
      ai_.ensure_capsule_alter();
      ai_.capsule_alter->read(file_);
    }
    // Any other token is passed over, and the next one taken as a keyword.
  }
}

void ai_reader::read_goals() {
  // These keywords are matched as written. A token that is neither of the two is taken as a goal's
  // label, and create_goal reads on from the same file.
  each_until_end([&](const pooled_string& t) {
    if (t == "packages:") {
      // The package list has its own chunkend, after which the goals block continues.
      each_until_end([&](const pooled_string& package) { read_goal_package(ai_, package); });
    } else if (t == "force_goal") {
      const pooled_string type = upper(next_string());
      // The goal is looked up at once, so it has to be created earlier in the file than force_goal
      // names it. NONE drops a forced goal set before.
      ai_.forced_goal = type == "NONE" ? nullptr : ai_.find_goal(packed_name::from_string(type));
    } else {
      create_goal(ai_, file_, t);
    }
  });
}

void ai_reader::read_aimers() {
  each_until_end([&](const pooled_string& label) { read_aimer(ai_, file_, label); });
}

// Chooses or keeps the locomotion object, then hands it the remaining tokens of the block.
void ai_reader::read_locomotion() {
  pooled_string t = lower(next());
  // An AI that already has a locomotion, say from an included file, may leave the type out; its
  // first token is then an ordinary chunk.
  if (ai_.loco == nullptr && t != "type") {
    fatal_errorf("Need to specify a type of locomotion for entity '%s'", entity_name(ai_).c_str());
  }
  if (t == "type") {
    const pooled_string kind = lower(next_string());
    const locomotion_kind_row* row = find_locomotion_kind(kind.c_str());
    // The lines below use row without a test, so they rely on the fatal report not returning.
    if (row == nullptr) fatal_errorf("Unknown locomotion type '%s' for entity '%s'", kind.c_str(), entity_name(ai_).c_str());
    // Naming the same kind again keeps the object and the settings read so far. Another kind
    // deletes it, and those settings are lost with it.
    if (ai_.loco == nullptr || ai_.loco->kind != row->kind) {
      delete ai_.loco;
      ai_.loco = make_locomotion(*row, &ai_);
    }
    t = next();
  }
  while (!t.empty() && t != "chunkend") {
    // The object reads the chunk's values from the file itself, so the next token is again a chunk
    // name.
    ai_.loco->handle_chunk(file_, lower(t));
    t = next();
  }
}

void ai_reader::read_teams() {
  // Bit 0 is no team, so an unknown name stops the read instead of quietly leaving the AI without
  // one.
  auto bit_of = [&](const pooled_string& name) {
    const uint32_t bit = team_bit(name.c_str());
    if (bit == 0) fatal_errorf("Unknown team '%s' for entity '%s'", name.c_str(), entity_name(ai_).c_str());
    return bit;
  };
  each_until_end([&](const pooled_string& t) {
    if (t == "team") {
      const uint32_t bit = bit_of(next_string());
      // Replaces the team but keeps the id in the low byte: 0x205 with GOOD_1 becomes 0x105.
      ai_.team = (ai_.team & 0xffu) | bit;
    } else if (t == "team_id") {
      uint32_t id = 0;
      file_.read_uint(id);
      // The mask keeps a large id from spilling into the team bits: of 0x1ff just 0xff is taken.
      ai_.team |= id & 0xffu;
    } else if (t == "enemy:") {
      // An enemy block replaces the team bits from earlier ones and does not add to them; the low
      // byte stays.
      ai_.enemy_teams &= 0xffu;
      each_until_end([&](const pooled_string& name) {
        if (name == "GOOD") {
          // A bare group name stands for its eight bits, and through the shared bits GOOD includes
          // HERO and HERO_ALLY, just as EVIL includes BOSS and SUB_BOSS.
          ai_.enemy_teams |= 0xff00u;
        } else if (name == "NEUT") {
          ai_.enemy_teams |= 0xff0000u;
        } else if (name == "EVIL") {
          ai_.enemy_teams |= 0xff000000u;
        } else {
          ai_.enemy_teams |= bit_of(name);
        }
      });
    }
  });
}

void ai_reader::read_weapons() {
  each_until_end([&](const pooled_string& t) {
    if (t == "weapon:") read_weapon(next_string());
  });
}

// Creates the item from its file, checks that it can be held, gives it to the owner and then
// applies the options of the block. The checks come first because the steps after them use item
// methods.
void ai_reader::read_weapon(const pooled_string& file_name) {
  path_parts parts;
  split_path(parts, file_name);
  const pooled_string name = upper(parts.name);
  entity_maker* maker = entity_maker::instance;
  if (maker == nullptr) fatal_errorf("AI weapon '%s' for entity '%s': no entity maker", name.c_str(), entity_name(ai_).c_str());
  // Several AIs may name the same weapon file, so each item gets an id of its own.
  entity* made = maker->create_from_file(file_name, entity_id::make_unique(), po(), weapon_creation_flags);
  if (made->flavor != entity_flavor::ITEM) fatal_error(pooled_string("AI weapon: entity ") + name + " is not an item");
  // The flavor alone is not enough: the cast must also succeed and the item must count as
  // handheld.
  carried_item* weapon = as_carried_item(made);
  if (weapon == nullptr || !made->is_a_handheld_item()) {
    fatal_error(pooled_string("AI weapon: entity ") + name + " is not an handheld item");
  }
  weapon->set_default_active();
  weapon->item_flags |= carried_item::BRAIN_WEAPON | carried_item::NON_AI_WEAPON;
  // An AI without an owner still has the block read to its end, but the weapon is given to nobody.
  if (ai_.owner != nullptr) ai_.owner->add_item(weapon);
  if (world_dynamics_system::instance != nullptr) world_dynamics_system::instance->add_always_active_entity(weapon);
  weapon->draw(true);
  each_until_end([&](const pooled_string& token) {
    const pooled_string key = upper(token);
    if (key == "DRAWN") {
      weapon->draw(true);
    } else if (key == "HOLSTERED") {
      weapon->holster(true);
    } else if (key == "DISABLE_FIRE_SOUND") {
      // A set bit 0x10 means that the fire sound is off, hence the set here and the clear for the
      // enable keyword.
      weapon->item_flags |= 0x10u;
    } else if (key == "ENABLE_FIRE_SOUND") {
      weapon->item_flags &= ~0x10u;
    } else if (key == "ORIENTATION:" || key == "AI_INFO:") {
      // The hand-held item's own section readers take the block, as in its ".enx" file.
      weapon->handle_enx_chunk(file_, key == "AI_INFO:" ? pooled_string("ai_info:") : pooled_string("orientation:"));
    } else if (key == "ID") {
      weapon->item_id = next_string();
    } else if (key == "COUNT") {
      int32_t count = 0;
      file_.read_int(count);
      // The number is read whatever the item is, so the file position stays right. A zero, or an
      // item that is not thrown, leaves the count alone.
      if (count != 0 && weapon->is_a_thrown_item()) weapon->set_count(count);
    }
  });
  // Both calls are made in either case, and the last one decides the final state. Bit 0x1 of
  // item_flags, as it stands after the options, ends the weapon drawn; otherwise it ends
  // holstered.
  if ((weapon->item_flags & 0x1u) != 0) {
    weapon->holster(true);
    weapon->draw(true);
  } else {
    weapon->draw(true);
    weapon->holster(true);
  }
}

void ai_reader::read_dropshadow() {
  const pooled_string node_name = upper(next_string());
  // Both values are read before the early returns, so that a skipped shadow does not leave its
  // number behind as the next keyword.
  const float size = next_float();
  entity* owner = ai_.owner;
  if (owner == nullptr || !owner->is_a_conglomerate()) return;
  // The cast is valid because of the conglomerate test above. SELF puts the shadow under the whole
  // entity and not under a member.
  entity* node = node_name == "SELF" ? owner : static_cast<conglomerate*>(owner)->get_member(node_name);
  if (node == nullptr || entity_maker::instance == nullptr) return;
  entity* shadow = entity_maker::instance->create_entity(pooled_string(drop_shadow_file), weapon_creation_flags);
  ai_.drop_shadows.push_back({node, shadow, size});
}

// The AI of a named entity of the world, for "mount" and "carry".
ai_component* linked_ai(const pooled_string& name, const char* missing, const char* no_ai) {
  world_dynamics_system* w = world_dynamics_system::instance;
  // Without a world the entity counts as not found, and the same fatal message is given.
  entity* e = w != nullptr ? w->find_entity(name) : nullptr;
  if (e == nullptr) fatal_errorf(missing, name.c_str());
  // Null both when the entity has no AI and when its AI is of another type; either one is fatal.
  auto* ai = dynamic_cast<ai_component*>(e->ai.base());
  if (ai == nullptr) fatal_errorf(no_ai, name.c_str());
  return ai;
}

void ai_reader::read_vehicle() {
  vehicle_link_record& link = ai_.ensure_vehicle_link();
  each_until_end([&](const pooled_string& token) {
    const pooled_string key = lower(token);
    if (key == "mount") {
      const pooled_string name = upper(next_string());
      ai_component* vehicle = linked_ai(name, "No vehicle found! '%s'", "Vehicle '%s' has no AI");
      if (!can_be_driven(*vehicle)) fatal_errorf("Vehicle '%s' can not be mounted", name.c_str());
      // The vehicle is checked first, then any present mount is left before the new one is taken,
      // so the AI does not hold two at once.
      dismount_vehicle(ai_);
      mount_vehicle(ai_, vehicle);
    } else if (key == "name") {
      link.name = upper(next_string());
    } else if (key == "offset:") {
      const pooled_string offset_name = upper(next_string());
      // A fresh record for each block: keys that are left out keep the record's defaults and do
      // not inherit from the block before.
      vehicle_offset offset;
      each_until_end([&](const pooled_string& k) {
        const pooled_string ok = lower(k);
        if (ok == "pos") {
          offset.position.x = next_float();
          offset.position.y = next_float();
          offset.position.z = next_float();
        } else if (ok == "node") {
          offset.node = next_string();
        }
      });
      offset.valid = true;
      link.store(packed_name::from_string(offset_name), offset);
    }
  });
}

// Applies the x, y and z angles as three turns in that order, each starting from the frame the
// last one stored. Degrees are converted first, so 90 becomes about 1.5708.
void ai_reader::rotate_carried(const vector3d& degrees) {
  entity* carried = ai_.grapple_link->carrying != nullptr ? ai_.grapple_link->carrying->owner : nullptr;
  if (carried == nullptr) return;
  constexpr float to_radians = 0.017453292f;
  for (int axis = 0; axis < 3; ++axis) {
    po turn;
    const float angle = (axis == 0 ? degrees.x : axis == 1 ? degrees.y : degrees.z) * to_radians;
    if (axis == 0) turn.make_rotate_x(angle);
    if (axis == 1) turn.make_rotate_y(angle);
    if (axis == 2) turn.make_rotate_z(angle);
    po frame = *carried->get_abs_po();
    const vector3d at = frame.get_position();
    // With the position taken out, the turn changes only the orientation; otherwise it could swing
    // the entity around the world's origin. The position goes back in below.
    frame.set_position(vector3d(0.0f, 0.0f, 0.0f));
    frame.multiply(turn, frame);
    // Removes the rounding error of the product, so that the axes stay at unit length and right
    // angles.
    frame.orthonormalize();
    frame.set_position(at);
    if (entity* parent = carried->link != nullptr ? carried->link->parent : nullptr) {
      // The turn was made in world space, but set_rel_po takes a frame relative to the parent.
      // Without a parent the two are the same.
      frame.multiply(parent->get_abs_po()->inverse(), frame);
    }
    carried->set_rel_po(frame);
  }
}

void ai_reader::read_grapple() {
  grapple_link_record& link = ai_.ensure_grapple_link();
  each_until_end([&](const pooled_string& token) {
    const pooled_string key = lower(token);
    if (key == "carry") {
      const pooled_string name = upper(next_string());
      ai_component* slave = linked_ai(name, "No Slave found! '%s'", "Slave '%s' has no AI");
      // The new slave is checked before the held one is let go, and the release comes before the
      // attachment.
      if (!can_be_grappled(*slave)) fatal_errorf("Slave '%s' can not be carried", name.c_str());
      if (ai_component* held = link.carrying) {
        // Raised while the two are still attached; PICKED_UP below comes in turn after the new
        // attachment is made.
        if (held->owner != nullptr) held->owner->raise_signal(entity::PUT_DOWN);
        grapple_release(ai_, true, true);
      }
      grapple_attach(ai_, slave, true);
      if (slave->owner != nullptr) slave->owner->raise_signal(entity::PICKED_UP);
    } else if (key == "hack_rotate_deg") {
      vector3d degrees;
      degrees.x = next_float();
      degrees.y = next_float();
      degrees.z = next_float();
      // The three numbers are read even if nothing is carried, which keeps the file position
      // right. To have an effect, hack_rotate_deg must follow carry.
      if (link.carrying != nullptr) rotate_carried(degrees);
    } else if (key == "name") {
      link.name = upper(next_string());
    } else if (key == "offset:") {
      const pooled_string offset_name = upper(next_string());
      grapple_info offset;
      // This table and keys below are matched by index: owner_throw_anim is entry 4 in both. A new
      // key needs an entry at the same place in each and a higher bound in the search loop.
      pooled_string grapple_info::*const names[] = {
          &grapple_info::parent_node,       &grapple_info::owner_pickup_anim, &grapple_info::owner_carry_anim,
          &grapple_info::owner_putdown_anim, &grapple_info::owner_throw_anim, &grapple_info::slave_pickup_anim,
          &grapple_info::slave_carry_anim,  &grapple_info::slave_putdown_anim, &grapple_info::slave_throw_anim};
      static const char* const keys[] = {"parent_node",       "owner_pickup_anim", "owner_carry_anim",
                                         "owner_putdown_anim", "owner_throw_anim", "slave_pickup_anim",
                                         "slave_carry_anim",  "slave_putdown_anim", "slave_throw_anim"};
      each_until_end([&](const pooled_string& k) {
        const pooled_string ok = lower(k);
        if (ok == "pos") {
          offset.position.x = next_float();
          offset.position.y = next_float();
          offset.position.z = next_float();
          // Leaves the callback for this token alone; the offset block goes on with the next one.
          return;
        }
        for (int i = 0; i < 9; ++i) {
          if (ok == keys[i]) {
            offset.*names[i] = next_string();
            return;
          }
        }
      });
      link.store(packed_name::from_string(offset_name), offset);
    }
  });
}

}  // namespace

// The entry for a file that is already open. Includes come back through here, so each nested file
// gets its own reader over the same AI.
void ai_component::read_ai_file(chunk_file& file) { ai_reader(*this, file).read_section(); }

void include_ai_file(ai_component& ai, const pooled_string& name) {
  const pooled_string full = name + ".ai";
  // Compared in lower case, so that another spelling of the same name does not hide a loop.
  const pooled_string key = lower(full);
  node_vector<pooled_string>& open_files = include_stack();
  // The search covers the whole chain, so an indirect loop is found too: if A includes B and B
  // includes a, the name a.ai is already there. Including one file twice in a row is allowed, as
  // its entry is gone after the first read.
  for (const pooled_string& f : open_files) {
    if (f == key) fatal_errorf("AI file '%s' includes itself", full.c_str());
  }
  chunk_file file;
  file.open_existing(full, text_open);
  // Popped also when a fatal report unwinds a harness's read.
  struct open_entry {
    node_vector<pooled_string>& files;
    ~open_entry() { files.pop_back(); }
  } entry{open_files};
  // Must stand before the read, since nested includes look for it. They remove their own entries
  // on the way out, so the last one is again this file's when it is popped.
  open_files.push_back(key);
  ai.read_ai_file(file);
  file.close();
}

// A package holds a plain run of goals: each token here goes to create_goal as a label, and
// packages: and force_goal have no special meaning. Packages therefore do not nest through this
// loop.
void read_goal_package(ai_component& ai, const pooled_string& name) {
  const pooled_string full = name + ".gpk";
  chunk_file file;
  file.open_existing(full, text_open);
  for (pooled_string t = next_ai_token(file); !t.empty() && t != "chunkend"; t = next_ai_token(file)) {
    create_goal(ai, file, t);
  }
  file.close();
}

void read_aimer(ai_component& ai, chunk_file& file, const pooled_string& label) {
  pooled_string name_text;
  file.read_string(name_text);
  const packed_name name = packed_name::from_string(name_text);
  aimer* a = ai.find_aimer(name);
  // An aimer of that name is reused, so a later block changes it in place and adds no second one.
  // A new one starts disabled and joins the AI's list before its block is read.
  if (a == nullptr) {
    a = new aimer(&ai, name);
    a->set_enabled(false);
    ai.aimers.push_back(a);
  }
  a->read_block(file);
}

}  // namespace zv
