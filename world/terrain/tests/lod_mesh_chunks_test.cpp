/*
 * Checks how face, vsplit and texture coordinate blocks are read from chunk files in text and
 * binary form. The fixture writes a case to a file, opens it and reads the first keyword, so the
 * reader under test starts just past that keyword. Each open goes through the one file_ member,
 * whose name is still at hand when a fatal report has cut a read short. The cases turn on
 * narrowing to 16 bits, optional fields, replaced lists and counts the data cannot back.
 */
#include "world/terrain/lod_mesh_chunks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "tools/chunk/nibf_writer.h"

namespace zv {
namespace {

using test_support::report_capture;

class LodMeshChunks : public testing_support::reader_test {
protected:
  // Opens a file of the given bytes and reads its first keyword.
  chunk_id open(const std::string& bytes, const char* extension = ".txtmesh") {
    name_ = write_case(bytes, extension);
    file_.open(pooled_string(name_.c_str()), chunk_file::open_read);
    chunk_id id;
    file_.read_id(id);
    return id;
  }
  mesh_face face(const std::string& bytes) {
    const chunk_id id = open(bytes);
    mesh_face f;
    // The odd starting values show up if read_face leaves a field alone: a plain face block
    // carries no detail or flags, and both must come back as 0.
    f.detail = 99;
    f.flags = 99;
    read_face(file_, f, id);
    return f;
  }
  // The text of the fatal report the call raised, or "<none>".
  template <class F>
  std::string fatal_text(F call) {
    report_capture capture;
    try {
      call();
    } catch (const fatal_trap&) {
      return report_capture::debug_output;
    }
    return "<none>";
  }

  std::string name_;
  chunk_file file_;
};

TEST_F(LodMeshChunks, face_blocks_by_their_keyword) {
  struct row {
    const char* name;
    const char* text;
    int16_t corners[3];
    int16_t material, detail;
    uint16_t flags;
  };
  // A short keeps the value modulo 65536: 70000 - 65536 = 4464, and 65538 becomes 2. 32768 is one
  // past the largest int16_t and wraps to -32768, while 40000 survives because flags is unsigned.
  const row rows[] = {
      {"plain face", "face 1 2 3 7", {1, 2, 3}, 7, 0, 0},
      {"material keeps its low 16 bits", "face 0 1 2 70000", {0, 1, 2}, 4464, 0, 0},
      {"face_fl adds the flags", "face_fl 4 5 6 2 9", {4, 5, 6}, 2, 0, 9},
      {"face_p with detail then flags", "face_p 0 1 2 3 detail 2 flags 7 chunkend", {0, 1, 2}, 3, 2, 7},
      {"face_p with flags only", "face_p 0 1 2 3 flags 40000 chunkend", {0, 1, 2}, 3, 0, 40000},
      {"face_p with nothing", "face_p 0 1 2 3 chunkend", {0, 1, 2}, 3, 0, 0},
      {"shorts keep their low 16 bits", "face -1 65538 32768 0", {-1, 2, -32768}, 0, 0, 0},
  };
  for (const row& r : rows) {
    const mesh_face f = face(r.text);
    EXPECT_EQ(f.corner[0], r.corners[0]) << r.name;
    EXPECT_EQ(f.corner[1], r.corners[1]) << r.name;
    EXPECT_EQ(f.corner[2], r.corners[2]) << r.name;
    EXPECT_EQ(f.material, r.material) << r.name;
    EXPECT_EQ(f.detail, r.detail) << r.name;
    EXPECT_EQ(f.flags, r.flags) << r.name;
  }
}

TEST_F(LodMeshChunks, binary_faces_take_four_bytes_per_short) {
  nibf_writer w;
  w.id("face_p");
  w.int32(1);
  w.int32(70001);  // the low 16 bits: 4465
  w.int32(3);
  w.int32(70000);
  w.id("detail");
  w.int32(5);
  w.id("chunkend");
  // This block follows straight on, so reading the first must stop right after its chunkend or the
  // next keyword is missed.
  w.id("face_fl");
  w.int32(7);
  w.int32(8);
  w.int32(9);
  w.int32(1);
  w.int32(-2);
  const chunk_id first = open(std::string(w.view()), ".bin");
  ASSERT_TRUE(file_.is_binary());
  mesh_face f;
  read_face(file_, f, first);
  EXPECT_EQ(f.corner[1], 4465);
  EXPECT_EQ(f.material, 4464);
  EXPECT_EQ(f.detail, 5);
  chunk_id second;
  file_.read_id(second);
  // f is reused: detail still holds 5 from the first face, and face_fl carries none, so the read
  // has to reset it to 0.
  read_face(file_, f, second);
  EXPECT_EQ(f.corner[2], 9);
  EXPECT_EQ(f.flags, 0xFFFE);
  EXPECT_EQ(f.detail, 0);
  EXPECT_TRUE(file_.at_end());
}

TEST_F(LodMeshChunks, an_unknown_face_p_key_is_fatal_with_the_file_name) {
  const std::string report = fatal_text([&] { face("face_p 0 1 2 3 detail 1 wobble 2 chunkend"); });
  EXPECT_EQ(report, file_.get_name().c_str() + std::string(": unknown chunk 'wobble'.\n"));
}

TEST_F(LodMeshChunks, a_vsplit_replaces_the_entry_list) {
  mesh_vsplit v;
  // With five stale entries in place, a reader that appended would end with seven instead of two.
  v.entries.resize(5);
  // The numbers are three vertices, two unsigned values, the entry count and then one pair per
  // entry. 4294967295 is the largest uint32_t and would not fit a signed int.
  open("vsplit 1 2 3 4294967295 7 2 10 11 -12 13");
  read_vsplit(file_, v);
  EXPECT_EQ(v.vertex[0], 1);
  EXPECT_EQ(v.vertex[2], 3);
  EXPECT_EQ(v.value[0], 0xFFFFFFFFu);
  EXPECT_EQ(v.value[1], 7u);
  ASSERT_EQ(v.entries.size(), 2u);
  EXPECT_EQ(v.entries[0].first, 10);
  EXPECT_EQ(v.entries[0].second, 11);
  EXPECT_EQ(v.entries[1].first, -12);
  EXPECT_EQ(v.entries[1].second, 13);
  EXPECT_TRUE(v.entries[1].values.empty());

  open("vsplit 0 0 0 0 0 0");
  read_vsplit(file_, v);
  EXPECT_TRUE(v.entries.empty()) << "a count of 0 leaves no entry";
}

TEST_F(LodMeshChunks, a_vsplit_count_the_data_cannot_hold_is_fatal) {
  // A count far beyond the file: the entries run out and the chunk file names the file.
  mesh_vsplit v;
  std::string report = fatal_text([&] {
    // After the count come one whole pair and half of the next, so the read fails where the second
    // pair's second number should be.
    open("vsplit 0 0 0 0 0 2147483647 1 2 3");
    read_vsplit(file_, v);
  });
  EXPECT_NE(report.find("Integer value expected"), std::string::npos) << report;
  EXPECT_NE(report.find(file_.get_name().c_str()), std::string::npos) << report;

  nibf_writer w;
  w.id("vsplit");
  for (int i = 0; i < 5; ++i) w.int32(0);
  w.int32(1000000000);
  w.int32(1);
  report = fatal_text([&] {
    open(std::string(w.view()), ".bin");
    read_vsplit(file_, v);
  });
  EXPECT_NE(report.find("unexpected end of"), std::string::npos) << report;
  EXPECT_NE(report.find(file_.get_name().c_str()), std::string::npos) << report;

  report = fatal_text([&] {
    open("vsplit 0 0 0 0 0 -1");
    read_vsplit(file_, v);
  });
  // A negative count has a report of its own, raised before the lack of entries could matter.
  EXPECT_EQ(report, file_.get_name().c_str() + std::string(": vsplit with -1 entries\n"));
}

TEST_F(LodMeshChunks, a_texture_coordinate_is_u_then_v) {
  open("txtcoord 0.25 -1.5");
  float uv[2] = {};
  read_txtcoord(file_, uv);
  EXPECT_EQ(uv[0], 0.25f);
  EXPECT_EQ(uv[1], -1.5f);
}

}  // namespace
}  // namespace zv
