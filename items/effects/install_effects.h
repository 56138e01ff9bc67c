#pragma once
// install_effects: fills the effect hooks that level objects, the hero and the AI call with the
// shared-cache effects, and the entity source with the entity maker and the world. Main thread only.

namespace zv {

void install_effects();

}  // namespace zv
