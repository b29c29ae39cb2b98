// The compiler: text to tokens to a resolved tree. Names are resolved while parsing: a
// local gets a slot of its function's frame (slots are reused once its block ends), a name
// of an enclosing function becomes an upvalue (and that local is boxed, so closures share
// it), any other name is a global. Nesting is bounded, so neither the compiler nor the
// tree-walking evaluator can run out of machine stack on deep code.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/script/interpreter.h"

namespace engine::script {

namespace {

// Bounds the recursion of the parser itself, counted by Nest.
constexpr int kMaxNesting = 200;     // blocks and sub-expressions inside each other
// Needed beside kMaxNesting because a chain such as a + b + c or a.b.c adds a tree level per step
// while the parser does not recurse any deeper.
constexpr int kMaxExprDepth = 200;   // height of one expression tree
// Counts slots in use at the same time, not locals declared: a closed block gives its slots back.
constexpr int kMaxLocals = 200;      // slots of one function
constexpr int kMaxUpvalues = 255;
constexpr size_t kMaxCodeBytes = size_t(16) << 20;

// Thrown by the lexer and the parser alike and caught in compile_chunk(), so compiling ends at the
// first mistake.
struct CompileError {
  int line;
  std::string message;
};

enum class Tok {
  Eof, Name, Number, String,
  And, Break, Do, Else, Elseif, End, False, For, Function, If, In, Local, Nil, Not, Or,
  Return, Then, True, While,
  Plus, Minus, Star, Slash, Percent, Caret, Hash, Eq, Ne, Le, Ge, Lt, Gt, Assign,
  LParen, RParen, LBrace, RBrace, LBracket, RBracket, Semi, Colon, Comma, Dot, Concat,
};

// Serves both directions: the lexer finds a word by its text, tok_text() by its token.
struct Keyword {
  const char* text;
  Tok tok;
};
constexpr Keyword kKeywords[] = {
    {"and", Tok::And},       {"break", Tok::Break},   {"do", Tok::Do},
    {"else", Tok::Else},     {"elseif", Tok::Elseif}, {"end", Tok::End},
    {"false", Tok::False},   {"for", Tok::For},       {"function", Tok::Function},
    {"if", Tok::If},         {"in", Tok::In},         {"local", Tok::Local},
    {"nil", Tok::Nil},       {"not", Tok::Not},       {"or", Tok::Or},
    {"return", Tok::Return}, {"then", Tok::Then},     {"true", Tok::True},
    {"while", Tok::While},
};

// Names, numbers, strings and the end of the code have no fixed spelling and answer "?";
// describe() deals with them before asking here.
const char* tok_text(Tok t) {
  for (const auto& k : kKeywords)
    if (k.tok == t) return k.text;
  switch (t) {
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    case Tok::Percent: return "%";
    case Tok::Caret: return "^";
    case Tok::Hash: return "#";
    case Tok::Eq: return "==";
    case Tok::Ne: return "~=";
    case Tok::Le: return "<=";
    case Tok::Ge: return ">=";
    case Tok::Lt: return "<";
    case Tok::Gt: return ">";
    case Tok::Assign: return "=";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::LBrace: return "{";
    case Tok::RBrace: return "}";
    case Tok::LBracket: return "[";
    case Tok::RBracket: return "]";
    case Tok::Semi: return ";";
    case Tok::Colon: return ":";
    case Tok::Comma: return ",";
    case Tok::Dot: return ".";
    case Tok::Concat: return "..";
    default: return "?";
  }
}

// Holds its own copy of the text, so tokens do not depend on the source staying alive.
struct Token {
  Tok tok = Tok::Eof;
  int line = 1;      // where it starts
  int end_line = 1;  // where it ends (long strings span lines)
  std::string text;  // names, strings, the source of numbers
  double num = 0;
};

// Plain ASCII tests, independent of the locale. Other letters may stand in strings and comments
// but not in names.
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Requires is_hex(c); other characters give a meaningless number.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Turns the whole text into tokens before parsing starts. The line number is right only because
// every line break is passed through newline(), so new code that moves the cursor must keep to
// that.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : s_(src) {}

  // The list ends with exactly one Eof token. The parser relies on it: the list is never empty,
  // and the parser can rest on the last token.
  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      skip_space_and_comments();
      Token t;
      t.line = line_;
      if (i_ >= s_.size()) {
        t.tok = Tok::Eof;
        t.end_line = line_;
        out.push_back(std::move(t));
        return out;
      }
      lex_one(t);
      t.end_line = line_;
      out.push_back(std::move(t));
    }
  }

 private:
  [[noreturn]] void fail(std::string msg) { throw CompileError{line_, std::move(msg)}; }
  // Answers '\0' past the end, so lookahead needs no length check. A zero byte in the source looks
  // the same, which is why loops that must find the end compare the cursor with the size.
  char at(size_t k) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }

  void newline() {
    // "\r\n" and "\n\r" count once.
    char c = s_[i_++];
    // Requires the cursor to have been on a line break. Only a different second character joins
    // the first: "\n\n" is two breaks, "\r\n" one.
    if (i_ < s_.size() && (s_[i_] == '\r' || s_[i_] == '\n') && s_[i_] != c) ++i_;
    ++line_;
  }

  // The level of a long bracket "[==[" at the cursor, or -1.
  int long_bracket_level() const {
    // "[[" gives 0 and "[==[" gives 2, while "[x" and "[=x" give -1. The cursor does not move.
    if (at(0) != '[') return -1;
    size_t k = 1;
    while (at(k) == '=') ++k;
    return at(k) == '[' ? int(k - 1) : -1;
  }

  // Reads a long bracket body after its opening; answers its text.
  std::string long_body(int level, const char* what) {
    // Skips both brackets and the signs between them, 4 characters for level 2.
    i_ += size_t(level) + 2;
    if (at(0) == '\r' || at(0) == '\n') newline();  // a first line break is dropped
    std::string out;
    int start = line_;
    for (;;) {
      if (i_ >= s_.size())
        throw CompileError{start, std::string("unfinished ") + what + " (it never ends)"};
      char c = s_[i_];
      if (c == ']') {
        size_t k = 1;
        while (at(k) == '=') ++k;
        // Only a bracket of the same level closes the body: at level 0, "]=]" is text. A mismatch
        // consumes one character, so its second ']' can still begin the real close.
        if (at(k) == ']' && int(k - 1) == level) {
          i_ += k + 1;
          return out;
        }
        out += c;
        ++i_;
      } else if (c == '\r' || c == '\n') {
        // Stored as a single '\n', whichever form of line break the source uses.
        newline();
        out += '\n';
      } else {
        out += c;
        ++i_;
      }
    }
  }

  void skip_space_and_comments() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n' || c == '\r') {
        newline();
      } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
        ++i_;
      } else if (c == '-' && at(1) == '-') {
        i_ += 2;
        // After the dashes a long bracket makes a comment that may span lines. A plain comment
        // stops before the line break, which the outer loop then counts.
        int level = long_bracket_level();
        if (level >= 0) {
          long_body(level, "comment");
        } else {
          while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
        }
      } else {
        return;
      }
    }
  }

  void lex_one(Token& t) {
    char c = s_[i_];
    if (is_name_start(c)) {
      size_t b = i_;
      while (i_ < s_.size() && is_name_char(s_[i_])) ++i_;
      t.text = std::string(s_.substr(b, i_ - b));
      t.tok = Tok::Name;
      // The whole word is read before it is compared, so "ending" stays a name although it begins
      // with a keyword.
      for (const auto& k : kKeywords)
        if (t.text == k.text) t.tok = k.tok;
      return;
    }
    // A dot begins a number only when a digit follows: ".5" is a number, ".x" a dot and a name.
    if (is_digit(c) || (c == '.' && is_digit(at(1)))) return lex_number(t);
    if (c == '"' || c == '\'') return lex_string(t, c);
    if (c == '[' && long_bracket_level() >= 0) {
      t.tok = Tok::String;
      t.text = long_body(long_bracket_level(), "long string");
      return;
    }
    // From here on at(0) is the character after c, which decides between one-character and
    // two-character tokens.
    ++i_;
    auto two = [&](char next, Tok yes, Tok no) {
      if (at(0) == next) {
        ++i_;
        t.tok = yes;
      } else {
        t.tok = no;
      }
    };
    switch (c) {
      case '+': t.tok = Tok::Plus; return;
      case '-': t.tok = Tok::Minus; return;
      case '*': t.tok = Tok::Star; return;
      case '/': t.tok = Tok::Slash; return;
      case '%': t.tok = Tok::Percent; return;
      case '^': t.tok = Tok::Caret; return;
      case '#': t.tok = Tok::Hash; return;
      case '(': t.tok = Tok::LParen; return;
      case ')': t.tok = Tok::RParen; return;
      case '{': t.tok = Tok::LBrace; return;
      case '}': t.tok = Tok::RBrace; return;
      case '[': t.tok = Tok::LBracket; return;
      case ']': t.tok = Tok::RBracket; return;
      case ';': t.tok = Tok::Semi; return;
      case ':': t.tok = Tok::Colon; return;
      case ',': t.tok = Tok::Comma; return;
      case '=': two('=', Tok::Eq, Tok::Assign); return;
      case '<': two('=', Tok::Le, Tok::Lt); return;
      case '>': two('=', Tok::Ge, Tok::Gt); return;
      case '~':
        if (at(0) == '=') {
          ++i_;
          t.tok = Tok::Ne;
          return;
        }
        fail("unexpected character '~' (not equal is written ~=)");
      case '.':
        if (at(0) == '.') {
          ++i_;
          if (at(0) == '.') fail("unexpected '...': this language has no variable arguments");
          t.tok = Tok::Concat;
        } else {
          t.tok = Tok::Dot;
        }
        return;
      default: break;
    }
    unsigned char u = static_cast<unsigned char>(c);
    // Control bytes and bytes outside ASCII are shown in hex. A multi-byte UTF-8 letter is
    // reported by its first byte.
    if (u < 0x20 || u >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      fail(std::string("unexpected character '") + buf + "'");
    }
    fail(std::string("unexpected character '") + c + "'");
  }

  // Takes the longest run that could be a number and leaves the verdict to parse_number(). A sign
  // is taken only right after the exponent letter, so "1e-5" is one token and "1-5" three. Dots
  // are swallowed too: "1..2" is malformed, and joining two numbers needs spaces, as in "1 .. 2".
  void lex_number(Token& t) {
    size_t b = i_;
    if (at(0) == '0' && (at(1) == 'x' || at(1) == 'X')) {
      i_ += 2;
      while (i_ < s_.size() && is_hex(s_[i_])) ++i_;
    } else {
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      if (at(0) == '.') {
        ++i_;
        while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      }
      if (at(0) == 'e' || at(0) == 'E') {
        ++i_;
        if (at(0) == '+' || at(0) == '-') ++i_;
        while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      }
    }
    // A number runs into no name character ("3x", "0x1g", "1.2.3").
    while (i_ < s_.size() && (is_name_char(s_[i_]) || s_[i_] == '.')) ++i_;
    t.text = std::string(s_.substr(b, i_ - b));
    if (!parse_number(t.text, t.num)) fail("malformed number '" + t.text + "'");
    t.tok = Tok::Number;
  }

  void lex_string(Token& t, char quote) {
    // An unfinished string is reported where it opens, even if escaped line breaks have moved the
    // current line on.
    int start = line_;
    ++i_;
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) throw CompileError{start, "unfinished string"};
      char c = s_[i_];
      if (c == quote) {
        ++i_;
        break;
      }
      // A bare line break is an error, so a forgotten quote is noticed on its own line. After a
      // backslash the break becomes part of the string.
      if (c == '\n' || c == '\r') throw CompileError{start, "unfinished string"};
      if (c != '\\') {
        out += c;
        ++i_;
        continue;
      }
      ++i_;
      char e = at(0);
      switch (e) {
        case 'n': out += '\n'; ++i_; break;
        case 't': out += '\t'; ++i_; break;
        case 'r': out += '\r'; ++i_; break;
        case 'a': out += '\a'; ++i_; break;
        case 'b': out += '\b'; ++i_; break;
        case 'f': out += '\f'; ++i_; break;
        case 'v': out += '\v'; ++i_; break;
        case '\\': out += '\\'; ++i_; break;
        case '"': out += '"'; ++i_; break;
        case '\'': out += '\''; ++i_; break;
        case '\n':
        case '\r':
          newline();
          out += '\n';
          break;
        case 'x': {
          // The cursor is still on the 'x', so the digits are at 1 and 2: \x41 gives 4 * 16 + 1 =
          // 65, the letter A.
          if (!is_hex(at(1)) || !is_hex(at(2))) fail("invalid escape: \\x needs two hex digits");
          out += char(hex_value(at(1)) * 16 + hex_value(at(2)));
          i_ += 3;
          break;
        }
        default: {
          if (!is_digit(e)) {
            // The end of the code also arrives here, as the '\0' of at(), and is told apart from a
            // wrong escape.
            if (i_ >= s_.size()) throw CompileError{start, "unfinished string"};
            fail(std::string("invalid escape '\\") + e + "' in a string");
          }
          int v = 0, n = 0;
          // Takes at most three decimal digits: \65 is byte 65, and \0651 is byte 65 followed by
          // the character 1. The value stays below 1000, so checking it after the loop is enough.
          while (n < 3 && is_digit(at(0))) {
            v = v * 10 + (at(0) - '0');
            ++i_;
            ++n;
          }
          if (v > 255) fail("invalid escape: \\" + std::to_string(v) + " is above 255");
          out += char(v);
          break;
        }
      }
    }
    t.tok = Tok::String;
    t.text = std::move(out);
  }

  std::string_view s_;
  size_t i_ = 0;
  int line_ = 1;
};

// ---- Scopes ----

struct VarInfo {
  std::string name;
  int slot = 0;
  bool boxed = false;
};

// Compile state of one function, linked to the enclosing one. It lives on the machine stack of
// parse_main() or parse_function_body() and is current while that body is parsed.
struct FuncState {
  FuncState* parent = nullptr;
  FuncProto* proto = nullptr;
  // Held by pointer because the lists below keep addresses of these objects, which must survive
  // growth of this vector and the end of a block.
  std::vector<std::unique_ptr<VarInfo>> vars;  // every local of the function
  std::vector<VarInfo*> active;                // in scope, innermost last
  std::vector<VarInfo*> params;
  std::vector<VarInfo*> upval_vars;  // the variable behind each upvalue
  std::vector<std::pair<bool*, VarInfo*>> patches;  // boxed flags known at the end
  int free_slot = 0;
  // Counted per function, so a break inside a function does not see a loop around that function.
  int loop_depth = 0;
};

// The state close_scope() returns to: how many locals were visible and which slot was free next.
struct Scope {
  size_t active;
  int free_slot;
};

// A recursive descent parser that builds the tree and resolves names in one pass, looking at most
// one token ahead. One object compiles one text, since parse_main() gives its chunk away.
class Parser {
 public:
  Parser(Interpreter& in, std::vector<Token> toks) : in_(in), toks_(std::move(toks)) {}

  // Treats the whole text as the body of a nameless function whose parameters take slots 0 and up.
  // Its FuncProto must be the first in the chunk, because closure_of() takes the front one.
  std::shared_ptr<Chunk> parse_main(const std::vector<std::string>& params) {
    chunk_ = std::make_shared<Chunk>();
    auto proto = std::make_unique<FuncProto>();
    FuncProto* p = proto.get();
    chunk_->protos.push_back(std::move(proto));
    p->name = "";
    p->line = 1;
    FuncState fs;
    fs.proto = p;
    fs_ = &fs;
    for (const auto& name : params) {
      VarInfo* v = declare(name);
      activate(v);
      fs.params.push_back(v);
    }
    p->nparams = int(params.size());
    parse_block(p->body);
    // A stray end, else or elseif stops the main block early and is caught here.
    if (cur().tok != Tok::Eof) fail_here("expected the end of the code");
    close_function(fs);
    fs_ = nullptr;
    return std::move(chunk_);
  }

 private:
  // ---- Tokens ----
  const Token& cur() const { return toks_[pos_]; }
  // On the last token this answers that same token, which is Eof.
  const Token& peek() const { return toks_[std::min(pos_ + 1, toks_.size() - 1)]; }
  bool check(Tok t) const { return cur().tok == t; }
  void advance() {
    // Stays on the Eof token, so cur() is valid however often this is called.
    if (pos_ + 1 < toks_.size()) ++pos_;
  }
  bool accept(Tok t) {
    if (!check(t)) return false;
    advance();
    return true;
  }
  int prev_end_line() const { return pos_ > 0 ? toks_[pos_ - 1].end_line : 1; }

  static std::string describe(const Token& t) {
    switch (t.tok) {
      case Tok::Eof: return "the end of the code";
      case Tok::Name: return "'" + t.text + "'";
      case Tok::Number: return "'" + t.text + "'";
      case Tok::String: return "a string";
      default: return std::string("'") + tok_text(t.tok) + "'";
    }
  }
  [[noreturn]] void fail(int line, std::string msg) { throw CompileError{line, std::move(msg)}; }
  // "<what>, found <current token>".
  [[noreturn]] void fail_here(const std::string& what) {
    fail(cur().line, what + ", found " + describe(cur()));
  }
  void expect(Tok t) {
    if (!accept(t)) fail_here(std::string("expected '") + tok_text(t) + "'");
  }
  // The closing word of a construct opened at `line`.
  void expect_close(Tok t, Tok opener, int line) {
    if (accept(t)) return;
    if (cur().line == line) fail_here(std::string("expected '") + tok_text(t) + "'");
    fail_here(std::string("expected '") + tok_text(t) + "' to close '" + tok_text(opener) +
              "' at line " + std::to_string(line));
  }
  std::string expect_name() {
    if (!check(Tok::Name)) fail_here("expected a name");
    std::string s = cur().text;
    advance();
    return s;
  }

  // Counts one level of recursion for as long as it lives. It stands in blocks, subexpressions,
  // function bodies and table constructors, which every recursive path of the parser passes. One
  // construct can cost several levels: a function used as a value takes three, for the expression,
  // the function and its block.
  struct Nest {
    Parser& p;
    explicit Nest(Parser& parser) : p(parser) {
      if (++p.nesting_ > kMaxNesting)
        p.fail(p.cur().line, "the code is nested too deeply (more than " +
                                 std::to_string(kMaxNesting) + " levels)");
    }
    ~Nest() { --p.nesting_; }
  };

  // ---- Scopes ----
  VarInfo* declare(const std::string& name, int line = 0) {
    auto v = std::make_unique<VarInfo>();
    v->name = name;
    v->slot = fs_->free_slot++;
    if (fs_->free_slot > kMaxLocals)
      fail(line ? line : cur().line, "too many local variables in one function (more than " +
                           std::to_string(kMaxLocals) + ")");
    // The frame size is the highest number of slots in use at once, and call_closure() pushes that
    // many: two blocks after each other with 3 locals each need 3.
    fs_->proto->nslots = std::max(fs_->proto->nslots, fs_->free_slot);
    VarInfo* raw = v.get();
    fs_->vars.push_back(std::move(v));
    return raw;
  }
  void activate(VarInfo* v) { fs_->active.push_back(v); }
  Scope open_scope() const { return Scope{fs_->active.size(), fs_->free_slot}; }
  // Hides the block's locals and frees their slots for the next ones. The VarInfo objects stay,
  // because flags recorded in the block are filled in only when the function ends.
  void close_scope(const Scope& s) {
    fs_->active.resize(s.active);
    fs_->free_slot = s.free_slot;
  }
  // A variable may be captured after nodes using it were built, so the flag is noted now and
  // written by close_function(). Its address must stay the same until then.
  void patch(bool* flag, VarInfo* v) { fs_->patches.emplace_back(flag, v); }

  static VarInfo* find_local(FuncState& fs, const std::string& name) {
    // Searches from the newest, so an inner local hides an outer one, and a second local of the
    // same name in one block hides the first.
    for (size_t i = fs.active.size(); i-- > 0;)
      if (fs.active[i]->name == name) return fs.active[i];
    return nullptr;
  }
  // Compares variables, not names, since two captured locals may share a name; repeated uses share
  // one entry. The index is a slot of the enclosing frame when from_local is true, else an upvalue
  // of the enclosing function.
  int add_upval(FuncState& fs, VarInfo* v, bool from_local, int index) {
    for (size_t i = 0; i < fs.upval_vars.size(); ++i)
      if (fs.upval_vars[i] == v) return int(i);
    if (fs.upval_vars.size() >= size_t(kMaxUpvalues))
      fail(cur().line, "a function uses too many variables of enclosing functions");
    fs.upval_vars.push_back(v);
    fs.proto->upvals.push_back(FuncProto::Upval{from_local, index});
    return int(fs.upval_vars.size() - 1);
  }
  // Passes a variable down through every function in between. If f has local x, g is inside f and
  // h inside g uses x, g gets an upvalue for the slot in f and h one for upvalue 0 of g, if x is
  // the first that g captures. Answers -1 when no enclosing function has the name.
  int find_upval(FuncState& fs, const std::string& name) {
    if (!fs.parent) return -1;
    if (VarInfo* v = find_local(*fs.parent, name)) {
      v->boxed = true;
      return add_upval(fs, v, true, v->slot);
    }
    int pu = find_upval(*fs.parent, name);
    if (pu < 0) return -1;
    return add_upval(fs, fs.parent->upval_vars[size_t(pu)], false, pu);
  }
  // Must run after the body is parsed, when no further capture can come. A node built before the
  // capture gets its flag here. Parameters are listed in order, as call_closure() reads them by
  // index.
  static void close_function(FuncState& fs) {
    for (auto& [flag, v] : fs.patches) *flag = v->boxed;
    for (VarInfo* v : fs.params) fs.proto->param_boxed.push_back(v->boxed);
  }

  // ---- Tree helpers ----
  template <class T>
  std::unique_ptr<T> node(int line) {
    auto n = std::make_unique<T>();
    n->line = line;
    return n;
  }
  // A node is one level higher than its highest child. Null children are skipped, so callers pass
  // the pointers before moving from them; afterwards the height would be lost without a sign.
  void set_depth(Expr& e, std::initializer_list<const Expr*> children) {
    int d = 0;
    for (const Expr* c : children)
      if (c) d = std::max(d, c->depth);
    bump(e, d);
  }
  void bump(Expr& e, int child_depth) {
    // Only raises the height, so children can be added one at a time, as call_args() and the table
    // constructor do.
    e.depth = std::max(e.depth, child_depth + 1);
    if (e.depth > kMaxExprDepth)
      fail(e.line, "the expression is too complex (nested more than " +
                       std::to_string(kMaxExprDepth) + " deep)");
  }
  ExprPtr constant(Val v, int line) {
    auto c = node<ConstExpr>(line);
    c->value = std::move(v);
    return c;
  }
  ExprPtr string_constant(const std::string& s, int line) {
    if (s.size() > Interpreter::kMaxStringBytes) fail(line, "the string is too long");
    return constant(in_.name(s), line);
  }

  // Looks for a local of this function, then of the enclosing ones; an unknown name is no error
  // but a global. Only the local form needs a patch, since find_upval() boxes whatever it
  // captures.
  std::unique_ptr<Target> name_expr(const std::string& name, int line) {
    if (VarInfo* v = find_local(*fs_, name)) {
      auto e = node<LocalExpr>(line);
      e->slot = v->slot;
      e->name = name;
      patch(&e->boxed, v);
      return e;
    }
    int u = find_upval(*fs_, name);
    if (u >= 0) {
      auto e = node<UpvalExpr>(line);
      e->index = u;
      e->name = name;
      return e;
    }
    auto e = node<GlobalExpr>(line);
    e->key = in_.name(name);
    return e;
  }

  // ---- Blocks and statements ----
  static bool block_ends(Tok t) {
    // Eof counts as an end, so an unclosed block stops and the caller reports the missing word.
    return t == Tok::Eof || t == Tok::End || t == Tok::Else || t == Tok::Elseif;
  }

  void parse_block(Block& out) {
    Nest nest(*this);
    Scope scope = open_scope();
    while (!block_ends(cur().tok)) {
      // Handled here and not in parse_statement() because nothing but one semicolon may follow it
      // in the block.
      if (check(Tok::Return)) {
        out.stmts.push_back(parse_return());
        accept(Tok::Semi);
        if (!block_ends(cur().tok)) fail_here("'return' must be the last statement of its block");
        break;
      }
      // A lone semicolon answers null and leaves nothing in the tree.
      if (auto s = parse_statement()) out.stmts.push_back(std::move(s));
    }
    close_scope(scope);
  }

  std::unique_ptr<Stmt> parse_return() {
    auto s = node<ReturnStmt>(cur().line);
    advance();
    if (!block_ends(cur().tok) && !check(Tok::Semi)) s->values = expr_list();
    return s;
  }

  std::unique_ptr<Stmt> parse_statement() {
    int line = cur().line;
    switch (cur().tok) {
      case Tok::Semi: advance(); return nullptr;
      case Tok::If: return parse_if();
      case Tok::While: {
        advance();
        auto s = node<WhileStmt>(line);
        s->cond = expr();
        expect(Tok::Do);
        loop_body(s->body);
        expect_close(Tok::End, Tok::While, line);
        return s;
      }
      case Tok::Do: {
        advance();
        auto s = node<DoStmt>(line);
        parse_block(s->body);
        expect_close(Tok::End, Tok::Do, line);
        return s;
      }
      case Tok::For: return parse_for();
      case Tok::Function: return parse_function_stmt();
      case Tok::Local:
        advance();
        if (accept(Tok::Function)) return parse_local_function(line);
        return parse_local(line);
      case Tok::Break: {
        if (fs_->loop_depth == 0) fail(line, "'break' outside a loop");
        advance();
        return node<BreakStmt>(line);
      }
      default: return parse_expr_stmt();
    }
  }

  void loop_body(Block& body) {
    ++fs_->loop_depth;
    parse_block(body);
    --fs_->loop_depth;
  }

  std::unique_ptr<Stmt> parse_if() {
    int line = cur().line;
    auto s = node<IfStmt>(line);
    advance();
    // Runs once for the if and again after each elseif, so there is at least one branch and they
    // stand in source order.
    do {
      IfStmt::Branch b;
      b.cond = expr();
      expect(Tok::Then);
      parse_block(b.body);
      s->branches.push_back(std::move(b));
    } while (accept(Tok::Elseif));
    if (accept(Tok::Else)) parse_block(s->otherwise);
    expect_close(Tok::End, Tok::If, line);
    return s;
  }

  std::unique_ptr<Stmt> parse_for() {
    int line = cur().line;
    advance();
    // Both kinds of loop begin with a name. An '=' after it selects the counting form, a comma or
    // "in" the iterator form.
    std::string first = expect_name();
    if (accept(Tok::Assign)) {
      auto s = node<NumForStmt>(line);
      s->start = expr();
      expect(Tok::Comma);
      s->limit = expr();
      if (accept(Tok::Comma)) s->step = expr();
      expect(Tok::Do);
      // The bounds are parsed before this scope opens: in "for i = i, 10" the second i is an outer
      // variable. The body opens a further scope, so a local i in it gets its own slot.
      Scope scope = open_scope();
      VarInfo* v = declare(first);
      activate(v);
      s->var.slot = v->slot;
      patch(&s->var.boxed, v);
      loop_body(s->body);
      close_scope(scope);
      expect_close(Tok::End, Tok::For, line);
      return s;
    }
    std::vector<std::string> names{first};
    while (accept(Tok::Comma)) names.push_back(expect_name());
    if (!check(Tok::In))
      fail_here(names.size() > 1 ? "expected 'in'" : "expected '=' or 'in' after the loop variable");
    advance();
    auto s = node<GenForStmt>(line);
    s->exprs = expr_list();
    expect(Tok::Do);
    Scope scope = open_scope();
    // Sized once before the loop, because patch() keeps addresses of flags inside this vector.
    // Growing it later would leave them dangling.
    s->vars.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      VarInfo* v = declare(names[i]);
      activate(v);
      s->vars[i].slot = v->slot;
      patch(&s->vars[i].boxed, v);
    }
    loop_body(s->body);
    close_scope(scope);
    expect_close(Tok::End, Tok::For, line);
    return s;
  }

  std::unique_ptr<Stmt> parse_function_stmt() {
    int line = cur().line;
    advance();
    std::string fname = expect_name();
    // Resolved before the body opens its own function state, so the function is assigned to a
    // visible local or captured variable of that name if there is one, else to a global.
    std::unique_ptr<Target> target = name_expr(fname, line);
    bool method = false;
    // Builds the path from left to right: "function a.b:c()" assigns field c of field b of a,
    // under the name "a.b:c". A colon ends the path, so '(' must follow its name.
    while (check(Tok::Dot) || check(Tok::Colon)) {
      bool colon = check(Tok::Colon);
      advance();
      std::string key = expect_name();
      auto ix = node<IndexExpr>(line);
      ix->obj = std::move(target);
      ix->key = string_constant(key, line);
      set_depth(*ix, {ix->obj.get()});
      target = std::move(ix);
      fname += (colon ? ":" : ".") + key;
      if (colon) {
        method = true;
        break;
      }
    }
    auto s = node<AssignStmt>(line);
    s->values.push_back(parse_function_body(line, fname, method));
    s->targets.push_back(std::move(target));
    return s;
  }

  std::unique_ptr<Stmt> parse_local_function(int line) {
    std::string name = expect_name();
    VarInfo* v = declare(name);
    activate(v);  // the body may call itself
    auto s = node<LocalFunctionStmt>(line);
    s->var.slot = v->slot;
    patch(&s->var.boxed, v);
    s->fn = parse_function_body(line, name, false);
    return s;
  }

  std::unique_ptr<Stmt> parse_local(int line) {
    std::vector<std::string> names{expect_name()};
    while (accept(Tok::Comma)) names.push_back(expect_name());
    auto s = node<LocalStmt>(line);
    if (accept(Tok::Assign)) s->values = expr_list();
    // The new locals come into scope after their values.
    s->vars.resize(names.size());
    std::vector<VarInfo*> declared;
    for (size_t i = 0; i < names.size(); ++i) {
      VarInfo* v = declare(names[i], line);
      s->vars[i].slot = v->slot;
      patch(&s->vars[i].boxed, v);
      declared.push_back(v);
    }
    // With a repeated name, as in "local a, a", both get a slot and later lookups find the last.
    for (VarInfo* v : declared) activate(v);
    return s;
  }

  std::unique_ptr<Target> as_target(ExprPtr e) {
    auto* t = dynamic_cast<Target*>(e.get());
    if (!t) fail(e->line, "cannot assign to this expression");
    // Ownership moves only after the cast succeeded; on failure the old pointer still frees the
    // node.
    e.release();
    return std::unique_ptr<Target>(t);
  }

  std::unique_ptr<Stmt> parse_expr_stmt() {
    int line = cur().line;
    // Assignments and calls begin alike, so one expression is read and the token after it decides.
    // Operators are not read here: "a + b = 1" fails at the '+'.
    ExprPtr e = suffixed_expr();
    if (check(Tok::Assign) || check(Tok::Comma)) {
      auto s = node<AssignStmt>(line);
      s->targets.push_back(as_target(std::move(e)));
      while (accept(Tok::Comma)) s->targets.push_back(as_target(suffixed_expr()));
      expect(Tok::Assign);
      s->values = expr_list();
      return s;
    }
    if (!e->is_call()) fail_here("expected '=' or a call");
    auto s = node<CallStmt>(line);
    s->call = std::move(e);
    return s;
  }

  // ---- Functions ----
  std::unique_ptr<FunctionExpr> parse_function_body(int line, const std::string& name,
                                                    bool method) {
    Nest nest(*this);
    auto proto = std::make_unique<FuncProto>();
    FuncProto* p = proto.get();
    // The chunk owns the functions in one flat list and the tree points into it. The pointer p
    // survives growth of the list, because the list holds unique_ptrs.
    chunk_->protos.push_back(std::move(proto));
    p->name = name;
    p->line = line;
    FuncState fs;
    fs.parent = fs_;
    fs.proto = p;
    fs_ = &fs;
    // self takes slot 0 ahead of the written parameters and counts as one: "function t:add(n)" has
    // 2.
    if (method) {
      VarInfo* self = declare("self");
      activate(self);
      fs.params.push_back(self);
    }
    expect(Tok::LParen);
    if (!check(Tok::RParen)) {
      do {
        VarInfo* v = declare(expect_name());
        activate(v);
        fs.params.push_back(v);
      } while (accept(Tok::Comma));
    }
    expect(Tok::RParen);
    p->nparams = int(fs.params.size());
    parse_block(p->body);
    expect_close(Tok::End, Tok::Function, line);
    close_function(fs);
    fs_ = fs.parent;
    auto e = node<FunctionExpr>(line);
    e->proto = p;
    return e;
  }

  // ---- Expressions ----
  std::vector<ExprPtr> expr_list() {
    std::vector<ExprPtr> out;
    out.push_back(expr());
    while (accept(Tok::Comma)) out.push_back(expr());
    return out;
  }

  ExprPtr expr() { return subexpr(0); }

  // Binding strengths. The left value is compared with the limit of the running subexpr(), the
  // right one becomes the limit for the operand that follows. Equal values group to the left, a
  // lower right value to the right.
  struct OpInfo {
    bool is_binary = false;
    int left = 0, right = 0;
    bool logical = false, is_and = false;
    BinOp op = BinOp::Add;
  };
  static OpInfo binary_op(Tok t) {
    auto bin = [](BinOp op, int l, int r) {
      OpInfo o;
      o.is_binary = true;
      o.op = op;
      o.left = l;
      o.right = r;
      return o;
    };
    switch (t) {
      case Tok::Or: {
        // The BinOp is only a filler for "or" and "and": the logical flag makes subexpr() build a
        // LogicalExpr, which does not take it.
        OpInfo o = bin(BinOp::Add, 1, 1);
        o.logical = true;
        return o;
      }
      case Tok::And: {
        OpInfo o = bin(BinOp::Add, 2, 2);
        o.logical = true;
        o.is_and = true;
        return o;
      }
      case Tok::Eq: return bin(BinOp::Eq, 3, 3);
      case Tok::Ne: return bin(BinOp::Ne, 3, 3);
      case Tok::Lt: return bin(BinOp::Lt, 3, 3);
      case Tok::Le: return bin(BinOp::Le, 3, 3);
      case Tok::Gt: return bin(BinOp::Gt, 3, 3);
      case Tok::Ge: return bin(BinOp::Ge, 3, 3);
      case Tok::Concat: return bin(BinOp::Concat, 5, 4);  // right associative
      case Tok::Plus: return bin(BinOp::Add, 6, 6);
      case Tok::Minus: return bin(BinOp::Sub, 6, 6);
      case Tok::Star: return bin(BinOp::Mul, 7, 7);
      case Tok::Slash: return bin(BinOp::Div, 7, 7);
      case Tok::Percent: return bin(BinOp::Mod, 7, 7);
      case Tok::Caret: return bin(BinOp::Pow, 10, 9);  // right associative, above unary
      default: return OpInfo{};
    }
  }
  // Lies between '*' at 7 and '^' at 10, so -a * b is (-a) * b while -a ^ b is -(a ^ b).
  static constexpr int kUnaryPriority = 8;

  // Reads one operand and then all operators that bind more strongly than the limit. For 1 + 2 * 3
  // the '+' asks for its right side with limit 6; there '*' at 7 passes, so 2 * 3 becomes that
  // side.
  ExprPtr subexpr(int limit) {
    Nest nest(*this);
    ExprPtr e;
    Tok t = cur().tok;
    if (t == Tok::Not || t == Tok::Minus || t == Tok::Hash) {
      int line = cur().line;
      advance();
      ExprPtr a = subexpr(kUnaryPriority);
      if (t == Tok::Minus) {
        // A minus before a number is folded into the constant. In -2 ^ 2 the operand is a
        // BinaryExpr, so a UnaryExpr is built around it.
        if (auto* c = dynamic_cast<ConstExpr*>(a.get()); c && c->value.is_number()) {
          c->value = Val::number(-c->value.num());
          e = std::move(a);
        }
      }
      if (!e) {
        auto u = node<UnaryExpr>(line);
        u->op = t == Tok::Not ? UnOp::Not : t == Tok::Minus ? UnOp::Neg : UnOp::Len;
        set_depth(*u, {a.get()});
        u->a = std::move(a);
        e = std::move(u);
      }
    } else {
      e = simple_expr();
    }
    for (;;) {
      OpInfo op = binary_op(cur().tok);
      // Equal strength stops the inner call: in 1 - 2 - 3 it returns 2 at the second '-', which
      // gives (1 - 2) - 3. For a .. b .. c the inner limit 4 is below 5, which gives a .. (b ..
      // c).
      if (!op.is_binary || op.left <= limit) break;
      int line = cur().line;
      advance();
      ExprPtr b = subexpr(op.right);
      if (op.logical) {
        auto l = node<LogicalExpr>(line);
        l->is_and = op.is_and;
        set_depth(*l, {e.get(), b.get()});
        l->a = std::move(e);
        l->b = std::move(b);
        e = std::move(l);
      } else {
        auto n = node<BinaryExpr>(line);
        n->op = op.op;
        set_depth(*n, {e.get(), b.get()});
        n->a = std::move(e);
        n->b = std::move(b);
        e = std::move(n);
      }
    }
    return e;
  }

  // Literals, functions and table constructors take no suffix here. To call a method on a string
  // literal, the code must put it in parentheses.
  ExprPtr simple_expr() {
    const Token& t = cur();
    int line = t.line;
    switch (t.tok) {
      case Tok::Number: {
        ExprPtr c = constant(Val::number(t.num), line);
        advance();
        return c;
      }
      case Tok::String: {
        ExprPtr c = string_constant(t.text, line);
        advance();
        return c;
      }
      case Tok::Nil: advance(); return constant(Val(), line);
      case Tok::True: advance(); return constant(Val::boolean(true), line);
      case Tok::False: advance(); return constant(Val::boolean(false), line);
      case Tok::Function: advance(); return parse_function_body(line, "", false);
      case Tok::LBrace: return table_constructor();
      default: return suffixed_expr();
    }
  }

  ExprPtr primary_expr() {
    int line = cur().line;
    if (check(Tok::Name)) {
      std::string name = cur().text;
      advance();
      return name_expr(name, line);
    }
    if (check(Tok::LParen)) {
      advance();
      ExprPtr e = expr();
      expect_close(Tok::RParen, Tok::LParen, line);
      // A call keeps one result; a name in parentheses is no longer assignable.
      if (e->is_call() || dynamic_cast<Target*>(e.get())) {
        auto p = node<ParenExpr>(line);
        set_depth(*p, {e.get()});
        p->a = std::move(e);
        return p;
      }
      // Other parentheses leave no node, since the shape of the tree already holds the grouping.
      return e;
    }
    fail_here("expected an expression");
  }

  std::vector<ExprPtr> call_args(Expr& call) {
    int line = cur().line;
    expect(Tok::LParen);
    std::vector<ExprPtr> args;
    if (!check(Tok::RParen)) args = expr_list();
    expect_close(Tok::RParen, Tok::LParen, line);
    // The caller has already entered the height of the callee or object; the arguments can only
    // raise it.
    for (const auto& a : args) bump(call, a->depth);
    return args;
  }

  // Applies suffixes from left to right, each wrapping what was read so far: a.b[1](x) is a call
  // of an index of an index of a.
  ExprPtr suffixed_expr() {
    ExprPtr e = primary_expr();
    for (;;) {
      int line = cur().line;
      switch (cur().tok) {
        case Tok::Dot: {
          advance();
          auto ix = node<IndexExpr>(line);
          ix->key = string_constant(expect_name(), line);
          set_depth(*ix, {e.get()});
          ix->obj = std::move(e);
          e = std::move(ix);
          break;
        }
        case Tok::LBracket: {
          advance();
          auto ix = node<IndexExpr>(line);
          ix->key = expr();
          expect(Tok::RBracket);
          set_depth(*ix, {e.get(), ix->key.get()});
          ix->obj = std::move(e);
          e = std::move(ix);
          break;
        }
        case Tok::Colon: {
          advance();
          auto m = node<MethodCallExpr>(line);
          m->name = in_.name(expect_name());
          set_depth(*m, {e.get()});
          m->obj = std::move(e);
          // Parentheses are required even for a single string or table argument.
          if (!check(Tok::LParen)) fail_here("expected '(' after the method name");
          m->args = call_args(*m);
          e = std::move(m);
          break;
        }
        // So "x = f" followed by a line "(g or h)()" is an assignment and a call. The call's
        // parenthesis must open on the line where the token before it ends.
        case Tok::LParen: {
          // An opening parenthesis on a new line starts a new statement, not a call.
          if (cur().line != prev_end_line()) return e;
          auto c = node<CallExpr>(line);
          set_depth(*c, {e.get()});
          c->fn = std::move(e);
          c->args = call_args(*c);
          e = std::move(c);
          break;
        }
        default: return e;
      }
    }
  }

  ExprPtr table_constructor() {
    int line = cur().line;
    Nest nest(*this);
    expect(Tok::LBrace);
    auto t = node<TableExpr>(line);
    while (!check(Tok::RBrace)) {
      TableExpr::Field f;
      // Three forms are told apart: a bracketed key, a name followed by '=', and a bare value,
      // whose key stays null. The name form needs the second token, because {x} and {x + 1} begin
      // with a name too.
      if (check(Tok::LBracket)) {
        advance();
        f.key = expr();
        expect(Tok::RBracket);
        expect(Tok::Assign);
        f.value = expr();
      } else if (check(Tok::Name) && peek().tok == Tok::Assign) {
        f.key = string_constant(cur().text, cur().line);
        advance();
        advance();
        f.value = expr();
      } else {
        f.value = expr();
      }
      set_depth(*t, {f.key.get(), f.value.get()});
      t->fields.push_back(std::move(f));
      // A separator may stand before the closing brace. A field without one after it must be the
      // last.
      if (!accept(Tok::Comma) && !accept(Tok::Semi)) break;
    }
    expect_close(Tok::RBrace, Tok::LBrace, line);
    return t;
  }

  Interpreter& in_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  std::shared_ptr<Chunk> chunk_;
  FuncState* fs_ = nullptr;
  int nesting_ = 0;
};

}  // namespace

// Accepts no sign and no surrounding space. "5." and ".5" pass, "." and "1e" do not.
bool parse_number(std::string_view text, double& out) {
  if (text.empty()) return false;
  // A bare "0x" is too short for this branch; the decimal check below stops at the 'x' and refuses
  // it.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    double v = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      if (!is_hex(text[i])) return false;
      // Summed as a double, so long texts lose precision instead of overflowing an integer. 0x1F
      // gives 1 * 16 + 15 = 31.
      v = v * 16 + hex_value(text[i]);
    }
    out = v;
    return true;
  }
  // The shape is checked by hand first, because from_chars would also accept words such as "inf"
  // and "nan".
  size_t i = 0, digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i != text.size()) return false;
  // Plain decimal text now, read without the locale. Past the range of a double it is
  // infinite (a positive exponent) or zero (a negative one).
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  if (r.ec == std::errc::result_out_of_range) {
    size_t e = text.find_first_of("eE");
    out = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-' ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return false;
  }
  return true;
}

// Only compile errors become a null result with a text; other exceptions, such as a failed
// allocation, reach the caller.
std::shared_ptr<Chunk> compile_chunk(Interpreter& in, std::string_view code,
                                     const std::vector<std::string>& params, std::string* error) {
  try {
    if (code.size() > kMaxCodeBytes) throw CompileError{1, "the code is too long"};
    Lexer lexer(code);
    Parser parser(in, lexer.run());
    return parser.parse_main(params);
  } catch (const CompileError& e) {
    if (error) *error = "line " + std::to_string(e.line) + ": " + e.message;
    return nullptr;
  }
}

}  // namespace engine::script
