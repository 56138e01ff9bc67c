#pragma once
// Test double of an item (items/carried_item.h): a plain or hand-held item that records its draws,
// hides, holsters and own sections (and counts its callback scripts), stacks by its usage type as
// items do (the same usage, not 1, 2 or 11; usages 3 and 4 also need equal names), has the item's
// 43 signals, clones itself as an item (the item state is the new item's own), and kind readers for
// "item" and "gun" chunks that make one (reading the chunk to its "chunkend") and file it in the
// world's item list.

#include <memory>
#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "items/carried_item.h"
#include "world/entity_lists.h"

namespace zv::testing_support {

class fake_item : public carried_item {
public:
  fake_item(const entity_id& identity, uint32_t construction_flags, bool hand_held, bool gun = false)
      : carried_item(identity, entity_flavor::ITEM, construction_flags), handheld(hand_held), is_gun(gun) {}

  bool is_a_handheld_item() const override { return handheld; }
  bool is_a_gun() const override { return is_gun; }
  bool is_dual() const override { return dual; }
  void draw(bool on) override { events.push_back(on ? "draw" : "undraw"); }
  void hide() override { events.push_back("hide"); }
  void holster(bool on) override { events.push_back(on ? "holster" : "unholster"); }
  void construct_signal_list() override { make_signal_list(SCHWING_SIGNAL + 3); }
  bool can_stack_with(const carried_item& other) const override {
    const auto* o = dynamic_cast<const fake_item*>(&other);
    if (o == nullptr || o->usage != usage || usage == 1 || usage == 2 || usage == 11) return false;
    return (usage != 3 && usage != 4) || o->item_name == item_name;
  }
  void run_callbacks_script() override { ++callback_runs; }
  // A hand-held item's two own sections are recorded by label and read to their "chunkend".
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override {
    if (!handheld || (label != "orientation:" && label != "ai_info:")) return carried_item::handle_enx_chunk(file, label);
    sections.emplace_back(label.c_str());
    pooled_string token;
    while (!file.at_end() && (file.read_string(token), !token.empty() && token != "chunkend")) {
    }
    return true;
  }
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override {
    auto* copy = new fake_item(identity, construction_flags, handheld, is_gun);
    copy_instance_data(*copy, *this);
    return copy;
  }

  bool handheld;
  bool is_gun;
  bool dual = false;
  int usage = 1;  // the item's usage type; 1 never stacks
  int callback_runs = 0;
  std::vector<std::string> events;
  std::vector<std::string> sections;
};

// Readers for the "item" (a plain item), "thrown" (hand-held) and "gun" (a hand-held gun) chunks:
// "linked" inside the chunk marks the item linked.
struct fake_item_readers {
  static entity* read(chunk_file& file, const entity_id& id, uint32_t flags, bool handheld, bool gun) {
    auto item = std::make_unique<fake_item>(id, flags, handheld, gun);
    for (;;) {
      if (file.at_end()) break;
      pooled_string token;
      file.read_string(token);
      if (token.empty() || token == "chunkend") break;
      if (token == "linked") item->linked = true;
    }
    if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_item(item.get());
    return item.release();
  }
  static entity* read_item(chunk_file& f, const entity_id& id, uint32_t flags) { return read(f, id, flags, false, false); }
  static entity* read_thrown(chunk_file& f, const entity_id& id, uint32_t flags) { return read(f, id, flags, true, false); }
  static entity* read_gun(chunk_file& f, const entity_id& id, uint32_t flags) { return read(f, id, flags, true, true); }
  static void install(entity_kind_readers& r) {
    r.read_item = &read_item;
    r.read_thrown_item = &read_thrown;
    r.read_gun = &read_gun;
  }
};

}  // namespace zv::testing_support
