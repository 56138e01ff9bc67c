/*
 * Turns names into numbers and back through two maps kept in step, and finds live entities by
 * those numbers in a third. Ids hold only the number, so naming operations go through the single
 * registry instance, which must exist before the first name is entered.
 */
#include "entity/base/entity_id.h"

#include <cstring>
#include <string_view>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"

namespace zv {

entity_registry* entity_registry::instance = nullptr;

namespace {

// Belongs to the program, not to a registry, so making a new registry does not restart it.
int unique_counter = 0;

entity_registry& registry() {
  // Every name operation needs the registry; without one it is a broken start-up, not bad data.
  if (entity_registry::instance == nullptr) fatal_error_cstr("entity_id: the entity registry does not exist");
  return *entity_registry::instance;
}

}  // namespace

// A null name counts as the empty string, which gets a number like other names.
void entity_id::set(const char* name) { number = registry().find_or_add_name(name != nullptr ? name : ""); }

void entity_id::read(chunk_file& file) {
  pooled_string name;
  file.read_string(name);
  name.to_upper();
  set(name.c_str());
}

pooled_string entity_id::get_name() const {
  // Looks at the instance directly instead of through registry(), so asking for a name without a
  // registry answers "garbage" rather than being fatal.
  const entity_registry* r = entity_registry::instance;
  const node_string* name = r != nullptr ? r->find_name(number) : nullptr;
  return name != nullptr ? pooled_string(name->c_str()) : pooled_string("garbage");
}

int entity_id::take_unique_number() { return unique_counter++; }

entity_id entity_id::make_unique() {
  char text[32];
  std::snprintf(text, sizeof text, "_ENTID_%d", take_unique_number());
  return entity_id(text);
}

void entity_id::forget(int32_t n) {
  if (!registry().forget_name(n)) fatal_errorf("Tried to delete unrecognized entity_id: %d", n);
}

entity_registry::entity_registry() {
  // Entered by hand because find_or_add_name would give it number 0; looking up "UNREG" later
  // therefore finds -1.
  numbers_.emplace(node_string("UNREG"), entity_id::unregistered);
  names_.emplace(entity_id::unregistered, node_string("UNREG"));
  instance = this;
}

entity_registry::~entity_registry() {
  if (instance == this) instance = nullptr;
}

int32_t entity_registry::find_or_add_name(const char* name) {
  const std::string_view key(name);
  auto it = numbers_.find(key);
  if (it != numbers_.end()) return it->second;
  // Numbers are not reused: if "A" is 0 and "B" is 1, forgetting "A" and entering it again gives
  // 2, so an old id does not match the new entity.
  const int32_t n = next_number_++;
  numbers_.emplace(node_string(key), n);
  names_.emplace(n, node_string(key));
  return n;
}

const node_string* entity_registry::find_name(int32_t number) const {
  auto it = names_.find(number);
  return it != names_.end() ? &it->second : nullptr;
}

bool entity_registry::forget_name(int32_t number) {
  auto it = names_.find(number);
  if (it == names_.end()) return false;
  // The lookup key views the text held in names_, so that entry must be erased last.
  numbers_.erase(numbers_.find(std::string_view(it->second)));
  names_.erase(it);
  return true;
}

void entity_registry::add(entity* e) {
  if (!e->id.is_registered()) return;
  // A failed emplace leaves the first entity in place.
  if (!by_id_.emplace(e->id.number, e).second) {
    fatal_error(pooled_string("Same entity name appears twice: ") + e->id.get_name());
  }
}

void entity_registry::remove(entity* e) {
  if (!e->id.is_registered()) return;
  // From here the entity's id still holds its number, but get_name answers "garbage" for it.
  entity_id::forget(e->id.number);
  by_id_.erase(e->id.number);
}

entity* entity_registry::find_entity(const entity_id& id, entity_flavor flavor, bool may_be_missing) const {
  auto it = by_id_.find(id.number);
  if (it == by_id_.end()) {
    if (may_be_missing) return nullptr;
    fatal_error(pooled_string("Unable to find entity ") + id.get_name());
  }
  entity* e = it->second;
  if (flavor == entity_flavor::IGNORE_FLAVOR || flavor == e->flavor) return e;
  fatal_error(pooled_string("Entity ") + id.get_name() + " is not a " + entity_flavor_name(flavor));
}

// The caller owns the copy and frees it with delete[]. The text must not be null.
char* entity_string_copy(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

}  // namespace zv
