/*
 * Derives the animal's two entity files from the walker's text: the .ent is the walker's character
 * text as it stands, the .enx its extension text with one more sound group spliced in.
 */
#include "tools/anmx/yard_animal.h"

#include <filesystem>

#include "tools/anmx/anmx_writer.h"
#include "tools/anmx/walker.h"
#include "tools/wave/sample_animal_sounds.h"

namespace zv::tools::walker {

std::string yard_animal_extension_file() {
  std::string text = extension_file();
  // The call joins the walker's voice lines, before the sound groups' list closes.
  const std::string closing = "  chunkend\nchunkend\n";
  // The last match counts, so an earlier pair of closing lines cannot catch the insertion.
  // Inserting at its start keeps the group inside both chunks.
  const size_t at = text.rfind(closing);
  if (at == std::string::npos) return text;
  const voice_line& howl = animal_howl;
  text.insert(at, std::string("    soundgrp: name ") + howl.group + " voice sound: file sounds\\" + howl.file +
                      " chunkend chunkend\n");
  return text;
}

bool write_yard_animal(const std::string& data_folder) {
  const std::filesystem::path entities = std::filesystem::path(data_folder) / entity_folder;
  // A failed .ent ends the call, and the .enx is then not tried.
  return write_file((entities / (std::string(yard_animal) + ".ent")).string(), char_file()) &&
         write_file((entities / (std::string(yard_animal) + ".enx")).string(), yard_animal_extension_file());
}

}  // namespace zv::tools::walker
