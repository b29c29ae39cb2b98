// The fireflies, the bug net, the firefly in a bottle and their decorations.

#include "mods/fireflies/fireflies.h"

namespace fireflies {

void Fireflies::load() {
  register_fireflies();
  register_bug_net();
  register_bottle();
  register_decorations();
}

}  // namespace fireflies
