#pragma once
// The script list classes: growable lists that scripts make, fill and destroy, one class per
// element kind (vector3d_list, num_list, entity_list, str_list, widget_list), each with its
// iterator class (vector3d_list_iterator, ...).
//
// Rules of the room:
// - A list is the library's own object, known to scripts by a checked 32-bit handle; every list a
//   script makes is entered in its class's registry (creation order) until it is destroyed, by
//   its destroy_<kind>_list call or by script_lists::destroy_all when the world goes. Destroying a
//   list that is already gone finds nothing and does nothing.
// - An iterator is a value: a list and an index packed into 32 bits (rend is index -1, end the
//   size). Moving one changes only the index; it stays a position of its list through every add
//   and remove. Reading or writing an element through an index or an iterator outside
//   0..size-1, or through an iterator whose list is gone, is a fatal script error naming the
//   function, the index and the size.
// - str_list elements are script strings of their own: get_index and get_str answer the element's
//   handle, valid while the element is in its list, stale once it is removed or its list destroyed.
//   entity_list and widget_list hold the handles they were given and own nothing.
// - The packing limits the number of lists alive at once (all five classes together) and the
//   elements of one list; passing either is a fatal script error.
// - Main thread only.

#include <cstdint>

namespace zv {

enum class list_kind : int { vector3d, num, entity, str, widget };
constexpr int list_kind_count = 5;

// Registers the ten classes and their 82 functions, in the order of the list kinds.
void register_list_classes();

namespace script_lists {

constexpr int max_live_lists = 1023;
constexpr int max_elements = 65534;

// Frees every list still alive, class by class in the order of the list kinds, each in creation
// order; every list and iterator handle is stale afterwards.
void destroy_all();
int live_lists();
int live_lists(list_kind kind);
// The element capacity of the live list of that handle (-1 when none): lists grow to twice their
// size (1 when empty) as they fill.
int capacity_of(uint32_t handle);

}  // namespace script_lists

}  // namespace zv
