#pragma once
// Periodic node callbacks (run over active blocks every interval) and load-time node
// callbacks (run when a stored block holding matching nodes is loaded).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/types.h"

namespace engine {

struct AbmDef {
  std::string label;
  std::vector<std::string> nodenames;      // names and "group:x"
  std::vector<std::string> neighbors;      // empty = no neighbour condition
  std::vector<std::string> without_neighbors;
  double interval = 10.0;
  int chance = 50;                          // 1 in chance per node per run
  bool catch_up = true;
  std::optional<int> min_y, max_y;
  // Position, node, active object count of the node's block, and of it with its neighbours.
  std::function<void(Pos pos, const Node& node, int active_object_count,
                     int active_object_count_wider)>
      action;
  std::string owner;  // set by the registry
};

struct LbmDef {
  std::string name;  // "package:name", must carry the registering package's prefix
  std::string label;
  std::vector<std::string> nodenames;  // names and "group:x"
  bool run_at_every_load = false;
  // Position, node, and the seconds since the block was last active.
  std::function<void(Pos pos, const Node& node, double dtime_s)> action;
  std::string owner;
};

}  // namespace engine
