/*
 * Answers what a player may do by joining two sources at each query: the privileges saved in the
 * player's auth record and those that the registered definitions hand out automatically. Nothing
 * is cached here, so a changed setting, record or definition shows in the next query. Changes to a
 * record load it whole, alter one field and save it again, creating it with the defaults first if
 * needed. Automatic privileges depend on the definitions, so they appear only once these are
 * registered.
 */
#include "engine/server/privileges.h"

#include "engine/core/settings.h"

namespace engine {

PrivSet parse_privs(std::string_view text) {
  PrivSet out;
  std::string cur;
  // Does nothing on an empty name, so "a, b" gives two names although the comma and the blank each
  // end one.
  auto flush = [&] {
    if (!cur.empty()) out.insert(cur);
    cur.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
      flush();
    else
      cur.push_back(c);
  }
  // The last name has no separator after it.
  flush();
  return out;
}

std::string privs_to_string(const PrivSet& privs) {
  std::string out;
  for (const auto& p : privs) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

Privileges::Privileges(AuthStore& store, const Settings& settings, bool singleplayer)
    : store_(store), settings_(settings), singleplayer_(singleplayer) {}

// Registering a name again overwrites the definition in place, so a pointer from find() stays
// valid but then shows the new content.
void Privileges::register_privilege(std::string_view name, PrivilegeDef def) {
  defs_[std::string(name)] = std::move(def);
}

const PrivilegeDef* Privileges::find(std::string_view name) const {
  auto it = defs_.find(name);
  return it == defs_.end() ? nullptr : &it->second;
}

std::string Privileges::admin_name() const { return settings_.get_string("name"); }

std::optional<AuthRecord> Privileges::get_auth(std::string_view name) const {
  return store_.load(name);
}

// The defaults are saved with the new record, so a later change of "default_privs" does not reach
// players who already have one.
AuthRecord Privileges::ensure_auth(std::string_view name) {
  if (auto rec = store_.load(name)) return *rec;
  AuthRecord rec;
  rec.name = std::string(name);
  rec.privileges = parse_privs(settings_.get_string("default_privs", "interact, shout"));
  store_.save(rec);
  return rec;
}

void Privileges::record_login(std::string_view name, int64_t wall_seconds) {
  AuthRecord rec = ensure_auth(name);
  rec.last_login = wall_seconds;
  store_.save(rec);
}

PrivSet Privileges::automatic_privs(std::string_view name) const {
  PrivSet out;
  bool single = singleplayer_ && name == "singleplayer";
  std::string admin = admin_name();
  // Without the empty check, an unset "name" setting would make a player with an empty name the
  // administrator.
  bool admin_player = !admin.empty() && name == admin;
  if (!single && !admin_player) return out;
  for (const auto& [priv, def] : defs_)
    if ((single && def.give_to_singleplayer) || (admin_player && def.admin_gets())) out.insert(priv);
  return out;
}

PrivSet Privileges::get_player_privs(std::string_view name) const {
  auto rec = store_.load(name);
  // The automatic privileges need a record too: even the administrator has none until ensure_auth
  // has created it.
  if (!rec) return {};
  PrivSet out = rec->privileges;
  for (const auto& p : automatic_privs(name)) out.insert(p);
  return out;
}

// Replaces only the stored part, so an automatic privilege left out of `privs` is still held. A
// set taken from get_player_privs and written back here makes its automatic privileges stored
// ones.
void Privileges::set_player_privs(std::string_view name, const PrivSet& privs) {
  AuthRecord rec = ensure_auth(name);
  rec.privileges = privs;
  store_.save(rec);
}

std::vector<std::string> Privileges::check_player_privs(std::string_view name,
                                                        const PrivSet& required) const {
  PrivSet have = get_player_privs(name);
  std::vector<std::string> missing;
  for (const auto& p : required)
    if (!have.count(p)) missing.push_back(p);
  return missing;
}

bool Privileges::has_priv(std::string_view name, std::string_view priv) const {
  return get_player_privs(name).count(priv) != 0;
}

void register_engine_privileges(Privileges& privs) {
  struct Entry {
    const char* name;
    const char* description;
    bool singleplayer;
    bool admin;
  };
  static constexpr Entry kEngine[] = {
      {"interact", "Can interact with things and modify the world", true, true},
      {"shout", "Can speak in chat", true, true},
      {"privs", "Can modify privileges", false, true},
      {"basic_privs", "Can modify 'shout' and 'interact' privileges", false, true},
      {"give", "Can use /give and /giveme", true, true},
      {"teleport", "Can use /teleport command", true, true},
      {"settime", "Can set the time of day using /time", true, true},
      {"server", "Can do server maintenance stuff", false, true},
      {"protection_bypass", "Can bypass node protection in the world", false, true},
      {"fly", "Can use fly mode", false, false},
      {"fast", "Can use fast mode", false, false},
      {"noclip", "Can fly through solid nodes with noclip enabled", false, false},
      {"debug", "Can enable wireframe", false, false},
      {"basic_debug", "Can see detailed information in the debug screen", true, true},
      {"kick", "Can kick players", false, true},
  };
  for (const auto& e : kEngine) {
    PrivilegeDef def;
    def.description = e.description;
    // Both flags are set, so the administrator's share never falls back to the single player's:
    // "kick" goes to the administrator alone, "fly" to neither.
    def.give_to_singleplayer = e.singleplayer;
    def.give_to_admin = e.admin;
    privs.register_privilege(e.name, std::move(def));
  }
}

}  // namespace engine
