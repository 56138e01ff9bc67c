// The AI description reader: an "ai:" section read into a real AI component of a conglomerate,
// with the ".ai" files it includes and the ".gpk" goal packages they name, from a set of files the
// input carries; then a copy of the component made from it, and three AI frames that run what was
// read. Only intended fatal reports may end a run; every AI made goes with its entity, the last
// one releasing the level's pools.
//
// Input: parts separated by lines of "%%": the section, then the files "fz\a.ai", "fz\b.ai",
// "fz\p.gpk" and "fz\q.gpk" in that order (missing parts are empty files, further parts join the
// last). A character read before it, "PARTNER", flies as a helicopter and has enabling VEHICLE and
// GRAPPLE goals, so the section's "mount" and "carry" keys can link FIRST to it. The hero's
// locomotion and goal (ZELVANX), the soldiers' goals (SLUGGER2, COMMANDO, USER_COMMANDO) and the
// grelk's glider goals (GRELK_SKIRMISH, GRELK_MIRACLE, whose glider may be PARTNER) are the real ones.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "ai/ai_interface.h"
#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "core/base/context_stack.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "bosses/helicopter/install_helicopter_goals.h"
#include "bosses/moltar/install_moltar_goals.h"
#include "bosses/skornel/install_skornel_goals.h"
#include "bosses/thrummer/install_thrummer_goals.h"
#include "bosses/thug/install_thug_goals.h"
#include "bosses/venkar/install_venkar_goals.h"
#include "enemies/grelk/install_grelk_goals.h"
#include "enemies/robots/install_robot_goals.h"
#include "enemies/soldiers/install_soldier_goals.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/base/link_interface.h"
#include "entity/entity_services.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "fuzz/fuzz_files.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "items/item/install_items.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/anim/anim_services.h"
#include "world/collision/capsule_colgeom.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace {

using namespace zv;

constexpr const char* part_files[] = {"fz/section.txt", "fz/a.ai", "fz/b.ai", "fz/p.gpk", "fz/q.gpk"};

// What an AI stands on, made once: the AI core with the hero's locomotion kind, the animation and
// frame services, a world, the registry and an entity maker with the drop-shadow entity.
struct ai_host {
  explicit ai_host(const std::string& root) {
    fuzzing::write_scratch_files(root, {{"items/entities/dropshadow.ent", "NEWENT node dropshadow entity chunkend"},
                                        {"items/pistol.ent", "NEWENT node pistol gun chunkend"},
                                        {"items/crate.ent", "NEWENT node crate entity chunkend"},
                                        {"items/entities/marker.ent", "NEWENT node marker entity chunkend"},
                                        {"fz/section.txt", ""},
                                        {"fz/partner.txt",
                                         "goals: vehicle: chunkend grapple: chunkend chunkend "
                                         "locomotion: type heli chunkend vehicle: name STEED chunkend "
                                         "grapple: name SACK chunkend chunkend"}});
    // What the glider rider makes for himself: his glider and bladewings, plain entities here.
    fuzzing::write_scratch_files(root, {{"items/entities/plrglider.ent", "NEWENT node plrglider entity chunkend"},
                                        {"characters/plrbladewing/plrbladewing.ent",
                                         "NEWENT node plrbladewing entity chunkend"}});
    // What the hero goal makes for itself: its domes and gloves, plain entities here.
    for (const char* name : {"zvshitassdome", "zvshitassdomeadv", "zvshitassglove_lu", "zvshitassglove_ll",
                             "zvshitassglove_ru", "zvshitassglove_rl", "zvshitassgloveadv_lu", "zvshitassgloveadv_ll",
                             "zvshitassgloveadv_ru", "zvshitassgloveadv_rl"}) {
      const std::string file = std::string("items/entities/") + name + ".ent";
      const std::string text = std::string("NEWENT node ") + name + " entity chunkend";
      fuzzing::write_scratch_files(root, {{file.c_str(), text.c_str()}});
    }
    // And its impact web balls: thrown items, read through the item kinds.
    fuzzing::write_scratch_files(root, {{"items/impact_web.ent", "NEWENT node impact_web thrown chunkend"},
                                        {"items/impact_web.enx", "item: THROWN chunkend"},
                                        {"items/adv_impact_web.ent", "NEWENT node adv_impact_web thrown chunkend"},
                                        {"items/adv_impact_web.enx", "item: THROWN chunkend"}});
    files = fuzzing::make_scratch_file_manager(root, "");
    gfx.install();
    install_ai_core();
    install_hero_locomotion();
    install_zelvan_ai_goal();
    install_items();
    install_soldier_goals();
    install_grelk_goals();
    install_robot_goals();
    install_helicopter_goals();
    install_thug_goals();
    install_thrummer_goals();
    install_venkar_goals();
    install_moltar_goals();
    install_skornel_goals();
    install_anim_services();
    install_entity_frame_services();
    world_hooks w = get_world_hooks();
    w.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
    set_world_hooks(w);
    world = std::make_unique<world_dynamics_system>();
    maker = std::make_unique<entity_maker>();
  }

  file_manager* files = nullptr;
  testing_support::scoped_instance<context_stack> context;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  std::unique_ptr<world_dynamics_system> world;
  std::unique_ptr<entity_maker> maker;
};

// A conglomerate with a few members for the drop shadows to stand under, carrying a real AI.
std::unique_ptr<entity> make_character(const char* name) {
  auto c = std::make_unique<conglomerate>(entity_id(name), entity_flavor::CONGLOMERATE, uint32_t{0});
  for (const char* m : {"HEAD", "L_FOOT", "R_FOOT"}) {
    auto* member = new entity(entity_id((std::string(name) + "_" + m).c_str()), entity_flavor::ENTITY, uint32_t{0});
    member->flag_word2 |= F2_MEMBER;
    member->link->set_parent(c.get());
    c->add_member(member, pooled_string(m));
  }
  c->flag_word1 |= F1_VISIBLE;
  c->get_extension().geometry = new capsule_colgeom(c.get());
  create_physical_interface(*c);  // the crawl kind needs one
  c->create_ai_interface();
  c->ai->set_flags(ai_interface::ACTIVE, true);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& root = fuzzing::scratch_data_folder("ai_description");
  static ai_host host(root);
  host.files->reset_level();

  // Each line of "%%" starts the next file; the last file takes the rest.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t part = 0, begin = 0, line = 0;
  while (true) {
    const size_t end = std::min(input.find('\n', line), input.size());
    const bool last = end == input.size();
    if ((input.substr(line, end - line) == "%%" && part + 1 < std::size(part_files)) || last) {
      const size_t stop = last && input.substr(line, end - line) != "%%" ? end : line;
      const std::string_view bytes = input.substr(begin, stop - begin);
      fuzzing::write_scratch_file(root + part_files[part++], reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      begin = std::min(end + 1, input.size());
    }
    if (last) break;
    line = end + 1;
  }
  for (; part < std::size(part_files); ++part) fuzzing::write_scratch_file(root + part_files[part], nullptr, 0);

  zv_srand(1);
  try {
    std::unique_ptr<entity> partner = make_character("PARTNER");
    std::unique_ptr<entity> first = make_character("FIRST");
    std::unique_ptr<entity> second;
    try {
      chunk_file partner_file;
      partner_file.open(pooled_string("fz\\partner.txt"), chunk_file::open_read | chunk_file::text_only);
      partner->ai->read_ai_file(partner_file);
      partner_file.close();
      chunk_file file;
      file.open(pooled_string("fz\\section.txt"), chunk_file::open_read | chunk_file::text_only);
      first->ai->read_ai_file(file);
      second = make_character("SECOND");
      second->ai->copy_from(*first->ai.base());
      for (int frame = 0; frame < 3; ++frame) host.world->frame_advance(0.1f);
    } catch (const fatal_trap&) {
    }
  } catch (const fatal_trap&) {
  }
  return 0;
}
