#pragma once
// The one exception type of the storage code: a database or world file that cannot be opened,
// read or written. Its message names the file and what went wrong.

#include <stdexcept>

namespace engine {

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace engine
