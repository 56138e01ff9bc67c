/*
 * Binds growable lists of vectors, numbers, entities, strings and widgets into the script library,
 * with iterators that travel on the script stack as plain 32-bit words. A create call makes a
 * typed_list, gives it a slot in one shared table and enters it in the registry of its kind; the
 * word a script receives packs slot and generation. Later calls turn that word back into the list
 * through the table, which refuses words whose generation has passed. What differs between kinds
 * sits in list_traits, so one template registers each pair of classes. A list leaves registry and
 * table before its object is freed.
 */
#include "scriptlib/classes/script_lists.h"

#include <cstring>
#include <new>

#include "core/base/memory.h"
#include "core/math/vector3d.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/widgets/widget_handle.h"

namespace zv {

namespace {

// ---- Handles ---------------------------------------------------------------------------------
//
// A list handle:     0 | slot + 1 (10 bits) | the slot's generation (21 bits)
// An iterator:       1 | slot + 1 (10 bits) | generation, low 5 bits | index + 1 (16 bits)
// The slot field is never 0, so 0 is no handle; the never-written marker has the list form and its
// slot never takes the generation that would spell it. An iterator names its list only while the
// slot holds the list it was made from (the generations agree); a freed slot waits in line behind
// reuse_delay others before it is taken again, so a stale iterator stays stale for a long time.

constexpr uint32_t iterator_tag = 0x80000000u;
// The low 21 bits of a list handle are its generation; an iterator splits the same 21 bits into 5
// of generation and 16 of index, so both forms keep the slot in the same place.
constexpr int slot_shift = 21;
// Ten bits hold slot + 1, from 1 to 1023, and max_live_lists fills that range exactly; raising the
// limit means repacking both word forms.
constexpr uint32_t slot_field = 0x3FFu;
constexpr uint32_t generation_mask = 0x1FFFFFu;
constexpr int iterator_generation_shift = 16;
constexpr uint32_t iterator_generation_mask = 0x1Fu;
constexpr uint32_t index_field = 0xFFFFu;
constexpr size_t reuse_delay = 128;
// Bit 31 is clear and the slot field reads 0x3DD (989), so this word would name slot 988 at
// generation 0xD05CF; add() skips that one generation.
constexpr uint32_t never_written = 0x7BAD05CFu;

class script_list;

// Slots are never taken out of the table; an empty one has a null list and already carries the
// generation meant for its next list.
struct list_slot {
  script_list* list = nullptr;
  uint32_t generation = 0;
};

// Untyped base, so that the table and the registries can hold lists of different kinds; kind is
// what makes a cast back to typed_list<K> correct.
class script_list {
public:
  explicit script_list(list_kind k) : kind(k) {}
  virtual ~script_list() = default;
  script_list(const script_list&) = delete;
  script_list& operator=(const script_list&) = delete;
  virtual int size() const = 0;
  virtual int capacity() const = 0;

  list_kind kind;
  uint32_t handle = 0;
  uint32_t slot = 0;
  node_list<script_list*>::iterator in_registry;
};

class list_table {
public:
  // A handle for the list, or 0 when max_live_lists are alive.
  uint32_t add(script_list* list) {
    uint32_t index;
    // The oldest freed slot is taken first, and only when more than reuse_delay wait or the table
    // cannot grow. With 128 waiting and room left a new slot is appended; with 129 the front one
    // is reused.
    if (free_.size() > reuse_delay || (slots_.size() >= script_lists::max_live_lists && !free_.empty())) {
      index = free_.front();
      free_.pop_front();
    } else if (slots_.size() < script_lists::max_live_lists) {
      index = static_cast<uint32_t>(slots_.size());
      slots_.push_back(list_slot{});
    } else {
      return 0;
    }
    list_slot& s = slots_[index];
    s.list = list;
    uint32_t h = list_handle(index, s.generation);
    // Only slot 988 can spell the marker; stepping its generation by one keeps a live list from
    // looking like an unwritten variable.
    if (h == never_written) {
      s.generation = (s.generation + 1) & generation_mask;
      h = list_handle(index, s.generation);
    }
    list->slot = index;
    list->handle = h;
    ++live_;
    return h;
  }
  void remove(script_list* list) {
    list_slot& s = slots_[list->slot];
    s.list = nullptr;
    // Raised on removal, so handles of the old list still fail once another list moves into the
    // slot; the mask wraps the count after 2^21 steps.
    s.generation = (s.generation + 1) & generation_mask;
    free_.push_back(list->slot);
    --live_;
  }
  script_list* find(uint32_t handle) const {
    if (handle & iterator_tag) return nullptr;
    // Field f names slots_[f - 1], and 0 is refused, so the zero word finds nothing. The word
    // comes from a script, hence the bounds check before indexing.
    const uint32_t field = (handle >> slot_shift) & slot_field;
    if (field == 0 || field > slots_.size()) return nullptr;
    const list_slot& s = slots_[field - 1];
    // Slot 0 at generation 0 has the handle 0x00200000; after one removal its next list gets
    // 0x00200001, and the old word no longer matches.
    return s.list != nullptr && s.generation == (handle & generation_mask) ? s.list : nullptr;
  }
  // The list an iterator word was made from, or null when it is gone.
  script_list* find_iterator_list(uint32_t word) const {
    const uint32_t field = (word >> slot_shift) & slot_field;
    if (field == 0 || field > slots_.size()) return nullptr;
    const list_slot& s = slots_[field - 1];
    const uint32_t g = (word >> iterator_generation_shift) & iterator_generation_mask;
    // An iterator carries only five generation bits, so generations 3 and 35 compare equal here;
    // the wait of freed slots in the queue keeps such a pair far apart.
    return s.list != nullptr && (s.generation & iterator_generation_mask) == g ? s.list : nullptr;
  }
  int live() const { return live_; }

  static uint32_t list_handle(uint32_t index, uint32_t generation) {
    return ((index + 1) << slot_shift) | (generation & generation_mask);
  }

private:
  node_vector<list_slot> slots_;
  node_deque<uint32_t> free_;
  int live_ = 0;
};

// Both live as long as the process, as the other handle tables do.
list_table& table() {
  static auto* t = new list_table;
  return *t;
}
node_list<script_list*>& registry(list_kind kind) {
  static auto* all = new node_list<script_list*>[list_kind_count];
  return all[static_cast<int>(kind)];
}

// ---- Iterator words ----------------------------------------------------------------------------

uint32_t iterator_word(const script_list& list, int index) {
  // Slot 0 at generation 0 gives 0x80200001 for begin (index 0), 0x80200004 for the end of three
  // elements and 0x80200000 for rend (index -1).
  return iterator_tag | ((list.slot + 1) << slot_shift) |
         ((list.handle & iterator_generation_mask) << iterator_generation_shift) |
         (static_cast<uint32_t>(index + 1) & index_field);
}
int index_of(uint32_t word) { return static_cast<int>(word & index_field) - 1; }
// This is 65534, stored as 65535, the largest value the 16-bit field holds. The end of a full list
// has exactly this index.
constexpr int highest_index = static_cast<int>(index_field) - 1;

// ---- Element kinds ---------------------------------------------------------------------------

// A handle word as it was stored: pushed unchecked, so an entity or widget gone since is pushed as
// the stale handle it is (the next use of it reports it).
struct handle_word {
  uint32_t word;
};

// str_list elements: script strings of their own, from the pooled nodes.
script_string* make_element_string(const pooled_string& text) {
  return new (node_allocator::allocate(sizeof(script_string))) script_string(text);
}
void free_element_string(script_string* s) {
  s->~script_string();
  node_allocator::deallocate(s, sizeof(script_string));
}

// Declared without a body, so a kind that has no specialisation fails to compile. In each one,
// element is what the list stores, value what a bound function is given, key what removal compares
// and read() what goes back to the script.
template <list_kind K>
struct list_traits;

template <>
struct list_traits<list_kind::vector3d> {
  using element = vector3d;
  using value = vector3d;
  static constexpr const char* list_class = "vector3d_list";
  static constexpr const char* iterator_class = "vector3d_list_iterator";
  static constexpr const char* create = "create_vector3d_list()";
  static constexpr const char* destroy = "destroy_vector3d_list(vector3d_list)";
  static constexpr const char* add = "add(vector3d)";
  static constexpr const char* remove_value = "remove(vector3d)";
  static constexpr const char* remove_at = "remove(vector3d_list_iterator)";
  static constexpr const char* equal = "operator==(vector3d_list_iterator)";
  static constexpr const char* unequal = "operator!=(vector3d_list_iterator)";
  static constexpr const char* get = "get_vector3d()";
  using key = vector3d;
  static key key_of(value v) { return v; }
  static element make(value v) { return v; }
  static bool matches(const element& e, const key& v) { return e.x == v.x && e.y == v.y && e.z == v.z; }
  static void release(element&) {}
  static vector3d read(element& e) { return e; }
};

template <>
struct list_traits<list_kind::num> {
  using element = float;
  using value = float;
  static constexpr const char* list_class = "num_list";
  static constexpr const char* iterator_class = "num_list_iterator";
  static constexpr const char* create = "create_num_list()";
  static constexpr const char* destroy = "destroy_num_list(num_list)";
  static constexpr const char* add = "add(num)";
  static constexpr const char* remove_value = "remove(num)";
  static constexpr const char* remove_at = "remove(num_list_iterator)";
  static constexpr const char* equal = "operator==(num_list_iterator)";
  static constexpr const char* unequal = "operator!=(num_list_iterator)";
  static constexpr const char* get = "get_num()";
  using key = float;
  static key key_of(value v) { return v; }
  static element make(value v) { return v; }
  // Plain float equality: 0 and -0 match each other, and a stored NaN equals nothing, so
  // remove(num) leaves it in the list.
  static bool matches(const element& e, key v) { return e == v; }
  static void release(element&) {}
  static float read(element& e) { return e; }
};

template <>
struct list_traits<list_kind::entity> {
  using element = uint32_t;
  using value = entity&;
  static constexpr const char* list_class = "entity_list";
  static constexpr const char* iterator_class = "entity_list_iterator";
  static constexpr const char* create = "create_entity_list()";
  static constexpr const char* destroy = "destroy_entity_list(entity_list)";
  static constexpr const char* add = "add(entity)";
  static constexpr const char* remove_value = "remove(entity)";
  static constexpr const char* remove_at = "remove(entity_list_iterator)";
  static constexpr const char* equal = "operator==(entity_list_iterator)";
  static constexpr const char* unequal = "operator!=(entity_list_iterator)";
  static constexpr const char* get = "get_entity()";
  using key = uint32_t;
  static key key_of(entity& e) { return e.script_handle(); }
  static element make(entity& e) { return e.script_handle(); }
  static bool matches(const element& h, key k) { return h == k; }
  static void release(element&) {}
  static handle_word read(element& h) { return {h}; }
};

template <>
struct list_traits<list_kind::str> {
  using element = script_string*;
  using value = const pooled_string&;
  static constexpr const char* list_class = "str_list";
  static constexpr const char* iterator_class = "str_list_iterator";
  static constexpr const char* create = "create_str_list()";
  static constexpr const char* destroy = "destroy_str_list(str_list)";
  static constexpr const char* add = "add(str)";
  static constexpr const char* remove_value = "remove(str)";
  static constexpr const char* remove_at = "remove(str_list_iterator)";
  static constexpr const char* equal = "operator==(str_list_iterator)";
  static constexpr const char* unequal = "operator!=(str_list_iterator)";
  static constexpr const char* get = "get_str()";
  using key = pooled_string;
  static key key_of(const pooled_string& text) { return text; }
  static element make(const pooled_string& text) { return make_element_string(text); }
  static bool matches(const element& e, const key& text) { return e->text == text; }
  // The one kind whose elements must be freed; each path that drops an element has to come through
  // here exactly once.
  static void release(element& e) { free_element_string(e); }
  static script_string& read(element& e) { return *e; }
};

template <>
struct list_traits<list_kind::widget> {
  using element = uint32_t;
  using value = ui_widget&;
  static constexpr const char* list_class = "widget_list";
  static constexpr const char* iterator_class = "widget_list_iterator";
  static constexpr const char* create = "create_widget_list()";
  static constexpr const char* destroy = "destroy_widget_list(widget_list)";
  static constexpr const char* add = "add(widget)";
  static constexpr const char* remove_value = "remove(widget)";
  static constexpr const char* remove_at = "remove(widget_list_iterator)";
  static constexpr const char* equal = "operator==(widget_list_iterator)";
  static constexpr const char* unequal = "operator!=(widget_list_iterator)";
  static constexpr const char* get = "get_widget()";
  using key = uint32_t;
  static key key_of(ui_widget& w) { return w.script_handle(); }
  static element make(ui_widget& w) { return w.script_handle(); }
  static bool matches(const element& h, key k) { return h == k; }
  static void release(element&) {}
  static handle_word read(element& h) { return {h}; }
};

template <list_kind K>
class typed_list final : public script_list {
public:
  using traits = list_traits<K>;
  using element = typename traits::element;

  typed_list() : script_list(K) {}
  ~typed_list() override { clear(); }

  int size() const override { return static_cast<int>(items.size()); }
  int capacity() const override { return static_cast<int>(items.capacity()); }

  void add(element e) {
    // A full array grows to twice its count (1 when empty).
    if (items.size() == items.capacity()) items.reserve(items.empty() ? 1 : items.size() * 2);
    items.push_back(e);
  }
  void erase(int index) {
    // The element is released while it is still in place. The erase then moves the later ones down
    // by one, so an iterator that stood at this index now names the following element.
    traits::release(items[static_cast<size_t>(index)]);
    items.erase(items.begin() + index);
  }
  // Every element goes, and the storage with it.
  void clear() {
    for (element& e : items) traits::release(e);
    node_vector<element>().swap(items);
  }

  node_vector<element> items;
};

// An iterator as a body sees it: the word, and its list (null when gone).
template <list_kind K>
struct list_iterator {
  uint32_t word;
  // The cast does not test the kind; the argument reader has already refused an iterator of
  // another kind's list.
  typed_list<K>* list() const { return static_cast<typed_list<K>*>(table().find_iterator_list(word)); }
  int index() const { return index_of(word); }
};

// A list handle taken as it is, for destroy: a list gone already is no error.
template <list_kind K>
struct list_word {
  uint32_t word;
};

}  // namespace

template <list_kind K>
struct script_handle_kind<typed_list<K>> {
  static constexpr const char* class_name = list_traits<K>::list_class;
  static typed_list<K>* find(uint32_t handle) {
    script_list* l = table().find(handle);
    // A num_list handle passed where a str_list is wanted finds nothing, because kind is compared
    // before the cast.
    return l != nullptr && l->kind == K ? static_cast<typed_list<K>*>(l) : nullptr;
  }
  static uint32_t handle_of(typed_list<K>& l) { return l.handle; }
};

namespace binding {

// An iterator of this class, whether or not its list is still there; never-written words, words of
// no iterator and iterators of another class's list are the bad-value report.
template <list_kind K>
struct arg<list_iterator<K>, void> {
  static constexpr int size = 4;
  static constexpr const char* type_name = list_traits<K>::iterator_class;
  static list_iterator<K> read(const vm_stack& s, int at) {
    const uint32_t word = word_at(s, at);
    if (!(word & iterator_tag) || ((word >> slot_shift) & slot_field) == 0) bad_handle(s, type_name);
    const script_list* l = table().find_iterator_list(word);
    // A null list is let through: moving and comparing need only the word, and element_of gives a
    // fuller report when an element is to be read.
    if (l != nullptr && l->kind != K) bad_handle(s, type_name);
    return list_iterator<K>{word};
  }
};
template <list_kind K>
struct result<list_iterator<K>, void> {
  static constexpr int size = 4;
  static void push(vm_stack& s, const list_iterator<K>& it) { push_bytes(s, &it.word, 4); }
};
template <list_kind K>
struct arg<list_word<K>, void> {
  static constexpr int size = 4;
  static constexpr const char* type_name = list_traits<K>::list_class;
  static list_word<K> read(const vm_stack& s, int at) { return list_word<K>{word_at(s, at)}; }
};
template <>
struct result<handle_word, void> {
  static constexpr int size = 4;
  static void push(vm_stack& s, const handle_word& h) { push_bytes(s, &h.word, 4); }
};

}  // namespace binding

namespace {

template <list_kind K>
list_iterator<K> at(const typed_list<K>& l, int index) {
  return list_iterator<K>{iterator_word(l, index)};
}

// The element an index names, or the fatal report naming the function.
template <list_kind K>
typename typed_list<K>::element& element_at(script_call& call, typed_list<K>& l, int index, const char* function) {
  // The signed test catches rend's -1 before the cast to size_t would turn it into a huge index.
  // The access below has no other guard, so it depends on fail not returning.
  if (index < 0 || index >= l.size()) {
    call.fail(pooled_string::format("%s: index %d is outside the list's %d elements", function, index, l.size()));
  }
  return l.items[static_cast<size_t>(index)];
}

template <list_kind K>
typename typed_list<K>::element& element_of(script_call& call, const list_iterator<K>& it, const char* function) {
  typed_list<K>* l = it.list();
  if (l == nullptr) {
    call.fail(pooled_string::format("%s: the iterator at %d is of a list that is gone", function, it.index()));
  }
  return element_at(call, *l, it.index(), function);
}

template <list_kind K>
list_iterator<K> moved(script_call& call, const list_iterator<K>& it, int step, const char* function) {
  const int index = it.index() + step;
  // Bounded by the packing and not by the list's size: an iterator may step past end up to 65534,
  // and only reading there fails. From rend, a step back would give -2 and is refused.
  if (index < -1 || index > highest_index) {
    typed_list<K>* l = it.list();
    call.fail(pooled_string::format("%s: an iterator at %d cannot move further (its list has %d elements)", function,
                                    it.index(), l != nullptr ? l->size() : 0));
  }
  // Only the low 16 bits change, so this also works when the list is gone: 0x80200001 moved by 1
  // becomes 0x80200002.
  return list_iterator<K>{(it.word & ~index_field) | (static_cast<uint32_t>(index + 1) & index_field)};
}

template <list_kind K>
void destroy_list(typed_list<K>* l) {
  // Both removals read fields of l, so the delete must come last. Once the table has let go,
  // lookups no longer reach the dying list.
  registry(K).erase(l->in_registry);
  table().remove(l);
  delete l;
}

template <list_kind K>
void register_list_class() {
  using traits = list_traits<K>;
  using list = typed_list<K>;
  using iterator = list_iterator<K>;
  using value = typename traits::value;
  auto* list_class = new script_library_class(traits::list_class, 4);
  auto* iterator_class = new script_library_class(traits::iterator_class, 4);
  if (!list_class->registered || !iterator_class->registered) {
    if (!list_class->registered) delete list_class;
    if (!iterator_class->registered) delete iterator_class;
    return;
  }

  // The written return type matters: a deduced one would drop the reference and ask for a copy of
  // a list that cannot be copied.
  bind_global(traits::create, [](script_call& call) -> list& {
    // Checked before anything is allocated, and against the limit the table itself uses, so the
    // add below always finds a slot and never answers 0.
    if (table().live() >= script_lists::max_live_lists) {
      call.fail(pooled_string::format("%s: %d lists are alive, the most there can be", traits::create,
                                      script_lists::max_live_lists));
    }
    auto* l = new list;
    table().add(l);
    l->in_registry = registry(K).insert(registry(K).end(), l);
    return *l;
  });
  bind_global(traits::destroy, [](list_word<K> handle) {
    if (list* l = script_handle_kind<list>::find(handle.word)) destroy_list(l);
  });
  bind_member(list_class, "size()", [](list& l) { return l.size(); });
  bind_member(list_class, traits::add, [](script_call& call, list& l, value v) {
    // Tested before make(), so a full str_list does not allocate a string it has no place for.
    if (l.size() >= script_lists::max_elements) {
      call.fail(pooled_string::format("%s: the list holds %d elements, the most it can", traits::add, l.size()));
    }
    l.add(traits::make(v));
  });
  bind_member(list_class, traits::remove_value, [](list& l, value v) {
    // A str_list's own element may be the text looked for: the text is copied before any element
    // (and that string with it) goes.
    const typename traits::key key = traits::key_of(v);
    // Compacts in one pass: kept trails i and the survivors move down in order. Removing 1 from 1,
    // 2, 1, 3 writes 2 to place 0 and 3 to place 1, then cuts the list to two.
    size_t kept = 0;
    for (size_t i = 0; i < l.items.size(); ++i) {
      if (traits::matches(l.items[i], key)) {
        traits::release(l.items[i]);
      } else {
        l.items[kept++] = l.items[i];
      }
    }
    // The tail holds only released or already moved elements, so it is cut without a release,
    // which would free strings twice.
    l.items.resize(kept);
  });
  // Only an element of this very list is found; any other iterator leaves the list as it is.
  bind_member(list_class, traits::remove_at, [](list& l, iterator it) {
    const int index = it.index();
    if (it.list() != &l || index < 0 || index >= l.size()) return at(l, l.size());
    l.erase(index);
    // The same index now names the following element, or is end when the last one went, so a
    // script can go on without a step.
    return at(l, index);
  });
  bind_member(list_class, "begin()", [](list& l) { return at(l, 0); });
  bind_member(list_class, "end()", [](list& l) { return at(l, l.size()); });
  bind_member(list_class, "rbegin()", [](list& l) { return at(l, l.size() - 1); });
  bind_member(list_class, "rend()", [](list& l) { return at(l, -1); });
  // decltype(auto) keeps the reference that the str traits return, so a script gets the element's
  // own string and not a copy of it.
  bind_member(list_class, "get_index(num)", [](script_call& call, list& l, int index) -> decltype(auto) {
    return traits::read(element_at(call, l, index, "get_index(num)"));
  });
  if constexpr (K == list_kind::num) {
    bind_member(list_class, "set_index(num,num)", [](script_call& call, list& l, int index, float v) {
      element_at(call, l, index, "set_index(num,num)") = v;
    });
  }
  if constexpr (K == list_kind::widget) {
    bind_member(list_class, "clear()", [](list& l) { l.clear(); });
  }

  // The step operators answer a new word and leave the one they were given alone; a script must
  // store the result to advance.
  bind_member(iterator_class, "operator++()", [](script_call& call, iterator it) { return moved(call, it, 1, "operator++()"); });
  bind_member(iterator_class, "operator--()", [](script_call& call, iterator it) { return moved(call, it, -1, "operator--()"); });
  // Whole words are compared, so equality needs the same slot, generation bits and index, and a
  // list that is gone is no obstacle.
  bind_member(iterator_class, traits::equal, [](iterator a, iterator b) { return a.word == b.word; });
  bind_member(iterator_class, traits::unequal, [](iterator a, iterator b) { return a.word != b.word; });
  bind_member(iterator_class, traits::get,
              [](script_call& call, iterator it) -> decltype(auto) { return traits::read(element_of(call, it, traits::get)); });
}

template <list_kind K>
void destroy_all_of() {
  // destroy_list erases the front entry, so each round shortens the registry and the loop ends.
  // The cast holds because create enters a list only in the registry of its own kind.
  node_list<script_list*>& r = registry(K);
  while (!r.empty()) destroy_list(static_cast<typed_list<K>*>(r.front()));
}

}  // namespace

// Sixteen functions per kind make 80; set_index for numbers and clear for widgets complete the 82.
// A new list_kind needs a line here and in destroy_all, a list_traits specialisation and a larger
// list_kind_count.
void register_list_classes() {
  register_list_class<list_kind::vector3d>();
  register_list_class<list_kind::num>();
  register_list_class<list_kind::entity>();
  register_list_class<list_kind::str>();
  register_list_class<list_kind::widget>();
}

namespace script_lists {

void destroy_all() {
  destroy_all_of<list_kind::vector3d>();
  destroy_all_of<list_kind::num>();
  destroy_all_of<list_kind::entity>();
  destroy_all_of<list_kind::str>();
  destroy_all_of<list_kind::widget>();
}

int live_lists() { return table().live(); }
int live_lists(list_kind kind) { return static_cast<int>(registry(kind).size()); }

int capacity_of(uint32_t handle) {
  // Iterator words and stale handles are both refused by find(), so either gives -1.
  const script_list* l = table().find(handle);
  return l != nullptr ? l->capacity() : -1;
}

}  // namespace script_lists

}  // namespace zv
