// The build items: placing one writes its building from the build file at the position in
// front of the pointed face, moved by the item's offset.

#include <fstream>
#include <limits>
#include <sstream>

#include "engine/content/item_def.h"
#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/the_build_spawner/the_build_spawner.h"

namespace the_build_spawner {

using engine::ItemStack;
using engine::ObjectRef;
using engine::PointedThing;
using engine::Pos;

namespace {

// The file's text when it is a plain file of bounded size.
std::optional<std::string> read_build_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > TheBuildSpawner::MAX_BUILD_FILE) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string actor_name(ObjectRef placer) {
  return placer.valid() && placer.is_player() ? placer.get_player_name() : "";
}

}  // namespace

void TheBuildSpawner::register_builds() {
  for (const BuildDef& build : BUILDS) {
    // House 3 goes with a furniture set from outside this game, which is never loaded here.
    if (build.needs_outside_furniture) continue;
    engine::ItemDef def;
    def.type = engine::ItemType::Craft;
    def.description = std::string(build.description);
    def.inventory_image = std::string(build.inventory_image);
    def.ext.set(TooltipHelp{std::string(build.size)});
    def.on_place = [this, &build](ItemStack itemstack, ObjectRef placer,
                                  const PointedThing& pointed) {
      return place_build(build, std::move(itemstack), placer, pointed);
    };
    server().content().register_craftitem(build.item, std::move(def));
  }
}

std::filesystem::path TheBuildSpawner::build_file_path(const BuildDef& build) const {
  return schemes_dir / std::string(build.file);
}

std::optional<ItemStack> TheBuildSpawner::place_build(const BuildDef& build, ItemStack itemstack,
                                                      ObjectRef placer,
                                                      const PointedThing& pointed) {
  if (!pointed.is_node()) return std::nullopt;
  const std::filesystem::path path = build_file_path(build);
  std::optional<std::string> text = read_build_file(path);
  if (!text) {
    // A shipped file that is gone: the placement writes nothing and keeps the item.
    server().log().error("the_build_spawner: cannot read the build file " + path.string());
    return std::nullopt;
  }

  const std::string name = actor_name(placer);
  const int64_t ox = int64_t(pointed.above.x) + build.offset_x;
  const int64_t oy = int64_t(pointed.above.y) + build.offset_y;
  const int64_t oz = int64_t(pointed.above.z) + build.offset_z;
  const int64_t limit = server().map().options().map_limit;
  auto inside = [limit](int64_t v) { return v >= -limit && v <= limit; };
  if (!inside(ox) || !inside(oy) || !inside(oz)) return std::nullopt;
  const Pos origin{int32_t(ox), int32_t(oy), int32_t(oz)};

  auto& bw = server().package<blockwright::Blockwright>();
  // Where the building would stand; nothing when the text holds no readable region.
  std::optional<blockwright::Allocation> box = bw.allocate(origin, *text);
  if (box) {
    const Pos lo = box->min, hi = box->max;
    if (!inside(lo.x) || !inside(lo.y) || !inside(lo.z) || !inside(hi.x) || !inside(hi.y) ||
        !inside(hi.z)) {
      server().log().action(name + " tried to place " + std::string(build.item) +
                            " reaching beyond the map at " + engine::pos_to_string(origin));
      return std::nullopt;
    }
    // Protection is respected as for placing a node, for every position the building fills.
    std::optional<Pos> protected_at;
    if (auto& area = server().core().is_area_protected) protected_at = area(lo, hi, name, 1);
    if (protected_at) {
      server().log().action(name + " tried to place " + std::string(build.item) +
                            " at protected position " + engine::pos_to_string(*protected_at));
      server().record_protection_violation(*protected_at, name);
      return std::nullopt;
    }
    bw.deserialize(origin, *text);
  }
  // The item is used up, also in creative mode and when the text held nothing to write.
  itemstack.take_item(1);
  return itemstack;
}

}  // namespace the_build_spawner
