#pragma once
// The script machine's level_scripts (script/level_scripts.h): the level's script_executable.

#include "script/level_scripts.h"
#include "script/script_executable.h"

namespace zv {

class executable_level_scripts : public level_scripts {
public:
  void run(float dt, bool force) override { executable.run(dt, force); }
  bool run_to_completion(const char* object_name, void (*after_pass)()) override;
  void run_instance(script_object_instance* instance) override;

  script_executable executable;
};

// Installs the script machine's entries of level_script_services.
void install_level_scripts();

}  // namespace zv
