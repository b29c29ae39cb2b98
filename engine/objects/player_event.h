#pragma once
// What a client would receive, as a structured record in the player's event queue: chat,
// forms shown and closed, sounds, particles, HUD and sky changes, object and node updates.
// Tests read the queue in C++; the console prints it as "event KIND key=value ...".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct PlayerEvent {
  std::string kind;  // "chat", "form", "form_close", "sound", "sound_stop", "particle", "hud", ...
  std::vector<std::pair<std::string, std::string>> fields;  // in the order they were added

  PlayerEvent() = default;
  explicit PlayerEvent(std::string k) : kind(std::move(k)) {}
  PlayerEvent& with(std::string key, std::string value) {
    fields.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  // The first field named `key`, or "".
  const std::string& get(std::string_view key) const {
    static const std::string empty;
    for (const auto& [k, v] : fields)
      if (k == key) return v;
    return empty;
  }
};

}  // namespace engine
