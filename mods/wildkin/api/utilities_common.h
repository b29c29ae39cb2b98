#pragma once
// What the animals' utility files share (not part of the package table): readers of a
// utility's argument list, the one-in-n draw, the eating particles and the three halves of
// the registration.

#include <optional>
#include <string>
#include <vector>

#include "mods/movari/movari.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin::utils {

// The object at index `i` of the arguments after the animal (an empty handle otherwise).
engine::ObjectRef arg_object(const movari::UtilityArgs& args, size_t i);
// The position at index `i`, or nothing.
std::optional<engine::Vec3> arg_pos(const movari::UtilityArgs& args, size_t i);
// The number at index `i`, or nothing.
std::optional<double> arg_number(const movari::UtilityArgs& args, size_t i);
// The flag at index `i` (absent or not a flag: false).
bool arg_flag(const movari::UtilityArgs& args, size_t i);

// True when a random whole number from 1 to n comes out as 1 (n below 1 counts as 1).
bool one_in(Wildkin& wk, int n);
// A random whole number from 1 to n (n below 1 counts as 1).
int roll(Wildkin& wk, int n);
// Whether the kind has the named animation.
bool has_animation(const movari::Mob& mob, const std::string& name);
// "run" when the kind has it, else "walk".
std::string run_or_walk(const movari::Mob& mob);
// The node positions of `names` in the box from `centre` − r to `centre` + r (node centres).
std::vector<engine::Vec3> nodes_around(Wildkin& wk, engine::Vec3 centre, double r,
                                       const std::vector<std::string>& names);

// Crumbs of an item at the animal's head: 12 particles of one random cell of the item's
// image cut into a 4 × 4 grid (nothing when the item has no image).
void add_eat_particle(Wildkin& wk, movari::Mob& mob, const std::string& item);

// The utilities of each group, registered by `Wildkin::register_utilities`.
void register_ground_utilities(Wildkin& wk);
void register_air_water_utilities(Wildkin& wk);
void register_companion_utilities(Wildkin& wk);

}  // namespace wildkin::utils
