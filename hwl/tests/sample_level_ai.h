#pragma once
// What the tests of the sample level's AIs share, on either fixture: an AI by its entity, an "ai:"
// section's text read into it, the type of its current goal.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "entity/base/entity.h"

namespace zv::testing_support {

// The AI of e, the entity found by that name (a failure naming it when there is none).
inline ai_component& ai_of(entity* e, const char* name) {
  EXPECT_NE(e, nullptr) << name;
  return *dynamic_cast<ai_component*>(e->ai.base());
}

// Reads an "ai:" section's text into the AI, as a level's instance would, through a file of this
// process's own (its name begins with stem) beside the level's AI files, removed once read.
inline void read_ai_text(file_manager& files, ai_component& ai, const std::string& stem, const std::string& text) {
  const std::string name = stem + std::to_string(getpid());
  const std::string path = std::string(ZV_GAME_DIR) + "/data/M1sample/ai/" + name + ".txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  files.reset_level();
  chunk_file file;
  file.open(pooled_string(("M1sample\\ai\\" + name + ".txt").c_str()), chunk_file::open_read | chunk_file::text_only);
  ai.read_ai_file(file);
  std::remove(path.c_str());
}

// The type of the AI's current goal; empty with none.
inline std::string current_goal_of(const ai_component& ai) {
  return ai.current_goal != nullptr ? ai.current_goal->type_name.c_str() : "";
}

}  // namespace zv::testing_support
