// Sound definition files, source loading, language folders and the WAVE reader.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "hwl/sound/aud_files.h"
#include "hwl/sound/tests/aud_fixture.h"

namespace zv {
namespace {

using testing_support::aud_fixture;
using testing_support::temp_folder;

// Checks the sound layer from definition text to loaded source: the tests write small files into a
// temporary folder, have the layer read a definition file, then load sounds by name and compare
// ids, settings and logged messages. Ids follow the order of the sound lines and start at 1,
// because 0 is the answer for failure. The language tests use the same fixture to find out which
// folder's copy of a file gets loaded. The WAVE reader and the definition parser are also called
// directly, the first on byte strings held in memory, the second with a sink that writes its
// callbacks into a string.
class AudPcSources : public aud_fixture {};

std::string upper_case(std::string text) {
  // toupper is undefined for negative values other than EOF, so a char above 127 must pass through
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Comment, blank and include lines use up no number: b is 2 and c, after the include, is 3. A
// carriage return before the newline and a missing newline at the end must not lose a sound or
// become part of its name.
TEST_F(AudPcSources, sound_lines_are_numbered_in_line_order) {
  for (const char* n : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) write_wave(std::string("sfx/") + n + ".wav");
  define(
      "; effects\n"
      "sfx\\a\n"
      "\n"
      "   sfx\\b ; indented\n"
      "#inc other.snd\n"
      "sfx\\c\r\n"
      "sfx\\d\nsfx\\e\nsfx\\f\nsfx\\g\nsfx\\h\nsfx\\i\n"
      "sfx\\j");  // no newline at the end
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(layer.load_sound(names[i]), i + 1) << names[i];
  EXPECT_EQ(layer.source_count(), 10);
  EXPECT_STREQ(layer.get_source_name(10), "J");
  // Include lines are listed (upper case, once), not read.
  ASSERT_EQ(layer.definition_files().size(), 2u);
  EXPECT_EQ(layer.definition_files()[0], "SOUNDS\\TEST.SND");
  EXPECT_EQ(layer.definition_files()[1], "OTHER.SND");
}

// Include lines are listed, not read; one that cannot stand warns naming the including file.
TEST_F(AudPcSources, bad_include_lines_warn_naming_both_files) {
  write_definitions("sounds/more.snd", "sfx\\x\n");
  struct row {
    const char* fault;
    std::string line;
    const char* message;  // null: nothing said
    size_t files;         // definition files listed after the read
  };
  // The limit is 63 characters, so 64 is the shortest length refused. A missing file is still
  // listed, giving 2 files, while a self-include or an overlong name is not, leaving only the
  // including file.
  const row rows[] = {
      {"present", "#inc sounds\\more.snd", nullptr, 2},
      {"the file itself", "#inc sounds\\TEST.snd",
       "AUD_PC: Warning, sounds\\test.snd includes itself (\"sounds\\TEST.snd\")", 1},
      {"missing", "#inc sounds\\gone.snd",
       "AUD_PC: Warning, sounds\\test.snd includes \"sounds\\gone.snd\", which is not there", 2},
      {"100 000 characters", "#inc " + std::string(100000, 'n'),
       "AUD_PC: Warning, sounds\\test.snd includes a name of 100000 characters (at most 63): refused", 1},
      {"64 characters", "#inc " + std::string(64, 'n'),
       "AUD_PC: Warning, sounds\\test.snd includes a name of 64 characters (at most 63): refused", 1},
  };
  for (const row& r : rows) {
    messages().clear();
    define("sfx\\a\n" + r.line + "\nsfx\\b\n");
    // A refused include must not end the read: the sound line after it still counts, so each row
    // gives 2. The same layer serves every row, so this also shows that a new read replaces the
    // earlier sounds instead of adding to them.
    EXPECT_EQ(layer.source_count(), 2) << r.fault;
    if (r.message != nullptr) {
      EXPECT_TRUE(said(r.message)) << r.fault << ": " << (messages().empty() ? "" : messages().back());
    } else {
      // The text after an expectation is evaluated only when it fails, so front() is never called
      // on an empty list here.
      EXPECT_TRUE(messages().empty()) << r.fault << ": " << messages().front();
    }
    EXPECT_EQ(layer.definition_files().size(), r.files) << r.fault;
  }
}

// Options belong to the last sound line read, even when they stand in a comment or on an include
// line. Keywords count in lower case only, so LOOP VOICE changes nothing. Volume is a percentage,
// 50 giving 0.5, but volume 0 leaves the default 1.0 and does not silence the sound.
TEST_F(AudPcSources, options_land_on_their_lines_sources) {
  for (const char* n : {"punch", "punch2", "quiet", "plain", "shout", "wind", "hit"})
    write_wave(std::string("sfx/") + n + ".wav");
  // One letter is enough as content, because loading a streamed source does not decode its movie.
  folder.write("data/music/theme.bik", "x");
  define(
      "sfx\\punch volume 50\n"
      "music\\theme loop music bink\n"
      "sfx\\punch2 ; loop in a comment still counts\n"
      "sfx\\quiet volume 0\n"
      "sfx\\plain\n"
      "sfx\\shout LOOP VOICE\n"
      "sfx\\wind ambient voiceover\n"
      "sfx\\hit\n"
      "#inc more.snd loop\n");
  struct row {
    const char* name;
    float volume;
    bool loop;
    int type;
    bool streamed;
  };
  const row rows[] = {
      {"punch", 0.5f, false, AUD_TYPE_SFX, false},  {"theme", 1.0f, true, AUD_TYPE_MUSIC, true},
      {"punch2", 1.0f, true, AUD_TYPE_SFX, false},  {"quiet", 1.0f, false, AUD_TYPE_SFX, false},
      {"plain", 1.0f, false, AUD_TYPE_SFX, false},  {"shout", 1.0f, false, AUD_TYPE_SFX, false},
      {"wind", 1.0f, false, AUD_TYPE_VOICE, false},  // "voiceover" holds "voice", which comes last
      {"hit", 1.0f, true, AUD_TYPE_SFX, false},     // the include line's option is the line before's
  };
  for (const row& r : rows) {
    const audSourceId id = layer.load_sound(r.name);
    ASSERT_NE(id, 0) << r.name;
    EXPECT_FLOAT_EQ(layer.source_param(id, AUD_PARAM_VOLUME), r.volume) << r.name;
    EXPECT_EQ(layer.source_loops(id), r.loop) << r.name;
    EXPECT_EQ(layer.source_type(id), r.type) << r.name;
    EXPECT_EQ(layer.source_streamed(id), r.streamed) << r.name;
    // No line in this definition touches pitch or the distances, so these are the values a source
    // has by default.
    EXPECT_FLOAT_EQ(layer.source_param(id, AUD_PARAM_PITCH), 1.0f);
    EXPECT_FLOAT_EQ(layer.source_param(id, AUD_PARAM_MIN_DISTANCE), 10.0f);
    EXPECT_FLOAT_EQ(layer.source_param(id, AUD_PARAM_MAX_DISTANCE), 30.0f);
  }
}

// Only the last part of the path makes the name, so both lines define HIT. The earlier line still
// keeps number 1, which is why the answer is 2. The differing rates prove which of the two files
// was read.
TEST_F(AudPcSources, a_later_line_with_the_same_file_name_replaces_the_earlier) {
  write_wave("sfx/old/hit.wav", 11025);
  write_wave("sfx/new/hit.wav", 22050);
  define("sfx\\old\\hit\nsfx\\new\\hit\n");
  const audSourceId id = layer.load_sound("HIT");
  EXPECT_EQ(id, 2);
  EXPECT_EQ(layer.source_rate(id), 22050);
}

TEST_F(AudPcSources, names_are_found_in_any_case_and_loaded_once) {
  write_wave("sfx/punch.wav");
  define("sfx\\Punch\n");
  // This has to come before the first load_sound, since afterwards the same lookup would find
  // source 1.
  EXPECT_EQ(layer.find_source("punch", false), 0);  // defined, not loaded
  EXPECT_EQ(layer.load_sound("pUnCh"), 1);
  EXPECT_EQ(layer.load_sound("PUNCH"), 1);
  EXPECT_EQ(layer.find_source("Punch", true), 1);
  EXPECT_STREQ(layer.get_source_name(1), "PUNCH");
  EXPECT_STREQ(layer.get_source_name(0), "INVALID");
}

// A failed load is not remembered, so a file may be added later and loaded under its old number.
// The file message shows the upper-cased path, while the lookup message repeats the name as the
// caller spelled it.
TEST_F(AudPcSources, failures_answer_0_with_their_messages) {
  define("sfx\\missing\n");
  EXPECT_EQ(layer.load_sound("nothing_defined"), 0);
  EXPECT_EQ(layer.load_sound("missing"), 0);
  EXPECT_TRUE(said("AUD_PC: Warning, audio file not found: SFX\\MISSING.wav"));
  EXPECT_EQ(layer.find_source("missing", true), 0);
  EXPECT_TRUE(said("Sound not loaded: missing.\n"));
  // The file turns up: the next call loads it.
  write_wave("sfx/missing.wav");
  EXPECT_EQ(layer.load_sound("missing"), 1);

  layer.load_sound_file("sounds\\absent.snd", AUD_LANGUAGE_KEEP);
  EXPECT_TRUE(said("Couldn't load sounds\\absent.snd"));
  // Having been loaded a moment ago does not help: the failed read dropped the earlier
  // definitions, so the name no longer leads to source 1.
  EXPECT_EQ(layer.load_sound("missing"), 0);  // the maps are empty now
}

// The name still leads to number 1 after unloading, but loop and volume 20 were set by reading the
// definition, and loading the sound again does not apply them again. Hence volume 1.0 here, not
// 0.2.
TEST_F(AudPcSources, unloading_keeps_the_names_but_not_the_settings) {
  write_wave("sfx/loop.wav");
  define("sfx\\loop loop volume 20\n");
  ASSERT_EQ(layer.load_sound("loop"), 1);
  layer.unload_all_sources();
  EXPECT_FALSE(layer.source_loaded(1));
  EXPECT_EQ(layer.load_sound("loop"), 1);
  EXPECT_FALSE(layer.source_loops(1));
  EXPECT_FLOAT_EQ(layer.source_param(1, AUD_PARAM_VOLUME), 1.0f);
}

TEST_F(AudPcSources, source_params_set_the_defaults_of_new_instances) {
  write_wave("sfx/a.wav");
  define("sfx\\a\n");
  const audSourceId id = layer.load_sound("a");
  layer.set_source_param(id, AUD_PARAM_VOLUME, 0.25f);
  layer.set_source_param(id, AUD_PARAM_MAX_DISTANCE, 99.0f);
  // Neither the parameter number 9 nor source 0 on the next line may disturb the two values set
  // above, which the new instance must still receive.
  layer.set_source_param(id, 9, 5.0f);
  layer.set_source_param(0, AUD_PARAM_VOLUME, 5.0f);
  const audInstanceId in = layer.new_instance(id);
  EXPECT_FLOAT_EQ(layer.get_sound_param(in, AUD_PARAM_VOLUME), 0.25f);
  EXPECT_FLOAT_EQ(layer.get_sound_param(in, AUD_PARAM_MAX_DISTANCE), 99.0f);
}

TEST_F(AudPcSources, more_than_4095_lines_define_4095_sounds) {
  std::string text;
  for (int i = 1; i <= 4100; ++i) text += "s\\n" + std::to_string(i) + "\n";
  define(text);
  EXPECT_EQ(layer.source_count(), 4095);
  write_wave("s/n4095.wav");
  // This file exists, so the 0 for n4096 below comes from the limit on sounds and not from a
  // missing file.
  write_wave("s/n4096.wav");
  EXPECT_EQ(layer.load_sound("n4095"), 4095);
  EXPECT_EQ(layer.load_sound("n4096"), 0);
}

// The tree of one sound in every candidate folder; each row removes the copies it should not see.
class AudPcLanguages : public aud_fixture {};

// The order is language folder with PC, plain PC, language folder, then sfx itself. With language
// 8, for example, RDENG/PC/ wins over PC/ and RDENG/. Since every copy has its own sample rate,
// the rate of the loaded source tells which folder it came from.
TEST_F(AudPcLanguages, the_file_comes_from_the_first_of_four_candidate_folders) {
  struct row {
    // Index of the language: 1 looks in ENGLISH and 8 in RDENG.
    int32_t language;
    std::vector<std::string> present;  // folders under sfx/ holding X.wav
    uint32_t expected_rate;            // each folder's copy has its own rate
  };
  const std::vector<std::pair<std::string, uint32_t>> copies = {
      {"ENGLISH/PC/", 11025}, {"PC/", 16000}, {"ENGLISH/", 22050}, {"", 44100}, {"RDENG/", 8000},
      {"RDENG/PC/", 12000}};
  const row rows[] = {
      {1, {"ENGLISH/PC/", "PC/", "ENGLISH/", "", "RDENG/"}, 11025},
      {1, {"PC/", "ENGLISH/", ""}, 16000},
      {1, {"ENGLISH/", ""}, 22050},
      {1, {""}, 44100},
      {8, {"ENGLISH/PC/", "RDENG/", ""}, 8000},  // the English copy is never a candidate
      {8, {"ENGLISH/PC/", ""}, 44100},
      {8, {"RDENG/PC/", "PC/", "RDENG/"}, 12000},
  };
  for (const row& r : rows) {
    // Each row gets a new tree, so copies written for an earlier row cannot be found by a later
    // one.
    temp_folder tree;
    layer.set_sound_root((tree.engine() + "data").c_str());
    for (const auto& [sub, rate] : copies) {
      if (std::find(r.present.begin(), r.present.end(), sub) == r.present.end()) continue;
      tools::wave_layout w;
      w.samples_per_second = rate;
      w.data = tools::sine_samples(440, 0.5, rate, 100);
      tree.write("data/sfx/" + sub + "X.wav", tools::wave_bytes(w));
    }
    tree.write("data/sounds/global.snd", "sfx\\x\n");
    // x is number 1 in every row. Unloading first makes the load below read this row's file,
    // whatever the previous row left behind.
    layer.unload_all_sources();
    layer.load_sound_file("sounds\\global.snd", r.language);
    const audSourceId id = layer.load_sound("x");
    ASSERT_NE(id, 0) << r.language;
    EXPECT_EQ(layer.source_rate(id), static_cast<int>(r.expected_rate)) << r.language << " " << r.present.size();
  }
}

TEST_F(AudPcLanguages, language_12_keeps_the_current_folder) {
  folder.write("data/sounds/a.snd", "x\n");
  layer.load_sound_file("sounds\\a.snd", 9);
  layer.load_sound_file("sounds\\a.snd", AUD_LANGUAGE_KEEP);
  EXPECT_EQ(layer.language_index(), 9);
}

// Case does not matter. Here 0 is the index of a known name, "none", and not the sign of a failed
// lookup as it is for sound ids; an unknown name answers 12.
TEST_F(AudPcLanguages, languages_by_name) {
  EXPECT_EQ(layer.get_language_by_name("english"), 1);
  EXPECT_EQ(layer.get_language_by_name("RDSPA"), 11);
  EXPECT_EQ(layer.get_language_by_name("none"), 0);
  EXPECT_EQ(layer.get_language_by_name("KLINGON"), 12);
}

TEST_F(AudPcLanguages, a_streamed_source_keeps_the_path_of_its_localised_file) {
  folder.write("data/music/FRENCH/theme.bik", "x");
  // The 2 selects FRENCH. Only theme has a file there; gone has none in any folder, so its path
  // below falls back to the plain music folder.
  define("music\\theme bink\nmusic\\gone bink\n", 2);
  const audSourceId theme = layer.load_sound("theme");
  const audSourceId gone = layer.load_sound("gone");
  ASSERT_NE(theme, 0);
  ASSERT_NE(gone, 0);  // not looked for until played
  // The path is the definition line's, upper-cased; the files are found in any case.
  const std::string root = folder.engine() + "data";
  EXPECT_EQ(layer.source_stream_path(theme), root + "\\MUSIC\\FRENCH\\THEME.bik");
  EXPECT_EQ(layer.source_stream_path(gone), root + "\\MUSIC\\GONE.bik");
  // A streamed source holds no sample data in memory, only the path.
  EXPECT_EQ(layer.source_data_size(theme), 0u);
}

// The WAVE reader on its own.
struct wave_case {
  const char* name;
  std::string bytes;
  bool ok;
  // Null skips the check and does not demand silence. A message may also come with success, as in
  // the 18-byte format case.
  const char* message;  // printed, or null
};

std::string print_log;
void log_print(const char* text, void*) { print_log += text; }

TEST(AudWave, canonical_files_and_their_faults) {
  tools::wave_layout good;
  good.data = "\x01\x02\x03\x04";
  tools::wave_layout listed = good;
  // The data chunk then starts at 36 + 8 + 5 = 49. A reader that rounded chunk sizes up to even
  // would look at 50 and miss it.
  listed.chunks_before_data = {{"LIST", "abcde"}};  // odd size, not padded
  tools::wave_layout adpcm = good;
  adpcm.format_tag = 2;
  tools::wave_layout past_end = good;
  // The header claims 400 bytes where 4 follow.
  past_end.data_size = 400;
  tools::wave_layout long_format = good;
  long_format.format_size = 18;
  std::string long_format_bytes = tools::wave_bytes(long_format);
  // Offset 36 is the end of a 16-byte format chunk: 12 bytes of RIFF header, 8 of chunk header, 16
  // of fields. The length 2 is needed because the literal would otherwise end at its first zero.
  long_format_bytes.insert(36, "\0\0", 2);  // the extra size field the chunk says it holds
  // The good file with one little-endian field of the format chunk replaced.
  const auto with_field = [&](size_t offset, uint32_t value, int bytes) {
    std::string b = tools::wave_bytes(good);
    // Lowest byte first: 0x7FFFFFFF at offset 24 is written as FF FF FF 7F.
    for (int i = 0; i < bytes; ++i) b[offset + i] = static_cast<char>(value >> (8 * i));
    return b;
  };
  // The format fields start at offset 20 with the two-byte tag, which puts channels at 22, rate at
  // 24, block alignment at 32 and bits at 34. Each helper changes one field and leaves the others,
  // so a row can also contradict its neighbours: block alignment 4 with mono 16-bit sound, whose
  // frame is 2 bytes.
  const auto with_channels = [&](uint32_t n) { return with_field(22, n, 2); };
  const auto with_rate = [&](uint32_t n) { return with_field(24, n, 4); };
  const auto with_bits = [&](uint32_t n) { return with_field(34, n, 2); };
  const auto with_block = [&](uint32_t n) { return with_field(32, n, 2); };
  tools::wave_layout stereo = good;
  stereo.channels = 2;
  stereo.data = "\x01\x02\x03\x04\x05\x06\x07\x08";
  const char* const not_pcm = "Wave file format is not PCM sound.\n";
  // Keeps everything up to the end of the format chunk, then adds a well-formed chunk of 4 bytes
  // under another tag. The reader has to step over it and reach the end without finding data.
  std::string no_data = tools::wave_bytes(good).substr(0, 36);
  no_data += "junk";
  no_data += std::string("\x04\0\0\0abcd", 8);

  const wave_case cases[] = {
      {"canonical", tools::wave_bytes(good), true, nullptr},
      {"chunk before data", tools::wave_bytes(listed), true, nullptr},
      {"not RIFF", "RIFX" + tools::wave_bytes(good).substr(4), false, "Invalid wave file.\n"},
      {"not WAVE", tools::wave_bytes(good).replace(8, 4, "AVI "), false, "RIFF file is not WAVE.\n"},
      {"no format", tools::wave_bytes(good).replace(12, 4, "fmtx"), false, "Wave file missing format section.\n"},
      {"not PCM", tools::wave_bytes(adpcm), false, "Unexpected wave format."},
      {"cut at 20 bytes", tools::wave_bytes(good).substr(0, 20), false, nullptr},
      {"cut at 40 bytes", tools::wave_bytes(good).substr(0, 40), false, "Wave file missing data chunk."},
      {"data past the end", tools::wave_bytes(past_end), false, "Wave file data chunk runs past the end of the file.\n"},
      {"0 channels", with_channels(0), false, not_pcm},
      {"65535 channels", with_channels(65535), false, not_pcm},
      {"rate 0", with_rate(0), false, not_pcm},
      {"rate 0x7FFFFFFF", with_rate(0x7FFFFFFF), false, not_pcm},
      {"0 bits", with_bits(0), false, not_pcm},
      {"13 bits", with_bits(13), false, not_pcm},
      {"block alignment 0", with_block(0), false, not_pcm},
      {"block alignment of two frames", with_block(4), false, not_pcm},
      {"stereo", tools::wave_bytes(stereo), true, nullptr},
      {"no data chunk", no_data, false, "Wave file missing data chunk."},
      {"18-byte format", long_format_bytes, true, "Format chunk is wrong size.\n"},
      {"empty", "", false, "Invalid wave file.\n"},
  };
  for (const wave_case& c : cases) {
    print_log.clear();
    aud_wave wave;
    const bool ok = aud_read_wave(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), wave,
                                  log_print, nullptr);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (c.message != nullptr) {
      EXPECT_NE(print_log.find(c.message), std::string::npos) << c.name << ": " << print_log;
    }
    if (ok) {
      const bool two = wave.channels == 2;
      EXPECT_EQ(wave.channels, two ? 2 : 1) << c.name;
      EXPECT_EQ(wave.samples_per_second, 22050u) << c.name;
      EXPECT_EQ(wave.average_bytes_per_second, two ? 88200u : 44100u) << c.name;
      // Stops the test on a wrong size, so that the comparison below does not read past shorter
      // data.
      ASSERT_EQ(wave.data_size, two ? 8u : 4u) << c.name;
      EXPECT_EQ(std::memcmp(wave.data, "\x01\x02\x03\x04", 4), 0) << c.name;
    }
  }
}

TEST_F(AudPcSources, a_malformed_wave_file_leaves_the_source_unloaded_and_is_named) {
  tools::wave_layout w;
  w.data = "\x01\x02";
  std::string no_channels = tools::wave_bytes(w);
  // Offset 22 is the low byte of the channel count; clearing it turns mono into 0 channels.
  no_channels[22] = 0;
  tools::wave_layout long_data = w;
  long_data.data_size = 1000;
  folder.write("data/sfx/bad.wav", "RIFF\x10\0\0\0WAVEfmt ");
  folder.write("data/sfx/mute.wav", no_channels);
  folder.write("data/sfx/long.wav", tools::wave_bytes(long_data));
  define("sfx\\bad\nsfx\\mute\nsfx\\long\n");
  const char* const names[] = {"bad", "mute", "long"};
  for (int i = 0; i < 3; ++i) {
    messages().clear();
    EXPECT_EQ(layer.load_sound(names[i]), 0) << names[i];
    // The line still owns its number after the failure, so source i + 1 can be asked about and
    // must not count as loaded.
    EXPECT_FALSE(layer.source_loaded(i + 1)) << names[i];
    // The extension is added in lower case to the upper-cased path, so it must stay out of
    // upper_case.
    const std::string file = "SFX\\" + upper_case(names[i]) + ".wav";
    EXPECT_TRUE(said("AUD_PC: Warning, bad audio file: " + file)) << names[i];
  }
}

// The definition parser on its own: keywords only in lower case, found inside longer words.
class recording_sink : public aud_definition_sink {
public:
  // All callbacks append to one string, so comparing it checks their order as well as their
  // values.
  void sound_line(const char* path) override { log += std::string("[") + path + "]"; }
  void option(aud_definition_option option, int value) override {
    log += "<" + std::to_string(option) + ":" + std::to_string(value) + ">";
  }
  void include(const char* name) override { log += std::string("{") + name + "}"; }
  void include_too_long(size_t length) override { log += "{" + std::to_string(length) + " characters}"; }
  std::string log;
};

// The parser passes on what it finds without judging it: volume-3 gives -3, and volumes, with no
// number after it, gives 0. Sound paths are upper-cased but include names are not. One word can
// hold two options, as musicbink does, and a keyword before the first sound line is dropped. An
// include name that is too long is reported by length alone, and the options after it are still
// read.
TEST(AudDefinitions, the_scan_finds_keywords_anywhere_after_the_path) {
  struct row {
    const char* text;
    const char* expected;
  };
  const row rows[] = {
      {"a\\b", "[A\\B]"},
      {"a\\b\nc", "[A\\B][C]"},
      {"x volume   75", "[X]<1:75>"},
      {"x volume-3", "[X]<1:-3>"},
      {"x volumes", "[X]<1:0>"},
      {"x LOOP Loop loop", "[X]<0:0>"},
      {"x;loop", "[X]<0:0>"},
      {"; loop\n", ""},
      {"x bloopy", "[X]<0:0>"},
      {"#inc b.snd voice", "{b.snd}<4:0>"},
      {"x\tmusicbink", "[X]<3:0><5:0>"},
      {"#inc 0123456789012345678901234567890123456789012345678901234567890123 loop", "{64 characters}<0:0>"},
  };
  for (const row& r : rows) {
    recording_sink sink;
    aud_parse_definitions(r.text, std::strlen(r.text), sink);
    EXPECT_EQ(sink.log, r.expected) << r.text;
  }
}

}  // namespace
}  // namespace zv
