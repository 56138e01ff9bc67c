/*
 * Fills two function tables through which other code makes level objects and drives triggers. The
 * kind makers are written through a reference and take effect at once, while the items services
 * are edited in a local copy and take effect only when it is handed back at the end. The lambdas
 * capture nothing and look up trigger_manager::instance when they are called, so they can be
 * installed before a manager exists.
 */
#include "items/level_objects/install_level_objects.h"

#include <cstring>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal_manager.h"
#include "entity/base/entity_id.h"
#include "items/items_services.h"
#include "items/level_objects/marker.h"
#include "items/level_objects/scanner.h"
#include "items/level_objects/turret.h"
#include "items/triggers/trigger.h"
#include "world/entity_kinds.h"

namespace zv {

bool register_level_object_signals(const char* class_name) {
  if (class_name == nullptr) return false;
  if (std::strcmp(class_name, "trigger") == 0) {
    register_trigger_signals();
    return true;
  }
  if (std::strcmp(class_name, "scanner") == 0) {
    // With no signal manager the class still counts as known, so the answer is true although
    // nothing was registered.
    if (signal_manager::instance == nullptr) return true;
    signal_manager::instance->register_signal(pooled_string("scanner::ENTER"), scanner::ENTER);
    signal_manager::instance->register_signal(pooled_string("scanner::LEAVE"), scanner::LEAVE);
    return true;
  }
  return false;
}

void install_level_objects() {
  entity_kind_makers& m = get_entity_kind_makers();
  m.turret = &make_turret;
  m.marker = &make_marker;
  m.scanner = &make_scanner_entity;
  // A scene's box trigger entity comes with its trigger, found by the entity's name.
  m.box_trigger = [](const entity_id& id, uint32_t flags) -> entity* {
    // The entity is made even when there is no trigger manager; it then has no trigger over it.
    auto* e = new entity(id, entity_flavor::BOX_TRIGGER, flags);
    if (trigger_manager::instance != nullptr) trigger_manager::instance->create_box_trigger(e)->name = id.get_name();
    return e;
  };

  // Starting from the current services keeps the entries that are not assigned below.
  items_services s = get_items_services();
  s.create_trigger_manager = [] {
    if (trigger_manager::instance == nullptr) new trigger_manager();
  };
  s.destroy_trigger_manager = [] {
    if (trigger_manager::instance == nullptr) return;
    trigger_manager::instance->clear();
    delete trigger_manager::instance;
  };
  s.reset_triggers = [] {
    if (trigger_manager::instance != nullptr) trigger_manager::instance->begin_level();
  };
  s.delete_all_triggers = [] {
    if (trigger_manager::instance != nullptr) trigger_manager::instance->clear();
  };
  s.advance_triggers = [] {
    if (trigger_manager::instance != nullptr) trigger_manager::instance->test_triggers();
  };
  s.read_trigger = [](chunk_file& file, const pooled_string& name, const pooled_string& type) -> trigger* {
    // Most trigger services do nothing without a manager, but here a chunk is waiting and nothing
    // can read it, so loading stops with an error naming the file.
    if (trigger_manager::instance == nullptr) fatal_error(file.get_name() + ": no trigger manager to read triggers");
    return trigger_manager::instance->create_trigger(name, type, file);
  };
  s.add_trigger_region = [](trigger* t, const pooled_string& region_name) {
    if (t != nullptr) t->add_region_by_name(region_name);
  };
  s.set_trigger_any_character = [](trigger* t) {
    if (t != nullptr) t->set_use_any_char(true);
  };
  s.set_scan_offset = [](entity* e, const vector3d& offset) {
    if (auto* sc = dynamic_cast<scanner*>(e)) sc->scan_offset = offset;
  };
  s.scanner_detected = [](entity* e) -> entity* {
    auto* sc = dynamic_cast<scanner*>(e);
    return sc != nullptr ? sc->get_target() : nullptr;
  };
  s.make_scanner = [](ai_interface* owner) -> entity* {
    auto* sc = new scanner(entity_id::make_unique(), entity_flavor::SCANNER, 0u);
    sc->set_active(true);
    sc->set_visible(true);  // a scanner steps only while visible
    sc->set_carrier(owner);
    sc->request_surfaces();
    return sc;
  };
  set_items_services(s);
}

}  // namespace zv
