#pragma once
// Explosives: the explosion (`boom`) with its blast, drops, entity effects and looks; the TNT
// blocks registered through `register_tnt` with their burning forms; gunpowder fuses that
// burn from node to node; and the periodic ignition of explosives beside flames and lava.
//
// Nodes and entities of every package take part through their `on_blast` callbacks: a node's
// callback gets its position and the intensity after the blast has been written, with the node
// still in place, and returns its drops; an empty callback makes the node blast-proof. An
// entity's answers whether it is damaged, whether it is pushed, and what it drops.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/server/package.h"

namespace tnt {

// Texture names of a TNT block; an empty name takes the block's default made from its short
// name ("<short>_top.png", "_bottom.png", "_side.png", "_top_burning_animated.png").
struct TntTiles {
  std::string top, bottom, side, burning;
};

// The record handed to register_tnt and boom. register_tnt writes the short name and the
// default damage radius into it; boom writes the defaults of both radii.
struct TntDef {
  std::string name;  // node name, with or without a package prefix
  std::string description;
  std::optional<double> radius;         // base blast radius (boom: 1)
  std::optional<double> damage_radius;  // base radius of the effect on objects (2 x radius)
  std::string sound;                    // the bang ("" = "tnt_explode")
  bool explode_center = false;          // no centre marker; the centre counts as one explosive
  bool ignore_protection = false;       // protected nodes go too; also no centre marker
  bool ignore_on_blast = false;         // nodes with on_blast are treated like all others
  bool disable_drops = false;           // drops are collected but not thrown out
  TntTiles tiles;
};

// The drops of one explosion: one stack per item name.
using Drops = std::map<std::string, engine::ItemStack, std::less<>>;

// What the blast answers: its drops and the grown radius.
struct BlastOutcome {
  Drops drops;
  int radius = 0;
};

class Tnt final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "tnt"; }
  void load() override;

  // The grown blast radius never exceeds this, whatever the base radius (a setting or any
  // package's record) asks for: it bounds the blast box at 129 nodes a side.
  static constexpr int MAX_BLAST_RADIUS = 64;
  // The radius of the effect on objects never exceeds this.
  static constexpr double MAX_DAMAGE_RADIUS = 256;

  // Registers the block `def.name` (when explosives are enabled) and always its burning form
  // `def.name` + "_burning". Throws engine::RegistrationError when the record has neither
  // radius nor damage radius.
  void register_tnt(TntDef& def);
  void register_tnt(TntDef&& def);
  // Explodes at `pos` with the record `def` (its defaults are written into it).
  void boom(engine::Vec3 pos, TntDef& def);
  void boom(engine::Vec3 pos, TntDef&& def = {});
  // Lights the node at `pos` (named `nodename`, else the node there): calls its on_ignite
  // without an igniter; nothing for unregistered nodes or nodes without one.
  void burn(engine::Pos pos, std::optional<std::string> nodename = std::nullopt);

  // Whether explosives are enabled ("enable_tnt"; unset: in single-player only), read at load.
  bool tnt_enabled() const { return tnt_enabled_; }
  // The base radius of "tnt:tnt" ("tnt_radius", 3), read at load.
  double tnt_radius() const { return tnt_radius_; }

  // Item name to N: each drop entry of that item is lost with chance 1 in N.
  std::map<std::string, int, std::less<>> loss_prob{{"default:cobble", 3}, {"default:dirt", 4}};

  // ---- the parts of an explosion, in the order boom runs them ----
  // The blast: counts and clears the explosives around the centre, grows the radius, destroys
  // the hit nodes in one bulk write, runs the falling checks, the on_blast callbacks and the
  // new flames' construction, and answers the drops and the grown radius.
  BlastOutcome tnt_explode(engine::Vec3 pos, double radius, bool ignore_protection,
                           bool ignore_on_blast, const std::string& owner, bool explode_center);
  // Adds an item to the drops: lost by the loss table's chance, else merged by name (a later
  // drop adds only its count).
  void add_drop(Drops& drops, const engine::ItemStack& item);
  // Pushes and hurts the players and entities within `radius` of `pos`; entities' drops join
  // `drops`.
  void entity_physics(engine::Vec3 pos, double radius, Drops& drops);
  // The push of an entity from `pos1` to `pos2` with power `power`, over its old velocity,
  // with a little jitter, at most 250 long.
  engine::Vec3 calc_velocity(engine::Vec3 pos1, engine::Vec3 pos2, engine::Vec3 old_vel,
                             double power);
  // Throws the drops out around `pos` as dropped items of up to radius^2 items each, at most
  // one stack's worth per name.
  void eject_drops(const Drops& drops, engine::Vec3 pos, int radius);
  // A free spot at `center`'s height within `radius` (five tries), else `center`.
  engine::Vec3 rand_pos(engine::Vec3 center, int radius);
  // The flash, the smoke and the debris.
  void add_effects(engine::Vec3 pos, int radius, const Drops& drops);

 private:
  // What the blast needs of a node kind, by content id, taken once after all packages have
  // loaded.
  struct CachedNode {
    bool known = false;
    std::string name;
    std::string owner;  // the registering package, named when its callback fails
    std::optional<int> flammable;
    std::function<std::vector<engine::ItemStack>(engine::Pos pos, double intensity)> on_blast;
  };
  void build_node_cache();

  void register_boom_marker();
  void register_gunpowder();
  void register_craft_items();
  void register_ignition();
  // Swaps a TNT block to its burning form (keeping its metadata) and starts the fuse.
  void light_block(engine::Pos pos, const std::string& node_name);

  bool tnt_enabled_ = false;
  double tnt_radius_ = 3;
  std::vector<CachedNode> node_cache_;
  engine::Translator S_{"tnt"};
};

}  // namespace tnt
