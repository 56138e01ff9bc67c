// The voice in a crowd.
//
// N AIs (16, 64, 128) of one team stand within 10 units of each other, each a visible entity with
// a real AI component and a sound component holding a NEW_THREAT group of one sound, over the
// recording sound layer. Two eyes: "seeing" senses every AI (the friends-in-view count walks the
// whole list and counts all N), "blind" senses none (the walk without the eye's answer).
//
// say_event: one AI's request of NEW_THREAT, the voice reset between requests so that each one is
// taken: the silence chance's count of friends in view over ai_list. update: the request spoken by
// the voice's next update, whose one-speaker rule walks ai_list (the others are silent), the line
// played through the entity's sound group and stopped again. per_ai_ns is the time over N (flat
// when the cost grows linearly with the crowd); heap_per_call the heap blocks taken per call after
// warm-up (goal: 0). No peer library does this job: the figures stand alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "ai/testing/sound_lines.h"
#include "ai/voice/voice.h"
#include "core/base/context_stack.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/sound/testing/aud_double.h"

namespace {

using namespace zv;
using testing_support::scoped_instance;

class crowd {
public:
  crowd(int count, bool seeing) {
    zv_srand(3);
    install_ai_core();
    for (int i = 0; i < count; ++i) {
      members.push_back(std::make_unique<entity>(entity_id(("VOICE_" + std::to_string(i)).c_str()),
                                                 entity_flavor::ENTITY, uint32_t{0}));
      entity& e = *members.back();
      e.flag_word1 |= F1_VISIBLE;
      e.set_abs_position(vector3d(static_cast<float>(i % 8), 0.0f, static_cast<float>(i / 8) * 0.5f));
      e.create_ai_interface();
      auto& ai = *static_cast<ai_component*>(e.ai.base());
      ai.set_flags(ai_interface::ACTIVE, true);
      ai.team = 0x100;
      if (seeing) testing_support::give_sight(ai);
      testing_support::give_lines(aud, e, {"NEW_THREAT"});
      ai.speech->silence_chance = 0.6f;
      ai.speech->cooldown = 0.0f;
    }
  }
  ~crowd() { members.clear(); }

  ai_component& speaker() { return *static_cast<ai_component*>(members.front()->ai.base()); }

  scoped_instance<context_stack> context;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  testing_support::aud_double aud;
  std::vector<std::unique_ptr<entity>> members;
};

// One warm-up call, then the timed calls with the heap counter and the time per AI of the crowd.
template <class Call>
void run_timed(benchmark::State& state, Call&& call) {
  call();
  const uint64_t heap_before = mem_heap_calls();
  int64_t calls = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(call());
    ++calls;
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  state.counters["heap_per_call"] = static_cast<double>(mem_heap_calls() - heap_before) / static_cast<double>(calls);
  state.counters["per_ai_ns"] = ns / static_cast<double>(calls) / static_cast<double>(state.range(0));
}

void BM_say_event(benchmark::State& state) {
  crowd c(static_cast<int>(state.range(0)), state.range(1) != 0);
  voice& v = *c.speaker().speech;
  auto request = [&] {
    v.reset();
    v.cooldown = 0.0f;
    return v.say_event(voice::NEW_THREAT, 1.0f, 1.0f, -1.0f);
  };
  run_timed(state, request);
  state.counters["silence"] = v.effective_silence_chance;
}

void BM_update_speaks(benchmark::State& state) {
  crowd c(static_cast<int>(state.range(0)), state.range(1) != 0);
  voice& v = *c.speaker().speech;
  v.silence_chance = 0.0f;
  auto speak = [&] {
    v.reset();
    v.cooldown = 0.0f;
    v.say_event(voice::NEW_THREAT, 1.0f, 1.0f, 0.0f);
    v.update(0.0f);
    const bool spoke = v.started_this_frame;
    v.stop(false);
    v.clear_started();
    return spoke;
  };
  run_timed(state, speak);
}

}  // namespace

BENCHMARK(BM_say_event)->ArgNames({"ais", "seeing"})->ArgsProduct({{16, 64, 128}, {0, 1}});
BENCHMARK(BM_update_speaks)->ArgNames({"ais", "seeing"})->ArgsProduct({{16, 64, 128}, {0, 1}});
