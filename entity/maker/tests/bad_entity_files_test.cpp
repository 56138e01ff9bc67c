// Bad entity files a modder can make: each ends in a fatal report that gives the fault in the
// reader's words and names the file being read (the context stack's entry for it). The damage and
// sound sections' own bad values are in their readers' tables.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/base/context_stack.h"
#include "core/testing/scoped_install.h"
#include "entity/maker/tests/entity_file_fixture.h"

namespace zv {
namespace {

using testing_support::fatal_text;

class BadEntityFiles : public testing_support::entity_file_test {
protected:
  testing_support::scoped_instance<context_stack> context;
};

constexpr const char* plain_ent = "NEWENT node crate entity collide capsule x chunkend";

TEST_F(BadEntityFiles, each_bad_file_is_a_fatal_report_naming_it) {
  struct row {
    const char* fault;
    const char* ent;  // the ".ent" text
    const char* enx;  // the ".enx" text, or null for none
    const char* report;
    const char* names;  // the extension of the file the report must name
  } rows[] = {
      {"unknown section", plain_ent, "collisi capsule chunkend", "CRATE0: unknown chunk 'collisi' for entity CRATE_WEST(ENTITY)",
       ".enx"},
      {"mass 0", plain_ent, "physics: mass 0 chunkend", "physics: mass 0 is not above 0", ".enx"},
      {"negative mass", plain_ent, "physics: mass -2 chunkend", "physics: mass -2 is not above 0", ".enx"},
      {"radius 0", plain_ent, "collision_data: capsule: radius 0 chunkend chunkend", "a radius that is not above 0",
       ".enx"},
      {"negative radius", plain_ent, "collision_data: capsule: radius -0.5 chunkend chunkend",
       "a radius that is not above 0", ".enx"},
      {"radius -2147483647", plain_ent, "collision_data: capsule: radius -2147483647 chunkend chunkend",
       "a radius that is not above 0", ".enx"},
      {"radius -3.4e38", plain_ent, "collision_data: capsule: radius -3.4e38 chunkend chunkend",
       "a radius that is not above 0", ".enx"},
      {"radius 2147483647", plain_ent, "collision_data: capsule: radius 2147483647 chunkend chunkend",
       "a radius larger than any level", ".enx"},
      {"an end point beyond any float", plain_ent,
       "collision_data: capsule: base 0 1e39 0 end 0 1 0 radius 0.5 chunkend chunkend",
       "Floating point value out of range", ".enx"},
      {"bad collision_data keyword", plain_ent, "collision_data: capsule: width 2 chunkend chunkend",
       "Bad keyword width in collision_data section", ".enx"},
      {"old-style flavor number", "7 crate.tbb unused capsule", nullptr, "Invalid entity type: 7", ".ent"},
      {"unknown kind keyword", "NEWENT node crate gizmo chunkend", nullptr, ": unknown chunk", ".ent"},
      {"no node", "NEWENT knot crate entity chunkend", nullptr, ": expected \"node\" chunk", ".ent"},
      {"unknown entity chunk", "NEWENT node crate entity wobble chunkend", nullptr,
       ": unknown chunk found in entity: wobble", ".ent"},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    // A name per row: the maker's prototypes and the file manager's records never answer a later
    // row, and the entity of a row that ended in the middle of its file is not destroyed.
    const std::string base = "crate" + std::to_string(n);
    write("bad/" + base + ".ent", r.ent);
    if (r.enx != nullptr) write("bad/" + base + ".enx", r.enx);
    const std::string id = n == 0 ? "CRATE_WEST" : "CRATE_WEST" + std::to_string(n);
    ++n;
    const std::string report = fatal_text([&] { make(("bad\\" + base).c_str(), id.c_str()); });
    EXPECT_NE(report.find(r.report), std::string::npos) << report;
    // File names are kept upper-cased.
    std::string named = "BAD\\" + base + r.names + "]->";
    for (char& c : named) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(report.find(named), std::string::npos) << "names the file: " << report;
    EXPECT_TRUE(context->names.empty()) << "the reading contexts are popped as the report unwinds";
  }
}

TEST_F(BadEntityFiles, a_good_file_leaves_no_context_behind) {
  write("good/crate.ent", plain_ent);
  write("good/crate.enx", "collision_data: capsule: base 0 0.4 0 end 0 0.6 0 radius 0.4 chunkend chunkend");
  make("good\\crate", "CRATE_EAST");
  EXPECT_TRUE(context->names.empty());
}

}  // namespace
}  // namespace zv
