// The message board: silent unless a board is installed, and silent again once it is taken out.
#include <gtest/gtest.h>

#include "world/game/message_board.h"
#include "world/game/testing/recording_board.h"

namespace zv {
namespace {

TEST(MessageBoard, notices_reach_the_installed_board_and_the_silent_one_after_it_is_gone) {
  post_message("before\n", 1.0f);  // the silent board takes it
  {
    testing_support::recording_board board;
    EXPECT_EQ(&get_message_board(), &board);
    post_message("I'm bored.\n", 3.0f);
    post_message("red\n", 0.5f, 0xffff0000u);
    ASSERT_EQ(board.notices.size(), 2u);
    EXPECT_EQ(board.notices[0].text, "I'm bored.\n");
    EXPECT_EQ(board.notices[0].colour, message_board::white);
    EXPECT_FLOAT_EQ(board.notices[0].seconds, 3.0f);
    EXPECT_EQ(board.notices[1].colour, 0xffff0000u);
  }
  EXPECT_EQ(dynamic_cast<testing_support::recording_board*>(&get_message_board()), nullptr);
  post_message("after\n", 1.0f);  // no board left to record it, and nothing breaks
}

}  // namespace
}  // namespace zv
