// Sound definition files, the source table and the audio files of the sources.
#include <strings.h>

#include <cstring>

#include "hwl/sound/aud_files.h"
#include "hwl/sound/aud_pc.h"

namespace zv {

namespace {

// Folds a to z only and leaves other bytes as they are, whatever the locale. Null gives an empty
// string, and text past the limit is cut.
node_string upper(const char* text, size_t limit) {
  node_string s;
  for (size_t i = 0; text != nullptr && text[i] != '\0' && i < limit; ++i) {
    const char c = text[i];
    s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return s;
}

}  // namespace

// Turns the parsed lines of one definition file into the maps and the source settings.
class aud_pc::definition_reader final : public aud_definition_sink {
public:
  // Keeps the name as a bare pointer, so the caller's string must outlive the reader.
  definition_reader(aud_pc& layer, const char* file_name) : layer_(layer), file_name_(file_name) {}

  // Gives each sound line the next source index, starting at 1, and makes it the target of the
  // options that follow.
  void sound_line(const char* path) override {
    if (layer_.source_count_ >= aud_max_sources - 1) {
      // The table has room for 4095 sources; further lines define nothing.
      current_ = 0;
      if (!layer_.overflow_reported_) {
        layer_.audPrintf("AUD ERROR: more than %d sounds, \"%s\" and later lines ignored\n",
                         aud_max_sources - 1, path);
        layer_.overflow_reported_ = true;
      }
      return;
    }
    current_ = ++layer_.source_count_;
    const char* slash = std::strrchr(path, '\\');
    // Sounds are looked up by the last part of their path: SFX\DOORS\OPEN is found as OPEN, while
    // the map keeps the whole path for loading. When two lines end in the same part, the later one
    // replaces the earlier in both maps, though the earlier index stays used. The key is stored as
    // the parser gives it, whereas load_sound and find_source ask in upper case.
    const node_string key = slash != nullptr ? node_string(slash + 1) : node_string(path);
    layer_.path_map_[key] = path;
    layer_.index_map_[key] = current_;
  }

  void option(aud_definition_option option, int value) override {
    // Options ahead of the first sound line, or after the table is full, have no source to go to
    // and are dropped.
    if (current_ == 0) return;
    source_record& s = layer_.sources_[current_];
    switch (option) {
      case AUD_OPTION_LOOP: s.loop = true; break;
      // The file gives volume in percent: 75 is stored as 0.75.
      case AUD_OPTION_VOLUME: s.volume = static_cast<float>(value) * 0.01f; break;
      case AUD_OPTION_AMBIENT: s.type = AUD_TYPE_AMBIENT; break;
      case AUD_OPTION_MUSIC: s.type = AUD_TYPE_MUSIC; break;
      case AUD_OPTION_VOICE: s.type = AUD_TYPE_VOICE; break;
      case AUD_OPTION_BINK: s.streamed = true; break;
    }
  }

  void include(const char* name) override {
    // Included files are listed, not read: the game reads the one file it names. Still, an include
    // of the file itself or of a file that is not there is a fault of the file's author.
    const node_string key = upper(name, 255);
    // The first entry is the file being read; load_sound_file puts it there before parsing, and
    // front() depends on that.
    if (key == layer_.definition_files_.front()) {
      layer_.audPrintf("AUD_PC: Warning, %s includes itself (\"%s\")", file_name_, name);
      return;
    }
    for (const node_string& taken : layer_.definition_files_)
      if (taken == key) return;
    audFileData file;
    // Opened only to learn whether it exists, and released at once.
    if (layer_.audReadFile(name, &file, 0)) {
      layer_.audReleaseFile(&file);
    } else {
      layer_.audPrintf("AUD_PC: Warning, %s includes \"%s\", which is not there", file_name_, name);
    }
    // A missing file is listed as well, so a second include of it returns above without another
    // warning.
    layer_.definition_files_.push_back(key);
  }

  void include_too_long(size_t length) override {
    layer_.audPrintf("AUD_PC: Warning, %s includes a name of %zu characters (at most %zu): refused", file_name_,
                     length, aud_max_definition_name);
  }

private:
  aud_pc& layer_;
  const char* file_name_;
  int32_t current_ = 0;
};

// Replaces all earlier definitions. The maps are emptied before the read, so when the file cannot
// be read no name is known afterwards, and the new language stays set. Before init it does
// nothing.
void aud_pc::load_sound_file(const char* file_name, int32_t language) {
  if (!initialised_) return;
  if (language != AUD_LANGUAGE_KEEP) language_ = language;
  path_map_.clear();
  index_map_.clear();
  definition_files_.clear();
  source_count_ = 0;
  overflow_reported_ = false;
  const node_string name = node_string(file_name != nullptr ? file_name : "").substr(0, aud_max_definition_name);
  audFileData file;
  if (!audReadFile(name.c_str(), &file, 0)) {
    audPrintf("Couldn't load %s", name.c_str());
    return;
  }
  // Must come before the parse, because the reader compares each include with this entry.
  definition_files_.push_back(upper(name.c_str(), 255));
  definition_reader reader(*this, name.c_str());
  aud_parse_definitions(static_cast<const char*>(file.data), file.size, reader);
  audReleaseFile(&file);
}

// Reads the audio on first use; later calls return the same id without touching the disk. A failed
// load leaves the source unloaded, so the next call tries again.
audSourceId aud_pc::load_sound(const char* name) {
  const node_string key = upper(name, 255);
  const auto path = path_map_.find(key);
  if (path == path_map_.end()) return 0;
  const auto index = index_map_.find(key);
  if (index == index_map_.end()) return 0;
  const audSourceId id = index->second;
  if (sources_[id].loaded) return id;
  if (!load_source_data(path->second.c_str(), id)) return 0;
  std::snprintf(sources_[id].name, sizeof sources_[id].name, "%s", key.c_str());
  return id;
}

// Never loads anything: a name that is defined but not yet loaded counts as not found.
audSourceId aud_pc::find_source(const char* name, bool report) {
  const auto index = index_map_.find(upper(name, 255));
  if (index != index_map_.end() && sources_[index->second].loaded) return index->second;
  if (report) audPrintf("Sound not loaded: %s.\n", name != nullptr ? name : "");
  return 0;
}

const char* aud_pc::get_source_name(audSourceId source) {
  if (source <= 0 || source >= aud_max_sources) return "INVALID";
  return sources_[source].name;
}

// Works on a source that is not loaded yet too, but loading then sets both distances afresh and
// keeps only a volume or pitch other than 0.
void aud_pc::set_source_param(audSourceId source, int32_t code, float value) {
  if (source <= 0 || source >= aud_max_sources) return;
  source_record& s = sources_[source];
  switch (code) {
    case AUD_PARAM_VOLUME: s.volume = value; break;
    case AUD_PARAM_PITCH: s.pitch = value; break;
    case AUD_PARAM_MIN_DISTANCE: s.min_distance = value; break;
    case AUD_PARAM_MAX_DISTANCE: s.max_distance = value; break;
    default: break;
  }
}

// The sample block is a raw pointer, so it is freed before the record is overwritten. The reset
// also drops the loop, type, volume and streaming settings taken from the definition file, while
// the name maps stay.
void aud_pc::unload_all_sources() {
  for (int i = 0; i < aud_max_sources; ++i) {
    audFree(sources_[i].data);
    sources_[i] = source_record{};
  }
}

// The place in the table is the language number, so the order must not change: "french" in any
// case gives 2. Null and unknown names give the keep value.
int32_t aud_pc::get_language_by_name(const char* name) {
  static constexpr const char* languages[12] = {"NONE",    "ENGLISH",  "FRENCH",    "GERMAN",
                                                "SPANISH", "JAPANESE", "CANTONESE", "MANDARIN",
                                                "RDENG",   "RDFRE",    "RDGER",     "RDSPA"};
  if (name == nullptr) return AUD_LANGUAGE_KEEP;
  for (int32_t i = 0; i < 12; ++i)
    if (strcasecmp(name, languages[i]) == 0) return i;
  return AUD_LANGUAGE_KEEP;
}

bool aud_pc::load_source_data(const char* path, audSourceId index) {
  source_record& s = sources_[index];
  if (s.loaded) return true;
  const char* slash = std::strrchr(path, '\\');
  const node_string folder = slash != nullptr ? node_string(path, static_cast<size_t>(slash - path + 1)) : node_string();
  node_string file_name = node_string(slash != nullptr ? slash + 1 : path) + ".wav";
  const node_string prefix = sound_root_ + "\\" + folder;
  node_string sub_folder;
  if (s.streamed) {
    file_name.replace(file_name.size() - 4, 4, ".bik");
    if (audFindLocalizedFile(prefix.c_str(), file_name.c_str(), language_, 3, nullptr, &sub_folder) != 0)
      sub_folder.clear();
    // A streamed source is only given its full path, sound root included; whether the file exists
    // is not checked, and the source counts as loaded.
    s.stream_path = sound_root_ + "\\" + folder + sub_folder + file_name;
  } else {
    if (audFindLocalizedFile(prefix.c_str(), file_name.c_str(), language_, 3, nullptr, &sub_folder) != 0)
      sub_folder.clear();
    // Without the sound root, unlike the stream path, as this name goes through audReadFile.
    const node_string file = folder + sub_folder + file_name;
    audFileData bytes;
    if (!audReadFile(file.c_str(), &bytes, 0)) {
      audPlatformPrintf("AUD_PC: Warning, audio file not found: %s", file.c_str());
      return false;
    }
    const bool ok = read_wave(s, static_cast<const uint8_t*>(bytes.data), bytes.size);
    audReleaseFile(&bytes);
    if (!ok) {
      audPlatformPrintf("AUD_PC: Warning, bad audio file: %s", file.c_str());
      return false;
    }
  }
  s.id = index;
  s.loaded = true;
  // Zero stands for not set, so volume and pitch fall back to 1.
  if (s.volume == 0.0f) s.volume = 1.0f;
  if (s.pitch == 0.0f) s.pitch = 1.0f;
  s.min_distance = 10.0f;
  s.max_distance = 30.0f;
  return true;
}

// Parses first and frees the old samples only on success, so a bad file leaves the record as it
// was. The samples are copied because the caller releases the file's bytes right after.
bool aud_pc::read_wave(source_record& s, const uint8_t* bytes, size_t size) {
  aud_wave wave;
  const bool ok = aud_read_wave(
      bytes, size, wave,
      [](const char* text, void* user) { static_cast<aud_pc*>(user)->audPlatformPrintf("%s", text); }, this);
  if (!ok) return false;
  audFree(s.data);
  s.data = nullptr;
  s.format.channels = wave.channels;
  s.format.bits = wave.bits_per_sample;
  s.format.samples_per_second = static_cast<int>(wave.samples_per_second);
  s.block_alignment = wave.block_alignment;
  s.average_bytes_per_second = wave.average_bytes_per_second;
  // An empty wave still asks for one byte rather than a block of size zero.
  s.data = static_cast<uint8_t*>(audAlloc(wave.data_size > 0 ? wave.data_size : 1));
  if (wave.data_size > 0) std::memcpy(s.data, wave.data, wave.data_size);
  s.data_size = wave.data_size;
  return true;
}

}  // namespace zv
