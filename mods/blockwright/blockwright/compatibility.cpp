// Older names of the library's operations, kept for packages written against earlier forms
// of it. Each forwarding name logs a "deprecated" line at every call.

#include <filesystem>

#include "engine/core/log.h"
#include "engine/storage/file_name.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"

namespace blockwright {

void Blockwright::deprecated(std::string_view name, std::string_view replacement) {
  std::string line = "blockwright.";
  line += name;
  line += "() is deprecated.  Use blockwright.";
  line += replacement;
  line += "() instead.";
  server().log().deprecated(line);
}

std::optional<Allocation> Blockwright::allocate_old(Pos origin, std::string_view text) {
  return allocate(origin, text);
}

std::optional<int64_t> Blockwright::deserialize_old(Pos origin, std::string_view text) {
  return deserialize(origin, text);
}

namespace {

// Whether a full path names a file directly inside the world's schematic folder, by a name
// that metaload would take too.
bool in_schematic_folder(const std::filesystem::path& world, const std::filesystem::path& path) {
  if (world.empty()) return false;
  const std::string name = path.filename().string();
  if (!Blockwright::check_filename(name) || !engine::is_safe_file_name(name)) return false;
  std::error_code ec;
  auto folder = std::filesystem::weakly_canonical(world / "schems", ec);
  if (ec) return false;
  auto parent = std::filesystem::weakly_canonical(path.parent_path(), ec);
  return !ec && parent == folder;
}

}  // namespace

int64_t Blockwright::metasave(Pos a, Pos b, const std::string& filename) {
  deprecated("metasave", "save");
  // Calling code names a full path; it must stay inside the schematic folder.
  if (!in_schematic_folder(server().world_dir(), filename)) return 0;
  return save_region_file(a, b, filename).value_or(0);
}

std::optional<int64_t> Blockwright::metaload(Pos origin, const std::string& filename) {
  deprecated("metaload", "load");
  // The name must stay a bare name inside the schematic folder.
  if (server().world_dir().empty() || !check_filename(filename)) return 0;
  RegionFileResult r = deserialize_file(origin, server().world_dir() / "schems" /
                                                    (filename + ".bwrm"));
  if (r.status == RegionFileStatus::CannotOpen) return 0;
  if (r.status != RegionFileStatus::Ok) return std::nullopt;
  return r.placed;
}

RegionResult Blockwright::scale(Pos a, Pos b, int32_t factor) {
  deprecated("scale", "stretch");
  return stretch(a, b, factor, factor, factor);
}

int64_t Blockwright::valueversion(std::string_view value) {
  deprecated("valueversion", "read_header");
  auto h = read_header(value);
  if (!h || h->version > LATEST_SERIALIZATION_VERSION) return 0;
  return h->version;
}

int64_t Blockwright::replaceinverse(Pos a, Pos b, std::string_view search_node,
                                    std::string_view replace_node) {
  deprecated("replaceinverse", "replace");
  return replace(a, b, search_node, replace_node, true);
}

int64_t Blockwright::clearobjects(Pos a, Pos b) {
  deprecated("clearobjects", "clear_objects");
  return clear_objects(a, b);
}

int64_t Blockwright::hollow_sphere(Pos pos, int32_t radius, std::string_view node_name) {
  deprecated("hollow_sphere", "sphere");
  return sphere(pos, radius, node_name, true);
}

int64_t Blockwright::hollow_dome(Pos pos, int32_t radius, std::string_view node_name) {
  deprecated("hollow_dome", "dome");
  return dome(pos, radius, node_name, true);
}

int64_t Blockwright::hollow_cylinder(Pos pos, std::string_view axis, int32_t length,
                                     int32_t radius, std::string_view node_name) {
  deprecated("hollow_cylinder", "cylinder");
  return cylinder(pos, axis, length, radius, node_name, true);
}

}  // namespace blockwright
