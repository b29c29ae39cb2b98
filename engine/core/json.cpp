/*
 * Converts JSON text to a Value tree and back, in both directions with an explicit stack of frames
 * instead of recursion, so nested input does not deepen the call stack. The reader moves one
 * cursor forward over the borrowed text; a scalar or a finished container lands in one variable
 * and is then stored in the frame on top. A failure records its place and reason and ends the read
 * with nullopt. The writer picks and orders a table's entries when its frame is made, then emits
 * one entry per step; on failure the partial output is dropped.
 */
#include "engine/core/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/data_text.h"
#include "engine/core/text.h"

namespace engine {

namespace {

// ---------------------------------------------------------------- reading

class JsonReader {
 public:
  JsonReader(std::string_view s, const JsonReadOptions& o, ParseError* e)
      : s_(s), opts_(o), err_(e) {}
  std::optional<Value> run();

 private:
  // One container that is still open. `key` keeps the member name while its value is being read; a
  // nested object has its own frame and so cannot overwrite it. `first` stays true until a member
  // starts, which is what allows a closing bracket right after the opening one.
  struct Frame {
    Value table;
    bool object;
    std::string key;
    bool first = true;
  };

  // The nullopt result lets run() return the call directly; the bool readers append `, false` to
  // turn it into their own failure value.
  std::nullopt_t fail(size_t at, std::string msg) {
    if (err_) err_->set(s_, at, std::move(msg));
    failed_ = true;
    return std::nullopt;
  }
  // '\0' marks the end of the text but can also be a real byte, so p_ is compared with the size
  // where the two must be told apart.
  char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
  void skip_ws() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
      ++p_;
  }
  bool read_string(std::string& out);
  bool read_number(double& out);
  bool read_hex4(uint32_t& out);
  // Reads a scalar into `out`, or sets `opens` to '[' or '{'.
  bool read_value(Value& out, char& opens);

  std::string_view s_;
  size_t p_ = 0;
  const JsonReadOptions& opts_;
  ParseError* err_;
  bool failed_ = false;
};

// The cursor moves only when all four digits are good. "00e9" builds up 0, 0, 14, then 14 * 16 + 9
// = 233.
bool JsonReader::read_hex4(uint32_t& out) {
  if (p_ + 4 > s_.size()) return false;
  out = 0;
  for (int i = 0; i < 4; ++i) {
    int v = hex_digit_value(s_[p_ + size_t(i)]);
    if (v < 0) return false;
    out = out * 16 + uint32_t(v);
  }
  p_ += 4;
  return true;
}

// Expects the cursor on the opening quote and leaves it just past the closing one. Plain runs are
// copied whole; only escapes are handled one at a time.
bool JsonReader::read_string(std::string& out) {
  size_t start = p_++;
  out.clear();
  for (;;) {
    size_t run = p_;
    while (p_ < s_.size() && s_[p_] != '"' && s_[p_] != '\\' && uint8_t(s_[p_]) >= 0x20) ++p_;
    std::string_view raw = s_.substr(run, p_ - run);
    // A run ends only at the end of the text or at an ASCII byte, which can never be part of a
    // multi-byte sequence, so checking run by run splits no character.
    if (!is_valid_utf8(raw)) return fail(run, "text is not valid UTF-8"), false;
    out.append(raw);
    if (p_ >= s_.size()) return fail(start, "unfinished string"), false;
    char c = s_[p_];
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c != '\\') return fail(p_, "control character in string"), false;
    size_t esc = p_++;
    // A backslash as the last byte makes this '\0', which ends in the default case below.
    char e = peek();
    ++p_;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        uint32_t cp;
        if (!read_hex4(cp)) return fail(esc, "\\u needs four hexadecimal digits"), false;
        // A valid low half is consumed together with its high half below, so one met here has no
        // partner.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(esc, "lone low surrogate"), false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t lo;
          if (!(p_ + 1 < s_.size() && s_[p_] == '\\' && s_[p_ + 1] == 'u'))
            return fail(esc, "high surrogate without its low half"), false;
          p_ += 2;
          if (!read_hex4(lo) || lo < 0xDC00 || lo > 0xDFFF)
            return fail(esc, "high surrogate without its low half"), false;
          // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: return fail(esc, "invalid escape sequence"), false;
    }
  }
}

// Walks the grammar by hand because from_chars alone is laxer, taking "1." or "inf" for instance.
// A leading 0 is taken by itself: in "01" the number ends after the 0, and run() then refuses the
// 1.
bool JsonReader::read_number(double& out) {
  size_t start = p_;
  auto digit = [&] { return peek() >= '0' && peek() <= '9'; };
  if (peek() == '-') ++p_;
  if (peek() == '0') {
    ++p_;
  } else if (digit()) {
    while (digit()) ++p_;
  } else {
    return fail(start, "malformed number"), false;
  }
  bool neg_exp = false;
  if (peek() == '.') {
    ++p_;
    if (!digit()) return fail(start, "malformed number"), false;
    while (digit()) ++p_;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++p_;
    if (peek() == '+' || peek() == '-') neg_exp = s_[p_++] == '-';
    if (!digit()) return fail(start, "malformed number"), false;
    while (digit()) ++p_;
  }
  std::string_view t = s_.substr(start, p_ - start);
  auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  // from_chars uses one code for both ends of the range, so the exponent's sign picks the outcome:
  // 1e400 is refused, -1e-400 becomes -0.0.
  if (r.ec == std::errc::result_out_of_range) {
    if (!neg_exp) return fail(start, "number out of range"), false;
    out = t.front() == '-' ? -0.0 : 0.0;  // too small to tell from zero
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return fail(start, "malformed number"), false;
  }
  return true;
}

bool JsonReader::read_value(Value& out, char& opens) {
  // Must be cleared for every value, or a scalar after a bracket would be taken for another opened
  // container.
  opens = 0;
  skip_ws();
  char c = peek();
  if (p_ >= s_.size()) return fail(p_, "unexpected end of text: a value was expected"), false;
  if (c == '{' || c == '[') {
    opens = c;
    ++p_;
    return true;
  }
  if (c == '"') {
    std::string str;
    if (!read_string(str)) return false;
    out = Value(std::move(str));
    return true;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    double d;
    if (!read_number(d)) return false;
    out = Value(d);
    return true;
  }
  // Only the prefix is compared: "trueish" yields true here, and run() then fails on the "ish"
  // left behind.
  for (auto [word, val] : {std::pair<std::string_view, Value>{"true", Value(true)},
                           {"false", Value(false)}, {"null", Value()}}) {
    if (s_.substr(p_, word.size()) == word) {
      p_ += word.size();
      out = val;
      return true;
    }
  }
  return fail(p_, std::string("unexpected '") + c + "'"), false;
}

// Each outer pass either opens a frame or stores `v` in the top one; the inner loop then finds the
// next value. For [1,[2]] it stores 1, opens the inner frame, stores 2, and closes both frames in
// one run of the inner loop.
std::optional<Value> JsonReader::run() {
  if (s_.size() > opts_.max_size)
    return fail(0, "text larger than " + std::to_string(opts_.max_size) + " bytes");
  std::vector<Frame> stack;
  Value v;
  char opens = 0;
  if (!read_value(v, opens)) return std::nullopt;
  for (;;) {
    if (opens) {
      // Tested before the push, so exactly max_depth open containers are allowed. The cursor is
      // already past the bracket, hence p_ - 1.
      if (int(stack.size()) >= opts_.max_depth)
        return fail(p_ - 1, "nesting deeper than " + std::to_string(opts_.max_depth));
      stack.push_back(Frame{Value::table(), opens == '{', {}, true});
    } else if (stack.empty()) {
      break;
    } else {
      Frame& f = stack.back();
      if (f.object) f.table.set(f.key, std::move(v));
      else f.table.push_back(std::move(v));
    }
    // The next value, closing finished containers on the way.
    for (;;) {
      Frame& f = stack.back();
      skip_ws();
      char close = f.object ? '}' : ']';
      bool member;
      if (f.first) {
        // No comma is due yet; only the matching bracket can end the container here.
        member = peek() != close;
      } else if (peek() == ',') {
        ++p_;
        skip_ws();
        member = true;  // a trailing comma fails below: a member must follow
      } else if (peek() == close) {
        member = false;
      } else {
        if (p_ >= s_.size()) return fail(p_, "unexpected end of text");
        return fail(p_, std::string("',' or '") + close + "' expected");
      }
      if (member) {
        f.first = false;
        if (f.object) {
          if (peek() != '"') return fail(p_, "member name expected");
          if (!read_string(f.key)) return std::nullopt;
          skip_ws();
          if (peek() != ':') return fail(p_, "':' expected");
          ++p_;
        }
        if (!read_value(v, opens)) return std::nullopt;
        break;
      }
      ++p_;  // the closing bracket
      // The table is moved out before pop_back() destroys the frame that `f` refers to.
      v = std::move(f.table);
      stack.pop_back();
      opens = 0;
      if (stack.empty()) goto finished;
      Frame& parent = stack.back();
      // The loop goes on after this, so the next byte may close the parent as well.
      if (parent.object) parent.table.set(parent.key, std::move(v));
      else parent.table.push_back(std::move(v));
    }
  }
finished:
  skip_ws();
  if (p_ != s_.size()) return fail(p_, "text after the value");
  return v;
}

// ---------------------------------------------------------------- writing

void write_json_string(std::string& out, std::string_view s) {
  append_quoted(out, s, ControlEscape::Json);
}

std::string json_number(double v) {
  std::string out;
  append_data_number(out, v);
  return out;
}

struct Entry {
  std::string name;  // objects only
  // Borrowed from the table being written, which must stay unchanged until the writer is done.
  const Value* value;
};

struct WriteFrame {
  bool object;
  std::vector<Entry> entries;
  size_t next = 0;
};

// Keyed entries holding nil do not count, so they cannot turn a list into an object.
bool is_array(const Value& t) {
  for (const auto& [k, v] : t.keyed_part())
    if (!v.is_nil()) return false;
  return true;
}

bool make_frame(const Value& t, WriteFrame& f, std::string& why) {
  f.object = !is_array(t);
  f.next = 0;
  f.entries.clear();
  const auto& list = t.list_part();
  if (!f.object) {
    // Trailing nils are dropped while inner ones keep their place: 1, nil, 3, nil becomes
    // [1,null,3].
    size_t n = list.size();
    while (n > 0 && list[n - 1].is_nil()) --n;
    for (size_t i = 0; i < n; ++i) f.entries.push_back({{}, &list[i]});
    return true;
  }
  // Shared by list, number and text keys, so a clash between kinds is caught too, such as list
  // element 1 and the text key "1".
  std::set<std::string> names;
  auto add = [&](std::string name, const Value* v) {
    if (!is_valid_utf8(name)) {
      why = "a key is not valid UTF-8";
      return false;
    }
    if (!names.insert(name).second) {
      why = "two keys are both written as \"" + name + "\"";
      return false;
    }
    f.entries.push_back({std::move(name), v});
    return true;
  };
  // Nil elements are skipped without renumbering: a, nil, c is written under "1" and "3".
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].is_nil() && !add(std::to_string(i + 1), &list[i])) return false;
  std::vector<const std::pair<Value, Value>*> keyed;
  for (const auto& e : t.keyed_part())
    if (!e.second.is_nil()) keyed.push_back(&e);
  std::sort(keyed.begin(), keyed.end(), [](const auto* a, const auto* b) {
    if (a->first.is_number() != b->first.is_number()) return a->first.is_number();
    if (a->first.is_number()) return a->first.as_number() < b->first.as_number();
    return a->first.as_string() < b->first.as_string();
  });
  for (const auto* e : keyed) {
    std::string name;
    if (e->first.is_number()) {
      if (!std::isfinite(e->first.as_number())) {
        why = "a key is not a finite number";
        return false;
      }
      name = json_number(e->first.as_number());
    } else {
      name = e->first.as_string();
    }
    if (!add(std::move(name), &e->second)) return false;
  }
  return true;
}

bool write_scalar(std::string& out, const Value& v, std::string& why) {
  switch (v.type()) {
    case Value::Type::Nil: out += "null"; return true;
    case Value::Type::Bool: out += v.as_bool() ? "true" : "false"; return true;
    case Value::Type::Number:
      if (!std::isfinite(v.as_number())) {
        why = "a number is not finite";
        return false;
      }
      append_data_number(out, v.as_number());
      return true;
    case Value::Type::String:
      if (!is_valid_utf8(v.as_string())) {
        why = "a text is not valid UTF-8";
        return false;
      }
      write_json_string(out, v.as_string());
      return true;
    // Writes nothing: write_json() handles tables itself before calling this.
    case Value::Type::Table: return true;
  }
  return true;
}

}  // namespace

std::optional<Value> parse_json(std::string_view text, ParseError* error,
                                const JsonReadOptions& options) {
  JsonReader r(text, options, error);
  return r.run();
}

std::optional<std::string> write_json(const Value& root, bool styled, std::string* error) {
  std::string out, why;
  auto failed = [&]() -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto newline = [&](size_t depth) {
    if (!styled) return;
    out += '\n';
    out.append(depth * 2, ' ');
  };
  if (!root.is_table()) {
    if (!write_scalar(out, root, why)) return failed();
    return out;
  }
  std::vector<WriteFrame> stack(1);
  if (!make_frame(root, stack[0], why)) return failed();
  out += stack[0].object ? '{' : '[';
  while (!stack.empty()) {
    WriteFrame& f = stack.back();
    if (f.next >= f.entries.size()) {
      // Both are read before pop_back() because `f` dies with it. After the pop the stack size is
      // the parent's depth, which aligns the bracket with the line that opened it; an empty table
      // stays "[]" on one line.
      bool had = !f.entries.empty();
      char close = f.object ? '}' : ']';
      stack.pop_back();
      if (had) newline(stack.size());
      out += close;
      continue;
    }
    const Entry& e = f.entries[f.next];
    // Advanced before a child is pushed, so the parent resumes at its next entry once the child
    // closes.
    if (f.next++ > 0) out += ',';
    newline(stack.size());
    if (f.object) {
      write_json_string(out, e.name);
      out += styled ? ": " : ":";
    }
    if (e.value->is_table()) {
      WriteFrame child;
      if (!make_frame(*e.value, child, why)) return failed();
      out += child.object ? '{' : '[';
      stack.push_back(std::move(child));  // invalidates `f` and `e`
    } else if (!write_scalar(out, *e.value, why)) {
      return failed();
    }
  }
  return out;
}

}  // namespace engine
