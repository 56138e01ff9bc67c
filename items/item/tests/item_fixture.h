#pragma once
// What the item tests stand on: a scratch data folder under the file manager, the entity registry
// and body part table, section readers fed from small text files, and the items installed.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/tests/entity_support.h"
#include "items/item/install_items.h"
#include "items/item_queries.h"
#include "items/items_services.h"
#include "items/weapon_queries.h"
#include "world/entity_kinds.h"

namespace zv::testing_support {

class item_test : public reader_test {
protected:
  item_test()
      : saved_makers_(get_entity_kind_makers()), saved_services_(get_items_services()),
        saved_queries_(get_item_queries()), saved_weapons_(get_weapon_queries()) {
    install_items();
  }
  ~item_test() override {
    get_entity_kind_makers() = saved_makers_;
    set_items_services(saved_services_);
    set_item_queries(saved_queries_);
    set_weapon_queries(saved_weapons_);
  }

  // Writes text as "items/<base>.enx" and opens it; the section label is read off first.
  chunk_file& open_section(const std::string& base, const std::string& text) {
    write("items/" + base + ".enx", text);
    file = std::make_unique<chunk_file>();
    file->open(pooled_string(("items\\" + base + ".enx").c_str()), chunk_file::open_read);
    pooled_string label;
    file->read_string(label);
    return *file;
  }
  // The entity's handle_enx_chunk over a one-section file; the label is the file's first token.
  bool feed(entity& e, const std::string& base, const std::string& text) {
    chunk_file& f = open_section(base, text);
    return e.handle_enx_chunk(f, pooled_string(text.substr(0, text.find(' ')).c_str()));
  }

  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  std::unique_ptr<chunk_file> file;

private:
  entity_kind_makers saved_makers_;
  items_services saved_services_;
  item_queries saved_queries_;
  weapon_queries saved_weapons_;
};

// The warnings fn gives (fn must not end with a fatal report).
template <class Fn>
std::string warnings_of(Fn&& fn) {
  test_support::report_capture capture;
  fn();
  return capture.debug_output;
}

}  // namespace zv::testing_support
