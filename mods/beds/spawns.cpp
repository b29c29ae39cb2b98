// The respawn file "beds_spawns" in the world folder (one "x y z name" line per player), and
// the older file "beds_player_spawns" (the whole table as a stored record), which is read
// once, written anew as "beds_spawns" and put aside as a backup.

#include <cmath>
#include <filesystem>

#include "engine/core/record_text.h"
#include "engine/core/text.h"
#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/storage/storage_error.h"
#include "engine/storage/world_folder.h"
#include "mods/beds/beds.h"

namespace beds {

namespace {

const char* const SPAWNS_FILE = "beds_spawns";
const char* const LEGACY_SPAWNS_FILE = "beds_player_spawns";
// Far more than any world's respawn table needs; larger files are not read.
constexpr size_t MAX_SPAWNS_FILE = size_t(16) << 20;
// Coordinates beyond this are not positions of any world.
constexpr double MAX_COORDINATE = 2147483647.0;

bool is_coordinate(double v) { return std::isfinite(v) && std::fabs(v) <= MAX_COORDINATE; }

// A name that keeps the one-line-per-entry form intact.
bool is_storable_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The older file's table: player name to {x = .., y = .., z = ..}. Entries of another shape
// are left out.
std::map<std::string, engine::Vec3, std::less<>> spawns_from_record(const engine::Value& table) {
  std::map<std::string, engine::Vec3, std::less<>> out;
  if (!table.is_table()) return out;
  table.for_each([&](const engine::Value& key, const engine::Value& value) {
    if (!key.is_string() || !is_storable_name(key.as_string()) || !value.is_table()) return;
    const engine::Value& x = value.get("x");
    const engine::Value& y = value.get("y");
    const engine::Value& z = value.get("z");
    if (!x.is_number() || !y.is_number() || !z.is_number()) return;
    const engine::Vec3 p(x.as_number(), y.as_number(), z.as_number());
    if (!is_coordinate(p.x) || !is_coordinate(p.y) || !is_coordinate(p.z)) return;
    out[key.as_string()] = p;
  });
  return out;
}

}  // namespace

std::string spawns_to_text(const std::map<std::string, engine::Vec3, std::less<>>& spawns) {
  std::string text;
  for (const auto& [name, p] : spawns) {
    if (!is_storable_name(name)) continue;
    text += engine::one_decimal(p.x) + " " + engine::one_decimal(p.y) + " " + engine::one_decimal(p.z) + " " + name + "\n";
  }
  return text;
}

std::map<std::string, engine::Vec3, std::less<>> spawns_from_text(std::string_view text) {
  std::map<std::string, engine::Vec3, std::less<>> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // Three numbers, each after blanks, then a blank and the name.
    size_t i = 0;
    double coords[3];
    bool ok = true;
    for (double& c : coords) {
      while (i < line.size() && is_blank(line[i])) ++i;
      const size_t token = i;
      while (i < line.size() && !is_blank(line[i])) ++i;
      std::optional<double> v = engine::parse_double(line.substr(token, i - token));
      if (!v || !is_coordinate(*v)) {
        ok = false;
        break;
      }
      c = *v;
    }
    if (!ok || i + 1 >= line.size()) continue;  // a malformed line, or no name
    const std::string_view name = line.substr(i + 1);
    if (!is_storable_name(name)) continue;
    out[std::string(name)] = engine::Vec3(coords[0], coords[1], coords[2]);
  }
  return out;
}

void Beds::save_spawns() {
  std::optional<std::filesystem::path> path = server().world().world_file_path("", SPAWNS_FILE);
  if (!path) return;  // a world kept in memory
  if (spawns_file_unreadable_) {
    server().log().error("beds: the respawn file could not be read at start; it is not "
                         "overwritten");
    return;
  }
  try {
    engine::write_world_text_file(*path, spawns_to_text(spawn));
  } catch (const engine::StorageError& e) {
    server().log().error(std::string("beds: cannot write the respawn file: ") + e.what());
  }
}

void Beds::read_spawns() {
  engine::WorldFolder& world = server().world();
  std::optional<std::filesystem::path> legacy = world.world_file_path("", LEGACY_SPAWNS_FILE);
  std::optional<std::filesystem::path> current = world.world_file_path("", SPAWNS_FILE);
  if (!legacy || !current) return;

  try {
    if (std::optional<std::string> text = engine::read_world_text_file(*legacy, MAX_SPAWNS_FILE)) {
      engine::RecordReadOptions options;
      options.max_size = MAX_SPAWNS_FILE;
      options.max_depth = 4;
      std::optional<engine::Value> table = engine::deserialize_record(*text, nullptr, options);
      if (!table)
        server().log().warning("beds: the older respawn file is unreadable; no respawn points "
                               "are taken from it");
      spawn = table ? spawns_from_record(*table) : decltype(spawn){};
      save_spawns();
      std::filesystem::path backup = *legacy;
      backup += ".backup";
      std::error_code ec;
      std::filesystem::rename(*legacy, backup, ec);
      if (ec)
        server().log().error("beds: cannot rename the older respawn file: " + ec.message());
      return;
    }
    if (std::optional<std::string> text = engine::read_world_text_file(*current, MAX_SPAWNS_FILE))
      spawn = spawns_from_text(*text);
  } catch (const engine::StorageError& e) {
    // The files stay as they are: saving over them would lose what they hold.
    spawns_file_unreadable_ = true;
    server().log().error(std::string("beds: cannot read the respawn file: ") + e.what());
  }
}

}  // namespace beds
