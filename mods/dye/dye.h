#pragma once
// The colour vocabulary of the game: fifteen colours, one dye item per colour, and the
// recipes that make dyes from flowers, coal and blueberries and by mixing two dyes.
//
// Other packages name a colour through the group "color_" + name: every dye is in it, and
// so is every flower of that colour.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/translator.h"
#include "engine/server/package.h"

namespace dye {

// One colour: its name ("dark_grey") and its description ("Dark Grey", untranslated: the
// texts built from it are translated whole).
struct DyeColour {
  std::string name;
  std::string description;
};

class Dye final : public engine::Package {
 private:
  engine::Translator S_{"dye"};

 public:
  explicit Dye(engine::Server& server);
  std::string_view name() const override { return "dye"; }
  void load() override;

  // The fifteen colours in registration order (white first, pink last); fixed for the
  // life of the server.
  const std::vector<DyeColour> dyes;
};

}  // namespace dye
