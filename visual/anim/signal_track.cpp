/*
 * Works out which signals an animation passed between two frames, and parses the text form of
 * signal keys. Playback binds a block of keys and then collects repeatedly, each collection
 * comparing the clock's time with the one stored by the last. The parser is separate: it remembers
 * the current entity kind, resolves names by it and packs their numbers into one bit mask per key.
 */
#include "visual/anim/signal_track.h"

#include <cstring>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/base/entity_names.h"

namespace zv {

void signal_track::bind(const signal_block& block, uint32_t anim_flags) {
  flags_ = static_cast<uint16_t>((anim_flags & (play_flag::REVERSE | play_flag::LOOP)) | play_flag::ACTIVE);
  keys_ = block.keys;
  last_time_ = 0.0f;
}

void signal_track::collect(const anim_clock& c, node_vector<uint16_t>& out) {
  out.clear();
  const float now = c.time;
  const float last = last_time_;
  if (now == last) return;
  if (last >= 0.0f) {
    // The direction comes from the clock, not from the bits kept by bind, so a turn during play
    // counts at once.
    const bool reversed = (c.flags & play_flag::REVERSE) != 0;
    for (uint32_t i = 0; i < keys_.count; ++i) {
      const float e = keys_.keys[i].time;
      bool fires;
      if (!reversed) {
        // A time that went back while playing forward means a wrap. From 0.2 to 0.5, a key at 0.5
        // fires and one at 0.2 does not; from 0.9 to 0.1, keys at 0.95 and 0.05 both fire.
        fires = now > last ? (last < e && e <= now) : (e < now || e >= last);
      } else {
        // Mirrored: from 0.5 down to 0.2, a key at 0.2 fires and one at 0.5 does not; a time that
        // rose means a wrap.
        fires = now < last ? (now <= e && e < last) : (e <= last || e > now);
      }
      if (!fires) continue;
      for (uint32_t mask = keys_.keys[i].mask, bit = 0; mask != 0; mask >>= 1, ++bit) {
        if (mask & 1) out.push_back(static_cast<uint16_t>(bit));
      }
    }
  }
  last_time_ = now;
}

// ---- the text form ----

namespace {

// How the names of a kind resolve.
enum class names_of { entity, item, beam, none, previous };

names_of resolution(entity_flavor kind) {
  switch (kind) {
    case entity_flavor::ITEM: return names_of::item;
    case entity_flavor::BEAM: return names_of::beam;
    case entity_flavor::PHYSICAL:
    case entity_flavor::LIGHT:
    case entity_flavor::MOBILE: return names_of::none;
    case entity_flavor::TURRET: return names_of::previous;
    default: return names_of::entity;
  }
}

// The signals items and beams add after the entity's 38.
constexpr const char* item_signals[] = {"PICKUP", "USE", "SCHWING", "DETONATE", "ARMED"};
constexpr const char* beam_signals[] = {"ENTER", "LEAVE"};

// The number of a name among extra (after the entity's signals), ending with it as the entity's
// own names do ("USE", "::USE" and "item::USE" alike); -1 when none.
template <size_t N>
int own_signal(const char* name, const char* const (&extra)[N]) {
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < N; ++i) {
    const size_t m = std::strlen(extra[i]);
    // The length test keeps the suffix pointer inside name, and n == m avoids reading before its
    // start. For USE, item::USE matches because name[5] is a colon; REUSE does not.
    if (n >= m && std::strcmp(name + n - m, extra[i]) == 0 && (n == m || name[n - m - 1] == ':')) {
      return entity::SIGNAL_COUNT + static_cast<int>(i);
    }
  }
  return -1;
}

int resolve(names_of how, const char* name, int previous) {
  auto entity_signal = [name] {
    const int id = entity::get_signal_id(name);
    return id == 0xffff ? -1 : id;
  };
  switch (how) {
    case names_of::entity: return entity_signal();
    case names_of::item: {
      const int id = entity_signal();
      return id >= 0 ? id : own_signal(name, item_signals);
    }
    case names_of::beam: {
      const int id = entity_signal();
      return id >= 0 ? id : own_signal(name, beam_signals);
    }
    case names_of::none: return -1;
    case names_of::previous: return previous;
  }
  return -1;
}

}  // namespace

void signal_track::read(chunk_file& file, node_vector<signal_key>& keys, float& end_time) {
  keys.clear();
  end_time = 0.0f;
  // Keys placed before any "entity" token resolve by the plain entity names, the default case of
  // resolution.
  entity_flavor kind = entity_flavor::IGNORE_FLAVOR;
  for (;;) {
    if (file.at_end()) return;
    pooled_string token;
    file.read_string(token);
    if (token.empty() || token == "chunkend") return;
    if (token == "entity") {
      pooled_string kind_name;
      file.read_string(kind_name);
      kind = entity_flavor::NULL_FLAVOR;
      for (int k = 0; k < entity_flavor_count; ++k) {
        if (kind_name == entity_flavor_name(static_cast<entity_flavor>(k))) kind = static_cast<entity_flavor>(k);
      }
      if (kind == entity_flavor::NULL_FLAVOR) {
        fatal_error(file.get_name() + ": unknown entity type in signal_track : " + kind_name);
      }
    } else if (token == "keys") {
      int32_t count = 0;
      file.read_int(count);
      for (int32_t i = 0; i < count; ++i) {
        signal_key key{0.0f, 0};
        file.read_float(key.time);
        pooled_string names;
        file.read_string(names);
        int previous = 0;
        bool any = false;
        const char* text = names.c_str();
        while (*text != '\0') {
          const size_t n = std::strcspn(text, "\r\n");
          if (n > 0) {
            const pooled_string name(text, static_cast<int>(n));
            const int id = resolve(resolution(kind), name.c_str(), previous);
            const pooled_string kind_name(entity_flavor_name(kind));
            if (id < 0) fatal_error(pooled_string("Unknown signal ") + name + " for entity " + kind_name);
            // The mask has 32 bits, and a shift by 32 or more is undefined. The extra item and
            // beam names start at 38, so USE on an item resolves to 39 and stops here, not as an
            // unknown name.
            if (id >= 32) {
              fatal_errorf("%s: signal %s (%d) of entity %s cannot be put on a signal track", file.get_name().c_str(),
                           name.c_str(), id, kind_name.c_str());
            }
            key.mask |= uint32_t{1} << id;
            previous = id;
            any = true;
          }
          text += n;
          while (*text == '\r' || *text == '\n') ++text;
        }
        // A key whose text holds no name is dropped and leaves end_time alone: a named key at 0.5
        // followed by an empty one at 0.8 gives 0.5.
        if (any) {
          keys.push_back(key);
          end_time = key.time;
        }
      }
    } else {
      file.unknown_chunk(chunk_id(token.c_str()));
    }
  }
}

}  // namespace zv
