#pragma once
// Privileges and the players' authentication records. A player's privileges are those
// stored in the auth record, plus, read at every query, the privileges given automatically:
// to the single player of a single-player world (`give_to_singleplayer`) and to the
// administrator named by the "name" setting (`give_to_admin`). New records start with the
// "default_privs" setting ("interact, shout" unless set).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/server/chat_commands.h"
#include "engine/storage/auth_store.h"

namespace engine {

class Settings;

struct PrivilegeDef {
  std::string description;
  bool give_to_singleplayer = true;
  std::optional<bool> give_to_admin;  // unset: as give_to_singleplayer
  // Called after the privilege was granted to / revoked from `name` by `by` ("" = the server).
  std::function<void(const std::string& name, const std::string& by)> on_grant, on_revoke;
  std::string owner;  // set at registration
  bool admin_gets() const { return give_to_admin.value_or(give_to_singleplayer); }
};

// Parses a privilege list written "a, b c": names separated by commas and/or blanks.
PrivSet parse_privs(std::string_view text);
// The privileges as "a, b, c" (sorted).
std::string privs_to_string(const PrivSet& privs);

class Privileges {
 public:
  Privileges(AuthStore& store, const Settings& settings, bool singleplayer);

  // Registers (or replaces) a privilege.
  void register_privilege(std::string_view name, PrivilegeDef def);
  const PrivilegeDef* find(std::string_view name) const;
  const std::map<std::string, PrivilegeDef, std::less<>>& all() const { return defs_; }

  // The administrator's name (the "name" setting; "" when unset).
  std::string admin_name() const;
  // The auth record, nullopt for a player never seen.
  std::optional<AuthRecord> get_auth(std::string_view name) const;
  bool auth_exists(std::string_view name) const { return get_auth(name).has_value(); }
  // Creates the record with the default privileges when missing; answers the record.
  AuthRecord ensure_auth(std::string_view name);
  void record_login(std::string_view name, int64_t wall_seconds);

  // Stored plus automatic privileges (empty for an unknown player).
  PrivSet get_player_privs(std::string_view name) const;
  // Replaces the stored privileges (creating the record when missing).
  void set_player_privs(std::string_view name, const PrivSet& privs);
  // The privileges of `required` the player lacks, sorted; empty when the player has all.
  std::vector<std::string> check_player_privs(std::string_view name, const PrivSet& required) const;
  bool has_priv(std::string_view name, std::string_view priv) const;
  // The privileges given automatically to this player (single player / administrator).
  PrivSet automatic_privs(std::string_view name) const;

 private:
  AuthStore& store_;
  const Settings& settings_;
  bool singleplayer_;
  std::map<std::string, PrivilegeDef, std::less<>> defs_;
};

// The privileges the engine itself registers.
void register_engine_privileges(Privileges& privs);

}  // namespace engine
