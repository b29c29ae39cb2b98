#pragma once
// The brush: a tool that remembers one editing command and its parameters in its own item
// metadata ("command", "params", "description") and runs that command at the node the player
// looks at, up to BRUSH_MAX_DIST nodes away, on every left click. //brush binds the command
// in the player's hand; only registered commands that need exactly position 1 can be bound.
//
// The metadata travels with the item and may have been written by anyone: it is read as
// data only. A use runs nothing but a registered one-position command of the shared
// registry, after the same privilege check as typing that command, with the parameters
// going through that command's own parser. //brush also stores "owner", the binding player:
// a brush bound to work that needs the `server` privilege (code, directly or as the command
// //cubeapply runs) runs only for that player, so code typed by one player never runs in
// the name of another who was handed the brush.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace blockwright {
class Blockwright;
}

namespace blockwright_brush {

class BlockwrightBrush final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "blockwright_brush"; }
  // Registers the tool blockwright:brush and the command //brush.
  void load() override;

  // How far the brush's ray reaches, in nodes.
  static constexpr double BRUSH_MAX_DIST = 150;
  static constexpr std::string_view BRUSH_ITEM = "blockwright:brush";

  // Splits the //brush parameter text into the command name and its parameter text: a run of
  // non-blank characters, blanks, then the rest; a text without that shape is the command
  // alone. Nothing for an empty text.
  static std::optional<std::pair<std::string, std::string>> split_binding(std::string_view text);

  // Binds (or, for "none", clears) the brush the player holds; answers through the shared
  // message channel.
  void bind(const std::string& name, const std::string& command, const std::string& params);
  // A left click with the brush: runs the bound command at the node the ray from the
  // player's eyes hits.
  void use(const engine::ItemStack& brush, engine::ObjectRef user);

 private:
  blockwright::Blockwright& bw() const { return *bw_; }
  void register_tool();
  void register_brush_command();
  // The privileges the player lacks for the command, as typing it would check them.
  std::vector<std::string> missing_privs(const std::string& name, const std::string& command);
  // Whether the bound command, or a command named in its parameters, needs "server".
  bool needs_server_privilege(const std::string& command, const std::string& params);

  blockwright::Blockwright* bw_ = nullptr;
  engine::Translator S_{"blockwright_brush"};
};

}  // namespace blockwright_brush
