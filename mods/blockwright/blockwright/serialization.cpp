// Region text: the versioned text form of a box of nodes with their metadata. The writer
// writes version 5 ("5:" and a record list); the reader takes versions 1 to 5.
//
// Reading is data only: texts and entries go through the platform's data-only record reader
// with bounded size and nesting. An entry that cannot be read (no whole-number offsets or
// name, a param outside 0..255, a bad reference, a bad inventory slot, too long) is skipped
// and the others are placed; the number skipped is logged. A text whose frame is broken (no
// recognised header, an unknown version, content cut short) is unreadable as a whole, and
// nothing is written for it.
//
// Versions 4 and 5 are split into entries as they are read, so a region file of any size is
// read and written piece by piece in bounded memory. Placing reads the text twice: first to
// learn the map blocks the entries land in (bounded, and loaded before any node is
// written), then to write them; a text whose entries fit a bound in memory is read once.
//
// Fields marked private (the secret of a locked chest) never go into a region text; a node
// written back keeps the private marks its own construction sets.

#include <algorithm>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/content/item_stack.h"
#include "engine/content/registry.h"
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

// One entry is small; nesting is a few levels deep in every version.
constexpr size_t kMaxEntryText = size_t(16) << 20;
constexpr int kMaxDepth = 16;
// Files are read and written in pieces of this size.
constexpr size_t kChunk = size_t(1) << 20;
// Node name -> content id lookups kept while placing (a text may name any number of nodes).
constexpr size_t kMaxCachedNames = 4096;
// Placing brings at most the map blocks of one voxel manipulator's area into memory, unless
// the entries fit a box that small (then at any origin; any region that could be saved
// loads back).
constexpr int64_t kBlockNodes = int64_t(engine::kBlockSize) * engine::kBlockSize *
                                engine::kBlockSize;
constexpr int64_t kMaxBlocks = engine::VOXEL_MANIP_MAX_VOLUME / kBlockNodes;
// A box of kMaxBlocks blocks touches at most 8 times as many at another origin.
constexpr size_t kMaxTrackedBlocks = size_t(8 * kMaxBlocks);

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- Writing ----

Value meta_value(const engine::NodeMeta& meta) {
  Value fields = Value::table();
  for (const auto& [k, v] : meta.fields())
    if (!meta.is_private(k)) fields.set(k, Value(v));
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

// Text handed on in pieces of about kChunk bytes.
class TextOut {
 public:
  explicit TextOut(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
  void add(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= kChunk) flush();
  }
  void flush() {
    if (!buf_.empty()) write_(buf_);
    buf_.clear();
  }

 private:
  std::function<void(std::string_view)> write_;
  std::string buf_;
};

// The version-5 text of the box lo .. hi (sorted); answers the entry count. The box is read a
// slab of one map block along x at a time, which keeps the order (x outermost, then y, then
// z) and bounds what is held at once.
int64_t write_region(const ManipHelpers& manip, engine::Map& map, Pos lo, Pos hi, TextOut& out) {
  std::unordered_map<engine::ContentId, std::string> names;
  int64_t count = 0;
  out.add("5:return {");
  for (int64_t x0 = lo.x; x0 <= hi.x;) {
    const int64_t x1 = std::min<int64_t>(hi.x, (x0 >> 4) * 16 + 15);
    const Pos slo{int32_t(x0), lo.y, lo.z}, shi{int32_t(x1), hi.y, hi.z};
    Manip m = manip.init(slo, shi);  // loads the slab; nodes are read from the buffer
    const engine::VoxelBuffer& buf = m.vm->buffer();
    std::vector<Pos> with_meta = map.find_nodes_with_meta(slo, shi);
    std::unordered_set<Pos, engine::PosHash> meta_at(with_meta.begin(), with_meta.end());
    for (int32_t x = slo.x; x <= shi.x; ++x)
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
            if (const engine::NodeMeta* nm = map.find_meta({x, y, z}))
              e.set("meta", meta_value(*nm));
          if (count > 0) out.add(", ");
          out.add(engine::serialize_value(e));
          ++count;
        }
    x0 = x1 + 1;
  }
  out.add("}");
  out.flush();
  return count;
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

std::optional<std::vector<engine::ItemStack>> slots_of(const Value& slots) {
  if (!slots.is_table() || slots.field_count() != 0) return std::nullopt;
  std::vector<engine::ItemStack> items;
  for (const Value& s : slots.list_part()) {
    if (s.is_nil()) {
      items.emplace_back();
      continue;
    }
    std::optional<engine::ItemStack> stack;
    if (s.is_string()) stack = engine::ItemStack::parse(s.as_string());
    if (!stack) return std::nullopt;
    items.push_back(std::move(*stack));
  }
  return items;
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
      auto items = k.is_string() ? slots_of(slots) : std::nullopt;
      if (!items) {
        ok = false;
        return;
      }
      t.inventory.set_list(k.as_string(), std::move(*items));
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

// Where the entries of a text go, in the order they stand, and how many were skipped.
struct Reading {
  std::function<void(RegionEntry&&)> entry;
  int64_t entries = 0;
  int64_t skipped = 0;
  size_t text_bytes = 0;  // the text of the entry being handed over, when read by itself

  void take(const Value& rec) {
    RegionEntry e;
    if (!to_entry(rec, e)) {
      ++skipped;
      return;
    }
    ++entries;
    entry(std::move(e));
  }
};

// A whole list of entry records; false when it is no list.
bool read_list(const Value& list, Reading& r) {
  if (!list.is_table() || list.field_count() != 0) return false;
  for (const Value& rec : list.list_part()) r.take(rec);
  return true;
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
      auto target = resolve_reference(v, depth + 1);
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

  // The record a reference (a record holding one index) refers to, resolved.
  std::optional<Value> resolve_reference(const Value& ref, int depth) {
    const Value& idx = ref.at(0);
    if (ref.size() != 1 || ref.field_count() != 0 || !idx.is_integer() || idx.as_int() < 1 ||
        idx.as_int() > int64_t(records_.size()))
      return std::nullopt;
    return resolve(size_t(idx.as_int() - 1), depth);
  }

 private:
  const std::vector<Value>& records_;
  std::vector<bool> active_;
  size_t budget_;  // records materialised: linear in the text, also for shared references
};

// A version-1 node record: a position record and a node record, as entry fields.
Value flat_v1(const Value& rec) {
  const Value& pos = rec.at(0);
  const Value& node = rec.at(1);
  if (!pos.is_table() || !node.is_table()) return Value();
  Value flat = Value::table();
  flat.set("x", pos.get("x"));
  flat.set("y", pos.get("y"));
  flat.set("z", pos.get("z"));
  flat.set("name", node.get("name"));
  flat.set("param1", node.get("param1"));
  flat.set("param2", node.get("param2"));
  return flat;
}

bool read_flat(std::string_view content, int version, Reading& r) {
  auto v = engine::deserialize_record(content, nullptr,
                                      reader(Blockwright::MAX_WHOLE_REGION_TEXT));
  if (!v || !v->is_table() || v->field_count() != 0 || v->size() == 0) return false;
  const std::vector<Value>& records = v->list_part();
  const Value& root = records.front();
  if (!root.is_table() || root.field_count() != 0) return false;
  // Each element of the first record refers to one node record; each is read by itself.
  FlatResolver resolver(records);
  for (const Value& ref : root.list_part()) {
    std::optional<Value> rec = ref.is_table() ? resolver.resolve_reference(ref, 1) : std::nullopt;
    if (!rec) {
      ++r.skipped;
      continue;
    }
    r.take(version == 2 ? *rec : flat_v1(*rec));
  }
  return true;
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

void read_list_form(std::string_view content, Reading& r) {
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
    if (overflow || n[3] > 255 || n[4] > 255) {
      ++r.skipped;  // a record with numbers out of range
    } else {
      RegionEntry e;
      e.x = int32_t(n[0]);
      e.y = int32_t(n[1]);
      e.z = int32_t(n[2]);
      e.name = std::string(name);
      e.param1 = uint8_t(n[3]);
      e.param2 = uint8_t(n[4]);
      ++r.entries;
      r.entry(std::move(e));
    }
    // The rest of the line and the line breaks after it.
    i = sc.i;
    while (i < content.size() && content[i] != '\n' && content[i] != '\r') ++i;
    while (i < content.size() && (content[i] == '\n' || content[i] == '\r')) ++i;
  }
}

// ---- Versions 4 and 5: "return {" entry, entry, ... "}" ----

// Splits the content into entries as it comes, in pieces of any size. Entries are separated
// by "}" [space] "," [space] "{" outside quoted texts (either quote); each entry is read by itself, so one
// read stays small however large the region. An entry longer than kMaxEntryText is dropped
// unread (and counted as skipped).
class NestedSplitter {
 public:
  enum class End { Done, NotFramed, Cut };

  explicit NestedSplitter(Reading& r) : r_(r) {}

  // Takes the next piece; false once the content has turned out not to begin with
  // "return {" (the caller then reads it whole).
  bool feed(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size()) {
      if (state_ != State::Body) {
        if (!frame(piece[i++])) return false;
        continue;
      }
      // Runs of characters that change nothing are taken whole.
      const size_t run = plain_run(piece.substr(i));
      if (run > 0) {
        append(piece.substr(i, run));
        i += run;
      } else {
        body(piece[i++]);
      }
    }
    return true;
  }

  // The end of the content: the last entry is read.
  End finish() {
    if (state_ != State::Body) return End::NotFramed;
    if (last_ != '}') return End::Cut;  // no closing brace: a text cut short
    if (dropped_) {
      ++r_.skipped;
      return End::Done;
    }
    size_t end = pending_.size();
    while (end > 0 && is_space(pending_[end - 1])) --end;
    std::string_view last(pending_.data(), end - 1);  // without the closing brace
    if (!std::all_of(last.begin(), last.end(), is_space)) read_entry(last);
    return End::Done;
  }

 private:
  enum class State { LeadSpace, Word, WordSpace, Body, NotFramed };

  // "return", optional white space and "{", after optional white space.
  bool frame(char c) {
    static constexpr std::string_view kWord = "return";
    switch (state_) {
      case State::LeadSpace:
        if (is_space(c)) return true;
        state_ = State::Word;
        [[fallthrough]];
      case State::Word:
        if (matched_ < kWord.size()) {
          if (c != kWord[matched_]) break;
          if (++matched_ == kWord.size()) state_ = State::WordSpace;
          return true;
        }
        break;
      case State::WordSpace:
        if (is_space(c)) return true;
        if (c != '{') break;
        state_ = State::Body;
        return true;
      default: break;
    }
    state_ = State::NotFramed;
    return false;
  }

  void body(char c) {
    if (!is_space(c)) last_ = c;
    if (quote_ != 0) {
      if (escape_)
        escape_ = false;
      else if (c == '\\')
        escape_ = true;
      else if (c == quote_)
        quote_ = 0;
      append(c);
      return;
    }
    // Within a separator: "}" [space] "," [space] "{". Its white space is not kept, so any
    // amount of it fits; a blank stands for it where the separator turns out to be none.
    if (sep_ != 0) {
      if (is_space(c)) return;
      if (sep_ == 1 && c == ',') {
        sep_ = 2;
        return;
      }
      if (sep_ == 2 && c == '{') {
        complete_entry();
        return;
      }
      append(' ');
      if (sep_ == 2) append(',');
      sep_ = 0;  // no separator: the character counts as usual
    }
    if (c == '"' || c == '\'') {
      quote_ = c;
    } else if (c == '}') {
      sep_ = 1;
      brace_end_ = pending_.size() + 1;
    }
    append(c);
  }

  // The length of the run at the start of `s` that body() would only append: outside a
  // separator, no quote or closing brace outside texts; no quote or backslash inside.
  size_t plain_run(std::string_view s) const {
    if (sep_ != 0 || escape_) return 0;
    size_t n = 0;
    if (quote_ != 0) {
      while (n < s.size() && s[n] != quote_ && s[n] != '\\') ++n;
    } else {
      while (n < s.size() && s[n] != '"' && s[n] != '\'' && s[n] != '}') ++n;
    }
    return n;
  }

  void append(char c) { append(std::string_view(&c, 1)); }
  void append(std::string_view run) {
    // White space before the first entry is not kept either.
    if (pending_.empty() && !dropped_)
      while (!run.empty() && is_space(run.front())) run.remove_prefix(1);
    if (run.empty()) return;
    for (size_t k = run.size(); k-- > 0;)
      if (!is_space(run[k])) {
        last_ = run[k];
        break;
      }
    if (dropped_) return;
    if (pending_.size() + run.size() > kMaxEntryText) {
      dropped_ = true;
      pending_.clear();
      pending_.shrink_to_fit();
      return;
    }
    pending_ += run;
  }

  void complete_entry() {
    if (dropped_)
      ++r_.skipped;
    else
      read_entry(std::string_view(pending_).substr(0, brace_end_));
    dropped_ = false;
    pending_.assign(1, '{');
    sep_ = 0;
  }

  void read_entry(std::string_view piece) {
    std::string text = "return ";
    text += piece;
    auto v = engine::deserialize_record(text, nullptr, reader(kMaxEntryText + 16));
    if (!v) {
      ++r_.skipped;
      return;
    }
    r_.text_bytes = piece.size();
    r_.take(*v);
    r_.text_bytes = 0;
  }

  Reading& r_;
  State state_ = State::LeadSpace;
  size_t matched_ = 0;
  std::string pending_;    // the entry being read, from its opening brace
  size_t brace_end_ = 0;   // in pending_: just after the "}" a separator began with
  int sep_ = 0;            // 1 after "}" (and space), 2 after its "," (and space)
  char quote_ = 0;         // the quote of the text being passed, 0 outside texts
  bool escape_ = false, dropped_ = false;
  char last_ = 0;          // the last character that is no white space
};

// Content of version 4 or 5 that is not framed by "return {": read whole.
bool read_unframed(std::string_view content, Reading& r, engine::Log& log) {
  log.warning("Blockwright: region data does not begin with \"return {\"; reading it whole");
  auto v = engine::deserialize_record(content, nullptr,
                                      reader(Blockwright::MAX_WHOLE_REGION_TEXT));
  return v && read_list(*v, r);
}

bool read_nested(std::string_view content, Reading& r, engine::Log& log) {
  NestedSplitter split(r);
  if (!split.feed(content)) return read_unframed(content, r, log);
  switch (split.finish()) {
    case NestedSplitter::End::Done: return true;
    case NestedSplitter::End::NotFramed: return read_unframed(content, r, log);
    case NestedSplitter::End::Cut: return false;
  }
  return false;
}

// ---- The header ----

// The header form: digits, then a comma or colon, the header running to the first colon.
struct HeaderForm {
  bool present = false;  // the text begins with the header form
  std::optional<RegionHeader> header;  // absent when no colon follows
  size_t content_at = 0;
};

HeaderForm header_form(std::string_view text) {
  HeaderForm f;
  size_t d = 0;
  while (d < text.size() && is_digit(text[d])) ++d;
  if (d == 0 || d >= text.size() || (text[d] != ',' && text[d] != ':')) return f;
  f.present = true;
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return f;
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
  RegionHeader h;
  h.version = v;
  h.extra_fields = std::vector<std::string>(pieces.begin() + 1, pieces.end());
  f.header = std::move(h);
  f.content_at = colon + 1;
  return f;
}

// The content of a whole text by its version; false when it is unreadable.
bool read_content(int64_t version, std::string_view content, Reading& r, engine::Log& log) {
  switch (version) {
    case 1:
    case 2: return read_flat(content, int(version), r);
    case 3: read_list_form(content, r); return true;
    case 4:
    case 5: return read_nested(content, r, log);
    default: return false;
  }
}

// ---- Files ----

// A file read in pieces of kChunk bytes.
class FileChunks {
 public:
  explicit FileChunks(const std::filesystem::path& path)
      : in_(path, std::ios::binary), buf_(kChunk) {}
  bool is_open() const { return bool(in_.is_open()); }
  // The next piece; empty at the end and on a read error (see failed()).
  std::string_view next() {
    if (!in_) return {};
    in_.read(buf_.data(), std::streamsize(buf_.size()));
    return std::string_view(buf_.data(), size_t(in_.gcount()));
  }
  bool failed() const { return in_.bad(); }
  void rewind() {
    in_.clear();
    in_.seekg(0);
  }

 private:
  std::ifstream in_;
  std::vector<char> buf_;
};

std::optional<std::string> read_whole(FileChunks& file) {
  file.rewind();
  std::string text;
  for (std::string_view piece = file.next(); !piece.empty(); piece = file.next()) text += piece;
  if (file.failed()) return std::nullopt;
  return text;
}

RegionFileStatus version_status(const std::optional<RegionHeader>& h) {
  if (!h || h->version == 0) return RegionFileStatus::Invalid;
  if (h->version > Blockwright::LATEST_SERIALIZATION_VERSION) return RegionFileStatus::TooNew;
  return RegionFileStatus::Ok;
}

// Reads a whole text held in memory, with the version test.
RegionFileStatus read_text(std::string_view text, Reading& r, engine::Log& log) {
  std::optional<RegionHeader> h = Blockwright::read_header(text);
  RegionFileStatus status = version_status(h);
  if (status != RegionFileStatus::Ok) return status;
  return read_content(h->version, h->content, r, log) ? RegionFileStatus::Ok
                                                      : RegionFileStatus::Unreadable;
}

// Reads a region file: versions 4 and 5 under a header piece by piece, the others whole.
RegionFileStatus read_file(const std::filesystem::path& path, Reading& r, uintmax_t& size,
                           engine::Log& log) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return RegionFileStatus::CannotOpen;
  size = std::filesystem::file_size(path, ec);
  FileChunks file(path);
  if (ec || !file.is_open()) return RegionFileStatus::CannotOpen;
  std::string_view first = file.next();
  if (file.failed()) return RegionFileStatus::ReadError;
  HeaderForm form = header_form(first);
  const bool pieces = form.header && (form.header->version == 4 || form.header->version == 5);
  if (form.header && !pieces) {
    RegionFileStatus status = version_status(form.header);
    if (status != RegionFileStatus::Ok) return status;
  }
  if (pieces) {
    NestedSplitter split(r);
    bool framed = split.feed(first.substr(form.content_at));
    while (framed) {
      std::string_view piece = file.next();
      if (piece.empty()) break;
      framed = split.feed(piece);
    }
    if (file.failed()) return RegionFileStatus::ReadError;
    NestedSplitter::End end = framed ? split.finish() : NestedSplitter::End::NotFramed;
    if (end == NestedSplitter::End::Done) return RegionFileStatus::Ok;
    if (end == NestedSplitter::End::Cut) return RegionFileStatus::Unreadable;
    r.entries = r.skipped = 0;  // nothing was handed over: not framed is found at the start
  }
  if (size > Blockwright::MAX_WHOLE_REGION_TEXT) return RegionFileStatus::TooLarge;
  std::optional<std::string> text = read_whole(file);
  if (!text) return RegionFileStatus::ReadError;
  return read_text(*text, r, log);
}

// ---- Placing ----

// The first reading before placing: the box of the entries at the origin, their count and
// the map blocks they land in.
struct Survey {
  Pos origin;
  int64_t count = 0;
  int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
  int64_t outside = 0;  // entries beyond the 32-bit position range
  std::unordered_set<Pos, engine::PosHash> blocks;
  bool too_many_blocks = false;

  void add(const RegionEntry& e) {
    const int64_t p[3] = {int64_t(origin.x) + e.x, int64_t(origin.y) + e.y,
                          int64_t(origin.z) + e.z};
    for (int64_t c : p)
      if (c < INT32_MIN || c > INT32_MAX) {
        ++outside;
        return;
      }
    ++count;
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
    if (too_many_blocks) return;
    blocks.insert(engine::block_pos({int32_t(p[0]), int32_t(p[1]), int32_t(p[2])}));
    if (blocks.size() > kMaxTrackedBlocks) {
      too_many_blocks = true;
      blocks.clear();
    }
  }
  std::optional<Allocation> box() const {
    if (count == 0) return std::nullopt;
    Allocation a;
    a.min = {int32_t(lo[0]), int32_t(lo[1]), int32_t(lo[2])};
    a.max = {int32_t(hi[0]), int32_t(hi[1]), int32_t(hi[2])};
    a.count = count;
    return a;
  }
  // The map blocks the smallest block-aligned box around the entries would have.
  int64_t footprint_blocks() const {
    if (count == 0) return 0;
    int64_t n = 1;
    for (int i = 0; i < 3; ++i)
      n = sat_mul(n, (hi[i] - lo[i] + engine::kBlockSize) / engine::kBlockSize);
    return n;
  }
  // Loading is bounded: a box within one manipulator's area, or few blocks however sparse.
  bool fits() const {
    if (count == 0) return true;
    if (footprint_blocks() <= kMaxBlocks) return !too_many_blocks;
    return !too_many_blocks && int64_t(blocks.size()) <= kMaxBlocks;
  }
};

// Entries kept from the first reading, so that a text that is not large is read once: a
// text of at most kKeptText bytes, and its entries up to a bound in memory (measured by the
// entry's own text where it has metadata).
class KeptEntries {
 public:
  explicit KeptEntries(uintmax_t text_size) : complete_(text_size <= kKeptText) {}
  void add(const RegionEntry& e, size_t text_bytes) {
    if (!complete_) return;
    const size_t bytes = sizeof(RegionEntry) + e.name.size() + (e.meta ? text_bytes : 0);
    if ((e.meta && text_bytes == 0) || bytes_ + bytes > kKeptBytes) {
      complete_ = false;
      std::vector<RegionEntry>().swap(entries_);
      return;
    }
    bytes_ += bytes;
    entries_.push_back(e);
  }
  // All entries of the text, or nothing once some were not kept.
  const std::vector<RegionEntry>* all() const { return complete_ ? &entries_ : nullptr; }

 private:
  static constexpr uintmax_t kKeptText = uintmax_t(16) << 20;
  static constexpr size_t kKeptBytes = size_t(128) << 20;
  std::vector<RegionEntry> entries_;
  size_t bytes_ = 0;
  bool complete_;
};

// Writes entries as they come; only into the blocks the survey found (and loaded).
class Placer {
 public:
  Placer(engine::Server& server, Pos origin, const std::unordered_set<Pos, engine::PosHash>& blocks)
      : server_(server), map_(server.map()), origin_(origin), blocks_(blocks) {}

  void place(const RegionEntry& e) {
    const int64_t x = int64_t(origin_.x) + e.x, y = int64_t(origin_.y) + e.y,
                  z = int64_t(origin_.z) + e.z;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX || z < INT32_MIN ||
        z > INT32_MAX) {
      ++refused;
      return;
    }
    const Pos p{int32_t(x), int32_t(y), int32_t(z)};
    const engine::ContentId id = content_id(e.name);
    // Adding the node replaces what stood there and resets its metadata.
    if (id == engine::CONTENT_IGNORE || !blocks_.count(engine::block_pos(p)) ||
        !map_.set_node(p, engine::MapNode{id, e.param1, e.param2})) {
      ++refused;  // a name this game has no node for, or a place outside the world
      return;
    }
    ++placed;
    if (e.meta) {
      engine::NodeMetaRef meta = map_.get_meta(p);
      engine::NodeMetaTable table = *e.meta;
      // The node's construction may have marked fields private (a lock's secret): they stay.
      if (const engine::NodeMeta* made = meta.get())
        table.private_fields.insert(made->private_fields().begin(), made->private_fields().end());
      meta.from_table(std::move(table));
    }
  }

  int64_t placed = 0, refused = 0;

 private:
  engine::ContentId content_id(const std::string& name) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    if (ids_.size() >= kMaxCachedNames) ids_.clear();
    engine::ContentId id = engine::CONTENT_IGNORE;
    if (!server_.content().try_get_content_id(name, id)) id = engine::CONTENT_IGNORE;
    ids_.emplace(name, id);
    return id;
  }

  engine::Server& server_;
  engine::Map& map_;
  Pos origin_;
  const std::unordered_set<Pos, engine::PosHash>& blocks_;
  std::unordered_map<std::string, engine::ContentId> ids_;  // CONTENT_IGNORE: no such node
};

void log_skipped(engine::Log& log, int64_t skipped) {
  if (skipped > 0)
    log.warning("Blockwright: " + std::to_string(skipped) +
                " entries of a region text could not be read and were skipped");
}

// Surveys and then places the entries of a text that `read` reads (twice) into a Reading.
template <class Read>
RegionFileResult place_region(engine::Server& server, Pos origin, uintmax_t text_size,
                              Read&& read) {
  RegionFileResult result;
  Survey survey;
  survey.origin = origin;
  KeptEntries kept(text_size);
  Reading first;
  first.entry = [&](RegionEntry&& e) {
    survey.add(e);
    kept.add(e, first.text_bytes);
  };
  result.status = read(first);
  result.entries = first.entries;
  result.skipped = first.skipped;
  if (result.status != RegionFileStatus::Ok) return result;
  if (!survey.fits()) {
    result.status = RegionFileStatus::RegionTooLarge;
    result.nodes = sat_mul(survey.footprint_blocks(), kBlockNodes);
    result.max_nodes = engine::VOXEL_MANIP_MAX_VOLUME;
    return result;
  }
  engine::Map& map = server.map();
  // Every block the entries land in is there before the first node is written.
  std::vector<Pos> blocks(survey.blocks.begin(), survey.blocks.end());
  std::sort(blocks.begin(), blocks.end());
  for (Pos bp : blocks) map.emerge_block(bp);

  Placer placer(server, origin, survey.blocks);
  if (const std::vector<RegionEntry>* entries = kept.all()) {
    for (const RegionEntry& e : *entries) placer.place(e);
  } else {
    Reading second{[&](RegionEntry&& e) { placer.place(e); }};
    if (read(second) != RegionFileStatus::Ok) result.status = RegionFileStatus::ReadError;
  }
  result.placed = placer.placed;
  log_skipped(server.log(), result.skipped);
  if (placer.refused > 0)
    server.log().warning("Blockwright: " + std::to_string(placer.refused) +
                         " nodes of a region could not be placed (unknown node or outside "
                         "the world)");
  return result;
}

// Reads the text for its box at the origin.
template <class Read>
RegionFileResult survey_region(engine::Server& server, Pos origin, Read&& read) {
  RegionFileResult result;
  Survey survey;
  survey.origin = origin;
  survey.too_many_blocks = true;  // the blocks are not needed
  Reading r{[&](RegionEntry&& e) { survey.add(e); }};
  result.status = read(r);
  result.entries = r.entries;
  result.skipped = r.skipped;
  if (result.status == RegionFileStatus::Ok) {
    result.box = survey.box();
    log_skipped(server.log(), result.skipped);
  }
  return result;
}

// Writes a whole file through a new file beside it, put in its place once complete.
bool write_file(const std::filesystem::path& path,
                const std::function<void(TextOut&)>& write) {
  std::filesystem::path part = path;
  part += "~";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  TextOut text([&](std::string_view s) { out.write(s.data(), std::streamsize(s.size())); });
  write(text);
  out.flush();
  out.close();
  std::error_code ec;
  if (!out.fail()) std::filesystem::rename(part, path, ec);
  if (out.fail() || ec) {
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

// ==== Writing ====

SerializeResult Blockwright::serialize(Pos a, Pos b) {
  auto [lo, hi] = sort_pos(a, b);
  SerializeResult r;
  TextOut out([&](std::string_view s) { r.text += s; });
  r.count = write_region(manip_helpers, server().map(), lo, hi, out);
  return r;
}

std::optional<int64_t> Blockwright::save_region_file(Pos a, Pos b,
                                                     const std::filesystem::path& path) {
  auto [lo, hi] = sort_pos(a, b);
  int64_t count = 0;
  bool ok = write_file(path, [&](TextOut& out) {
    count = write_region(manip_helpers, server().map(), lo, hi, out);
  });
  if (!ok) return std::nullopt;
  return count;
}

// ==== Reading ====

std::optional<RegionHeader> Blockwright::read_header(std::string_view text) {
  HeaderForm form = header_form(text);
  if (form.present) {
    if (form.header) form.header->content = std::string(text.substr(form.content_at));
    return form.header;
  }
  RegionHeader h;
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
  if (text.size() > MAX_WHOLE_REGION_TEXT) return std::nullopt;
  std::vector<RegionEntry> out;
  Reading r{[&](RegionEntry&& e) { out.push_back(std::move(e)); }};
  auto h = read_header(text);
  if (!h || !read_content(h->version, h->content, r, server().log())) return std::nullopt;
  log_skipped(server().log(), r.skipped);
  return out;
}

std::optional<Allocation> Blockwright::allocate_with_nodes(Pos origin,
                                                           const std::vector<RegionEntry>& entries) {
  if (entries.empty()) return std::nullopt;
  Survey survey;
  survey.origin = origin;
  survey.too_many_blocks = true;  // the blocks are not needed
  for (const RegionEntry& e : entries) survey.add(e);
  if (survey.outside > 0) return std::nullopt;
  return survey.box();
}

namespace {

// Reads a text held in memory (not read whole when the versions tell it is no region text).
auto text_reader(std::string_view text, engine::Log& log) {
  return [text, &log](Reading& r) {
    if (text.size() > Blockwright::MAX_WHOLE_REGION_TEXT) return RegionFileStatus::TooLarge;
    RegionFileStatus status = read_text(text, r, log);
    return status == RegionFileStatus::Ok ? status : RegionFileStatus::Unreadable;
  };
}

auto file_reader(const std::filesystem::path& path, uintmax_t& size, engine::Log& log) {
  return [&path, &size, &log](Reading& r) { return read_file(path, r, size, log); };
}

}  // namespace

std::optional<Allocation> Blockwright::allocate(Pos origin, std::string_view text) {
  RegionFileResult r = survey_region(server(), origin, text_reader(text, server().log()));
  if (r.status != RegionFileStatus::Ok) return std::nullopt;
  return r.box;
}

std::optional<int64_t> Blockwright::deserialize(Pos origin, std::string_view text) {
  RegionFileResult r =
      place_region(server(), origin, text.size(), text_reader(text, server().log()));
  if (r.status == RegionFileStatus::RegionTooLarge)
    server().log().warning("Blockwright: a region text spans more map blocks than one load may "
                           "bring in; nothing written");
  if (r.status != RegionFileStatus::Ok) return std::nullopt;
  return r.placed;
}

RegionFileResult Blockwright::allocate_file(Pos origin, const std::filesystem::path& path) {
  uintmax_t size = 0;
  RegionFileResult r = survey_region(server(), origin, file_reader(path, size, server().log()));
  r.file_size = size;
  return r;
}

RegionFileResult Blockwright::deserialize_file(Pos origin, const std::filesystem::path& path) {
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) size = UINTMAX_MAX;  // not read: nothing to keep
  RegionFileResult r =
      place_region(server(), origin, size, file_reader(path, size, server().log()));
  r.file_size = size;
  return r;
}

}  // namespace blockwright
