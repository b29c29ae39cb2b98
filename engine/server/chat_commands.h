#pragma once
// Chat commands: lines a player types that start with "/". Each command names the
// privileges it needs (checked before its handler runs), its parameter help and description,
// and a handler that answers (success, message).

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using PrivSet = std::set<std::string, std::less<>>;

// A handler's answer; the message (when not empty) is sent to the player who typed the line.
struct ChatCommandResult {
  bool success = true;
  std::string message;
};

struct ChatCommandDef {
  PrivSet privs;            // every one is needed
  std::string params;       // "<name> <privilege>", shown by /help
  std::string description;  // shown by /help
  std::function<ChatCommandResult(const std::string& name, const std::string& param)> func;
  std::string owner;        // the registering package ("" = the engine), set at registration
};

class ChatCommands {
 public:
  // Registers or replaces the command `name` (without the "/"). Throws std::invalid_argument
  // for an empty name, one with blanks, or a definition without a handler.
  void register_chatcommand(std::string_view name, ChatCommandDef def);
  // Changes a registered command; false when it is not registered.
  bool override_chatcommand(std::string_view name, ChatCommandDef def);
  bool unregister_chatcommand(std::string_view name);
  // nullptr when unknown.
  const ChatCommandDef* find(std::string_view name) const;
  // Every command, sorted by name.
  const std::map<std::string, ChatCommandDef, std::less<>>& all() const { return commands_; }
  std::vector<std::string> names() const;

 private:
  std::map<std::string, ChatCommandDef, std::less<>> commands_;
};

// Splits a chat line "/name rest": the command name up to the first blank and the rest with
// leading blanks removed. False when the line does not start with "/" or names nothing.
bool split_command_line(std::string_view line, std::string& name, std::string& param);

}  // namespace engine
