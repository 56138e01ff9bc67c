#include "bosses/thrummer/thrummer_goals.h"

#include "bosses/thrummer/thrummer_actions.h"
#include "entity/base/entity.h"
#include "world/game/message_board.h"

namespace zv {

thrummer_test_goal::thrummer_test_goal(ai_component* owning_ai) : idle_goal(owning_ai) {
  type_name = packed_name("THRUMMER_TEST");
}

ai_goal* thrummer_test_goal::clone(ai_component* new_owner) {
  auto* copy = new thrummer_test_goal(new_owner);
  copy->copy_settings(*this);
  return copy;
}

float thrummer_test_goal::compute_priority(float) {
  priority = 1.0f;
  return priority;
}

float thrummer_test_goal::think(float dt) {
  if (actions.empty()) {
    pause_timer -= dt;
    if (pause_timer < 0.0f) pause_timer = 0.0f;
    if (pause_timer > 0.0f) {
      post_message("Waiting\n", 1.0f);
    } else {
      ai_action* next = nullptr;
      entity* e = get_entity();
      switch (step) {
        case 0:
        case 1: {
          const bool weak = step == 1;
          post_message(weak ? "Weak Blast Ring Action!!!\n" : "Strong Blast Ring Action!!!\n", 2.0f);
          auto* ring = thrummer_ring_blast_action::cache::acquire(this);
          ring->setup(weak, 0.25f, nullptr, 20, 4.0f, 9.0f);
          next = ring;
          break;
        }
        case 2: {
          post_message("Spinner Action!!!\n", 2.0f);
          auto* spin = thrummer_spinner_action::cache::acquire(this);
          const vector3d at = e != nullptr ? e->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
          spin->setup(at.x, at.y, at.z, 5.0f, 0.0f, 2.0f, 0.0f, 0.25f, nullptr, 20, 4.0f, 9.0f);
          next = spin;
          break;
        }
        case 3: {
          post_message("Shock Blast!!!\n", 4.0f);
          auto* volley = thrummer_blast_volley_action::cache::acquire(this);
          volley->setup(false, 2, nullptr);
          next = volley;
          break;
        }
        case 4:
          step = 5;
          pause_timer = pause;
          break;
        default:
          step = 0;
          pause_timer = pause;
          break;
      }
      if (next != nullptr) {
        start_action(next);
        ++step;
        pause_timer = pause;
      }
    }
  }
  return idle_goal::think(dt);
}

}  // namespace zv
