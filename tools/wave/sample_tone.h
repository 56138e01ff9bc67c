#pragma once
// A sample sound of the game: a sound group and its clip, a pure tone of its own pitch written into
// "sounds\" and declared in "sounds\global.snd". Each is a whole number of cycles in a frame of
// 1/60 s, so a test tells the sounds apart by the pitch it hears.

namespace zv::tools {

struct sample_tone {
  const char* group;  // the sound group
  const char* file;   // under "sounds\", without extension
  double hz;
  double amplitude;   // of full scale
  double seconds;
};

}  // namespace zv::tools
