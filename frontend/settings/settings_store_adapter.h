#pragma once
// The settings_store that game_settings installs while it is the instance.

#include "frontend/settings_store.h"

namespace zv {

settings_store& game_settings_store();

}  // namespace zv
