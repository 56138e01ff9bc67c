/*
 * Checks how a script executable is read from its .sx description and .sxl code file, how its
 * instructions are linked, and how object instances are created, found and destroyed. Loading
 * builds the objects with their functions, data blocks and library classes; linking then rewrites
 * symbolic operands into indexes and handles, and instances run their constructors as threads.
 * Some tests give script_world source text to assemble, others put hand-written files in place to
 * reach layouts and errors directly. Loading, linking and creation errors exit with code 255, so
 * they are tested in a process of their own.
 */
#include <cstring>

#include "core/signal/signaller.h"
#include "script/script_handles.h"
#include "script/script_strings.h"
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

using test::bytes_of;
using test::script_world;
using testing::HasSubstr;

// Loads hand-written .sx text with the given code bytes.
void load_text(script_world& w, const std::string& sx, std::vector<uint8_t> code = {0x00, 0x1E},
               const char* name = "hand.sx") {
  w.put(name, bytes_of(sx));
  // The code file has the name of the .sx file plus an "l": hand.sx goes with hand.sxl. The
  // default code is a single 16-bit word, enough for a function with codesiz 2.
  w.put(std::string(name) + "l", code);
  // Destroys the previous executable before the next one is made. Plain assignment would have both
  // alive for a moment, although each enters its objects' classes in the shared table.
  w.exe.reset();
  w.exe = std::make_unique<script_executable>();
  w.exe->load(name);
}

struct load_error_case {
  const char* name;
  const char* sx;  // null: no .sx file at all
  // False leaves the .sxl file out, to test its absence or to show which of two errors is reported
  // first.
  bool code_file;
  const char* message;
};

class LoaderErrors : public testing::TestWithParam<load_error_case> {};

TEST_P(LoaderErrors, are_fatal_with_their_text) {
  const load_error_case& c = GetParam();
  // The whole set-up is inside the lambda, so it takes place in the process that is expected to
  // exit and leaves nothing behind in this one.
  auto load = [&c] {
    script_world w;
    if (c.sx) w.put("lvl\\a.sx", bytes_of(c.sx));
    if (c.code_file) w.put("lvl\\a.sxl", std::vector<uint8_t>{0x00, 0x1E});
    w.exe = std::make_unique<script_executable>();
    w.exe->load("lvl\\a.sx");
  };
  EXPECT_EXIT(load(), testing::ExitedWithCode(255), HasSubstr(c.message));
}

// In bad_string_table_first_wins the code file is missing as well, which shows that the string
// table is checked first. A count of 2000000000 strings with only one present has to end as a
// truncated file, not as a huge allocation. In code_outside_file the function claims 40 bytes of a
// 2-byte code file. Indexes count from 0, so parameter class 2 is the third string, "gizmo".
const load_error_case load_errors[] = {
    {"no_string_table", "scrobjs chunkend", true,
     "lvl\\a.sx: bad SX file; Please recompile this SX with the latest SCC compiler"},
    {"no_code_file", "strngtbl 0 scrobjs chunkend", false,
     "lvl\\a.sxl: executable code file is missing; this is now required with the sx file"},
    {"bad_string_table_first_wins", "scrobjs strngtbl 0 chunkend", false, "bad SX file"},
    {"no_scrobjs", "strngtbl 1 \"x\" objects chunkend", true, "lvl\\a.sx: bad format; file must be updated"},
    {"unknown_token", "strngtbl 1 \"x\" scrobjs thing chunkend", true, "lvl\\a.sx: bad format; file must be updated"},
    {"unknown_parameter_class", "strngtbl 3 \"o\" \"f\" \"gizmo\" scrobjs scrobj 0 global statsize 0 datasize 0 "
     "Nfuncs 1 func 1 Nparms 1 2 parmsize 4 links 0 codesiz 2 code 0 chunkend", true, "library class gizmo not found."},
    {"missing_sx", nullptr, true, "Couldn't open 'lvl\\a.sx'."},
    {"bad_name_index", "strngtbl 1 \"o\" scrobjs scrobj 5 global", true, "lvl\\a.sx: bad string table index 5"},
    {"negative_static_size", "strngtbl 1 \"o\" scrobjs scrobj 0 global statsize -4", true, "bad static data size -4"},
    {"truncated", "strngtbl 1 \"o\" scrobjs scrobj 0 global statsize 0 datasize 0 Nfuncs 3", true,
     "lvl\\a.sx: unexpected end of file"},
    {"huge_string_count", "strngtbl 2000000000 \"a\"", true, "unexpected end of file"},
    {"code_outside_file", "strngtbl 2 \"o\" \"f\" scrobjs scrobj 0 global statsize 0 datasize 0 Nfuncs 1 "
     "func 1 parmsize 0 links 0 codesiz 40 code 0 chunkend", true, "code of f() lies outside the code file"},
    {"bad_link_name_index", "strngtbl 2 \"o\" \"f\" scrobjs scrobj 0 global statsize 0 datasize 0 Nfuncs 1 "
     "func 1 parmsize 0 links 1 9 codesiz 2 code 0 chunkend", true, "bad string table index 9"},
};

INSTANTIATE_TEST_SUITE_P(Table, LoaderErrors, testing::ValuesIn(load_errors),
                         [](const testing::TestParamInfo<load_error_case>& i) { return std::string(i.param.name); });

struct link_error_case {
  const char* name;
  const char* source;
  const char* message;
};

class LinkErrors : public testing::TestWithParam<link_error_case> {};

TEST_P(LinkErrors, are_fatal_with_their_text_naming_the_code_file) {
  const link_error_case& c = GetParam();
  // w.load() links as well, so loading alone is enough to set off the error.
  EXPECT_EXIT(
      {
        script_world w;
        w.load(c.source);
      },
      testing::ExitedWithCode(255), testing::AllOf(HasSubstr("[test.sxl]->\n"), HasSubstr(c.message)));
}

// In bad_link_index the raw operand is 0x00050000; its upper half, 5, is taken as the link index,
// and the function has no such entry. Function 7 fails because _t has only its constructor, and
// offset 12 because its static block has 8 bytes. The last row ends the code in the middle of an
// operand, which the linker has to notice before it reads on.
const link_error_case link_errors[] = {
    {"unknown_library_class", "object _t global\nfunc _t()\n  BSL LFR gadget go()\n  RET\n", "library class gadget not found"},
    {"unknown_library_function", "object _t global\nfunc _t()\n  BSL LFR _global_slc nothing(num)\n  RET\n",
     "library function _global_slc::nothing(num) not found"},
    {"unknown_clv_class", "object _t global\nfunc _t()\n  PSH CLV gadget X\n  RET\n", "library class gadget not found"},
    {"unknown_signal", "object _t global\nfunc _t()\n  PSH SIG nobody::NOTHING\n  RET\n", "signal nobody::NOTHING not found"},
    {"sdr_missing_object", "object _t global\nfunc _t()\n  PSH SDR ghost 0\n  RET\n",
     "test.sx: _t::_t(): script object ghost not found"},
    {"sfr_missing_object", "object _t global\nfunc _t()\n  BSR SFR ghost 0\n  RET\n", "script object ghost not found"},
    {"sfr_bad_function_number", "object _t global\nfunc _t()\n  BSR SFR _t 7\n  RET\n", "script object _t has no function 7"},
    {"sdr_offset_outside", "object _t global\nstatic 8\nfunc _t()\n  PSH SDR _t 12\n  RET\n",
     "static data offset 12 outside _t"},
    {"bad_link_index", "object _t global\nfunc _t()\n  PSH STR #0x00050000\n  RET\n", "bad link index 5"},
    {"instruction_past_end", "object _t global\nfunc _t()\n  .word 0x1D01 0x3F80\n", "instruction runs past the end of the function"},
};

INSTANTIATE_TEST_SUITE_P(Table, LinkErrors, testing::ValuesIn(link_errors),
                         [](const testing::TestParamInfo<link_error_case>& i) { return std::string(i.param.name); });

TEST(Loader, the_objects_data_together_is_bounded_before_it_is_allocated) {
  // Each object alone is within bounds; nine of them at a megabyte each are not.
  auto objects = [](int count, const char* sizes) {
    // The objects can share the single string as their name, since only the sizes matter here.
    std::string sx = "strngtbl 1 \"o\" scrobjs\n";
    for (int i = 0; i < count; ++i) sx += std::string("scrobj 0 standard ") + sizes + " Nfuncs 0\n";
    return sx + "chunkend\n";
  };
  script_world w;
  // Four objects with 1 MB of static and 1 MB of instance data come to 8 * 1048576 = 8388608
  // bytes, exactly the limit, which is still accepted. Nine times 1 MB exceeds it with static data
  // alone, and five times 2 MB with both kinds added up.
  load_text(w, objects(4, "statsize 1048576 datasize 1048576"));
  EXPECT_EQ(w.exe->objects.size(), 4u);
  EXPECT_EXIT(load_text(w, objects(9, "statsize 1048576 datasize 0")), testing::ExitedWithCode(255),
              HasSubstr("hand.sx: the objects' static and instance data come to more than 8388608 bytes"));
  EXPECT_EXIT(load_text(w, objects(5, "statsize 1048576 datasize 1048576")), testing::ExitedWithCode(255),
              HasSubstr("hand.sx: the objects' static and instance data come to more than 8388608 bytes"));
}

TEST(Loader, reads_objects_globals_first_the_last_global_frontmost) {
  script_world w;
  w.load(
      "object a standard\nfunc a() member\n  RET\n"
      "object g1 global\nfunc g1()\n  RET\n"
      "object b standard\n"
      "object g2 global\nfunc g2()\n  RET\n");
  std::vector<std::string> names;
  for (script_object* o : w.exe->objects) names.push_back(o->name.c_str());
  // A global goes in at the front and an ordinary object at the back, so g2, read after g1, comes
  // before it, while a and b keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"g2", "g1", "a", "b"}));
  // Globals with a parameterless constructor have an "__auto" instance whose constructor waits.
  EXPECT_EQ(w.auto_instance("g1")->threads.size(), 1u);
  EXPECT_EQ(w.object("a")->instances.size(), 0u);
  // Each object has a library class of value size 4 whose values are its instances.
  script_library_class* cls = w.table.find_class("g1");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->value_size, 4);
  EXPECT_EQ(cls->find_instance(pooled_string("__auto")), w.auto_instance("g1")->handle);
  // Clearing the executable has to take its classes out of the table too, or a lookup would reach
  // objects that are gone.
  w.exe->clear();
  EXPECT_EQ(w.table.find_class("g1"), nullptr);
}

TEST(Loader, auto_instance_needs_the_right_constructor) {
  script_world w;
  w.load(
      "object g global\nfunc g() member\n  RET\n"       // a global constructor taking 4 bytes: none
      "object s standard\nfunc s() member\n  RET\n"     // an ordinary one taking its instance
      "object n standard\nfunc other()\n  RET\n"        // no constructor
      "object e standard\n");                           // no function at all
  EXPECT_TRUE(w.object("g")->instances.empty());
  // The constructor thread of an ordinary object starts with the instance handle as its only word,
  // so the top is 4. It has not run yet, which is why the argument can still be read from the
  // stack.
  script_object_instance* inst = w.object("s")->create_auto_instance();
  ASSERT_NE(inst, nullptr);
  ASSERT_EQ(inst->threads.size(), 1u);
  EXPECT_EQ(inst->threads.front()->stack.top, 4);
  EXPECT_EQ(inst->threads.front()->stack.word_at(0), inst->handle);
  EXPECT_EQ(w.object("n")->create_auto_instance(), nullptr);
  EXPECT_EQ(w.object("e")->create_auto_instance(), nullptr);
}

TEST(Loader, signatures_and_the_static_rule) {
  script_world w;
  w.load(
      "object o standard\nfunc o() member\n  RET\nfunc plain()\n  RET\nfunc two(num,str)\n  RET\n"
      "func mem(num) member\n  RET\nfunc odd(num) parmsize 12\n  RET\n");
  script_object* o = w.object("o");
  EXPECT_EQ(o->functions[1]->signature, "plain()");
  EXPECT_EQ(o->functions[2]->signature, "two(num,str)");
  EXPECT_TRUE(o->functions[2]->is_static);
  // mem(num) has 8 argument bytes for a 4-byte parameter, the rest being the instance. odd(num)
  // has 12 and is not static either, so a surplus need not be exactly 4 to rule that out.
  EXPECT_FALSE(o->functions[3]->is_static);
  EXPECT_EQ(o->functions[3]->param_size, 8);
  EXPECT_FALSE(o->functions[4]->is_static);
  EXPECT_EQ(o->find_function("mem(num)"), 3);
  EXPECT_EQ(o->find_function("mem(str)"), -1);
  // Functions are found by their full signature; the bare name matches nothing.
  EXPECT_EQ(o->find_function("mem"), -1);
}

TEST(Loader, odd_code_offset_rounds_down_and_skipped_tokens_are_free) {
  script_world w;
  // The words fn, ps, lk, cs and at stand where other texts have func, parmsize, links, codesiz
  // and code, and the loader accepts them: it goes by position there. Likewise "anything" and
  // "whatever" are passed over. Type index 2 of the variable v is "num".
  load_text(w,
            "strngtbl 3 \"_o\" \"f\" \"num\" /* comment */ scrobjs\n"
            "scrobj 0 global Nstatic 1 \"v\" 2 0 anything 4 Ndata 1 \"d\" 2 0 whatever 4 Nfuncs 1\n"
            "  fn 1 Nparms 1 2 ps 4 lk 0 cs 2 at 3 // trailing\n"
            "chunkend\n",
            {0x00, 0x19, 0x00, 0x1E});
  script_object* o = w.object("_o");
  ASSERT_NE(o, nullptr);
  // Code is addressed in 16-bit words, so byte offset 3 becomes word 3 / 2 = 1.
  EXPECT_EQ(o->functions[0]->code, 1u);
  EXPECT_EQ(o->static_vars.size(), 1u);
  EXPECT_EQ(o->static_vars[0].type_name, "num");
  // No statsize is given here, so the 4 bytes come from the entry of the variable itself.
  EXPECT_EQ(o->static_data.size, 4);
  uint32_t word;
  std::memcpy(&word, o->static_data.buffer.get(), 4);
  EXPECT_EQ(word, VM_MARKER);
}

TEST(Loader, quoted_texts_let_an_escaped_quote_in) {
  script_world w;
  w.load("object _t global\nfunc _t()\n  PSH STR \"say \\\"hi\\\"\"\n  RET\n");
  // Only the backslash in front of a quote is dropped: the script text say \"hi\" is stored as say
  // "hi".
  EXPECT_EQ(w.exe->link_strings.count(pooled_string("say \"hi\"")), 1u);
  load_text(w, "strngtbl 1 \"a\\b\\\"c\" scrobjs scrobj 0 standard statsize 0 datasize 0 Nfuncs 0 chunkend");
  EXPECT_NE(w.object("a\\b\"c"), nullptr) << "other backslashes stay";
}

TEST(Loader, binary_chunk_form_reads_the_same_layout) {
  std::vector<uint8_t> sx = {'N', 'I', 'B', 'F'};
  // A token takes 16 bytes, padded with zeros. At most 15 characters are copied, so the last byte
  // stays zero.
  auto id = [&](const char* t) {
    char buf[16] = {};
    std::strncpy(buf, t, 15);
    sx.insert(sx.end(), buf, buf + 16);
  };
  // Numbers are 4 bytes in the byte order of the machine running the test.
  auto num = [&](int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    sx.insert(sx.end(), b, b + 4);
  };
  // Strings have their length in front and no terminating zero.
  auto str = [&](const char* t) {
    num(static_cast<int32_t>(std::strlen(t)));
    sx.insert(sx.end(), t, t + std::strlen(t));
  };
  // The name appears twice because the object uses string 0 and its function string 1. Equal names
  // make the function the constructor, which gives the object its "__auto" instance with one
  // thread.
  id("strngtbl"), num(2), str("_b"), str("_b");
  id("scrobjs"), id("scrobj"), num(0), id("global"), id("statsize"), num(0), id("datasize"), num(0);
  id("Nfuncs"), num(1), id("func"), num(1), id("parmsize"), num(0), id("links"), num(0), id("codesiz"), num(2);
  id("code"), num(0), id("chunkend");
  script_world w;
  w.put("b.sx", sx);
  w.put("b.sxl", {0x00, 0x1E});
  w.exe = std::make_unique<script_executable>();
  w.exe->load("b.sx");
  ASSERT_NE(w.object("_b"), nullptr);
  EXPECT_EQ(w.auto_instance("_b")->threads.size(), 1u);
}

TEST(Linker, rewrites_operands_once_and_sfr_cycles_end) {
  script_world w;
  w.load(
      "object _t global\nstatic 8\nfunc _t()\n  RET\n"
      "func a()\n  PSH STR \"hi\"\n  PSH SDR _t 4\n  BSR SFR _t b()\n  BSL LFR _global_slc record(num)\n  RET\n"
      "func b()\n  BSR SFR _t a()\n  RET\n",
      false);
  script_object* o = w.object("_t");
  // Linking a() follows its reference to b(), and b() refers back to a(). The walk can only end if
  // a function already being linked is not entered again.
  w.exe->link_function(o->functions[1].get());
  EXPECT_TRUE(o->functions[2]->linked);  // through the SFR
  // Copied before the second pass, as a linked operand taken for a link index once more would be
  // rewritten to something else.
  node_vector<uint16_t> after(w.exe->code_image);
  w.exe->link_all();  // linking again changes nothing
  EXPECT_EQ(w.exe->code_image, after);
  // The four instructions before RET take three words each: one for the instruction and two for
  // the operand, upper half first. So the operands lie at words 1, 4, 7 and 10.
  const uint16_t* a = w.exe->code() + o->functions[1]->code;
  uint32_t str = (static_cast<uint32_t>(a[1]) << 16) | a[2];
  ASSERT_NE(script_string::find(str), nullptr);
  EXPECT_EQ(script_string::find(str)->text, pooled_string("hi"));
  uint32_t sdr = (static_cast<uint32_t>(a[4]) << 16) | a[5];
  // The operand is an index into static_refs, not an address; the offset is kept in the entry.
  ASSERT_LT(sdr, w.exe->static_refs.size());
  EXPECT_EQ(w.exe->static_refs[sdr].offset, 4u);
  uint32_t sfr = (static_cast<uint32_t>(a[7]) << 16) | a[8];
  EXPECT_EQ(sfr, o->functions[2]->number);
  uint32_t lfr = (static_cast<uint32_t>(a[10]) << 16) | a[11];
  EXPECT_EQ(find_library_function(lfr), global_script_library_class()->find_function("record(num)"));
}

TEST(Linker, clv_takes_the_class_value_and_sig_the_signal_number) {
  script_world w;
  // Has to come before load(), which links at once and treats an unknown signal as fatal.
  w.signals.register_signal(pooled_string("entity::DAMAGED"), 3);
  w.load("object _t global\nfunc _t()\n  PSH CLV num PI\n  PSH SIG entity::DAMAGED\n  RET\n");
  const uint16_t* c = w.exe->code() + w.object("_t")->functions[0]->code;
  EXPECT_EQ((static_cast<uint32_t>(c[1]) << 16) | c[2], 0u);  // the base class's find_instance
  // PSH CLV fills words 0 to 2 and PSH SIG starts at 3, so its operand, a single word here, is at
  // 4.
  EXPECT_EQ(c[4], 3);
}

TEST(Instances, create_instance_reads_constructor_arguments) {
  test::fixed_values source(2.5f, "hello", "scene.sin(3)");
  script_world w;
  w.load("object door standard\ndata 4\nfunc door(num,str) member\n  RET\n");
  script_object* o = w.object("door");
  // Without a source of values the instance is made but its constructor is not started.
  script_object_instance* none = o->create_instance(pooled_string("quiet"), nullptr);
  EXPECT_TRUE(none->threads.empty());
  script_object_instance* inst = o->create_instance(pooled_string("front"), &source);
  ASSERT_EQ(inst->threads.size(), 1u);
  vm_stack& s = inst->threads.front()->stack;
  // 4 bytes each for the instance handle, the num and the str make 12, with the handle at the
  // bottom and the parameters above it in their declared order.
  EXPECT_EQ(s.top, 12);
  EXPECT_EQ(s.word_at(0), inst->handle);
  EXPECT_EQ(vm_stack::to_float(s.word_at(4)), 2.5f);
  EXPECT_EQ(s.str_of(s.word_at(8)).text, pooled_string("hello"));
  EXPECT_EQ(o->find_instance("front"), inst);
  w.table.release_all_values();
}

TEST(Instances, create_instance_without_constructor_is_fatal) {
  EXPECT_EXIT(
      {
        test::fixed_values source(0, "", "scene.sin(7)");
        script_world w;
        w.load("object crate standard\nfunc open()\n  RET\n");
        w.object("crate")->create_instance(pooled_string("c1"), &source);
      },
      testing::ExitedWithCode(255),
      HasSubstr("scene.sin(7): script object crate has no constructor; cannot create instance"));
}

TEST(Instances, errors_while_an_instance_is_made_name_it) {
  EXPECT_EXIT(
      {
        test::fixed_values source(0, "nobody", "scene.sin(9)");
        script_world w;
        w.load("object lamp standard\nfunc lamp() member\n  RET\n"
               "object switch standard\nfunc switch(lamp) member\n  RET\n");
        w.object("switch")->create_instance(pooled_string("switch_3"), &source);
      },
      testing::ExitedWithCode(255), HasSubstr("[switch_3]->\nscript object instance nobody not found"));
  // Made without error, the instance's name leaves the context again.
  script_world w;
  w.load("object lamp standard\nfunc lamp() member\n  RET\n");
  w.object("lamp")->create_instance(pooled_string("lamp_1"), nullptr);
  EXPECT_STREQ(w.context.get_text(), "");
}

TEST(Instances, object_class_errors) {
  EXPECT_EXIT(
      {
        script_world w;
        w.load("object _t global\nfunc _t()\n  RET\n");
        w.table.find_class("_t")->find_instance(pooled_string("nobody"));
      },
      testing::ExitedWithCode(255), HasSubstr("script object instance nobody not found"));
  EXPECT_EXIT(
      {
        script_world w;
        w.load("object _t global\n");
        script_object_class cls(w.exe.get(), "missing");
      },
      testing::ExitedWithCode(255), HasSubstr("script object missing not found\n"));
}

TEST(Instances, kill_threads_spares_the_exception) {
  script_world w;
  w.load(test::program(""));
  script_object_instance* inst = w.auto_instance("_t");
  inst->threads.clear();
  vm_thread* keep = w.start("_t", 1);
  w.start("_t", 1);
  w.start("_t", 0);
  // Kills by function: the second run() thread goes, keep is spared as the exception, and the
  // constructor thread stays because it belongs to function 0.
  inst->kill_threads(w.object("_t")->functions[1].get(), keep);
  ASSERT_EQ(inst->threads.size(), 2u);
  EXPECT_EQ(inst->threads.front().get(), keep);
  EXPECT_EQ(inst->threads.back()->function, w.object("_t")->functions[0].get());
}

TEST(Instances, stale_instance_handles_find_nothing) {
  // Declared outside the block so that the handle outlives the world and its instance. Lookups
  // with it must then give null, just as with 0 and with the marker of uninitialised words.
  uint32_t handle;
  {
    script_world w;
    w.load(test::program(""));
    handle = w.auto_instance("_t")->handle;
    EXPECT_NE(script_instance_handles().find(handle), nullptr);
  }
  EXPECT_EQ(script_instance_handles().find(handle), nullptr);
  EXPECT_EQ(script_instance_handles().find(0), nullptr);
  EXPECT_EQ(script_instance_handles().find(VM_MARKER), nullptr);
}

}  // namespace
}  // namespace zv
