// The brush tool and its use: a ray from the player's eyes finds the node, position 1 moves
// there, and the bound command runs on it without the confirmation step, its count messages
// held back.

#include <cctype>
#include <set>

#include "engine/content/item_def.h"
#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/raycast.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_brush/blockwright_brush.h"

namespace blockwright_brush {

using engine::ItemStack;
using engine::ObjectRef;
using engine::PointedThing;

namespace {

// Puts a filter in front of the shared message channel for as long as it lives: messages
// that begin with a digit (the counts the commands report) are dropped. The channel in place
// before is put back on every way out, exceptions included.
class CountFilter {
 public:
  explicit CountFilter(blockwright::Blockwright& bw) : bw_(bw), saved_(bw.player_notify) {
    auto inner = saved_;
    bw_.player_notify = [inner](const std::string& name, const std::string& message) {
      if (!message.empty() && std::isdigit(static_cast<unsigned char>(message[0]))) return;
      if (inner) inner(name, message);
    };
  }
  ~CountFilter() { bw_.player_notify = std::move(saved_); }
  CountFilter(const CountFilter&) = delete;
  CountFilter& operator=(const CountFilter&) = delete;

 private:
  blockwright::Blockwright& bw_;
  std::function<void(const std::string&, const std::string&)> saved_;
};

}  // namespace

void BlockwrightBrush::register_tool() {
  engine::ItemDef brush;
  brush.type = engine::ItemType::Tool;
  brush.description = "Blockwright Brush";
  brush.inventory_image = "blockwright_brush.png";
  brush.stack_max = 1;
  brush.range = 0;  // the brush points at nothing: it casts its own, longer ray
  brush.on_use = [this](ItemStack itemstack, ObjectRef user,
                        const PointedThing&) -> std::optional<ItemStack> {
    if (user.valid() && user.is_player()) use(itemstack, user);
    return std::nullopt;  // the brush stays as it is
  };
  server().content().register_tool(":" + std::string(BRUSH_ITEM), std::move(brush));
}

std::vector<std::string> BlockwrightBrush::missing_privs(const std::string& name,
                                                         const std::string& command) {
  // The registry entry's privileges and those of the chat command the entry goes by: what
  // typing the command would be checked against.
  engine::PrivSet needed;
  if (auto it = bw().registered_commands.find(command); it != bw().registered_commands.end())
    needed.insert(it->second->privs.begin(), it->second->privs.end());
  if (const engine::ChatCommandDef* chat = server().chat().find("/" + command))
    needed.insert(chat->privs.begin(), chat->privs.end());
  return server().check_player_privs(name, needed);
}

bool BlockwrightBrush::needs_server_privilege(const std::string& command,
                                              const std::string& params) {
  auto needs = [this](const std::string& cmd) {
    auto it = bw().registered_commands.find(cmd);
    if (it != bw().registered_commands.end() && it->second->privs.count("server")) return true;
    const engine::ChatCommandDef* chat = server().chat().find("/" + cmd);
    return chat && chat->privs.count("server") != 0;
  };
  if (needs(command)) return true;
  // A command named among the parameters (cubeapply's) counts as well. Words are split at
  // every kind of white space, as the commands' parsers read them (a tab separates too).
  size_t i = 0;
  while (i < params.size()) {
    while (i < params.size() && std::isspace(static_cast<unsigned char>(params[i]))) ++i;
    size_t j = i;
    while (j < params.size() && !std::isspace(static_cast<unsigned char>(params[j]))) ++j;
    if (j > i && needs(engine::to_lower(params.substr(i, j - i)))) return true;
    i = j;
  }
  return false;
}

void BlockwrightBrush::use(const ItemStack& brush, ObjectRef user) {
  const std::string name = user.get_player_name();
  const std::string& command = brush.meta().get_string("command");
  if (command.empty()) {
    bw().player_notify(name,
                       S_("This brush is not bound, use //brush to bind a command to it."));
    return;
  }
  auto it = bw().registered_commands.find(command);
  // A command that is gone (or, for metadata written by other means than //brush, one that
  // does not work on position 1 alone) does nothing.
  if (it == bw().registered_commands.end() || it->second->require_pos != 1) return;
  std::shared_ptr<blockwright::CommandDef> def = it->second;

  // Brushes travel through chests and hands: work that needs the server privilege (code
  // commands, directly or as the command cubeapply runs) runs only for the player who bound
  // it, never as someone else's code in the clicker's name.
  const std::string& owner = brush.meta().get_string("owner");
  if (owner != name && needs_server_privilege(command, brush.meta().get_string("params"))) {
    bw().player_notify(name, S_("This brush was bound by @1 to a command that needs the server "
                                "privilege; bind it yourself with //brush to use it.",
                                owner.empty() ? std::string("someone else") : owner));
    return;
  }

  std::vector<std::string> missing = missing_privs(name, command);
  if (!missing.empty()) {
    bw().player_notify(name, S_("Missing privileges: @1", engine::join(missing, ", ")));
    return;
  }

  const engine::Vec3 eye =
      user.get_pos() + engine::Vec3(0, user.get_properties().eye_height, 0);
  const engine::Vec3 far = eye + user.get_look_dir() * BRUSH_MAX_DIST;
  engine::Raycast ray(server().map(), eye, far, /*objects=*/false, /*liquids=*/true);
  std::optional<PointedThing> hit;
  while (auto next = ray.next()) {
    if (next->is_node()) {
      hit = next;
      break;
    }
  }
  if (!hit) {
    bw().player_notify(name, S_("Too far away."));
    return;
  }

  const engine::Pos pos = hit->under;
  bw().pos1[name] = pos;
  bw().pos2.erase(name);
  if (bw().marker_update) bw().marker_update(name);

  CountFilter filter(bw());
  blockwright::ParseResult parsed = def->parse(brush.meta().get_string("params"));
  if (!parsed.ok) return;
  server().log().action(name + " uses Blockwright brush (//" + command + ") at " +
                        engine::pos_to_string(pos));
  // Straight to the command's work: no confirmation, and the message it answers is not shown.
  def->func(name, parsed.values);
}

}  // namespace blockwright_brush
