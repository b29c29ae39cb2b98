/*
 * Turns a Value tree into one line of constructor text and parses such text back into a Value.
 * Both directions walk nested tables with an explicit stack of frames instead of recursion, so
 * deep nesting uses heap rather than call stack. On the way out, write_value takes entries from
 * the top frame and pushes a new frame for each table it meets. On the way in, Reader keeps one
 * cursor into the text; its helpers move that cursor, and a false return means the error is
 * already recorded and reading must stop. The writer's output and the reader's grammar have to
 * change together, since stored text is read back through the same rules.
 */
#include "engine/core/record_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/data_text.h"

namespace engine {

namespace {

constexpr std::string_view kReserved[] = {
    "and", "break", "do",  "else", "elseif", "end",    "false", "for",   "function", "goto", "if",
    "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};

// The length and first-letter test rejects most names before the list is scanned. Its bounds come
// from the list: the shortest words have 2 letters, "function" has 8, and first letters run from
// 'a' to 'w'. A new word outside those bounds would go unnoticed unless they are widened too.
bool is_reserved(std::string_view s) {
  if (s.size() < 2 || s.size() > 8 || s[0] < 'a' || s[0] > 'w') return false;
  for (std::string_view w : kReserved)
    if (s == w) return true;
  return false;
}

bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// ---------------------------------------------------------------- writing

void write_number(std::string& out, double v) {
  // The reader has no word for infinity, and a bare name would be refused as a variable. A decimal
  // too large for a double is used instead, which reads back as infinity when allow_non_finite is
  // set.
  if (std::isinf(v)) {
    out += v > 0 ? "1e9999" : "-1e9999";
    return;
  }
  // Since -0.0 == 0 is true, only signbit tells the two zeros apart. The reader parses the digits
  // without a sign and then negates, so "-0" gives negative zero back.
  if (v == 0 && std::signbit(v)) {
    out += "-0";
    return;
  }
  append_data_number(out, v);
}

void write_string(std::string& out, std::string_view s) {
  append_quoted(out, s, ControlEscape::Decimal);
}

void write_scalar(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: out += "nil"; break;
    case Value::Type::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Value::Type::Number:
      if (std::isnan(v.as_number())) out += "nil";
      else write_number(out, v.as_number());
      break;
    case Value::Type::String: write_string(out, v.as_string()); break;
    // Nothing is written for a table here, because write_value opens a frame for tables and passes
    // only the other types on.
    case Value::Type::Table: break;
  }
}

// NaN counts as absent just like nil, so the trimming of the list end and the filtering of keyed
// entries treat both alike.
bool is_absent(const Value& v) { return v.is_nil() || (v.is_number() && std::isnan(v.as_number())); }

// One table being written: its list part, then its keyed part in the documented order.
struct WriteFrame {
  // Points into the tree being written, as do the entries of `keyed`, so the tree must stay
  // unchanged until write_value returns.
  const Value* table;
  size_t list_end;  // list elements after the last present one are not written
  size_t list_i = 0;
  std::vector<const std::pair<Value, Value>*> keyed;
  size_t keyed_i = 0;
  bool first = true;
};

// Fixes what will be written before any output is made. Absent values at the end of the list are
// cut off, while those in the middle stay to hold the position of later elements: {1, nil, 3, nil}
// gets list_end 3 and is written as {1, nil, 3}. Absent keyed entries are left out altogether.
WriteFrame make_frame(const Value& t) {
  WriteFrame f{&t, 0, 0, {}, 0, true};
  const auto& list = t.list_part();
  f.list_end = list.size();
  while (f.list_end > 0 && is_absent(list[f.list_end - 1])) --f.list_end;
  const auto& keyed = t.keyed_part();
  f.keyed.reserve(keyed.size());
  for (const auto& e : keyed)
    if (!is_absent(e.second)) f.keyed.push_back(&e);
  if (f.keyed.size() > 1) {
    // Number keys sort before text keys, then each kind by its own value. Sorting pointers avoids
    // moving the entries themselves.
    std::sort(f.keyed.begin(), f.keyed.end(), [](const auto* a, const auto* b) {
      const Value& x = a->first;
      const Value& y = b->first;
      if (x.is_number() != y.is_number()) return x.is_number();
      if (x.is_number()) return x.as_number() < y.as_number();
      return x.as_string() < y.as_string();
    });
  }
  return f;
}

// Brackets are needed for any text that the reader would not take as a bare name: "end" becomes
// ["end"] and "two words" becomes ["two words"], while "hp" stays bare. A key that is not text is
// written as a number.
void write_key(std::string& out, const Value& key) {
  if (key.is_string() && is_record_identifier(key.as_string())) {
    out += key.as_string();
  } else {
    out += '[';
    if (key.is_string()) write_string(out, key.as_string());
    else write_number(out, key.as_number());
    out += ']';
  }
  out += " = ";
}

void write_value(std::string& out, const Value& root) {
  if (!root.is_table()) {
    write_scalar(out, root);
    return;
  }
  std::vector<WriteFrame> stack;
  out += '{';
  stack.push_back(make_frame(root));
  // Each turn writes one entry of the innermost table, or closes that table when both of its parts
  // are used up. The indexes are advanced before a child is pushed, so the parent resumes at its
  // next entry once the child is popped.
  while (!stack.empty()) {
    WriteFrame& f = stack.back();
    const Value* next = nullptr;
    if (f.list_i < f.list_end) {
      next = &f.table->list_part()[f.list_i++];
      if (!f.first) out += ", ";
    } else if (f.keyed_i < f.keyed.size()) {
      const auto* e = f.keyed[f.keyed_i++];
      if (!f.first) out += ", ";
      write_key(out, e->first);
      next = &e->second;
    } else {
      out += '}';
      stack.pop_back();
      continue;
    }
    // Has to be set before the push below, which may move the frames in memory. `next` stays
    // usable across it because it points into the value tree and not into the stack.
    f.first = false;
    if (next->is_table()) {
      out += '{';
      stack.push_back(make_frame(*next));  // invalidates `f`
    } else {
      write_scalar(out, *next);
    }
  }
}

// ---------------------------------------------------------------- reading

class Reader {
 public:
  Reader(std::string_view text, const RecordReadOptions& opts, ParseError* err)
      : s_(text), opts_(opts), err_(err) {}

  std::optional<Value> run();

 private:
  struct Frame {
    Value table;
    Value key;
    bool has_key = false;
    bool expect_field = true;  // after "{" or a separator
  };

  // Returns false so that callers can report and leave in one statement. The error target may be
  // null, in which case only the result tells of the failure.
  bool fail(size_t at, std::string msg) {
    if (err_) err_->set(s_, at, std::move(msg));
    return false;
  }
  // Gives '\0' past the end, so looking ahead needs no bounds check. A zero byte inside the text
  // looks the same, which is why at_end() is asked separately where the difference matters.
  char peek(size_t k = 0) const { return p_ + k < s_.size() ? s_[p_ + k] : '\0'; }
  bool at_end() const { return p_ >= s_.size(); }

  bool skip_space();
  bool long_bracket_level(size_t at, size_t& level) const;
  bool read_long_bracket(std::string* out);
  bool read_string(std::string& out);
  bool read_number(double& out);
  std::string_view read_name() {
    size_t start = p_;
    while (is_name_char(peek())) ++p_;
    return s_.substr(start, p_ - start);
  }
  // Reads a value that is not a table. `opens_table` is set instead when "{" comes next.
  bool read_value(Value& out, bool& opens_table);
  bool name_error(size_t at, std::string_view name);
  bool after_value_error();

  std::string_view s_;
  size_t p_ = 0;
  // Held by reference, so the options must outlive the reader. The same goes for the characters
  // behind `s_`.
  const RecordReadOptions& opts_;
  ParseError* err_;
};

// Tests for an opening bracket without moving the cursor and sets `level` to the number of '='
// signs: "[[" gives 0 and "[==[" gives 2. On false `level` is left untouched.
bool Reader::long_bracket_level(size_t at, size_t& level) const {
  // "[" "="* "[" at `at`.
  if (at >= s_.size() || s_[at] != '[') return false;
  size_t i = at + 1;
  while (i < s_.size() && s_[i] == '=') ++i;
  if (i >= s_.size() || s_[i] != '[') return false;
  level = i - at - 1;
  return true;
}

// The caller must already have found an opening bracket at the cursor, since the result of the
// level check is not looked at here. With a null `out` the text is only skipped, which is how
// block comments are passed over.
bool Reader::read_long_bracket(std::string* out) {
  size_t start = p_, level = 0;
  long_bracket_level(p_, level);
  p_ += level + 2;
  // A line break right after the opening bracket is not part of the text.
  if (peek() == '\r' || peek() == '\n') {
    char c = peek();
    ++p_;
    // A second break character is taken only if it differs from the first. CR LF thus counts as
    // one line break, while LF LF drops one and keeps the other as text.
    if ((peek() == '\r' || peek() == '\n') && peek() != c) ++p_;
  }
  // Only a closing bracket of the same level ends the text, so "]]" inside "[=[ ... ]=]" is
  // ordinary content.
  std::string close = "]" + std::string(level, '=') + "]";
  size_t end = s_.find(close, p_);
  if (end == std::string_view::npos) return fail(start, "unfinished long text or comment");
  if (out) out->assign(s_.substr(p_, end - p_));
  p_ = end + close.size();
  return true;
}

// Loops because comments and blanks may alternate. It fails only on an unclosed block comment; a
// line comment may simply run to the end of the text.
bool Reader::skip_space() {
  for (;;) {
    while (!at_end() && is_ws(peek())) ++p_;
    if (peek() == '-' && peek(1) == '-') {
      p_ += 2;
      size_t level;
      if (long_bracket_level(p_, level)) {
        if (!read_long_bracket(nullptr)) return false;
      } else {
        while (!at_end() && peek() != '\n') ++p_;
      }
      continue;
    }
    return true;
  }
}

bool Reader::read_string(std::string& out) {
  size_t start = p_;
  char quote = s_[p_++];
  out.clear();
  for (;;) {
    // Plain characters are copied as a whole run up to the next quote, backslash or line break,
    // and only escapes are handled one by one.
    size_t run = p_;
    while (p_ < s_.size() && s_[p_] != quote && s_[p_] != '\\' && s_[p_] != '\n' &&
           s_[p_] != '\r')
      ++p_;
    out.append(s_.substr(run, p_ - run));
    if (at_end() || peek() == '\n' || peek() == '\r') return fail(start, "unfinished text");
    if (peek() == quote) {
      ++p_;
      return true;
    }
    size_t esc = p_++;  // the backslash
    if (at_end()) return fail(start, "unfinished text");
    char c = s_[p_++];
    switch (c) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '\n':
      case '\r':
        // A backslash before a line break keeps the line break.
        out += '\n';
        // CR LF after the backslash is one line break, so its second character is skipped and a
        // single '\n' is kept.
        if ((peek() == '\n' || peek() == '\r') && peek() != c) ++p_;
        break;
      case 'x': {
        if (!is_hex(peek()) || !is_hex(peek(1)))
          return fail(esc, "\\x needs two hexadecimal digits");
        // Two digits make one byte: \x41 gives 4 * 16 + 1 = 65, the letter A.
        out += char(hex_digit_value(peek()) * 16 + hex_digit_value(peek(1)));
        p_ += 2;
        break;
      }
      case 'z':
        while (!at_end() && is_ws(peek())) ++p_;
        break;
      case 'u': {
        if (peek() != '{') return fail(esc, "\\u needs {hexadecimal digits}");
        ++p_;
        uint32_t cp = 0;
        size_t digits = 0;
        while (is_hex(peek())) {
          cp = cp * 16 + uint32_t(hex_digit_value(peek()));
          ++p_;
          // Checked after each digit, so `cp` cannot overflow: the largest value that passes,
          // 0x10FFFF, still fits in 32 bits after another multiplication by 16. Leading zeros
          // count toward the limit of eight digits.
          if (++digits > 8 || cp > 0x10FFFF) return fail(esc, "\\u value too large");
        }
        if (digits == 0 || peek() != '}') return fail(esc, "\\u needs {hexadecimal digits}");
        ++p_;
        append_utf8(out, cp);
        break;
      }
      default:
        if (is_digit(c)) {
          int v = c - '0';
          // Takes at most two more digits, so a digit following a three-digit escape is plain
          // text: \0651 gives byte 65 and then the character 1.
          for (int k = 0; k < 2 && is_digit(peek()); ++k) v = v * 10 + (s_[p_++] - '0');
          if (v > 255) return fail(esc, "decimal escape too large");
          out += char(v);
        } else {
          return fail(esc, "invalid escape sequence");
        }
    }
  }
}

// Reads an unsigned number; read_value has already dealt with a minus sign. The shape is checked
// by hand first, so the whole token is known before from_chars converts it, and that conversion
// must use up all of it.
bool Reader::read_number(double& out) {
  size_t start = p_;
  if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
    p_ += 2;
    // from_chars takes hexadecimal digits without the "0x" prefix, so the part to convert starts
    // after it. For 0x1.8p1 it gets "1.8p1", which is 1.5 * 2 = 3.
    size_t body = p_;
    bool digits = false;
    while (is_hex(peek())) ++p_, digits = true;
    if (peek() == '.') {
      ++p_;
      while (is_hex(peek())) ++p_, digits = true;
    }
    if (!digits) return fail(start, "malformed number");
    if (peek() == 'p' || peek() == 'P') {
      ++p_;
      if (peek() == '+' || peek() == '-') ++p_;
      if (!is_digit(peek())) return fail(start, "malformed number");
      while (is_digit(peek())) ++p_;
    }
    // A letter, digit, underscore or dot right behind the number makes it malformed, so "0x1g" is
    // not split into a number and a name.
    if (is_name_char(peek()) || peek() == '.') return fail(start, "malformed number");
    std::string_view t = s_.substr(body, p_ - body);
    auto r = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::hex);
    if (r.ec == std::errc::result_out_of_range) {
      out = t.find_first_of("pP") != std::string_view::npos &&
                    t.find('-', t.find_first_of("pP")) != std::string_view::npos
                ? 0.0
                : HUGE_VAL;
    } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
      return fail(start, "malformed number");
    }
  } else {
    bool digits = false, neg_exp = false;
    while (is_digit(peek())) ++p_, digits = true;
    if (peek() == '.') {
      ++p_;
      while (is_digit(peek())) ++p_, digits = true;
    }
    if (!digits) return fail(start, "malformed number");
    if (peek() == 'e' || peek() == 'E') {
      ++p_;
      if (peek() == '+' || peek() == '-') neg_exp = s_[p_++] == '-';
      if (!is_digit(peek())) return fail(start, "malformed number");
      while (is_digit(peek())) ++p_;
    }
    if (is_name_char(peek()) || peek() == '.') return fail(start, "malformed number");
    std::string_view t = s_.substr(start, p_ - start);
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // from_chars leaves `out` unset when the value does not fit, so one is chosen from the
    // exponent's sign: 1e-999 becomes 0 and 1e999 becomes infinity.
    if (r.ec == std::errc::result_out_of_range) {
      out = neg_exp ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
      return fail(start, "malformed number");
    }
  }
  // Infinity is refused by default, so text holding the writer's 1e9999 reads back only with
  // allow_non_finite set.
  if (std::isinf(out) && !opts_.allow_non_finite) return fail(start, "number out of range");
  return true;
}

// Picks the message for a name that is not a value. It looks past blanks for the start of a call's
// arguments, so print "x" is reported as a call and a lone x as a variable. The result is false in
// every case.
bool Reader::name_error(size_t at, std::string_view name) {
  if (name == "function") return fail(at, "functions are not allowed");
  if (is_reserved(name)) return fail(at, "unexpected '" + std::string(name) + "'");
  size_t save = p_;
  skip_space();
  char c = peek();
  p_ = save;
  if (c == '(' || c == '"' || c == '\'' || c == '{')
    return fail(at, "function calls are not allowed ('" + std::string(name) + "')");
  return fail(at, "variables are not allowed ('" + std::string(name) + "')");
}

bool Reader::after_value_error() {
  char c = peek();
  if (c == '(' ) return fail(p_, "function calls are not allowed");
  if (c == '[') return fail(p_, "indexing is not allowed");
  if (c == ':') return fail(p_, "method calls are not allowed");
  if (c == '.' && peek(1) == '.') return fail(p_, "concatenation is not allowed");
  // strchr also matches the terminating zero of its list, so '\0' is excluded here and left to the
  // end-of-text check below.
  if (std::strchr("+-*/%^#&|~<>=.", c) && c != '\0') return fail(p_, "operators are not allowed");
  if (at_end()) return fail(p_, "unexpected end of text");
  return fail(p_, std::string("unexpected '") + c + "'");
}

// Reads one scalar, or just steps over "{" and sets `opens_table`, leaving the nested content to
// run(). The cursor ends right behind what was read. On false the contents of `out` must not be
// used.
bool Reader::read_value(Value& out, bool& opens_table) {
  opens_table = false;
  if (!skip_space()) return false;
  size_t start = p_;
  char c = peek();
  if (at_end()) return fail(p_, "unexpected end of text: a value was expected");
  if (c == '{') {
    ++p_;
    opens_table = true;
    return true;
  }
  if (c == '"' || c == '\'') {
    std::string str;
    if (!read_string(str)) return false;
    out = Value(std::move(str));
    return true;
  }
  size_t level;
  if (c == '[' && long_bracket_level(p_, level)) {
    std::string str;
    if (!read_long_bracket(&str)) return false;
    out = Value(std::move(str));
    return true;
  }
  bool negative = false;
  if (c == '-') {
    ++p_;
    while (!at_end() && is_ws(peek())) ++p_;
    // Blanks may stand between the minus and the number, so "- 5" is read as -5. Anything but a
    // number after it would need evaluation and is refused.
    if (!(is_digit(peek()) || (peek() == '.' && is_digit(peek(1)))))
      return fail(start, "operators are not allowed (only a number may follow '-')");
    negative = true;
    c = peek();
  }
  if (is_digit(c) || (c == '.' && is_digit(peek(1)))) {
    double d;
    if (!read_number(d)) return false;
    out = Value(negative ? -d : d);
    return true;
  }
  if (is_name_start(c)) {
    std::string_view name = read_name();
    if (name == "true") out = Value(true);
    else if (name == "false") out = Value(false);
    else if (name == "nil") out = Value();
    else return name_error(start, name);
    return true;
  }
  if (c == '(') return fail(p_, "expressions are not allowed");
  return fail(p_, std::string("unexpected '") + c + "'");
}

std::optional<Value> Reader::run() {
  if (s_.size() > opts_.max_size)
    return fail(0, "text larger than " + std::to_string(opts_.max_size) + " bytes"),
           std::nullopt;
  if (!skip_space()) return std::nullopt;
  // The character after the word is checked so that a longer name such as "returned" is not cut in
  // two.
  if (s_.substr(p_, 6) == "return" && !is_name_char(peek(6))) p_ += 6;

  std::vector<Frame> stack;
  Value result;
  bool done = false;
  Value v;
  bool opens = false;
  if (!read_value(v, opens)) return std::nullopt;
  // Each turn starts with something just read: an opened table, which gets a frame, or a complete
  // value, which goes into the innermost table or becomes the result. For {1, a = 2} the turns
  // are: open, append 1, store 2 under "a", and take the closed table as the result.
  for (;;) {
    if (opens) {
      // Checked before the push, so with max_depth 128 the 129th nested table is refused. The
      // cursor is already past the "{", hence p_ - 1 for the error position.
      if (int(stack.size()) >= opts_.max_depth) {
        fail(p_ - 1, "tables nested deeper than " + std::to_string(opts_.max_depth));
        return std::nullopt;
      }
      stack.push_back(Frame{Value::table(), Value(), false, true});
    } else if (stack.empty()) {
      result = std::move(v);
      done = true;
    } else {
      // A complete value: store it in the table being read.
      Frame& f = stack.back();
      if (f.has_key) {
        f.table.set_key(f.key, std::move(v));
        f.has_key = false;
      } else {
        f.table.push_back(std::move(v));
      }
      f.expect_field = false;
    }
    if (done) break;

    // Find the next value to read, closing finished tables on the way.
    for (;;) {
      Frame& f = stack.back();
      if (!skip_space()) return std::nullopt;
      // A separator is accepted only after a value. "{1,}" is therefore fine, while in "{,}" or
      // "{1,,2}" the extra comma reaches read_value and is refused as unexpected.
      if (!f.expect_field) {
        if (peek() == ',' || peek() == ';') {
          ++p_;
          f.expect_field = true;
          continue;
        }
        if (peek() != '}') {
          after_value_error();
          return std::nullopt;
        }
      }
      if (peek() == '}') {
        ++p_;
        // The closed table becomes the current value and is stored by the next turn like a scalar.
        // If it belongs to a key, the parent's frame still holds that key from before the child
        // was opened.
        v = std::move(f.table);
        stack.pop_back();
        opens = false;
        break;
      }
      if (at_end()) {
        fail(p_, "unexpected end of text: '}' expected");
        return std::nullopt;
      }
      // A field: "[key] =", "name =" or a positional value.
      size_t field_start = p_;
      size_t level;
      // "[[" and "[=[" begin a long text, so {[[a]]} is a list with the text "a". A long text used
      // as a key needs a blank after the first bracket, as in [ [[a]] ] = 1.
      if (peek() == '[' && !long_bracket_level(p_, level)) {
        ++p_;
        Value key;
        bool key_opens;
        if (!read_value(key, key_opens)) return std::nullopt;
        if (key_opens || !(key.is_string() || key.is_number())) {
          fail(field_start + 1, "table keys must be texts or numbers");
          return std::nullopt;
        }
        if (!skip_space()) return std::nullopt;
        if (peek() != ']') {
          fail(p_, "']' expected after the key");
          return std::nullopt;
        }
        ++p_;
        if (!skip_space()) return std::nullopt;
        if (peek() != '=' || peek(1) == '=') {
          fail(p_, "'=' expected after the key");
          return std::nullopt;
        }
        ++p_;
        f.key = std::move(key);
        f.has_key = true;
      } else if (is_name_start(peek())) {
        // A name is a key only if a single '=' follows, which takes reading ahead. Otherwise the
        // cursor returns to the name's start and read_value reads it again as a value.
        size_t save = p_;
        std::string_view name = read_name();
        if (!skip_space()) return std::nullopt;
        if (peek() == '=' && peek(1) != '=') {
          if (is_reserved(name)) {
            fail(save, "unexpected '" + std::string(name) + "'");
            return std::nullopt;
          }
          ++p_;
          f.key = Value(name);
          f.has_key = true;
        } else {
          p_ = save;  // a value such as true, false or nil (or an error)
        }
      }
      if (!read_value(v, opens)) return std::nullopt;
      break;
    }
  }
  // After the value only blanks, comments and one ';' may follow. Anything else fails the whole
  // read, although the value itself was complete.
  if (!skip_space()) return std::nullopt;
  if (peek() == ';') {
    ++p_;
    if (!skip_space()) return std::nullopt;
  }
  if (!at_end()) {
    after_value_error();
    return std::nullopt;
  }
  return result;
}

}  // namespace

// Decides both how write_key spells a key and what callers may treat as a bare name. It must agree
// with the reader, which refuses reserved words in front of '='.
bool is_record_identifier(std::string_view s) {
  if (s.empty() || !is_name_start(s[0])) return false;
  for (char c : s)
    if (!is_name_char(c)) return false;
  return !is_reserved(s);
}

// The result can also be given to deserialize_record, because the reader treats the leading
// "return" as optional.
std::string serialize_value(const Value& v) {
  std::string out;
  write_value(out, v);
  return out;
}

std::string serialize_record(const Value& v) {
  std::string out = "return ";
  write_value(out, v);
  return out;
}

std::optional<Value> deserialize_record(std::string_view text, ParseError* error,
                                        const RecordReadOptions& options) {
  Reader r(text, options, error);
  return r.run();
}

}  // namespace engine
