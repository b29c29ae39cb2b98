#include "engine/server/package.h"

namespace engine {

// Engine tests and benchmarks load no game packages.
const PackageCatalog& game_catalog() {
  static const PackageCatalog empty;
  return empty;
}

}  // namespace engine
