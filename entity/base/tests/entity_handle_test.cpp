// The checked entity handle: it answers a live entity, named or not, and null once it is destroyed.
#include "entity/base/entity_handle.h"

#include <gtest/gtest.h>

#include <memory>

#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

class EntityHandle : public testing_support::entity_test {};

TEST_F(EntityHandle, answers_the_entity_while_it_lives_and_null_once_it_is_destroyed) {
  struct row {
    const char* name;
    const char* id;  // null: an entity that never enters the registry
  } rows[] = {{"named", "CRATE"}, {"unregistered", nullptr}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto e = std::make_unique<entity>(r.id != nullptr ? entity_id(r.id) : entity_id(), uint32_t{0});
    const entity_handle h(e.get());
    entity_handle copy = h;
    EXPECT_EQ(h.get(), e.get());
    EXPECT_TRUE(copy);
    e.reset();
    EXPECT_EQ(h.get(), nullptr);
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(copy.is_set()) << "it was given an entity";
    // A new entity of the same name, perhaps at the same address, is another entity.
    auto successor = std::make_unique<entity>(r.id != nullptr ? entity_id(r.id) : entity_id(), uint32_t{0});
    EXPECT_EQ(h.get(), nullptr);
    EXPECT_EQ(entity_handle(successor.get()).get(), successor.get());
  }
}

TEST_F(EntityHandle, the_empty_handle_and_a_renewed_entity_answer_null) {
  const entity_handle none;
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_FALSE(none.is_set());
  EXPECT_EQ(entity_handle(nullptr), nullptr);
  entity e(entity_id("KEPT"), uint32_t{0});
  const entity_handle before(&e);
  e.renew_handle();
  EXPECT_EQ(before, nullptr) << "taken back by the maker: gone for those who held it";
  EXPECT_EQ(entity_handle(&e).get(), &e);
}

// Code run by a dying entity's destruction never finds it through a handle.
TEST_F(EntityHandle, a_dying_entity_is_gone_before_its_components_go) {
  struct watcher : owned_interface {
    watcher(entity* e, entity_handle* seen_h, entity** seen_out) : owned_interface(e), h(seen_h), out(seen_out) {}
    ~watcher() override { *out = h->get(); }
    entity_handle* h;
    entity** out;
  };
  auto e = std::make_unique<entity>(entity_id("DYING"), uint32_t{0});
  entity_handle h(e.get());
  entity* seen = e.get();
  e->script_data.adopt(new watcher(e.get(), &h, &seen));
  e.reset();
  EXPECT_EQ(seen, nullptr);
}

}  // namespace
}  // namespace zv
