#pragma once
// The goal factory: the labels that AI files and goal packages name goals by, the type each label
// makes, and the maker of each type's class: the registration table that the goal classes above the
// AI core (hero/, enemies/, bosses/) fill when the program installs them.
//
// Rules of the room:
// - Seventy labels for sixty-eight types in the fixed order of the table (goal_factory.cpp); a
//   label is compared lower-cased and exactly, and "player_grelk:" and "player_thrummerthug:"
//   make goals of type ZELVANX.
// - create_goal reuses the AI's first goal of the label's type (it reads the new keys into it,
//   keeping its place and earlier settings), else makes the type's goal, appends it and lets it
//   read its keys. An unknown label is fatal: "Unknown goal type '%s' for entity '%s' in file
//   '%s'", with the label as written.
// - A row without a maker makes a stand-in goal of the row's type that scores 0 and reads its
//   block with the goal base's reader. The program fills every row, so only tests that do not
//   install a goal's library meet stand-ins.
// - The AI's own DISABLE goal is no label and is never reused by one.
// - Code that gives an AI a goal by type (not by label) makes it with make_goal_of_type: the
//   type's label row's maker, else the maker of a type no label names (installed with its class's
//   library), else a stand-in of the type. AI files never reach a label-less type.
// - Main thread only.

#include <span>

#include "core/base/pooled_string.h"
#include "core/text/packed_name.h"

namespace zv {

class ai_component;
class ai_goal;
class chunk_file;

struct goal_label_row {
  const char* label;  // lower case, with its colon
  const char* type;   // upper case
  ai_goal* (*make)(ai_component* owner) = nullptr;
};

std::span<goal_label_row> goal_label_table();
// The row of a lower-case label, or null.
const goal_label_row* find_goal_label(const char* label);
// Puts the maker into every row of that type; false when no row has it.
bool set_goal_maker(const char* type, ai_goal* (*make)(ai_component* owner));
// Installs (or, with null, removes) the maker of a type that no label names; false, changing
// nothing, when the type is empty or a label row has it (set_goal_maker fills those).
bool set_unlabelled_goal_maker(const char* type, ai_goal* (*make)(ai_component* owner));
// A new goal of the upper-case type for ai, not yet among its goals: made by the type's label row's
// maker, else by its label-less maker, else a stand-in of the type.
ai_goal* make_goal_of_type(ai_component& ai, const char* type);
// The labels whose row has no maker installed, in table order.
node_vector<pooled_string> stand_in_goal_labels();

// Makes or finds the goal of the label for ai and lets it read its keys from file.
ai_goal* create_goal(ai_component& ai, chunk_file& file, const pooled_string& label);

}  // namespace zv
