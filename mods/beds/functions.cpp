// Lying down and getting up, the bed form, the night skip, the respawn points and the
// player hooks (leave, death, the bed form's submissions and, with bed respawn on, respawn).

#include <cmath>
#include <numbers>

#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/node_boxes.h"
#include "mods/beds/beds.h"
#include "mods/player_api/player_api.h"

namespace beds {

namespace {

const std::string FORM_NAME = "beds_form";

// Sleeping is possible from 19:19 until 04:48.
bool is_day(double time_of_day) { return time_of_day > 0.2 && time_of_day < 0.805; }

}  // namespace

double bed_yaw(int param2) {
  switch (param2 % 4) {
    case 0: return std::numbers::pi;
    case 1: return std::numbers::pi / 2;
    case 2: return 0;
    default: return -std::numbers::pi / 2;
  }
}

bool Beds::night_skip_enabled() const {
  return server().settings().get_bool("enable_bed_night_skip", true);
}

int Beds::connected_count(std::string_view leaving) const {
  int n = 0;
  for (const engine::ObjectRef& p : server().connected_players())
    if (p.get_player_name() != leaving) ++n;
  return n;
}

int Beds::in_bed_count() const { return int(player.size()); }

bool Beds::is_everyone_in_bed(std::string_view leaving) const {
  int connected = 0;
  for (const engine::ObjectRef& p : server().connected_players()) {
    const std::string name = p.get_player_name();
    if (name == leaving) continue;
    ++connected;
    if (!player.count(name)) return false;
  }
  return connected > 0;
}

bool Beds::lay_down(engine::ObjectRef p, engine::Vec3 stand_pos, engine::Pos bed_pos) {
  const std::string name = p.get_player_name();
  const auto& S = get_translator;
  engine::Feedback& feedback = server().feedback();

  for (const auto& [other, other_bed] : bed_position) {
    if (engine::Vec3(other_bed).distance(engine::Vec3(bed_pos)) < 0.1) {
      feedback.chat_send_player(name, S("This bed is already occupied!"));
      return false;
    }
  }
  if (p.get_velocity().length() > 0.001) {
    feedback.chat_send_player(name, S("You have to stop moving before going to bed!"));
    return false;
  }
  if (p.get_attach()) return false;
  if (player.count(name)) return false;

  pos[name] = stand_pos;
  bed_position[name] = bed_pos;
  player[name] = Sleeper{p.get_physics_override()};

  const engine::Node bed = server().map().get_node(bed_pos);
  p.set_look_horizontal(bed_yaw(bed.param2));
  engine::PhysicsOverride still = p.get_physics_override();
  still.speed = 0;
  still.jump = 0;
  still.gravity = 0;
  p.set_physics_override(still);
  // Half a node toward the head, and just above the simple bed's top face so that the
  // player does not sink into any bed.
  const engine::Pos dir = engine::facedir_to_dir(bed.param2);
  p.set_pos(engine::Vec3(bed_pos) + engine::Vec3(dir.x / 2.0, 0.07, dir.z / 2.0));

  player_api::PlayerApi& model = server().package<player_api::PlayerApi>();
  model.player_attached[name] = true;
  p.hud_set_flags({{"wielditem", false}});
  model.set_animation(p, "lay", 0);
  return true;
}

bool Beds::get_up(engine::ObjectRef p, const std::string& name, bool leaving) {
  auto sleeper = player.find(name);
  if (sleeper == player.end()) return false;
  bed_position.erase(name);
  if (leaving) return true;

  if (auto stood = pos.find(name); stood != pos.end()) p.set_pos(stood->second);
  const engine::PhysicsOverride kept = sleeper->second.physics_override;
  player.erase(sleeper);
  engine::PhysicsOverride po = p.get_physics_override();
  po.speed = kept.speed;
  po.jump = kept.jump;
  po.gravity = kept.gravity;
  p.set_physics_override(po);
  p.set_eye_offset({0, 0, 0}, {0, 0, 0});
  p.set_look_horizontal(double(server().random().next(1, 180)) / 100.0);

  player_api::PlayerApi& model = server().package<player_api::PlayerApi>();
  model.player_attached[name] = false;
  p.hud_set_flags({{"wielditem", true}});
  model.set_animation(p, "stand", 30);
  return true;
}

void Beds::update_formspecs(bool finished) {
  const auto& S = get_translator;
  const int connected = connected_count();
  const int in_bed = in_bed_count();
  std::string form = formspec;
  if (finished) {
    form += "label[2.7,9;" + engine::formspec_escape(S("Good morning.")) + "]";
  } else {
    form += "label[2.2,9;" +
            engine::formspec_escape(S("@1 of @2 players are in bed", in_bed, connected)) + "]";
    if (connected / 2.0 < in_bed && night_skip_enabled())
      form += "button_exit[2,6;4,0.75;force;" + engine::formspec_escape(S("Force night skip")) +
              "]";
  }
  for (const auto& [name, sleeper] : player) server().show_formspec(name, FORM_NAME, form);
}

void Beds::schedule_night_skip() {
  // Whoever is in bed in 2 s is got up then; nothing is tested again.
  server().after(2, [this] {
    const bool skip = night_skip_enabled();
    if (!server().is_singleplayer()) update_formspecs(skip);
    if (skip) {
      skip_night();
      kick_players();
    }
  });
}

void Beds::kick_players() {
  std::vector<std::string> names;
  for (const auto& [name, sleeper] : player) names.push_back(name);
  for (const std::string& name : names) get_up(server().get_player_by_name(name), name, false);
}

void Beds::skip_night() { server().set_time_of_day(0.23); }

bool Beds::can_dig(engine::Pos at) const {
  for (const auto& [name, bed] : bed_position)
    if (bed == at) return false;
  return true;
}

void Beds::set_spawns() {
  for (const auto& [name, sleeper] : player) {
    engine::ObjectRef p = server().get_player_by_name(name);
    if (!p.valid()) continue;
    const engine::Vec3 at = p.get_pos();
    if (server().is_protected(engine::to_node_pos(at), name)) continue;
    spawn[name] = at;
  }
  save_spawns();
}

void Beds::remove_spawns_at(engine::Pos at) {
  for (auto it = spawn.begin(); it != spawn.end();) {
    if (engine::round_vec(it->second) == engine::Vec3(at))
      it = spawn.erase(it);
    else
      ++it;
  }
  save_spawns();
}

void Beds::on_rightclick(engine::Pos at, engine::ObjectRef clicker) {
  if (!clicker.valid() || !clicker.is_player()) return;
  const std::string name = clicker.get_player_name();

  if (is_day(server().time_of_day())) {
    if (player.count(name)) get_up(clicker, name, false);
    server().feedback().chat_send_player(name, get_translator("You can only sleep at night."));
    return;
  }

  if (!player.count(name)) {
    lay_down(clicker, clicker.get_pos(), at);
    set_spawns();
  } else {
    get_up(clicker, name, false);
  }

  if (!server().is_singleplayer()) update_formspecs(false);
  if (is_everyone_in_bed()) schedule_night_skip();
}

void Beds::load_functions() {
  engine::Hooks& hooks = server().hooks();

  hooks.leaveplayer.add(
      [this](engine::ObjectRef p, bool) {
        const std::string name = p.get_player_name();
        get_up(p, name, true);
        player.erase(name);
        // The leaving player is still listed while the leave hooks run: count the others.
        if (is_everyone_in_bed(name)) schedule_night_skip();
      },
      "beds");

  hooks.dieplayer.add(
      [this](engine::ObjectRef p, const engine::DeathReason&) {
        const std::string name = p.get_player_name();
        if (!player.count(name)) return;
        const engine::Vec3 died_at = p.get_pos();
        const engine::Node here = server().map().get_node(engine::to_node_pos(died_at));
        const double yaw = bed_yaw(here.param2);
        get_up(p, name, false);
        p.set_look_horizontal(yaw);
        p.set_pos(died_at);
      },
      "beds");

  hooks.player_receive_fields.add(
      [this](engine::ObjectRef p, const std::string& formname, const engine::FormFields& fields) {
        if (formname != FORM_NAME) return false;
        const std::string name = p.get_player_name();
        const int last_in_bed = in_bed_count();
        if (fields.count("quit") || fields.count("leave")) {
          get_up(p, name, false);
          update_formspecs(false);
        }
        if (fields.count("force")) {
          // The presser counts as in bed: "quit" came with the exit button and got them up.
          if (connected_count() / 2.0 < last_in_bed && night_skip_enabled()) {
            update_formspecs(true);
            skip_night();
            kick_players();
          } else {
            update_formspecs(false);
          }
        }
        return true;
      },
      "beds");

  if (server().settings().get_bool("enable_bed_respawn", true)) {
    hooks.respawnplayer.add(
        [this](engine::ObjectRef p) {
          auto it = spawn.find(p.get_player_name());
          // A point from the respawn file that lies outside the map is no place to respawn.
          if (it == spawn.end() || !server().map().is_valid_position(engine::to_node_pos(it->second)))
            return false;
          p.set_pos(it->second);
          return true;
        },
        "beds");
  }
}

}  // namespace beds
