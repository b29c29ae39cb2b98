// Short names for the commonest things, so that a player or an administrator may write
// "give sam torch 10" instead of the full "default:torch". Nothing in the game refers to
// them.

#include <utility>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

constexpr std::pair<const char*, const char*> SHORT_NAMES[] = {
    {"stone", "default:stone"},
    {"cobble", "default:cobble"},
    {"dirt", "default:dirt"},
    {"dirt_with_grass", "default:dirt_with_grass"},
    {"sand", "default:sand"},
    {"desert_sand", "default:desert_sand"},
    {"gravel", "default:gravel"},
    {"clay", "default:clay"},
    {"tree", "default:tree"},
    {"wood", "default:wood"},
    {"leaves", "default:leaves"},
    {"sapling", "default:sapling"},
    {"apple", "default:apple"},
    {"cactus", "default:cactus"},
    {"papyrus", "default:papyrus"},
    {"glass", "default:glass"},
    {"brick", "default:brick"},
    {"bookshelf", "default:bookshelf"},
    {"ladder", "default:ladder_wood"},
    {"sign_wall", "default:sign_wall_wood"},
    {"fence", "default:fence_wood"},
    {"torch", "default:torch"},
    {"chest", "default:chest"},
    {"furnace", "default:furnace"},
    {"stick", "default:stick"},
    {"paper", "default:paper"},
    {"book", "default:book"},
    {"coal_lump", "default:coal_lump"},
    {"iron_lump", "default:iron_lump"},
    {"steel_ingot", "default:steel_ingot"},
    {"mese", "default:mese"},
    {"water_source", "default:water_source"},
    {"lava_source", "default:lava_source"},
};

}  // namespace

void Default::load_aliases() {
  engine::ContentRegistry& content = server().content();
  for (auto [alias, target] : SHORT_NAMES) content.register_alias(alias, target);
}

}  // namespace default_
