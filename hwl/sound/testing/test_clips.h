#pragma once
// Movie and stream clips for tests, made on the spot with Debian's ffmpeg tool and saved under the
// name asked for (".bik" names too: the movie library probes files by their content).

#include <cstdlib>
#include <string>

namespace zv::testing_support {

// Runs ffmpeg with the arguments before the output file; true when the file was written.
inline bool run_ffmpeg(const std::string& arguments, const std::string& host_file) {
  const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + host_file + "'";
  return std::system(command.c_str()) == 0;
}

// A sound-only clip: a sine of `hz` for `seconds`, 16-bit PCM at 44100 Hz in a WAVE container.
inline bool make_sound_clip(const std::string& host_file, double seconds, int hz = 440) {
  return run_ffmpeg("-f lavfi -i sine=frequency=" + std::to_string(hz) + ":sample_rate=44100:duration=" +
                        std::to_string(seconds) + " -c:a pcm_s16le -f wav",
                    host_file);
}

// A clip of plain colours shown one after another (ffmpeg colour names, each for `each` seconds)
// at `fps`, with a 440 Hz tone, lossless video in an AVI container.
inline bool make_colour_clip(const std::string& host_file, int width, int height, int fps,
                             const std::string& colours_csv, double each) {
  std::string inputs, chain;
  int n = 0;
  size_t at = 0;
  while (at <= colours_csv.size()) {
    size_t comma = colours_csv.find(',', at);
    if (comma == std::string::npos) comma = colours_csv.size();
    inputs += " -f lavfi -i color=c=" + colours_csv.substr(at, comma - at) + ":s=" + std::to_string(width) + "x" +
              std::to_string(height) + ":r=" + std::to_string(fps) + ":d=" + std::to_string(each);
    chain += "[" + std::to_string(n) + ":v]";
    ++n;
    at = comma + 1;
  }
  const double seconds = each * n;
  inputs += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds);
  return run_ffmpeg(inputs + " -filter_complex \"" + chain + "concat=n=" + std::to_string(n) +
                        ":v=1:a=0,format=bgr0[v]\" -map \"[v]\" -map " + std::to_string(n) +
                        ":a -c:v ffv1 -c:a pcm_s16le -f avi",
                    host_file);
}

}  // namespace zv::testing_support
