#pragma once
// The screwdriver turns placed nodes in place: about their current axis (left-click) or to
// the next axis (right-click), within each node's rotation rule (`on_rotate`), and wears out.
// Other packages read the rule's constants and the two ready-made rules from here.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/item_stack.h"
#include "engine/content/node_def.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace screwdriver {

// A rotation function: the new param2 of `node` at `pos` for one turn in `mode`.
using RotateFn = std::function<int(engine::Pos pos, const engine::Node& node, int mode)>;

class Screwdriver final : public engine::Package {
 public:
  explicit Screwdriver(engine::Server& server);
  std::string_view name() const override { return "screwdriver"; }
  void load() override;

  engine::Translator get_translator{"screwdriver"};

  // Turn about the current axis (left-click), and move to the next axis (right-click).
  static constexpr int ROTATE_FACE = 1;
  static constexpr int ROTATE_AXIS = 2;

  // The rule that refuses every turn.
  engine::RotateRule disallow;
  // The rule that allows face turns only.
  engine::RotateRule rotate_simple;

  // The rotation function of each param2 kind: "facedir" and "colorfacedir" share one,
  // "wallmounted" and "colorwallmounted" another. Looked up at every turn.
  std::map<std::string, RotateFn, std::less<>> rotate;

  // One turn of the pointed node by `mode`, and the wear of one use out of `uses`: the item
  // with the wear added, the item unchanged when the turn is refused, nothing when the
  // pointed thing is no node or the position is protected.
  std::optional<engine::ItemStack> handler(engine::ItemStack itemstack, engine::ObjectRef user,
                                           const engine::PointedThing& pointed, int mode,
                                           int uses = 200);

  // The new param2 of a facing node (24 orientations; bits from 32 up are kept).
  static int rotate_facedir(int param2, int mode);
  // The next wall-mounted orientation by the table (bits from 8 up are kept).
  static int rotate_wallmounted_step(int param2, int mode);
  // The wall-mounted turn at `pos`: attached nodes skip orientations without support.
  int rotate_wallmounted(engine::Pos pos, const engine::Node& node, int mode);
};

}  // namespace screwdriver
