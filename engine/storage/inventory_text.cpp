/*
 * Writes an inventory as lines of text and parses such text back. Writing walks the lists and
 * escapes names and items, so a line end can only come from the format itself. Reading pulls lines
 * through one LineReader, whose position and line number are shared by the parsing loop and the
 * error messages. Each line is split into words, checked against the limits and unescaped, and the
 * result is handed over only once the whole text has parsed.
 */
#include "engine/storage/inventory_text.h"

#include <charconv>
#include <set>
#include <vector>

#include "engine/core/data_text.h"

namespace engine {

namespace {

constexpr std::string_view HEADER = "trov-inventory 1";
constexpr char HEX[] = "0123456789ABCDEF";

// The escape sign must itself be escaped, or a name holding the literal text "%41" would read back
// as "A". Writer and reader share this test, so the reader refuses exactly the raw bytes the
// writer never emits.
bool must_escape(unsigned char c) { return c == '%' || c < 0x20 || c == 0x7f; }

bool parse_count(std::string_view word, int max, int& out) {
  int v = 0;
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // from_chars stops at the first character that doesn't fit, so the end pointer is compared too:
  // "12x" is refused rather than read as 12. An empty word or an overflowing number comes back as
  // an error code.
  if (ec != std::errc() || p != word.data() + word.size() || v < 0 || v > max) return false;
  out = v;
  return true;
}

// Splits off the first blank-separated word of `line`.
std::string_view take_word(std::string_view& line) {
  size_t sp = line.find(' ');
  std::string_view word = line.substr(0, sp);
  // Drops just one blank, so further blanks stay in the rest: after "list 1 0  a" has given up
  // three words, the name left is " a", with its leading blank kept.
  line = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  return word;
}

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  // The next line without its "\n"; false at the end or on a last line missing its "\n".
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t nl = text_.find('\n', pos_);
    if (nl == std::string_view::npos) return false;
    line = text_.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    ++number_;
    return true;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  int number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

// Always returns false, so a caller can report and leave in one statement. The number is that of
// the last line read in full, hence 0 before the first.
bool fail(std::string* error, const LineReader& r, std::string_view what) {
  if (error)
    *error = "inventory text, line " + std::to_string(r.number()) + ": " + std::string(what);
  return false;
}

}  // namespace

std::string escape_line_bytes(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (must_escape(c)) {
      out += '%';
      // The high four bits come first, then the low four: a line feed, 0x0A, gives digits 0 and 10
      // and is written "%0A".
      out += HEX[c >> 4];
      out += HEX[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool unescape_line_bytes(std::string_view text, std::string& out) {
  std::string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
      // "%41" has size 3 and passes.
      if (i + 2 >= text.size()) return false;
      int hi = hex_digit_value(text[i + 1]), lo = hex_digit_value(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      r += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (must_escape(c)) {
      return false;
    } else {
      r += static_cast<char>(c);
    }
  }
  out = std::move(r);
  return true;
}

std::string inventory_to_text(const Inventory& inv) {
  std::string out(HEADER);
  out += '\n';
  for (const InventoryList& list : inv.lists()) {
    // The name goes last because blanks in it are not escaped; the reader takes the two numbers as
    // words and all that remains as the name.
    out += "list " + std::to_string(list.size()) + ' ' + std::to_string(list.width()) + ' ' +
           escape_line_bytes(list.name()) + '\n';
    for (const ItemStack& stack : list.items()) {
      if (stack.empty())
        out += "empty\n";
      else
        out += "item " + escape_line_bytes(stack.to_string()) + '\n';
    }
    out += "end\n";
  }
  return out;
}

bool inventory_from_text(std::string_view text, Inventory& out, std::string* error) {
  LineReader r(text);
  if (text.size() > MAX_INVENTORY_TEXT) return fail(error, r, "too large");
  std::string_view line;
  if (!r.next(line) || line != HEADER) return fail(error, r, "not an inventory text");

  // Parsing fills this local inventory, so any early return leaves the caller's one untouched.
  Inventory inv;
  std::set<std::string, std::less<>> seen;
  while (!r.at_end()) {
    if (!r.next(line)) return fail(error, r, "last line has no line end");
    std::string_view rest = line;
    if (take_word(rest) != "list") return fail(error, r, "expected \"list\"");
    int size = 0, width = 0;
    if (!parse_count(take_word(rest), MAX_INVENTORY_LIST_SIZE, size))
      return fail(error, r, "bad list size");
    if (!parse_count(take_word(rest), MAX_INVENTORY_LIST_SIZE, width))
      return fail(error, r, "bad list width");
    std::string name;
    if (!unescape_line_bytes(rest, name)) return fail(error, r, "bad list name");
    // Names are compared after unescaping, so "A" and "%41" count as the same list.
    if (!seen.insert(name).second) return fail(error, r, "list appears twice");
    if (int(seen.size()) > MAX_INVENTORY_LISTS) return fail(error, r, "too many lists");

    std::vector<ItemStack> items;
    items.reserve(size_t(size));
    // The announced size alone decides how many slot lines are read; "end" must follow directly,
    // so a surplus slot line fails there.
    for (int i = 0; i < size; ++i) {
      if (!r.next(line)) return fail(error, r, "list ends early");
      if (line == "empty") {
        items.emplace_back();
        continue;
      }
      std::string_view item_text = line;
      if (take_word(item_text) != "item") return fail(error, r, "expected \"item\" or \"empty\"");
      std::string item;
      if (!unescape_line_bytes(item_text, item)) return fail(error, r, "bad item text");
      std::optional<ItemStack> stack = ItemStack::parse(item);
      // An empty slot is written "empty", so an "item" line must hold a stack.
      if (!stack || stack->empty())
        return fail(error, r, "unreadable item \"" + escape_line_bytes(item) + "\"");
      items.push_back(std::move(*stack));
    }
    if (!r.next(line) || line != "end") return fail(error, r, "expected \"end\"");

    if (size == 0) {
      inv.set_list(name, {});
    } else {
      inv.set_size(name, size);
      inv.set_list(name, std::move(items));
    }
    inv.set_width(name, width);
  }
  out = std::move(inv);
  return true;
}

}  // namespace engine
