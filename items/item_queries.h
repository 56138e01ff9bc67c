#pragma once
// item_queries: what the entity system asks of items, which sit above it.
//
// Rules of the room:
// - The items install the table with set_item_queries when they start; a null entry answers null.
// - Main thread only.

namespace zv {

class entity;

struct item_queries {
  // The entity that holds the hand-held item (a gun, a melee or a thrown item), or null.
  entity* (*get_holder)(const entity& handheld) = nullptr;
};

namespace item_queries_detail {
inline item_queries installed_queries;
}
inline void set_item_queries(const item_queries& queries) { item_queries_detail::installed_queries = queries; }
inline const item_queries& get_item_queries() { return item_queries_detail::installed_queries; }

}  // namespace zv
