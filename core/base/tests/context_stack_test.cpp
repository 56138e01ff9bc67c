/*
 * Checks the stack of context names and the guard that pushes names for the length of a scope and
 * takes them off again. A test builds a local stack, which registers itself as the global instance
 * while it lives, and a guard finds that instance without being handed it. The results are mostly
 * read back through get_text(), which writes each name as [name]-> from the bottom up.
 */
#include "core/base/context_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace zv {
namespace {

TEST(ContextStack, joins_names_bottom_up) {
  struct row {
    std::vector<const char*> names;
    const char* text;
  } rows[] = {
      {{}, ""},
      {{"levels\\m1\\m1.scn"}, "[levels\\m1\\m1.scn]->"},
      {{"m1.scn", "guard.ent", "guard.enx"}, "[m1.scn]->[guard.ent]->[guard.enx]->"},
  };
  for (const row& r : rows) {
    context_stack stack;
    for (const char* n : r.names) stack.push(pooled_string(n));
    EXPECT_STREQ(stack.get_text(), r.text);
  }
}

TEST(ContextStack, pop_removes_the_top_and_ignores_an_empty_stack) {
  context_stack stack;
  stack.pop();
  stack.push(pooled_string("a"));
  stack.push(pooled_string("b"));
  stack.pop();
  EXPECT_STREQ(stack.get_text(), "[a]->");
  stack.pop();
  stack.pop();
  EXPECT_STREQ(stack.get_text(), "");
}

TEST(ContextStack, is_the_global_instance_while_it_lives) {
  // A copy would be a second stack that is not the instance.
  static_assert(!std::is_copy_constructible_v<context_stack> && !std::is_copy_assignable_v<context_stack>);
  EXPECT_EQ(context_stack::instance, nullptr);
  {
    context_stack stack;
    EXPECT_EQ(context_stack::instance, &stack);
  }
  EXPECT_EQ(context_stack::instance, nullptr);
}

TEST(ContextStack, room_for_sixty_four_names_then_grows_keeping_order) {
  context_stack stack;
  EXPECT_GE(stack.names.capacity(), 64u);
  stack.push(pooled_string("n0"));
  const pooled_string* storage = stack.names.data();
  // n0 and the numbers 1 to 63 make 64 names and must stay in the first storage. The 65th name has
  // to move it, so the first capacity is exactly 64.
  for (int i = 1; i < 64; ++i) stack.push(pooled_string::from_int(i));
  EXPECT_EQ(stack.names.data(), storage);
  stack.push(pooled_string("n64"));
  EXPECT_NE(stack.names.data(), storage);
  ASSERT_EQ(stack.names.size(), 65u);
  EXPECT_STREQ(stack.names[0].c_str(), "n0");
  EXPECT_STREQ(stack.names[33].c_str(), "33");
  EXPECT_STREQ(stack.names[64].c_str(), "n64");
}

TEST(ContextStack, text_is_cut_at1023_characters) {
  context_stack stack;
  const std::string name(500, 'n');
  // Each name adds 500 + 4 = 504 characters, so two take 1008 and the third is cut after 15,
  // giving 1023.
  for (int i = 0; i < 3; ++i) stack.push(pooled_string(name.c_str()));
  const std::string text = stack.get_text();
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text.substr(0, 504), "[" + name + "]->");
}

TEST(ContextStack, finds_the_no_warn_marker_anywhere_but_only_whole) {
  context_stack stack;
  // NOWARNING has the marker as its first six letters, and only a comparison of whole names
  // rejects it.
  stack.push(pooled_string("NOWARNING"));
  EXPECT_FALSE(stack.contains("NOWARN"));
  stack.push(pooled_string("NOWARN"));
  stack.push(pooled_string("portal.txtmesh"));
  EXPECT_TRUE(stack.contains("NOWARN"));
}

TEST(ContextGuard, pops_back_to_the_depth_it_found_and_replaces_only_its_own_names) {
  context_stack stack;
  stack.push(pooled_string("m1.scn"));
  {
    context_guard outer(pooled_string("m1.sin"));
    outer.push(pooled_string("entities:"));
    outer.replace_last(pooled_string("CRATE"));
    EXPECT_STREQ(stack.get_text(), "[m1.scn]->[m1.sin]->[CRATE]->");
    {
      // The inner guard has pushed nothing yet; replacing here would overwrite CRATE, which
      // belongs to the outer guard.
      context_guard inner;
      inner.replace_last(pooled_string("lost"));  // nothing of its own on top
      inner.push(pooled_string("crate.ent"));
      EXPECT_STREQ(stack.get_text(), "[m1.scn]->[m1.sin]->[CRATE]->[crate.ent]->");
    }
    EXPECT_STREQ(stack.get_text(), "[m1.scn]->[m1.sin]->[CRATE]->");
    outer.pop_all();
    EXPECT_STREQ(stack.get_text(), "[m1.scn]->");
    // Nothing of the guard's own is left, so this second call, and the destructor after it, must
    // leave m1.scn alone.
    outer.pop_all();
  }
  EXPECT_STREQ(stack.get_text(), "[m1.scn]->");
}

TEST(ContextGuard, does_nothing_without_a_stack) {
  context_guard guard(pooled_string("m1.scn"));
  guard.replace_last(pooled_string("x"));
  guard.pop_all();
  EXPECT_EQ(context_stack::instance, nullptr);
}

}  // namespace
}  // namespace zv
