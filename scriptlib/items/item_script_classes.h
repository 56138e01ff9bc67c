#pragma once
// Items, guns, level objects and AI orders from scripts: the entity class's carried-item and AI
// families, the classes "gun" and "item" over the items of the level, "scanner" over its
// searchlights and "trigger" over its triggers.
//
// Rules of the room:
// - A gun or item value is the entity's checked handle (entity_handle.h) whose kind is tested as
//   well: a gun is an entity of the gun class, an item one of the item class. A stale value or one
//   of another kind is the binding's fatal.
// - Named in text, a gun is any entity of the gun class and an item one of flavor ITEM; the item
//   class's read_value keeps its token's case, as scene data spell item names.
// - The hand-held and thrown-item members of the item class (limbs, owner, visual item, use, the
//   launch values, the last grenades) on an item without those data are a fatal script error that
//   names the function and the item; nothing reads data the item does not have.
// - A scanner value is the scanner's entity handle, named in text as an item is ("scanner <name>
//   not found\n", "entity <name> is not a scanner\n"); its colour takes the low 8 bits of each
//   truncated number, so 256 is 0 and -1 is 255.
// - A trigger value is the trigger's signaller handle; named in text, a trigger is the newest of
//   the trigger manager's list with exactly that name, and a name none has is null. The triggers
//   made by scripts are named "ANONYMOUS" and join the head of that list, which owns them.
// - The AI family acts through the entity's AI component and does nothing on an entity without
//   one (a carried character is needed for a put-down too), not even make a sound component.
// - The thrown-item values go through the weapon queries (items/weapon_queries.h): where an entry
//   is not filled (a test without the items), the answer is the table's neutral one (the last
//   grenades: null).
// - Main thread only.

#include "script/script_library.h"

namespace zv {

// The entity class's families, registered into it at the entity step.
void register_carried_item_functions(script_library_class& entity_class);
void register_ai_order_functions(script_library_class& entity_class);

// The classes, each its own step of the master registration.
void register_gun_script_class();
void register_item_script_class();
void register_scanner_script_class();
void register_trigger_script_class();

}  // namespace zv
