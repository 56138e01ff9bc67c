#pragma once
// The library's world (library_world.h) with a game made on it: the game's input objects are the
// library's own (two pads, the mouse, the keyboard) and its MFG, over a recording renderer, the
// sound layer's double and a scripted input manager that holds two pads (1 and 2, 32 inputs), the
// keyboard (9, 128 keys) and the mouse (10, 11 inputs). settle() makes every input keep its value
// at the next poll (a test then changes the ones it wants with set_value); frame() polls the three
// objects the way the game's frame does. raise_log records
// the signals a signaller raises, in order.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/sound/testing/aud_double.h"
#include "scriptlib/testing/library_world.h"
#include "world/game/game.h"

namespace zv::testing_support {

class library_game {
public:
  library_game() {
    gfx.install();
    for (testing::scripted_input_device* d : {&pad1, &pad2, &keyboard, &mouse}) input.add_device(d);
    signals_made = (make_signal_names(), true);
    the_game = std::make_unique<game>();
  }
  ~library_game() { the_game.reset(); }
  library_game(const library_game&) = delete;
  library_game& operator=(const library_game&) = delete;

  game& g() { return *the_game; }

  // Every input of every device keeps its value: no change at the next poll.
  void settle() {
    for (testing::scripted_input_device* d : {&pad1, &pad2, &keyboard, &mouse}) {
      for (int32_t i = 0; i < d->get_input_count(); ++i) d->set(i, d->get_value(i, i));
    }
  }
  // The game's polls, in the game's order.
  void frame() {
    for (script_input_signaller* s : {the_game->controller_signallers[0], the_game->keyboard_signaller, the_game->mouse_signaller}) {
      if (s != nullptr) s->poll();
    }
  }

  library_world w;
  gfx_recorder gfx;
  aud_double aud;
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed{&input};
  testing::scripted_input_device pad1{1, 32};
  testing::scripted_input_device pad2{2, 32};
  testing::scripted_input_device keyboard{9, 128};
  testing::scripted_input_device mouse{10, 11};

private:
  // The names scripts link against, as the application registers them.
  static void make_signal_names() {
    for (const char* name : {"script_controller", "script_mouse", "script_keyboard", "script_mfg"}) {
      get_scriptlib_services().register_signal_names(name);
    }
  }
  bool signals_made = false;
  std::unique_ptr<game> the_game;
};

// One call of a library function through the world's harness, on a fresh thread of its "_t":
// what execute answered and the words the function left on that thread's stack (its result, or
// for a waiting call its arguments). again() calls it once more, resumed, with those arguments.
struct library_call {
  library_call(library_world& world, const char* class_name, const char* signature, std::vector<uint32_t> words = {},
               bool resumed = false)
      : w(world), cls(class_name), sig(signature), thread(world.thread()) {
    thread->stack.top = 0;
    for (uint32_t v : words) thread->stack.push_word(v);
    arguments = thread->stack.top;
    finished = w.again(thread, cls, sig, resumed);
  }
  std::vector<uint32_t> left() const {
    std::vector<uint32_t> out;
    for (int at = 0; at < thread->stack.top; at += 4) out.push_back(thread->stack.word_at(at));
    return out;
  }
  // The one number it left (a test failure when it left another count of words).
  float num() const {
    const std::vector<uint32_t> out = left();
    EXPECT_EQ(out.size(), 1u) << sig;
    return out.size() == 1 ? library_world::num(out[0]) : -99.0f;
  }
  bool again() {
    thread->stack.top = arguments;
    return finished = w.again(thread, cls, sig, true);
  }

  library_world& w;
  const char* cls;
  const char* sig;
  vm_thread* thread;
  int arguments = 0;
  bool finished = false;
};

// The signals raised on a signaller, by index, in the order raised.
class raise_log {
public:
  void watch(signaller& s, int count) {
    for (int i = 0; i < count; ++i) {
      hooks_.push_back({this, i});
      s.get_signal(i)->add_callback([](signaller*, void* data) {
        auto* h = static_cast<hook*>(data);
        h->log->raised.push_back(h->index);
      }, &hooks_.back(), false);
    }
  }
  // What was raised since the last take, and the log emptied.
  std::vector<int> take() {
    std::vector<int> r;
    r.swap(raised);
    return r;
  }
  std::vector<int> raised;

private:
  struct hook {
    raise_log* log;
    int index;
  };
  std::deque<hook> hooks_;
};

}  // namespace zv::testing_support
