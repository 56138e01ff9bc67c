/*
 * Moves a talking entity's mouth from a file of amplitude bytes. Creating an entry reads and
 * checks the whole file, then loads the mouth animation; starting it rewinds its time. The list's
 * update then steps the playing entries: each turns its time into a position between two samples,
 * blends them and plays the mouth animation from the matching time, until the samples run out.
 */
#include "visual/anim/lipsync.h"

#include <cmath>
#include <cstring>

#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "visual/anim/anim_flags.h"
#include "visual/anim/anmx_format.h"

namespace zv {

namespace vf = voq_format;

LipSyncData::LipSyncData(const lipsync_request& request, int list_index)
    : talker(request.talker), file_name(request.file_name), anim_name(request.anim_name), index(list_index) {}

bool LipSyncData::load() {
  path_parts parts;
  split_path(parts, file_name);
  file_manager* files = file_manager::instance;
  const int32_t handle = files != nullptr ? files->open_parts(parts) : -1;
  if (handle < 0) {
    warningf("LipSyncData : Unable to find %s", file_name.c_str());
    return false;
  }
  found = true;
  // Closed however parse ends (a fatal report that returns, under a test's or harness's trap).
  struct closer {
    file_manager* files;
    int32_t handle;
    ~closer() { files->close(handle); }
  };
  bool parsed;
  {
    const closer close_at_end{files, handle};
    parsed = parse(handle);
  }
  if (!parsed) {
    warningf("LipSyncData : Unable to Load %s", file_name.c_str());
    return false;
  }
  if (entity* e = talker.get()) e->load_anim(anim_name);
  return true;
}

bool LipSyncData::parse(int32_t handle) {
  file_manager& files = *file_manager::instance;
  const int32_t size = files.get_size(handle);
  contents.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  if (size > 0 && files.read(handle, contents.data(), size) != size) return false;
  // A file of no or negative size skips the read and is caught here; the length is tested first,
  // so memcmp never sees a shorter buffer.
  if (contents.size() < static_cast<size_t>(vf::samples_at) || std::memcmp(contents.data(), vf::tag, 4) != 0) {
    fatal_errorf("%s not valid voq file", file_name.c_str());
  }
  if (contents[vf::version_at] != vf::version) fatal_errorf("%s not version 1.00", file_name.c_str());
  rate = contents[vf::rate_at];
  loaded = true;
  if (rate == 0) debug_print("LipSync: Sample Rate set to zero on VOQ file [%s}", file_name.c_str());
  seconds_per_sample = rate != 0 ? 1.0f / static_cast<float>(rate) : 0.0f;
  return true;
}

void LipSyncData::update(float step) {
  time += step;
  const int64_t samples = static_cast<int64_t>(contents.size()) - vf::samples_at;
  // Blending needs sample i + 1 as well as i, so the entry ends one short of the count: with 4
  // samples, position 2.9 blends samples 2 and 3, while 3.0 ends it.
  const float position = time * static_cast<float>(rate);
  // Compared in doubles, so that no position past the samples (nor NaN) is let in.
  if (rate == 0 || !(static_cast<double>(position) + 1.0 < static_cast<double>(samples))) {
    playing = false;
    return;
  }
  const float at = position > 0.0f ? position : 0.0f;
  const int32_t i = ftol_truncate(at);
  const uint8_t* s = contents.data() + vf::samples_at;
  const float a = s[i];
  const float b = s[i + 1];
  const int32_t v = ftol_truncate(a + (at - static_cast<float>(i)) * (b - a));
  entity* e = talker.get();
  if (e == nullptr || e->is_hero()) return;
  uint32_t flags = play_flag::SKIP_OWN_ENTITY | play_flag::BLEND_IN;
  // A louder next sample plays backward, towards the open mouth. The start time falls as the
  // amplitude grows: 0 gives 0.99 and 255 gives 0.49. A quarter of the way from 100 to 200, v is
  // 125, which starts near 0.745 in reverse.
  if (b > static_cast<float>(v)) flags |= play_flag::REVERSE;
  e->play_anim(ANIM_LIPSYNC_A, anim_name, 0.99f - static_cast<float>(v) / 510.0f, flags, -1);
}

int lipsync_list::create(const lipsync_request& request) {
  // Entries are only ever appended, so the size before the push is the new entry's lasting
  // position.
  const int index = size();
  entries_.push_back(std::make_unique<LipSyncData>(request, index));
  return entries_.back()->load() ? index : -1;
}

bool lipsync_list::start(int index) {
  if (index < 0 || index >= size()) return false;
  LipSyncData& d = entry(index);
  if (!d.found || !d.loaded) return false;
  d.time = 0.0f;
  d.playing = true;
  return true;
}

void lipsync_list::stop(int index) {
  if (index >= 0 && index < size()) entry(index).stop();
}

void lipsync_list::update(float step) {
  // The size is read anew each round, so an entry appended during an update cannot break the loop.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->playing) entries_[i]->update(step);
  }
}

}  // namespace zv
