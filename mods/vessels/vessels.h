#pragma once
// Empty vessels that can be placed as small decorative nodes, glass fragments to recycle
// glass, and the vessels shelf: a wooden storage node of sixteen slots for vessels only.
//
// The package offers nothing to other packages but its registered names.

#include <string_view>

#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/server/package.h"

namespace vessels {

class Vessels final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "vessels"; }
  void load() override;

 private:
  void register_shelf();  // shelf.cpp
  // Rewrites the shelf's form (an image on each empty slot) and hover text from its list.
  void update_vessels_shelf(engine::Pos pos);
  void register_vessels();
  void register_recipes();

  engine::Translator S_{"vessels"};
};

}  // namespace vessels
