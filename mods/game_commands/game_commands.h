#pragma once
// The "killme" chat command: kills the calling player when damage is on, and otherwise puts
// the player where a respawn would.

#include <string>
#include <string_view>

#include "engine/core/translator.h"
#include "engine/server/chat_commands.h"
#include "engine/server/package.h"

namespace game_commands {

class GameCommands final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "game_commands"; }
  void load() override;

 private:
  engine::ChatCommandResult killme(const std::string& name);

  engine::Translator S{"game_commands"};
};

}  // namespace game_commands
