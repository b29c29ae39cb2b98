/*
 * Keeps the table of chat commands by name and splits a typed line into the command's name and its
 * parameter text. Registration refuses names that the splitter could not produce, and handlers are
 * never empty, so a found command can be called. Checking privileges and running the handler are
 * left to the caller.
 */
#include "engine/server/chat_commands.h"

#include <stdexcept>

namespace engine {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void ChatCommands::register_chatcommand(std::string_view name, ChatCommandDef def) {
  if (name.empty()) throw std::invalid_argument("chat command without a name");
  for (char c : name)
    if (is_blank(c) || c == '\n' || c == '\r')
      throw std::invalid_argument("chat command name \"" + std::string(name) +
                                  "\" contains blanks");
  if (!def.func)
    throw std::invalid_argument("chat command \"" + std::string(name) + "\" has no handler");
  // An existing command of the same name is replaced without notice.
  commands_[std::string(name)] = std::move(def);
}

bool ChatCommands::override_chatcommand(std::string_view name, ChatCommandDef def) {
  auto it = commands_.find(name);
  if (it == commands_.end() || !def.func) return false;
  // An override that names no owner keeps the previous one.
  if (def.owner.empty()) def.owner = it->second.owner;
  it->second = std::move(def);
  return true;
}

bool ChatCommands::unregister_chatcommand(std::string_view name) {
  auto it = commands_.find(name);
  if (it == commands_.end()) return false;
  commands_.erase(it);
  return true;
}

// The pointer refers into the table, so it must not be kept past unregistering that command.
const ChatCommandDef* ChatCommands::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> ChatCommands::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [n, d] : commands_) out.push_back(n);
  return out;
}

// "/msg  bob hi " gives "msg" and "bob hi ", trailing blank included. On false, both outputs are
// left untouched.
bool split_command_line(std::string_view line, std::string& name, std::string& param) {
  if (line.empty() || line[0] != '/') return false;
  std::string_view rest = line.substr(1);
  size_t blank = 0;
  while (blank < rest.size() && !is_blank(rest[blank])) ++blank;
  if (blank == 0) return false;
  name = std::string(rest.substr(0, blank));
  size_t p = blank;
  while (p < rest.size() && is_blank(rest[p])) ++p;
  param = std::string(rest.substr(p));
  return true;
}

}  // namespace engine
