/*
 * Turns world settings into a MapgenSettings and back, with text as the exchange form on both
 * sides. from_settings reads a Settings store and hands the flag list and the seed to
 * parse_mapgen_flags and seed_from_text; to_settings goes the other way, taking its text for each
 * key from get. Flag and seed text written here reads back to the same values, so a stored world
 * keeps its generation.
 */
#include "engine/mapgen/mapgen_settings.h"

#include <algorithm>
#include <charconv>

#include "engine/core/settings.h"
#include "engine/core/settings_table.h"

namespace engine {
namespace {

struct FlagName {
  std::string_view name;
  uint32_t bit;
};
// Shared by the parser and the writer, so a flag without an entry here can be neither read nor
// written.
constexpr FlagName FLAG_NAMES[] = {{"caves", MG_CAVES},
                                   {"dungeons", MG_DUNGEONS},
                                   {"light", MG_LIGHT},
                                   {"decorations", MG_DECORATIONS},
                                   {"biomes", MG_BIOMES}};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

uint32_t parse_mapgen_flags(std::string_view text, uint32_t base) {
  uint32_t flags = base;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view word = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    bool clear = false;
    // The prefix is cut before the lookup, so a flag name must not itself begin with "no". With
    // the default base, "nocaves" clears one bit and keeps the other four; when a flag is
    // repeated, the last word wins.
    if (word.size() > 2 && word.substr(0, 2) == "no") {
      clear = true;
      word = word.substr(2);
    }
    for (const auto& f : FLAG_NAMES) {
      if (f.name != word) continue;
      if (clear) flags &= ~f.bit;
      else flags |= f.bit;
    }
  }
  return flags;
}

// Names cleared flags too, as in "nocaves, dungeons", so that parsing the text restores these bits
// whatever the base was.
std::string mapgen_flags_to_text(uint32_t flags) {
  std::string out;
  for (const auto& f : FLAG_NAMES) {
    if (!out.empty()) out += ", ";
    if (!(flags & f.bit)) out += "no";
    out += f.name;
  }
  return out;
}

uint64_t seed_from_text(std::string_view text) {
  text = trim(text);
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc() && p == text.data() + text.size() && !text.empty()) return v;
  // Reached by negative numbers, which the unsigned read rejects: "-1" becomes
  // 18446744073709551615. Text with trailing characters, such as "12ab", fails both reads and is
  // hashed.
  int64_t sv = 0;
  auto [p2, ec2] = std::from_chars(text.data(), text.data() + text.size(), sv);
  if (ec2 == std::errc() && p2 == text.data() + text.size() && !text.empty()) return uint64_t(sv);
  // FNV-1a of the text: a word as seed gives the same world every time.
  uint64_t h = 0xCBF29CE484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  return h;
}

MapgenSettings MapgenSettings::from_settings(const Settings& s, uint64_t fallback_seed) {
  MapgenSettings m;
  m.mg_name = s.get_string("mg_name", DEFAULT_MAPGEN_NAME);
  if (m.mg_name.empty()) m.mg_name = std::string(DEFAULT_MAPGEN_NAME);
  auto seed = s.get("seed");
  // A blank seed counts as unset and takes the fallback instead of being hashed.
  m.seed = seed && !trim(*seed).empty() ? seed_from_text(*seed) : fallback_seed;
  m.chunksize = int(s.get_number(setting::chunksize));
  m.water_level = int(s.get_number(setting::water_level));
  m.mapgen_limit = int(s.get_number(setting::mapgen_limit));
  if (auto f = s.get("mg_flags")) m.flags = parse_mapgen_flags(*f);
  m.flat_ground_level = int(s.get_number(setting::flat_ground_level));
  return m;
}

// The result of get is dereferenced unchecked, so a key listed here must also be handled there.
void MapgenSettings::to_settings(Settings& s) const {
  for (const char* key : {"mg_name", "seed", "chunksize", "water_level", "mapgen_limit",
                          "mg_flags", "flat_ground_level"})
    s.set(key, *get(key));
}

std::optional<std::string> MapgenSettings::get(std::string_view key) const {
  if (key == "mg_name") return mg_name;
  if (key == "seed") return std::to_string(seed);
  if (key == "chunksize") return std::to_string(chunksize);
  if (key == "water_level") return std::to_string(water_level);
  if (key == "mapgen_limit") return std::to_string(mapgen_limit);
  if (key == "mg_flags") return mapgen_flags_to_text(flags);
  if (key == "flat_ground_level") return std::to_string(flat_ground_level);
  return std::nullopt;
}

}  // namespace engine
