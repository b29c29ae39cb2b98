// The entry: the brush tool, then //brush through the editing family's command registry.

#include <cctype>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_brush/blockwright_brush.h"

namespace blockwright_brush {

using blockwright::CommandDef;
using blockwright::CommandResult;
using blockwright::ParseResult;
using engine::Value;

namespace {

// Registers the brush tool and //brush, which stores another command in the metadata of the brush
// the player holds. The parse step splits the typed text into a command word and its parameters,
// and the func passes both to bind. That method checks the held item, then the command, then the
// parameters, and rewrites the brush only when all three pass, so a refused binding leaves the
// earlier one in place. The word "none" clears the binding instead.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void BlockwrightBrush::load() {
  bw_ = &server().package<blockwright::Blockwright>();
  // The blockwright_commands package fills this hook, so it has to load first; throwing here stops
  // the load before the tool or the command is registered.
  if (!bw().register_command)
    throw std::logic_error("blockwright_brush: the command registry of blockwright_commands "
                           "is not loaded");
  register_tool();
  register_brush_command();
}

std::optional<std::pair<std::string, std::string>> BlockwrightBrush::split_binding(
    std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t word_end = 0;
  while (word_end < text.size() && !is_blank(text[word_end])) ++word_end;
  // Blanks after the word, then at least one more character: the blanks may give one back
  // so that the parameters are never empty.
  size_t rest = word_end;
  while (rest < text.size() && is_blank(text[rest])) ++rest;
  // Text that starts with a blank has word_end 0 and falls through, so the whole of it is returned
  // as the command.
  if (word_end > 0 && rest > word_end) {
    // For "a" and two blanks, word_end is 1 and rest drops from 3 to 2, leaving one blank as
    // parameters. With a single blank, rest drops to 1, equals word_end, and the text is returned
    // whole.
    if (rest == text.size()) --rest;
    if (rest > word_end && rest < text.size())
      return std::pair{std::string(text.substr(0, word_end)), std::string(text.substr(rest))};
  }
  return std::pair{std::string(text), std::string()};
}

void BlockwrightBrush::register_brush_command() {
  CommandDef def;
  def.privs = {"blockwright"};
  def.params = "none/<cmd> [parameters]";
  def.description = "Assign command to Blockwright brush item";
  // No position is needed to bind, and because bind accepts only commands with a value of 1,
  // //brush cannot be bound to a brush itself.
  def.require_pos = 0;
  def.parse = [](const std::string& param) {
    ParseResult r;
    auto split = split_binding(param);
    if (!split) return r;  // "invalid usage"
    r.ok = true;
    r.values = Value::list({Value(split->first), Value(split->second)});
    return r;
  };
  def.func = [this](const std::string& name, const Value& values) {
    bind(name, values.at(0).as_string(""), values.at(1).as_string(""));
    return CommandResult{};
  };
  bw().register_command("brush", std::move(def));
}

void BlockwrightBrush::bind(const std::string& name, const std::string& command_typed,
                            const std::string& params) {
  // Without a player in the game there is no hand to hold a brush.
  engine::ObjectRef player = server().get_player_by_name(name);
  engine::ItemStack stack;
  if (player.valid()) stack = player.get_wielded_item();
  if (!player.valid() || stack.name() != BRUSH_ITEM) {
    bw().player_notify(name, S_("Not holding brush item."));
    return;
  }

  // Only the command word is lowered, so "NONE" and "Sphere" work while the parameters keep their
  // case.
  const std::string command = engine::to_lower(command_typed);
  if (command == "none") {
    stack.meta().clear();
    player.set_wielded_item(stack);
    bw().player_notify(name, S_("Brush assignment cleared."));
    return;
  }

  // A click supplies position 1 alone, so commands needing two positions, such as //set, or none
  // are refused.
  auto it = bw().registered_commands.find(command);
  if (it == bw().registered_commands.end() || it->second->require_pos != 1) {
    bw().player_notify(name, S_("//@1 cannot be used with brushes", command));
    return;
  }
  // Parsed here only to reject bad parameters early; the brush stores the raw text, not the parsed
  // values.
  ParseResult parsed = it->second->parse(params);
  if (!parsed.ok) {
    bw().player_notify(name, S_("Error with brush command: @1",
                                parsed.error.value_or("invalid usage")));
    return;
  }

  std::string base = "Blockwright Brush";
  if (const engine::ItemDef* def = server().content().find_item(std::string(BRUSH_ITEM)))
    base = def->description;
  stack.meta().set_string("command", command);
  stack.meta().set_string("params", params);
  // The binder's name matters at use: a command that needs the server privilege runs only for the
  // player recorded here.
  stack.meta().set_string("owner", name);
  stack.meta().set_string("description", base + ": //" + command + " " + params);
  player.set_wielded_item(stack);
  bw().player_notify(name, S_("Brush assigned to command: //@1 @2", command, params));
}

}  // namespace blockwright_brush
