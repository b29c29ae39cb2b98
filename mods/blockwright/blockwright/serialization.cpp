// Region text: the versioned text form of a box of nodes with their metadata. The writer
// writes version 5 ("5:" and a record list); the reader takes versions 1 to 5.
//
// Reading is data only and all-or-nothing: the texts go through the platform's data-only
// record reader with bounded size and nesting, and a text with any malformed part (an entry
// without whole-number offsets or a name, a param outside 0..255, a bad reference, a bad
// inventory slot) is refused whole, so a caller never writes part of a region.

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/content/item_stack.h"
#include "engine/core/log.h"
#include "engine/core/record_text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/map_block.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright/detail.h"

namespace blockwright {

using namespace detail;
using engine::Value;

namespace {

// Bounds of the reader. A region text may be large (every node of a big box), but one entry
// is small; nesting is a few levels deep in every version.
constexpr size_t kMaxRegionText = size_t(256) << 20;
constexpr size_t kMaxEntryText = size_t(16) << 20;
constexpr int kMaxDepth = 16;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- Writing ----

Value meta_value(const engine::NodeMeta& meta) {
  Value fields = Value::table();
  for (const auto& [k, v] : meta.fields()) fields.set(k, Value(v));
  Value inventory = Value::table();
  for (const engine::InventoryList& list : meta.inventory().lists()) {
    Value slots = Value::table();
    for (const engine::ItemStack& stack : list.items()) slots.push_back(Value(stack.to_string()));
    inventory.set(list.name(), std::move(slots));
  }
  Value m = Value::table();
  m.set("fields", std::move(fields));
  m.set("inventory", std::move(inventory));
  return m;
}

// ---- Reading entries ----

std::optional<int64_t> whole(const Value& v) {
  if (!v.is_integer()) return std::nullopt;
  return v.as_int();
}

std::optional<int32_t> coord(const Value& v) {
  auto n = whole(v);
  if (!n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
  return int32_t(*n);
}

// A param: absent reads 0; otherwise a whole number 0..255.
bool param(const Value& v, uint8_t& out) {
  if (v.is_nil()) {
    out = 0;
    return true;
  }
  auto n = whole(v);
  if (!n || *n < 0 || *n > 255) return false;
  out = uint8_t(*n);
  return true;
}

std::optional<std::string> field_text(const Value& v) {
  if (v.is_string()) return v.as_string();
  if (v.is_number()) {
    if (v.is_integer()) return std::to_string(v.as_int());
    return engine::serialize_value(v);
  }
  return std::nullopt;
}

std::optional<engine::NodeMetaTable> meta_table(const Value& m) {
  if (!m.is_table()) return std::nullopt;
  engine::NodeMetaTable t;
  bool ok = true;
  const Value& fields = m.get("fields");
  if (!fields.is_nil()) {
    if (!fields.is_table()) return std::nullopt;
    fields.for_each([&](const Value& k, const Value& v) {
      auto text = field_text(v);
      if (!k.is_string() || !text) {
        ok = false;
        return;
      }
      if (!text->empty()) t.fields[k.as_string()] = *text;
    });
  }
  const Value& inventory = m.get("inventory");
  if (!inventory.is_nil()) {
    if (!inventory.is_table()) return std::nullopt;
    inventory.for_each([&](const Value& k, const Value& slots) {
      if (!ok) return;
      if (!k.is_string() || !slots.is_table() || slots.field_count() != 0) {
        ok = false;
        return;
      }
      std::vector<engine::ItemStack> items;
      for (const Value& s : slots.list_part()) {
        if (s.is_nil()) {
          items.emplace_back();
          continue;
        }
        std::optional<engine::ItemStack> stack;
        if (s.is_string()) stack = engine::ItemStack::parse(s.as_string());
        if (!stack) {
          ok = false;
          return;
        }
        items.push_back(std::move(*stack));
      }
      t.inventory.set_list(k.as_string(), std::move(items));
    });
  }
  if (!ok) return std::nullopt;
  return t;
}

// One version-5 entry record; false when it is not a proper entry.
bool to_entry(const Value& rec, RegionEntry& e) {
  if (!rec.is_table()) return false;
  auto x = coord(rec.get("x")), y = coord(rec.get("y")), z = coord(rec.get("z"));
  if (!x || !y || !z) return false;
  const Value& name = rec.get("name");
  if (!name.is_string() || name.as_string().empty()) return false;
  e.x = *x;
  e.y = *y;
  e.z = *z;
  e.name = name.as_string();
  if (!param(rec.get("param1"), e.param1) || !param(rec.get("param2"), e.param2)) return false;
  const Value& meta = rec.get("meta");
  if (!meta.is_nil()) {
    e.meta = meta_table(meta);
    if (!e.meta) return false;
  }
  return true;
}

std::optional<std::vector<RegionEntry>> entries_of_list(const Value& list) {
  if (!list.is_table() || list.field_count() != 0) return std::nullopt;
  std::vector<RegionEntry> out;
  out.reserve(list.size());
  for (const Value& rec : list.list_part()) {
    RegionEntry e;
    if (!to_entry(rec, e)) return std::nullopt;
    out.push_back(std::move(e));
  }
  return out;
}

engine::RecordReadOptions reader(size_t max_size) {
  engine::RecordReadOptions o;
  o.max_size = max_size;
  o.max_depth = kMaxDepth;
  return o;
}

// ---- Versions 1 and 2: a flat list of records that refer to one another by index ----

class FlatResolver {
 public:
  explicit FlatResolver(const std::vector<Value>& records)
      : records_(records), active_(records.size(), false), budget_(4 * records.size() + 64) {}

  // Record i (0-based) with every record-valued field replaced by the record it refers to.
  std::optional<Value> resolve(size_t i, int depth) {
    if (depth > kMaxDepth || budget_ == 0 || active_[i]) return std::nullopt;  // cycle
    --budget_;
    const Value& rec = records_[i];
    if (!rec.is_table()) return std::nullopt;
    active_[i] = true;
    Value out = Value::table();
    bool ok = true;
    rec.for_each([&](const Value& k, const Value& v) {
      if (!ok) return;
      if (!v.is_table()) {
        out.set_key(k, v);
        return;
      }
      // A reference: a record holding one index.
      const Value& idx = v.at(0);
      if (v.size() != 1 || v.field_count() != 0 || !idx.is_integer() || idx.as_int() < 1 ||
          idx.as_int() > int64_t(records_.size())) {
        ok = false;
        return;
      }
      auto target = resolve(size_t(idx.as_int() - 1), depth + 1);
      if (!target) {
        ok = false;
        return;
      }
      out.set_key(k, std::move(*target));
    });
    active_[i] = false;
    if (!ok) return std::nullopt;
    return out;
  }

 private:
  const std::vector<Value>& records_;
  std::vector<bool> active_;
  size_t budget_;  // records materialised: linear in the text, also for shared references
};

std::optional<std::vector<RegionEntry>> read_flat(std::string_view content, int version) {
  auto v = engine::deserialize_record(content, nullptr, reader(kMaxRegionText));
  if (!v || !v->is_table() || v->field_count() != 0 || v->size() == 0) return std::nullopt;
  const std::vector<Value>& records = v->list_part();
  FlatResolver resolver(records);
  auto root = resolver.resolve(0, 0);
  if (!root) return std::nullopt;
  if (version == 2) return entries_of_list(*root);
  // Version 1: each node record holds a position record and a node record.
  if (!root->is_table() || root->field_count() != 0) return std::nullopt;
  std::vector<RegionEntry> out;
  for (const Value& rec : root->list_part()) {
    if (!rec.is_table()) return std::nullopt;
    const Value& pos = rec.at(0);
    const Value& node = rec.at(1);
    if (!pos.is_table() || !node.is_table()) return std::nullopt;
    Value flat = Value::table();
    flat.set("x", pos.get("x"));
    flat.set("y", pos.get("y"));
    flat.set("z", pos.get("z"));
    flat.set("name", node.get("name"));
    flat.set("param1", node.get("param1"));
    flat.set("param2", node.get("param2"));
    RegionEntry e;
    if (!to_entry(flat, e)) return std::nullopt;
    out.push_back(std::move(e));
  }
  return out;
}

// ---- Version 3: one node per line, "X Y Z Name Param1 Param2" ----

struct Scanner {
  std::string_view s;
  size_t i;

  bool spaces() {
    size_t start = i;
    while (i < s.size() && is_space(s[i])) ++i;
    return i > start;
  }
  // A whole number (optional sign when `sign`); false when there are no digits. `overflow`
  // is set for a number beyond the 32-bit range.
  bool number(bool sign, int64_t& out, bool& overflow) {
    size_t start = i;
    bool neg = false;
    if (sign && i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    size_t digits = i;
    int64_t v = 0;
    while (i < s.size() && is_digit(s[i])) {
      if (v <= int64_t(1) << 40) v = v * 10 + (s[i] - '0');
      ++i;
    }
    if (i == digits) {
      i = start;
      return false;
    }
    out = neg ? -v : v;
    if (out < INT32_MIN || out > INT32_MAX) overflow = true;
    return true;
  }
  bool word(std::string_view& out) {
    size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    out = s.substr(start, i - start);
    return i > start;
  }
};

std::optional<std::vector<RegionEntry>> read_list_form(std::string_view content) {
  std::vector<RegionEntry> out;
  size_t i = 0;
  while (i < content.size()) {
    char c = content[i];
    if (!is_digit(c) && c != '+' && c != '-') {
      ++i;
      continue;
    }
    Scanner sc{content, i};
    int64_t n[5];
    bool overflow = false;
    std::string_view name;
    bool ok = sc.number(true, n[0], overflow) && sc.spaces() && sc.number(true, n[1], overflow) &&
              sc.spaces() && sc.number(true, n[2], overflow) && sc.spaces() && sc.word(name) &&
              sc.spaces() && sc.number(false, n[3], overflow) && sc.spaces() &&
              sc.number(false, n[4], overflow);
    if (!ok) {
      // Every attempt that starts inside the same run of digits fails at the same place.
      size_t j = i + 1;
      while (j < content.size() && is_digit(content[j])) ++j;
      i = j;
      continue;
    }
    if (overflow || n[3] > 255 || n[4] > 255) return std::nullopt;
    RegionEntry e;
    e.x = int32_t(n[0]);
    e.y = int32_t(n[1]);
    e.z = int32_t(n[2]);
    e.name = std::string(name);
    e.param1 = uint8_t(n[3]);
    e.param2 = uint8_t(n[4]);
    out.push_back(std::move(e));
    // The rest of the line and the line breaks after it.
    i = sc.i;
    while (i < content.size() && content[i] != '\n' && content[i] != '\r') ++i;
    while (i < content.size() && (content[i] == '\n' || content[i] == '\r')) ++i;
  }
  return out;
}

// ---- Versions 4 and 5: "return {" entry, entry, ... "}" ----

std::optional<std::vector<RegionEntry>> read_nested(std::string_view content, engine::Log& log) {
  size_t i = 0;
  while (i < content.size() && is_space(content[i])) ++i;
  size_t after_word = i + 6;
  bool framed = content.substr(i, 6) == "return";
  size_t j = after_word;
  if (framed) {
    while (j < content.size() && is_space(content[j])) ++j;
    framed = j < content.size() && content[j] == '{';
  }
  if (!framed) {
    log.warning("Blockwright: region data does not begin with \"return {\"; reading it whole");
    auto v = engine::deserialize_record(content, nullptr, reader(kMaxRegionText));
    if (!v) return std::nullopt;
    return entries_of_list(*v);
  }
  size_t end = content.size();
  while (end > j && is_space(content[end - 1])) --end;
  if (end <= j + 1 || content[end - 1] != '}') return std::nullopt;
  std::string_view inner = content.substr(j + 1, end - 1 - (j + 1));

  std::vector<RegionEntry> out;
  if (std::all_of(inner.begin(), inner.end(), is_space)) return out;

  // Entries are separated by "}" [space] "," [space] "{" outside quoted texts; each is read
  // by itself, so the size of one read stays small however large the region.
  auto read_entry = [&](std::string_view piece) {
    std::string text = "return ";
    text += piece;
    auto v = engine::deserialize_record(text, nullptr, reader(kMaxEntryText));
    RegionEntry e;
    if (!v || !to_entry(*v, e)) return false;
    out.push_back(std::move(e));
    return true;
  };
  size_t start = 0;
  bool in_text = false;
  for (size_t k = 0; k < inner.size(); ++k) {
    char c = inner[k];
    if (in_text) {
      if (c == '\\')
        ++k;
      else if (c == '"')
        in_text = false;
      continue;
    }
    if (c == '"') {
      in_text = true;
      continue;
    }
    if (c != '}') continue;
    size_t m = k + 1;
    while (m < inner.size() && is_space(inner[m])) ++m;
    if (m >= inner.size() || inner[m] != ',') continue;
    ++m;
    while (m < inner.size() && is_space(inner[m])) ++m;
    if (m >= inner.size() || inner[m] != '{') continue;
    if (!read_entry(inner.substr(start, k + 1 - start))) return std::nullopt;
    start = m;
    k = m - 1;
  }
  if (!read_entry(inner.substr(start))) return std::nullopt;
  return out;
}

}  // namespace

// ==== Writing ====

SerializeResult Blockwright::serialize(Pos a, Pos b) {
  auto [lo, hi] = sort_pos(a, b);
  Manip m = manip_helpers.init(lo, hi);  // loads the box; nodes are read from the buffer
  const engine::VoxelBuffer& buf = m.vm->buffer();
  engine::Map& map = server().map();
  std::vector<Pos> with_meta = map.find_nodes_with_meta(lo, hi);
  std::unordered_set<Pos, engine::PosHash> meta_at(with_meta.begin(), with_meta.end());
  std::unordered_map<engine::ContentId, std::string> names;

  SerializeResult r;
  r.text = "5:return {";
  for (int32_t x = lo.x; x <= hi.x; ++x)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t z = lo.z; z <= hi.z; ++z) {
        engine::MapNode n = buf.get({x, y, z});
        if (n.id == engine::CONTENT_AIR || n.id == engine::CONTENT_IGNORE) continue;
        auto it = names.find(n.id);
        if (it == names.end()) it = names.emplace(n.id, map.node_name(n.id)).first;
        Value e = Value::table();
        e.set("x", int64_t(x) - lo.x);
        e.set("y", int64_t(y) - lo.y);
        e.set("z", int64_t(z) - lo.z);
        e.set("name", it->second);
        if (n.param1 != 0) e.set("param1", int(n.param1));
        if (n.param2 != 0) e.set("param2", int(n.param2));
        if (meta_at.count({x, y, z}))
          if (const engine::NodeMeta* nm = map.find_meta({x, y, z})) e.set("meta", meta_value(*nm));
        if (r.count > 0) r.text += ", ";
        r.text += engine::serialize_value(e);
        ++r.count;
      }
  r.text += "}";
  return r;
}

// ==== Reading ====

std::optional<RegionHeader> Blockwright::read_header(std::string_view text) {
  RegionHeader h;
  // Header form: digits, then a comma or colon; the header runs to the first colon.
  size_t d = 0;
  while (d < text.size() && is_digit(text[d])) ++d;
  if (d > 0 && d < text.size() && (text[d] == ',' || text[d] == ':')) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::vector<std::string> pieces;
    std::string_view header = text.substr(0, colon);
    size_t start = 0;
    while (start <= header.size()) {
      size_t comma = header.find(',', start);
      if (comma == std::string_view::npos) comma = header.size();
      if (comma > start) pieces.emplace_back(header.substr(start, comma - start));
      start = comma + 1;
    }
    // The first piece is the leading digits; huge numbers saturate (and read as too new).
    int64_t v = 0;
    for (char c : pieces.front()) v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (c - '0');
    h.version = v;
    h.extra_fields = std::vector<std::string>(pieces.begin() + 1, pieces.end());
    h.content = std::string(text.substr(colon + 1));
    return h;
  }
  h.content = std::string(text);
  const bool any_brace = text.find('{') != std::string_view::npos;

  // List form: three signed whole numbers separated by white space, and no brace at all.
  if (!any_brace) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (!is_digit(text[i]) || (i > 0 && is_digit(text[i - 1]))) continue;
      Scanner sc{text, i};
      int64_t n;
      bool overflow = false;
      if (sc.number(false, n, overflow) && sc.spaces() && sc.number(true, n, overflow) &&
          sc.spaces() && sc.number(true, n, overflow)) {
        h.version = 3;
        return h;
      }
    }
  }

  // Flat-table form: "{" digits "}" after the first character and before the first quote.
  size_t quote = std::min(text.find('"'), text.find('\''));
  if (quote == std::string_view::npos) quote = text.size();
  for (size_t i = 1; i < quote; ++i) {
    if (text[i] != '{') continue;
    size_t k = i + 1;
    while (k < text.size() && is_digit(text[k])) ++k;
    if (k > i + 1 && k < text.size() && text[k] == '}') {
      h.version = text.find("[\"meta\"]") != std::string_view::npos ? 2 : 1;
      return h;
    }
  }

  if (any_brace) {
    h.version = 4;
    return h;
  }
  return std::nullopt;
}

std::optional<std::vector<RegionEntry>> Blockwright::load_schematic(std::string_view text) {
  if (text.size() > kMaxRegionText) return std::nullopt;
  auto h = read_header(text);
  if (!h) return std::nullopt;
  switch (h->version) {
    case 1:
    case 2: return read_flat(h->content, int(h->version));
    case 3: return read_list_form(h->content);
    case 4:
    case 5: return read_nested(h->content, server().log());
    default: return std::nullopt;
  }
}

std::optional<Allocation> Blockwright::allocate_with_nodes(Pos origin,
                                                           const std::vector<RegionEntry>& entries) {
  if (entries.empty()) return std::nullopt;
  int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
  for (const RegionEntry& e : entries) {
    const int64_t p[3] = {int64_t(origin.x) + e.x, int64_t(origin.y) + e.y,
                          int64_t(origin.z) + e.z};
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  for (int i = 0; i < 3; ++i)
    if (lo[i] < INT32_MIN || hi[i] > INT32_MAX) return std::nullopt;
  Allocation a;
  a.min = {int32_t(lo[0]), int32_t(lo[1]), int32_t(lo[2])};
  a.max = {int32_t(hi[0]), int32_t(hi[1]), int32_t(hi[2])};
  a.count = int64_t(entries.size());
  return a;
}

std::optional<Allocation> Blockwright::allocate(Pos origin, std::string_view text) {
  auto entries = load_schematic(text);
  if (!entries || entries->empty()) return std::nullopt;
  return allocate_with_nodes(origin, *entries);
}

std::optional<int64_t> Blockwright::deserialize(Pos origin, std::string_view text) {
  auto entries = load_schematic(text);
  if (!entries) return std::nullopt;
  if (entries->empty()) return 0;
  auto box = allocate_with_nodes(origin, *entries);
  if (!box) return std::nullopt;

  engine::Map& map = server().map();
  // Load the map blocks the entries land in, before writing any of them. Only the blocks
  // that are really written are loaded: the box of a sparse text can be far larger.
  std::set<Pos> blocks;
  for (const RegionEntry& e : *entries)
    blocks.insert(engine::block_pos({origin.x + e.x, origin.y + e.y, origin.z + e.z}));
  for (Pos bp : blocks) map.emerge_block(bp);

  int64_t refused = 0;
  std::unordered_map<std::string, engine::ContentId> ids;  // CONTENT_IGNORE: no such node
  for (const RegionEntry& e : *entries) {
    Pos p{origin.x + e.x, origin.y + e.y, origin.z + e.z};
    auto it = ids.find(e.name);
    if (it == ids.end()) {
      engine::ContentId id = engine::CONTENT_IGNORE;
      if (!server().content().try_get_content_id(e.name, id)) id = engine::CONTENT_IGNORE;
      it = ids.emplace(e.name, id).first;
    }
    // Adding the node replaces what stood there and resets its metadata.
    if (it->second == engine::CONTENT_IGNORE ||
        !map.set_node(p, engine::MapNode{it->second, e.param1, e.param2})) {
      ++refused;  // a name this game has no node for, or a place outside the world
      continue;
    }
    if (e.meta) map.get_meta(p).from_table(*e.meta);
  }
  if (refused > 0)
    server().log().warning("Blockwright: " + std::to_string(refused) +
                           " nodes of a region could not be placed (unknown node or outside "
                           "the world)");
  return int64_t(entries->size());
}

}  // namespace blockwright
