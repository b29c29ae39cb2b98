// Crafted building nodes: the bookshelf, signs, ladders, fences and fence rails, mese post
// lights, glass, obsidian glass, brick, the mese lamp and the cloud, with the registration
// helpers of fences, rails and mese posts.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/craft_recipes.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

using engine::Aabb;
using engine::NodeBox;

// Sizes the "books" list and bounds the loop in update_bookshelf. The slot images there are placed
// in two rows of eight, so a larger number needs new image positions as well.
constexpr int BOOKSHELF_SLOTS = 16;
// The limit is inclusive, and a UTF-8 character of two bytes counts twice, so 256 such characters
// fill a sign.
constexpr size_t SIGN_TEXT_MAX = 512;  // bytes

// How far fence-like collision boxes reach above their cell: 3/8 with "enable_fence_tall".
double fence_collision_extra(engine::Server& s) {
  // The result goes into the box as a plain number when a fence or rail is registered, so a later
  // change of the setting does not reach nodes already registered.
  return s.settings().get_bool("enable_fence_tall", false) ? 3.0 / 8 : 0.0;
}

// The collision boxes of fences and rails: a post and a wall toward each connected side.
NodeBox fence_collision_box(double extra) {
  // With an extra of 3/8 the top lies at 0.875, which makes the box 1.375 nodes high; with 0 it
  // ends level with the cell.
  const double top = 0.5 + extra;
  NodeBox box;
  box.type = NodeBox::Type::Connected;
  box.fixed = {Aabb(-1.0 / 8, -0.5, -1.0 / 8, 1.0 / 8, top, 1.0 / 8)};
  // Front is -z, left -x, back +z and right +x. Each wall starts at the post's side, 1/8 from the
  // centre, and runs to the cell border at 0.5, so the walls of two connected neighbours meet
  // without a gap.
  box.connect_front = {Aabb(-1.0 / 8, -0.5, -0.5, 1.0 / 8, top, -1.0 / 8)};
  box.connect_left = {Aabb(-0.5, -0.5, -1.0 / 8, -1.0 / 8, top, 1.0 / 8)};
  box.connect_back = {Aabb(-1.0 / 8, -0.5, 1.0 / 8, 1.0 / 8, top, 0.5)};
  box.connect_right = {Aabb(1.0 / 8, -0.5, -1.0 / 8, 0.5, top, 1.0 / 8)};
  return box;
}

// Two bars toward each connected side, starting `from` the centre.
NodeBox bars_box(double from) {
  // Each bar is 2/16 high and 2/16 thick; the lower pair of heights mirrors the upper pair about
  // the centre of the cell.
  const double hi0 = 3.0 / 16, hi1 = 5.0 / 16, lo0 = -5.0 / 16, lo1 = -3.0 / 16, w = 1.0 / 16;
  NodeBox box;
  box.type = NodeBox::Type::Connected;
  // `from` is a positive distance, negated for the front and left sides. Callers pass half the
  // width of their own centre piece, 1/8 for a fence post and 1/16 for a rail, so the bars touch
  // it without overlapping.
  box.connect_front = {Aabb(-w, hi0, -0.5, w, hi1, -from), Aabb(-w, lo0, -0.5, w, lo1, -from)};
  box.connect_left = {Aabb(-0.5, hi0, -w, -from, hi1, w), Aabb(-0.5, lo0, -w, -from, lo1, w)};
  box.connect_back = {Aabb(-w, hi0, from, w, hi1, 0.5), Aabb(-w, lo0, from, w, lo1, 0.5)};
  box.connect_right = {Aabb(from, hi0, -w, 0.5, hi1, w), Aabb(from, lo0, -w, 0.5, lo1, w)};
  return box;
}

// Fills what a fence or rail record left at the node definition's own defaults.
void fill_fence_defaults(engine::NodeDef& def, const std::string& texture, const NodeBox& drawn,
                         const std::vector<std::string>& connects_to, const std::string& overlay,
                         double extra) {
  // Some fields have no empty state, so they are compared with an untouched definition. A value
  // that a record sets to that same default cannot be told from one left out, and it is replaced
  // too.
  const engine::NodeDef blank;
  if (def.paramtype.empty()) def.paramtype = "light";
  if (def.drawtype == blank.drawtype) def.drawtype = "nodebox";
  // A Regular box counts as not given, so a record cannot ask for a plain cube here.
  if (def.node_box.type == NodeBox::Type::Regular) def.node_box = drawn;
  // Kept apart from the drawn box: with the tall setting a fence still looks one node high while
  // its collision box reaches further up.
  if (!def.collision_box) def.collision_box = fence_collision_box(extra);
  if (def.connects_to.empty()) def.connects_to = connects_to;
  // The order of the parts matters: the overlay has to lie on top of the texture before makealpha
  // turns the pixels of colour 255,126,126 transparent in the combined image.
  const std::string image = overlay + "^" + texture + "^" + overlay + "^[makealpha:255,126,126";
  if (def.inventory_image.empty()) def.inventory_image = image;
  if (def.wield_image.empty()) def.wield_image = image;
  if (def.tiles.empty()) def.tiles = {texture};
  def.sunlight_propagates = true;  // false is the definition's own default: not given
  if (def.is_ground_content == blank.is_ground_content) def.is_ground_content = false;
}

// The wood kinds of fences, rails and mese posts.
struct Wood {
  const char* suffix;  // after "default:fence_", "default:fence_rail_", "default:mese_post_light"
  const char* fence, *rail, *post;  // descriptions
  const char* fence_texture;
  const char* rail_texture;
  const char* planks;  // the material item
  const char* plank_texture;
  // Group ratings for the fence and the rail only. Mese posts take theirs from register_mesepost,
  // so the pine post is choppy 2 although the pine fence is choppy 3.
  int fence_choppy, fence_flammable, rail_choppy, rail_flammable;
};

// Each row gives three nodes with a recipe for each. The "junglewood" row, for example, makes
// default:fence_junglewood, default:fence_rail_junglewood and default:mese_post_light_junglewood.
constexpr Wood WOODS[] = {
    {"wood", "Apple Wood Fence", "Apple Wood Fence Rail", "Apple Wood Mese Post Light",
     "default_fence_wood.png", "default_fence_rail_wood.png", "default:wood", "default_wood.png",
     2, 2, 2, 2},
    {"acacia_wood", "Acacia Wood Fence", "Acacia Wood Fence Rail", "Acacia Wood Mese Post Light",
     "default_fence_acacia_wood.png", "default_fence_rail_acacia_wood.png", "default:acacia_wood",
     "default_acacia_wood.png", 2, 2, 2, 2},
    {"junglewood", "Jungle Wood Fence", "Jungle Wood Fence Rail", "Jungle Wood Mese Post Light",
     "default_fence_junglewood.png", "default_fence_rail_junglewood.png", "default:junglewood",
     "default_junglewood.png", 2, 2, 2, 2},
    {"pine_wood", "Pine Wood Fence", "Pine Wood Fence Rail", "Pine Wood Mese Post Light",
     "default_fence_pine_wood.png", "default_fence_rail_pine_wood.png", "default:pine_wood",
     "default_pine_wood.png", 3, 3, 3, 3},
    // The aspen rail burns like the other rails, not like the aspen fence.
    {"aspen_wood", "Aspen Wood Fence", "Aspen Wood Fence Rail", "Aspen Wood Mese Post Light",
     "default_fence_aspen_wood.png", "default_fence_rail_aspen_wood.png", "default:aspen_wood",
     "default_aspen_wood.png", 3, 3, 3, 2},
};

}  // namespace

// ---- registration helpers ----

void Default::register_fence(const std::string& name, FenceDef def) {
  // The recipe is two equal rows of material, stick, material, so four of the material and two
  // sticks make four fences.
  const std::string stick = "group:stick";
  const std::string m = def.material;
  server().content().crafts().register_craft(
      recipes::shaped(name + " 4", {{m, stick, m}, {m, stick, m}}));

  // The bars begin at 1/8 because the post set on the next line is 1/8 wide to each side of the
  // centre.
  NodeBox post = bars_box(1.0 / 8);
  post.fixed = {Aabb(-1.0 / 8, -0.5, -1.0 / 8, 1.0 / 8, 0.5, 1.0 / 8)};
  // Takes over only the node definition part of the record. It is a copy, so the texture and
  // material can still be read from def afterwards.
  engine::NodeDef node = def;
  fill_fence_defaults(node, def.texture, post,
                      {"group:fence", "group:wood", "group:tree", "group:wall"},
                      "default_fence_overlay.png", fence_collision_extra(server()));
  // Set whatever groups the record brought along: fences and rails find each other through
  // group:fence in their default connects_to, so a node without it would not be joined by its
  // neighbours.
  node.groups["fence"] = 1;
  server().content().register_node(name, std::move(node));
}

// Works like register_fence with three differences: the material fills the rows above and below an
// empty one, so four items make sixteen rails; the centre has no post; and by default rails do not
// connect to wood or trees.
void Default::register_fence_rail(const std::string& name, FenceDef def) {
  const std::string m = def.material;
  server().content().crafts().register_craft(
      recipes::shaped(name + " 16", {{m, m}, {"", ""}, {m, m}}));

  NodeBox rails = bars_box(1.0 / 16);
  // These two cubes have the same heights as the bars from bars_box and fill the gap of 1/16 to
  // each side of the centre. A rail without neighbours shows only them.
  rails.fixed = {Aabb(-1.0 / 16, 3.0 / 16, -1.0 / 16, 1.0 / 16, 5.0 / 16, 1.0 / 16),
                 Aabb(-1.0 / 16, -5.0 / 16, -1.0 / 16, 1.0 / 16, -3.0 / 16, 1.0 / 16)};
  engine::NodeDef node = def;
  fill_fence_defaults(node, def.texture, rails, {"group:fence", "group:wall"},
                      "default_fence_rail_overlay.png", fence_collision_extra(server()));
  node.groups["fence"] = 1;
  server().content().register_node(name, std::move(node));
}

// Mese posts do not connect to anything, so this fills its own defaults instead of calling
// fill_fence_defaults. The recipe sets glass over a row of three crystals over the material and
// yields four posts.
void Default::register_mesepost(const std::string& name, MesepostDef def) {
  const std::string mese = "default:mese_crystal";
  server().content().crafts().register_craft(recipes::shaped(
      name + " 4", {{"", "default:glass", ""}, {mese, mese, mese}, {"", def.material, ""}}));

  // The side image is laid over the wood texture first, then makealpha turns black pixels of the
  // result transparent. The lit version serves the two z sides and the wield image, the dark one
  // the two x sides.
  const std::string lit = def.texture + "^default_mese_post_light_side.png^[makealpha:0,0,0";
  const std::string dark =
      def.texture + "^default_mese_post_light_side_dark.png^[makealpha:0,0,0";
  const engine::NodeDef blank;
  engine::NodeDef node = def;
  if (node.wield_image.empty()) node.wield_image = lit;
  if (node.drawtype == blank.drawtype) node.drawtype = "nodebox";
  if (node.node_box.type == NodeBox::Type::Regular)
    node.node_box = NodeBox::of_fixed({Aabb(-2.0 / 16, -0.5, -2.0 / 16, 2.0 / 16, 0.5, 2.0 / 16)});
  if (node.paramtype.empty()) node.paramtype = "light";
  // A record that gives the default light value also ends up at LIGHT_MAX, since the two cases
  // look the same here.
  if (node.light_source == blank.light_source) node.light_source = LIGHT_MAX;
  node.sunlight_propagates = true;  // false is the definition's own default: not given
  if (node.is_ground_content == blank.is_ground_content) node.is_ground_content = false;
  if (node.use_texture_alpha.empty()) node.use_texture_alpha = "opaque";
  // Top, bottom, +x, -x, +z, -z.
  if (node.tiles.empty()) node.tiles = {def.texture, def.texture, dark, dark, lit, lit};
  // Groups are filled in as a whole or not at all: a record with even one group of its own gets
  // none of these and must list everything it needs.
  if (node.groups.empty())
    node.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
  if (node.sounds == engine::NodeSounds{}) node.sounds = node_sound_wood_defaults();
  server().content().register_node(name, std::move(node));
}

// ---- the nodes ----

namespace {

// The bookshelf's form over its 16 book slots, with an image in each empty one, and its
// hover text counting the books.
void update_bookshelf(Default& d, engine::Pos pos) {
  // Form and hover text are rebuilt from the current contents on each call and nothing is kept
  // between calls, so this has to run after every change to the list.
  engine::NodeMetaRef meta = d.server().map().get_meta(pos);
  // The list may be absent, which gives a null pointer; the loop then treats all the slots as
  // empty.
  const engine::InventoryList* books = meta.inventory().get_list("books");
  std::string form =
      "size[8,7;]"
      "list[context;books;0,0.3;8,3;]"
      "list[current_player;main;0,2.85;8,1;]"
      "list[current_player;main;0,4.08;8,3;8]"
      "listring[context;books]"
      "listring[current_player;main]" +
      Default::get_hotbar_bg(0, 2.85);
  int written = 0, empty = 0;
  for (int i = 0; i < BOOKSHELF_SLOTS; ++i) {
    const engine::ItemStack stack = books ? books->get_stack(i) : engine::ItemStack();
    if (stack.empty()) {
      // Slot 11, for example, lands in column 11 % 8 = 3 of the second row, so its image is placed
      // at 3,1.3.
      form += "image[" + engine::format_number(i % 8) + "," +
              engine::format_number(i < 8 ? 0.3 : 1.3) + ";1,1;default_bookshelf_slot.png]";
    } else if (stack.meta().contains("text")) {
      // A "text" key in the stack's metadata is what marks a book as written. Items are counted,
      // not stacks, so a stack of three adds three.
      written += stack.count();
    } else {
      empty += stack.count();
    }
  }
  meta.set_string("formspec", form);
  // With three written and two empty books the text reads "Bookshelf (3 written, 2 empty books)";
  // the counts take the places of @1 and @2.
  meta.set_string("infotext",
                  written == 0 && empty == 0
                      ? d.get_translator("Empty Bookshelf")
                      : d.get_translator("Bookshelf (@1 written, @2 empty books)", written, empty));
}

void register_bookshelf(Default& d) {
  engine::NodeDef def;
  def.description = d.get_translator("Bookshelf");
  // The last two tiles are the +z and -z faces, so the books show on two opposite sides and plain
  // wood on the other four.
  def.tiles = {"default_wood.png", "default_wood.png",      "default_wood.png",
               "default_wood.png", "default_bookshelf.png", "default_bookshelf.png"};
  def.paramtype2 = "facedir";
  def.is_ground_content = false;
  def.groups = {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
  def.sounds = Default::node_sound_wood_defaults();
  def.on_construct = [&d](engine::Pos pos) {
    // The list is created before the first update, so a new shelf starts with a slot image in each
    // place and the empty hover text.
    d.server().map().get_meta(pos).inventory().set_size("books", BOOKSHELF_SLOTS);
    update_bookshelf(d, pos);
  };
  // A shelf that still holds something cannot be dug, which keeps its contents from vanishing with
  // it.
  def.can_dig = [&d](engine::Pos pos, engine::ObjectRef) {
    return d.server().map().get_meta(pos).inventory().is_empty("books");
  };
  // The return value is how many items may go in: the whole stack for anything in the "book"
  // group, otherwise 0, which refuses it.
  def.allow_metadata_inventory_put = [&d](engine::Pos, const std::string&, int,
                                          const engine::ItemStack& stack, engine::ObjectRef) {
    return d.server().content().get_item_group(stack.name(), "book") != 0 ? stack.count() : 0;
  };
  // Every change is logged, then the form and hover text follow the contents.
  engine::NodeDef loggers;
  // The loggers are written into a scratch definition because each event has a single callback
  // slot. The wrappers below take copies of them, as the scratch definition is gone when this
  // function returns.
  d.set_inventory_action_loggers(loggers, "bookshelf");
  def.on_metadata_inventory_move = [log = loggers.on_metadata_inventory_move, &d](
                                       engine::Pos pos, const std::string& from_list,
                                       int from_index, const std::string& to_list, int to_index,
                                       int count, engine::ObjectRef player) {
    log(pos, from_list, from_index, to_list, to_index, count, player);
    update_bookshelf(d, pos);
  };
  def.on_metadata_inventory_put = [log = loggers.on_metadata_inventory_put, &d](
                                      engine::Pos pos, const std::string& listname, int index,
                                      const engine::ItemStack& stack, engine::ObjectRef player) {
    log(pos, listname, index, stack, player);
    update_bookshelf(d, pos);
  };
  def.on_metadata_inventory_take = [log = loggers.on_metadata_inventory_take, &d](
                                       engine::Pos pos, const std::string& listname, int index,
                                       const engine::ItemStack& stack, engine::ObjectRef player) {
    log(pos, listname, index, stack, player);
    update_bookshelf(d, pos);
  };
  def.on_blast = [&d](engine::Pos pos, double) {
    std::vector<engine::ItemStack> drops;
    // The contents are read from the shelf's inventory, so they must be collected before
    // remove_node. The result is the stored books plus the shelf itself.
    d.get_inventory_drops(pos, "books", drops);
    drops.emplace_back("default:bookshelf");
    d.server().map().remove_node(pos);
    return drops;
  };
  d.server().content().register_node("default:bookshelf", std::move(def));
}

// A sign's form submission: the text written on it, refused where protected or too long.
void write_sign(Default& d, engine::Pos pos, const engine::FormFields& fields,
                engine::ObjectRef sender) {
  engine::Server& srv = d.server();
  const std::string name = sender.get_player_name();
  // Protection is checked before the fields are looked at, so a refused player leaves a recorded
  // violation and the sign keeps its old text.
  if (srv.is_protected(pos, name)) {
    srv.record_protection_violation(pos, name);
    return;
  }
  // A submission without a "text" field is ignored, which is different from an empty text: that
  // one clears the sign.
  auto field = fields.find("text");
  if (field == fields.end()) return;
  const std::string& text = field->second;
  // Checked before logging and storing, so a text of 513 bytes reaches neither the log nor the
  // sign.
  if (text.size() > SIGN_TEXT_MAX) {
    srv.feedback().chat_send_player(name, d.get_translator("Text too long"));
    return;
  }
  // Player text reaches the log with its control characters made visible.
  d.log_player_action(sender,
                      {"wrote \"" + engine::escape_control_chars(text) + "\" to the sign at", pos});
  engine::NodeMetaRef meta = srv.map().get_meta(pos);
  // The text is stored as typed; only the log's copy is escaped. The sign's form reads this same
  // key back through ${text}.
  meta.set_string("text", text);
  // Hello appears as "Hello" with the quotes, while an empty text sets an empty string so that no
  // bare pair of quotes is shown.
  meta.set_string("infotext", text.empty() ? std::string() : d.get_translator("\"@1\"", text));
}

// A sign: a thin board on the face it is placed against, showing the text written on it.
void register_sign(Default& d, const std::string& material, const std::string& description,
                   engine::Groups groups, engine::NodeSounds sounds) {
  engine::NodeDef def;
  def.description = description;
  def.drawtype = "nodebox";
  def.tiles = {"default_sign_wall_" + material + ".png"};
  def.inventory_image = "default_sign_" + material + ".png";
  def.wield_image = "default_sign_" + material + ".png";
  def.paramtype = "light";
  // The second parameter holds the face the sign is attached to and selects between the top,
  // bottom and side boxes below.
  def.paramtype2 = "wallmounted";
  def.sunlight_propagates = true;
  def.is_ground_content = false;
  def.walkable = false;
  def.use_texture_alpha = "opaque";
  def.node_box.type = NodeBox::Type::Wallmounted;
  // The board is 0.5 - 0.4375 = 1/16 thick, 14/16 long and 10/16 wide, and the same size is used
  // in all three positions.
  def.node_box.wall_top = {Aabb(-0.4375, 0.4375, -0.3125, 0.4375, 0.5, 0.3125)};
  def.node_box.wall_bottom = {Aabb(-0.4375, -0.5, -0.3125, 0.4375, -0.4375, 0.3125)};
  // Given for a wall at -x only; the engine turns it for the other three walls.
  def.node_box.wall_side = {Aabb(-0.5, -0.3125, -0.4375, -0.4375, 0.3125, 0.4375)};
  def.groups = std::move(groups);
  def.legacy_wallmounted = true;
  def.sounds = std::move(sounds);
  def.on_construct = [&d](engine::Pos pos) {
    // Set once when the sign is placed. The engine puts the stored "text" value in place of
    // ${text} when the form is shown, so write_sign never has to rewrite the form. The field's
    // name must stay "text", as write_sign looks it up by that name.
    d.server().map().get_meta(pos).set_string("formspec", "field[text;;${text}]");
  };
  def.on_receive_fields = [&d](engine::Pos pos, const std::string&,
                               const engine::FormFields& fields, engine::ObjectRef sender) {
    write_sign(d, pos, fields, sender);
  };
  d.server().content().register_node("default:sign_wall_" + material, std::move(def));
}

// A ladder, drawn flat against the face it is placed on.
void register_ladder(Default& d, const std::string& name, const std::string& description,
                     const std::string& texture, engine::Groups groups, engine::NodeSounds sounds,
                     bool legacy_wallmounted) {
  engine::NodeDef def;
  def.description = description;
  def.drawtype = "signlike";
  def.tiles = {texture};
  def.inventory_image = texture;
  def.wield_image = texture;
  def.paramtype = "light";
  def.paramtype2 = "wallmounted";
  def.sunlight_propagates = true;
  // A ladder must not be solid, since a player climbs by being inside its cell.
  def.walkable = false;
  def.climbable = true;
  def.is_ground_content = false;
  // The selection box is optional and starts without a value, so it needs one before its type can
  // be set.
  def.selection_box = NodeBox{};
  def.selection_box->type = NodeBox::Type::Wallmounted;  // the engine's default boxes
  def.groups = std::move(groups);
  def.legacy_wallmounted = legacy_wallmounted;
  def.sounds = std::move(sounds);
  d.server().content().register_node(name, std::move(def));
}

// The signs are in attached_node, so they drop when the node behind them goes. The ladders are not
// in that group and stay in place.
void register_signs_and_ladders(Default& d) {
  const engine::Translator& S = d.get_translator;
  register_sign(d, "wood", S("Wooden Sign"),
                {{"choppy", 2}, {"attached_node", 1}, {"flammable", 2},
                 {"oddly_breakable_by_hand", 3}},
                Default::node_sound_wood_defaults());
  register_sign(d, "steel", S("Steel Sign"), {{"cracky", 2}, {"attached_node", 1}},
                Default::node_sound_metal_defaults());
  register_ladder(d, "default:ladder_wood", S("Wooden Ladder"), "default_ladder_wood.png",
                  {{"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 2}},
                  Default::node_sound_wood_defaults(), true);
  register_ladder(d, "default:ladder_steel", S("Steel Ladder"), "default_ladder_steel.png",
                  {{"cracky", 2}}, Default::node_sound_metal_defaults(), false);
}

// Fences, fence rails and mese post lights in the five woods.
void register_wood_fences(Default& d) {
  const engine::Translator& S = d.get_translator;
  // The records here set only what differs from the defaults; drawtype, boxes and connections are
  // filled in by the register functions.
  for (const Wood& w : WOODS) {
    Default::FenceDef fence;
    fence.description = S(w.fence);
    fence.texture = w.fence_texture;
    // Built from the plank texture. Left empty, it would be filled by fill_fence_defaults from the
    // fence texture instead, and the item would look different.
    fence.inventory_image = std::string("default_fence_overlay.png^") + w.plank_texture +
                            "^default_fence_overlay.png^[makealpha:255,126,126";
    fence.wield_image = fence.inventory_image;
    fence.material = w.planks;
    // The "fence" group is missing here on purpose of the helper: register_fence and
    // register_fence_rail add it themselves.
    fence.groups = {{"choppy", w.fence_choppy},
                    {"oddly_breakable_by_hand", 2},
                    {"flammable", w.fence_flammable}};
    fence.sounds = Default::node_sound_wood_defaults();
    d.register_fence(std::string("default:fence_") + w.suffix, std::move(fence));

    Default::FenceDef rail;
    rail.description = S(w.rail);
    rail.texture = w.rail_texture;
    rail.inventory_image = std::string("default_fence_rail_overlay.png^") + w.plank_texture +
                           "^default_fence_rail_overlay.png^[makealpha:255,126,126";
    rail.wield_image = rail.inventory_image;
    rail.material = w.planks;
    rail.groups = {{"choppy", w.rail_choppy},
                   {"oddly_breakable_by_hand", 2},
                   {"flammable", w.rail_flammable}};
    rail.sounds = Default::node_sound_wood_defaults();
    d.register_fence_rail(std::string("default:fence_rail_") + w.suffix, std::move(rail));
  }
  // Posts reuse the fence texture and bring no groups or sounds, so the wood defaults of
  // register_mesepost apply. This second loop registers them after all the fences and rails.
  for (const Wood& w : WOODS) {
    Default::MesepostDef post;
    post.description = S(w.post);
    post.texture = w.fence_texture;
    post.material = w.planks;
    const std::string suffix = w.suffix;
    // Apple wood has no suffix: "wood" gives default:mese_post_light, while "pine_wood" gives
    // default:mese_post_light_pine_wood.
    d.register_mesepost("default:mese_post_light" + (suffix == "wood" ? "" : "_" + suffix),
                        std::move(post));
  }
}

void register_glass(Default& d, const char* name, const std::string& description,
                    const char* texture, const char* detail, engine::Groups groups) {
  engine::NodeDef def;
  def.description = description;
  def.drawtype = "glasslike_framed_optional";
  def.tiles = {texture, detail};
  // With "clip" a pixel is drawn either fully opaque or not at all, without blending.
  def.use_texture_alpha = "clip";
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.is_ground_content = false;
  def.groups = std::move(groups);
  def.sounds = Default::node_sound_glass_defaults();
  d.server().content().register_node(name, std::move(def));
}

// Glass, brick, the mese lamp and the cloud.
void register_glass_brick_lamp_cloud(Default& d) {
  // Each block below builds its own definition and moves it into the registry, so no field carries
  // over from one node to the next.
  engine::ContentRegistry& content = d.server().content();
  const engine::Translator& S = d.get_translator;
  register_glass(d, "default:glass", S("Glass"), "default_glass.png", "default_glass_detail.png",
                 {{"cracky", 3}, {"oddly_breakable_by_hand", 3}});
  register_glass(d, "default:obsidian_glass", S("Obsidian Glass"), "default_obsidian_glass.png",
                 "default_obsidian_glass_detail.png", {{"cracky", 3}});
  {
    engine::NodeDef def;
    def.description = S("Brick Block");
    def.paramtype2 = "facedir";
    // Bricks are placed with rotation 0 whichever way the player faces, so walls line up; facedir
    // still allows turning them later.
    def.place_param2 = 0;
    // The first tile, mirrored left to right, is for the top face; the last one given is repeated
    // for the remaining faces.
    def.tiles = {"default_brick.png^[transformFX", "default_brick.png"};
    def.is_ground_content = false;
    def.groups = {{"cracky", 3}};
    def.sounds = Default::node_sound_stone_defaults();
    content.register_node("default:brick", std::move(def));
  }
  {
    engine::NodeDef def;
    def.description = S("Mese Lamp");
    def.drawtype = "glasslike";
    def.tiles = {"default_meselamp.png"};
    def.paramtype = "light";
    def.sunlight_propagates = true;
    def.is_ground_content = false;
    def.light_source = Default::LIGHT_MAX;
    def.groups = {{"cracky", 3}, {"oddly_breakable_by_hand", 3}};
    def.sounds = Default::node_sound_glass_defaults();
    content.register_node("default:meselamp", std::move(def));
  }
  {
    engine::NodeDef def;
    def.description = S("Cloud");
    def.tiles = {"default_cloud.png"};
    def.is_ground_content = false;
    def.sounds = Default::node_sound_defaults();
    // This is the cloud's only group: it has no choppy, cracky or hand rating for a tool to work
    // on.
    def.groups = {{"not_in_creative_inventory", 1}};
    content.register_node("default:cloud", std::move(def));
  }
}

}  // namespace

// The helpers get this object by reference, and the bookshelf and sign callbacks keep that
// reference, so the object has to outlive the registered nodes.
void Default::register_building_nodes() {
  register_bookshelf(*this);
  register_signs_and_ladders(*this);
  register_wood_fences(*this);
  register_glass_brick_lamp_cloud(*this);
}

}  // namespace default_
