// Homes in player metadata, and the older world file "homes" (read once at load, rewritten
// only to drop the entry of a player who sets a new home).

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/core/text.h"
#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/storage/storage_error.h"
#include "engine/storage/world_folder.h"
#include "mods/sethome/sethome.h"

namespace sethome {

namespace {

const char* const HOME_KEY = "sethome:home";
const char* const LEGACY_HOMES_FILE = "homes";
// Far more than any world's homes need; larger files are not read.
constexpr size_t MAX_HOMES_FILE = size_t(16) << 20;

// The shortest text that reads back as `v`, never with an exponent.
std::string full_precision(double v) {
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// Coordinates beyond this are not positions of any world.
bool is_coordinate(double v) { return std::fabs(v) <= 2147483647.0; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The start of the run of non-blank (not ' ') characters that ends just before `end`.
size_t run_start(std::string_view line, size_t end) {
  size_t s = end;
  while (s > 0 && line[s - 1] != ' ') --s;
  return s;
}

// One line (without its line end): three runs of non-blank characters separated by single
// blanks, one white-space character, and a name of letters, digits, "_" and "-".
std::optional<std::pair<std::string, engine::Vec3>> parse_line(std::string_view line) {
  size_t name_start = line.size();
  while (name_start > 0 && is_name_char(line[name_start - 1])) --name_start;
  if (name_start == line.size() || name_start == 0 || !is_space(line[name_start - 1]))
    return std::nullopt;
  // The runs, right to left: z, y and x, each after a single blank.
  std::string_view runs[3];
  size_t end = name_start - 1;
  for (int i = 2; i >= 0; --i) {
    const size_t start = run_start(line, end);
    if (start == end) return std::nullopt;
    runs[i] = line.substr(start, end - start);
    if (i > 0) {
      if (start == 0) return std::nullopt;
      end = start - 1;  // the single blank before this run
    }
  }
  std::optional<double> x = engine::parse_double(runs[0]);
  std::optional<double> y = engine::parse_double(runs[1]);
  std::optional<double> z = engine::parse_double(runs[2]);
  if (!x || !y || !z || !is_coordinate(*x) || !is_coordinate(*y) || !is_coordinate(*z))
    return std::nullopt;
  return std::pair{std::string(line.substr(name_start)), engine::Vec3(*x, *y, *z)};
}

}  // namespace

std::string home_to_text(engine::Vec3 pos) {
  return "(" + full_precision(pos.x) + "," + full_precision(pos.y) + "," + full_precision(pos.z) +
         ")";
}

std::map<std::string, engine::Vec3, std::less<>> legacy_homes_from_text(std::string_view text) {
  std::map<std::string, engine::Vec3, std::less<>> out;
  size_t start = 0;
  // Only lines with a line end count: a last line without one is not read.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    if (auto entry = parse_line(text.substr(start, i - start))) out[entry->first] = entry->second;
    start = i + 1;
  }
  return out;
}

std::string legacy_homes_to_text(const std::map<std::string, engine::Vec3, std::less<>>& homes) {
  std::string text;
  for (const auto& [name, p] : homes)
    text += engine::one_decimal(p.x) + " " + engine::one_decimal(p.y) + " " + engine::one_decimal(p.z) + " " + name + "\n";
  return text;
}

void Sethome::read_legacy_homes() {
  std::optional<std::filesystem::path> path =
      server().world().world_file_path("", LEGACY_HOMES_FILE);
  if (!path) return;
  try {
    if (std::optional<std::string> text = engine::read_world_text_file(*path, MAX_HOMES_FILE))
      homepos_ = legacy_homes_from_text(*text);
  } catch (const engine::StorageError& e) {
    // No legacy homes this run; the file is only ever rewritten to drop an entry read from
    // it, so it stays as it is.
    server().log().error(std::string("sethome: cannot read the homes file: ") + e.what());
  }
}

bool Sethome::set(const std::string& name, std::optional<engine::Vec3> pos) {
  engine::ObjectRef player = server().get_player_by_name(name);
  if (!player.valid() || !pos) return false;
  engine::ItemMeta* meta = player.get_meta();
  if (!meta) return false;
  meta->set_string(HOME_KEY, home_to_text(*pos));

  // A new home replaces the older file's entry, once the file can be written without it.
  if (homepos_.count(name)) {
    std::map<std::string, engine::Vec3, std::less<>> rest = homepos_;
    rest.erase(name);
    if (std::optional<std::filesystem::path> path =
            server().world().world_file_path("", LEGACY_HOMES_FILE)) {
      try {
        engine::write_world_text_file(*path, legacy_homes_to_text(rest));
        homepos_ = std::move(rest);
      } catch (const engine::StorageError& e) {
        server().log().error(std::string("sethome: cannot write the homes file: ") + e.what());
      }
    }
  }
  return true;
}

std::optional<engine::Vec3> Sethome::get(const std::string& name) const {
  engine::ObjectRef player = server().get_player_by_name(name);
  if (!player.valid()) return std::nullopt;
  if (const engine::ItemMeta* meta = player.get_meta())
    if (std::optional<engine::Vec3> home = engine::parse_pos(meta->get_string(HOME_KEY)))
      return home;
  if (auto it = homepos_.find(name); it != homepos_.end()) return it->second;
  return std::nullopt;
}

bool Sethome::go(const std::string& name) {
  engine::ObjectRef player = server().get_player_by_name(name);
  if (!player.valid()) return false;
  std::optional<engine::Vec3> home = get(name);
  if (!home) return false;
  player.set_pos(*home);
  return true;
}

}  // namespace sethome
