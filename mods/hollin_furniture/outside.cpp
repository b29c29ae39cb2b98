// The `outside` unit: the hedges (register_hedge), the birdbath, the doorbell, the stone
// paths, the outdoor lamp and the trampoline.

#include <utility>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::Aabb;
using engine::Node;
using engine::Pos;

// The suffix ties a hedge's two heights together: the low form is registered under the plain name
// and the full-height twin under that name plus this suffix. The hedge callbacks change height
// only by adding or stripping it, so both registrations must keep to the pattern.
constexpr std::string_view kFull = "_full";

// A hedge's name without a trailing "_full".
std::string plain_hedge_name(std::string_view name) {
  // The strict size test comes first because the start given to substr would wrap around for a
  // name shorter than the suffix. It also leaves a name made of nothing but the suffix as it is,
  // so the result is empty only for an empty name.
  if (name.size() > kFull.size() && name.substr(name.size() - kFull.size()) == kFull)
    name.remove_suffix(kFull.size());
  return std::string(name);
}

// A post and, towards each side with a fence, plank, trunk or hedge beside it, an arm of the
// post's width, all from the floor up to `top`.
engine::NodeBox hedge_box(double top) {
  // Half the post's width: 0.3125 to each side gives a post 0.625 wide. The arms begin at this
  // distance and end at 0.5, the node's own face, so they meet the neighbour without a gap.
  const double w = 5.0 / 16;
  engine::NodeBox box;
  box.type = engine::NodeBox::Type::Connected;
  box.fixed = {{-w, -0.5, -w, w, top, w}};
  box.connect_front = {{-w, -0.5, -0.5, w, top, -w}};
  box.connect_left = {{-0.5, -0.5, -w, -w, top, w}};
  box.connect_back = {{-w, -0.5, w, w, top, 0.5}};
  box.connect_right = {{w, -0.5, -w, 0.5, top, w}};
  return box;
}

}  // namespace

// ---- hedges ----

void HollinFurniture::register_hedge(const std::string& name, HedgeDef def) {
  if (def.texture.empty() || def.material.empty())
    throw engine::RegistrationError("hedge " + name + " needs a texture and a material");
  const std::string full = name + std::string(kFull);
  // Groups passed in replace the defaults whole and are not merged with them. A custom set without
  // `hedge` 1 gives a plant that hedge_at does not recognise, so it never changes height.
  const engine::Groups groups = def.groups.value_or(
      engine::Groups{{"snappy", 3}, {"flammable", 2}, {"leaves", 1}, {"hedge", 1}});
  const engine::NodeSounds sounds =
      def.sounds.value_or(default_::Default::node_sound_leaves_defaults());

  // A name counts as a hedge when its plain name carries the group `hedge` 1; only registered
  // nodes are ever set.
  auto hedge_at = [this](Pos p) -> std::optional<std::string> {
    // A position that yields no node counts as having no hedge, so the callbacks leave it alone.
    const std::optional<Node> n = server().map().get_node_or_nil(p);
    if (!n) return std::nullopt;
    std::string plain = plain_hedge_name(n->name);
    // The group is looked up under the plain name, so both heights are found through the low form.
    // The name returned is the neighbour's own, which lets hedges of different kinds stack and
    // each keep its kind.
    if (server().content().get_item_group(plain, "hedge") != 1) return std::nullopt;
    return plain;
  };
  // A neighbour in the hedge group may have no full-height twin registered; the lookup then fails
  // and that node stays as it was.
  auto set_hedge = [this](Pos p, const std::string& target) {
    if (server().content().find_node(target)) server().map().set_node(p, Node(target));
  };

  // This builder captures by reference because it runs only during this call. The callbacks it
  // installs outlive the call, so they take their own copies of hedge_at and set_hedge.
  auto make = [&](double top, bool twin) {
    engine::NodeDef d;
    d.description = def.description;
    d.tiles = {def.texture};
    d.drawtype = "nodebox";
    d.node_box = hedge_box(top);
    d.connects_to = {"group:fence", "group:wood", "group:tree", "group:hedge"};
    d.paramtype = "light";
    d.waving = 1;
    d.light_source = def.light_source;
    d.groups = groups;
    d.sounds = sounds;
    if (twin) make_sibling(d, name);
    // Digging a hedge lowers the hedge below it.
    d.after_dig_node = [hedge_at, set_hedge](Pos pos, const Node&, const engine::NodeMetaSnapshot&,
                                             engine::ObjectRef digger) {
      // Only a player's digging lowers the hedge below; removal by other means leaves it at full
      // height. Validity is tested before the reference is used.
      if (!digger.valid() || !digger.is_player()) return;
      // hedge_at returns the plain name, which is the low form, so setting it is the lowering.
      if (auto below = hedge_at(pos - Pos{0, 1, 0})) set_hedge(pos - Pos{0, 1, 0}, *below);
    };
    return d;
  };

  engine::NodeDef low = make(5.0 / 16, false);
  // A hedge placed on a hedge raises the lower one to full height, and a hedge placed under
  // one is full height at once.
  low.after_place_node = [hedge_at, set_hedge](Pos pos, engine::ObjectRef, engine::ItemStack&,
                                               const engine::PointedThing&) {
    const Pos below = pos - Pos{0, 1, 0};
    // A low apple hedge under a newly placed pine hedge becomes apple_hedge_full, while the pine
    // one stays low. A lower hedge that is already full ends up unchanged, since its suffix is
    // stripped before being added again.
    if (auto lower = hedge_at(below)) set_hedge(below, *lower + std::string(kFull));
    if (hedge_at(pos + Pos{0, 1, 0}))
      if (auto self = hedge_at(pos)) set_hedge(pos, *self + std::string(kFull));
    return false;
  };
  // A name registered already is replaced whole, as the package's own nodes are.
  auto put = [this](const std::string& node, engine::NodeDef d) {
    engine::ContentRegistry& content = server().content();
    const engine::NodeDef* existing = content.find_node(node);
    // Only a definition found under exactly this name is replaced; one that carries another name
    // is left alone and the hedge is registered as new.
    if (existing && existing->name == node)
      content.reregister_node(node, std::move(d));
    else
      content.register_node(":" + node, std::move(d));
  };
  put(name, std::move(low));
  put(full, make(0.5, true));

  engine::CraftRecipe recipe;
  // Six pieces of the material in two rows give four hedges, in the low form.
  recipe.output = name + " 4";
  recipe.recipe = {{def.material, def.material, def.material},
                   {def.material, def.material, def.material}};
  recipe.owner = server().current_package();
  server().content().crafts().register_craft(std::move(recipe));
}

// ---- outdoor pieces ----

void HollinFurniture::register_outdoor_pieces() {
  engine::TileDef water("default_water_source_animated.png");
  water.animation = "vertical_frames:16:16:2";
  register_furniture_node(
      "birdbath", mesh_node("Birdbath", "FM_birdbath.obj", {"default_stone.png", water},
                            {{"cracky", 2}, {"oddly_breakable_by_hand", 5}, {"furniture", 1}}));

  // Doorbell: a plate on the back face with a button; a right-click rings it for a second.
  {
    const std::vector<Aabb> boxes{{-0.125, -0.375, 0.4375, 0.125, -0.125, 0.5},
                                  {-0.0625, -0.3125, 0.375, 0.0625, -0.1875, 0.4375}};
    const std::vector<engine::TileDef> tiles{"hf_db_top.png",    "hf_db_top.png",
                                             "hf_db_right.png",  "hf_db_left.png",
                                             "default_wood.png", "hf_db_front.png"};
    const engine::Groups groups{{"cracky", 2}, {"oddly_breakable_by_hand", 5}, {"furniture", 1}};
    // Both names are fixed before either node is built, because each state's callback refers to
    // the other.
    const std::string bell = node_name("doorbell"), ringing = node_name("doorbell_ring");
    engine::NodeDef idle = box_node("Doorbell", tiles, boxes, groups);
    idle.on_rightclick = [this, ringing](Pos pos, const Node& node, engine::ObjectRef,
                                         engine::ItemStack itemstack, const engine::PointedThing&) {
      // The swap passes param1 and param2 on, so the bell keeps its facing; a node built from the
      // name alone would lose it.
      server().map().swap_node(pos, Node(ringing, node.param1, node.param2));
      server().map().get_node_timer(pos).start(1);
      return itemstack;
    };
    register_furniture_node("doorbell", std::move(idle));
    engine::NodeDef ring = box_node("Doorbell (ring)", tiles, boxes, groups);
    make_sibling(ring, bell);
    // Runs one second after the click and reads the node again to carry its facing back. Returning
    // false keeps the timer from repeating.
    ring.on_timer = [this, bell](Pos pos, double) {
      const Node node = server().map().get_node(pos);
      server().map().swap_node(pos, Node(bell, node.param1, node.param2));
      return false;
    };
    register_furniture_node("doorbell_ring", std::move(ring));
  }

  // Stone paths: placing lays one of four slabs at random, through the ordinary placing.
  {
    const std::string first = node_name("stone_path_1");
    const engine::Groups groups{{"cracky", 2}, {"oddly_breakable_by_hand", 5}, {"furniture", 1}};
    for (int n = 1; n <= 4; ++n) {
      const std::string own = "stone_path_" + std::to_string(n);
      engine::NodeDef d =
          mesh_node("Stone Path", "FM_" + own + ".obj", {"default_stone.png"}, groups);
      // The thin slab, a tenth of a node high, stands in for the mesh in both selection and
      // collision.
      d.selection_box = engine::NodeBox::of_fixed({{-0.5, -0.5, -0.5, 0.5, -0.4, 0.5}});
      d.collision_box = d.selection_box;
      // Slabs 2 to 4 are siblings of the first, so the item a player holds is stone_path_1, and
      // only that one needs the random placing.
      if (n > 1) make_sibling(d, first);
      if (n == 1)
        d.on_place = [this, first](
                         engine::ItemStack itemstack, engine::ObjectRef placer,
                         const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
          const std::string variant =
              node_name("stone_path_" + std::to_string(server().random().next(1, 4)));
          // The variant's name goes on a copy, so the placer's stack never turns into one of the
          // other slabs.
          engine::ItemStack as_variant = itemstack;
          as_variant.set_name(variant);
          const engine::PlaceResult r =
              server().core().item_place(as_variant, placer, pointed, std::nullopt);
          // Placing worked if the variant stack came back empty or smaller: 10 returned as 9
          // counts, 10 returned as 10 was refused, and a single item comes back empty. A stack
          // under another name does not count as a placement.
          const bool used =
              r.stack.empty() || (r.stack.name() == variant && r.stack.count() < itemstack.count());
          // The result is built from the original stack, one item less if a slab was laid, so it
          // keeps its name.
          engine::ItemStack out = itemstack;
          if (used) out.take_item(1);
          return out;
        };
      register_furniture_node(own, std::move(d));
    }
  }

  // Outdoor lamp: a small cube hanging from the ceiling, switched on and off by a right-click.
  {
    const std::vector<Aabb> boxes{{-0.125, 0.25, -0.125, 0.125, 0.5, 0.125}};
    auto tiles = [](const char* bottom_overlay) {
      const std::string s = "default_stone.png";
      return std::vector<engine::TileDef>{s, s + "^" + bottom_overlay, s, s, s, s};
    };
    const engine::Groups groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}};
    engine::NodeDef off = box_node("Outdoor Lamp", tiles("hf_light_off.png"), boxes, groups);
    // The switch goes by name, so the lit lamp can be registered after this one.
    install_state_switch(off, node_name("outdoor_lamp_on"));
    register_furniture_node("outdoor_lamp", std::move(off));
    engine::NodeDef on = box_node("Outdoor Lamp On", tiles("hf_light_on.png"), boxes, groups);
    on.light_source = 14;
    make_sibling(on, node_name("outdoor_lamp"));
    install_state_switch(on, node_name("outdoor_lamp"));
    register_furniture_node("outdoor_lamp_on", std::move(on));
  }

  // Trampoline: a mat on four corner legs that throws a landing player back up.
  {
    const double leg = 0.3125;
    std::vector<Aabb> boxes{{-0.5, -0.3125, -0.5, 0.5, 0, 0.5}};
    // Legs start at -0.5 and 0.1875 on each axis, so the outer ones end flush with the edge at
    // 0.5. They reach from the floor to the mat's underside at -0.3125.
    for (double x : {-0.5, 0.5 - leg})
      for (double z : {-0.5, 0.5 - leg}) boxes.push_back({x, -0.5, z, x + leg, -0.3125, z + leg});
    const std::string side = "hf_trampoline_side.png";
    // The last two groups do the work: `bouncy` throws the player back up, and the -80 leaves a
    // fifth of the usual fall damage.
    register_furniture_node(
        "trampoline",
        box_node("Trampoline",
                 {"hf_trampoline_top.png", "default_coal_block.png", side, side, side, side}, boxes,
                 {{"cracky", 3},
                  {"oddly_breakable_by_hand", 1},
                  {"fall_damage_add_percent", -80},
                  {"bouncy", 90}}));
  }
}

void HollinFurniture::load_outside() {
  const struct {
    const char* own;
    const char* description;
    const char* texture;
    const char* material;
  } hedges[] = {
      {"apple_hedge", "Apple Hedge", "default_leaves.png", "default:leaves"},
      {"jungle_hedge", "Jungle Hedge", "default_jungleleaves.png", "default:jungleleaves"},
      {"pine_hedge", "Pine Hedge", "default_pine_needles.png", "default:pine_needles"},
      {"acacia_hedge", "Acacia Hedge", "default_acacia_leaves.png", "default:acacia_leaves"},
      {"aspen_hedge", "Aspen Hedge", "default_aspen_leaves.png", "default:aspen_leaves"},
  };
  for (const auto& h : hedges) {
    HedgeDef def;
    def.description = h.description;
    def.texture = h.texture;
    def.material = h.material;
    register_hedge(node_name(h.own), std::move(def));
  }
  // Bush leaves make hedges too.
  for (const auto& [output, material] : {std::pair{"apple_hedge", "default:bush_leaves"},
                                         std::pair{"acacia_hedge", "default:acacia_bush_leaves"}}) {
    // These add a second recipe for hedges the loop above has already registered, so no new nodes
    // are made.
    engine::CraftRecipe recipe;
    recipe.output = node_name(output) + " 4";
    recipe.recipe = {{material, material, material}, {material, material, material}};
    recipe.owner = "hollin_furniture";
    server().content().crafts().register_craft(std::move(recipe));
  }

  register_outdoor_pieces();
}

}  // namespace hollin_furniture
