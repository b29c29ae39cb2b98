#pragma once
// One wool node per colour of the dye package, and the recipe that dyes any wool.

#include <string_view>

#include "engine/core/translator.h"
#include "engine/server/package.h"

namespace wool {

class Wool final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "wool"; }
  void load() override;

 private:
  engine::Translator S_{"wool"};
};

}  // namespace wool
