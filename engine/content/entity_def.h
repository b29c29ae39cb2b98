#pragma once
// Entity definitions: the initial properties and the factory of the entity's C++ class.

#include <functional>
#include <memory>
#include <string>

#include "engine/content/extension.h"
#include "engine/content/object_properties.h"

namespace engine {

class Entity;  // engine/objects/entity.h

struct EntityDef {
  std::string name;   // set by the registry
  std::string owner;  // the registering package
  ObjectProperties initial_properties;
  // Makes a fresh instance for each activation. Re-registering a name replaces it; the new
  // factory may create a class that wraps the previous one.
  std::function<std::unique_ptr<Entity>()> factory;
  Extensions ext;
};

}  // namespace engine
