// The message board: notices reach the front end's slot while one is installed, and go nowhere
// without it.
#include <gtest/gtest.h>

#include "frontend/frontend_services.h"
#include "world/game/message_board.h"
#include "world/game/testing/recording_board.h"

namespace zv {
namespace {

TEST(MessageBoard, notices_reach_the_front_ends_slot_and_go_nowhere_without_one) {
  const frontend_services saved = get_frontend_services();
  set_frontend_services(frontend_services{});
  post_message("before\n", 1.0f);  // no slot: nothing breaks
  {
    testing_support::recording_board board;
    post_message("I'm bored.\n", 3.0f);
    post_message("red\n", 0.5f, 0xffff0000u);
    ASSERT_EQ(board.notices.size(), 2u);
    EXPECT_EQ(board.notices[0].text, "I'm bored.\n");
    EXPECT_EQ(board.notices[0].colour, message_white);
    EXPECT_FLOAT_EQ(board.notices[0].seconds, 3.0f);
    EXPECT_EQ(board.notices[1].colour, 0xffff0000u);
  }
  EXPECT_EQ(get_frontend_services().post_message, nullptr) << "the table put back";
  set_frontend_services(saved);
}

}  // namespace
}  // namespace zv
