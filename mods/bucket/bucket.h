#pragma once
// Buckets: an empty bucket scoops a liquid source node into a filled bucket, which pours it
// out elsewhere. Any package makes a liquid takeable through register_liquid; water, river
// water and lava are registered here. The empty bucket also punches: objects it is used on,
// and nodes that are not takeable sources (their punch handler decides what happens).

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace bucket {

// A takeable liquid: its source and flowing nodes, the filled bucket (none: it cannot be
// taken), and whether a taken source stays when a source of the same liquid touches it.
struct Liquid {
  std::string source;
  std::string flowing;
  std::optional<std::string> itemname;
  bool force_renew = false;
};

class Bucket final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "bucket"; }
  void load() override;

  // Every registered liquid, under its source's and its flowing node's name.
  std::map<std::string, Liquid, std::less<>> liquids;

  // Records the liquid under both node names (a later registration replaces the record) and,
  // with `itemname`, registers the filled bucket that pours `source`.
  void register_liquid(const std::string& source, const std::string& flowing,
                       const std::optional<std::string>& itemname,
                       const std::string& inventory_image, const std::string& name,
                       const engine::Groups& groups = {}, bool force_renew = false);

 private:
  // The empty bucket's use: takes the pointed source, or punches what it points at.
  std::optional<engine::ItemStack> take(engine::ItemStack itemstack, engine::ObjectRef user,
                                        const engine::PointedThing& pointed);
  // A filled bucket's placement: pours `source` into the pointed or the facing node.
  std::optional<engine::ItemStack> pour(const std::string& source, engine::ItemStack itemstack,
                                        engine::ObjectRef user,
                                        const engine::PointedThing& pointed);
  // True when `pos` is protected against `name`: logs the attempt and reports it.
  bool refuse_protected(engine::Pos pos, const std::string& name, const std::string& action);

  engine::Translator S_{"bucket"};
};

}  // namespace bucket
