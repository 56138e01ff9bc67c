// The data files of start-up working together: "GAME.INI" in the working folder, the file manager
// made from its flags, the path file, a chunk file found through a folder group, the text table.
#include <gtest/gtest.h>

#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/config/localizer.h"
#include "core/files/os_file.h"
#include "core/config/startup_options.h"
#include "core/testing/temp_folder.h"

namespace zv {
namespace {

TEST(DataStartUp, options_file_manager_chunk_files_and_texts) {
  testing_support::temp_folder work;
  work.write("GAME.INI", "; test\r\n[flags]\r\nRUN_FROM_STASHES = 0\r\n[strings]\r\nSCENE_NAME = M1city\\city_a\r\n");
  work.write("data/zv_paths.txt", "[.ENT]\r\n\\ENTITIES\\\r\n-ENTITIES\\\r\n");
  work.write("data/Entities/Crate.ent", "entity\n  mass 2.5\n  name \"crate\"\nchunkend\n");
  work.write("data/locales/english.lng", "TITLE = \"Main menu\"\r\n");
  testing_support::working_folder in(work.path());
  set_data_folder(pooled_string(""));

  startup_options options;  // "GAME.INI" of the working folder, before the data folder is set
  EXPECT_STREQ(options.strings[startup_string::SCENE_NAME].c_str(), "M1city\\city_a");

  const pooled_string data = pooled_string(work.engine().c_str()) + "data\\";
  set_data_folder(data);
  file_manager files(file_modes(options));
  EXPECT_FALSE(files.package_mode());
  files.set_root_name(data);
  files.load_path_file(pooled_string("zv_paths.txt"));

  chunk_file crate;  // no folder given: the .ENT group finds it under ENTITIES
  crate.open_existing(pooled_string("crate.ent"), chunk_file::open_read);
  chunk_id id;
  float mass = 0;
  pooled_string name;
  crate.read_id(id);
  EXPECT_TRUE(id == "entity");
  crate.read_id(id);
  crate.read_float(mass);
  crate.read_id(id);
  crate.read_string(name);
  crate.read_id(id);
  EXPECT_TRUE(id == chunk_end_id);
  EXPECT_EQ(mass, 2.5f);
  EXPECT_STREQ(name.c_str(), "crate");
  EXPECT_STREQ(crate.get_filename().c_str(), "CRATE");

  localizer texts;
  texts.load();
  pooled_string title;
  EXPECT_TRUE(texts.resolve(pooled_string("$TITLE"), title));
  EXPECT_STREQ(title.c_str(), "Main menu");
  set_data_folder(pooled_string(""));
}

}  // namespace
}  // namespace zv
