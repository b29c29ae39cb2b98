// The plain libraries: base functions (print, type, tostring, tonumber, pairs, ipairs, next,
// error, pcall, assert), math, string and table. Nothing here reaches files, processes, the
// network or other code: no such function exists in the language at all.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/text.h"
#include "engine/script/library.h"

namespace engine::script {

// ---- Argument checks ----

void arg_error(Interpreter& in, const NativeArgs& a, int i, std::string_view msg) {
  // Arguments count from 0 in C++ and from 1 in the message, so i = 1 is reported as argument 2.
  // The checks below read the value right after reporting, so they depend on raise not returning.
  in.raise(a.line, "bad argument " + std::to_string(i + 1) + " to '" + a.self->name + "' (" +
                       std::string(msg) + ")");
}

void type_error(Interpreter& in, const NativeArgs& a, int i, std::string_view expected) {
  // An explicit nil is reported by its type name, while an argument past the count reads "no
  // value".
  std::string got = i < a.count ? Interpreter::type_name(a.args[i]) : "no value";
  arg_error(in, a, i, std::string(expected) + " expected, got " + got);
}

double check_number(Interpreter& in, const NativeArgs& a, int i) {
  const Val& v = a.arg(i);
  if (!v.is_number()) type_error(in, a, i, "number");
  return v.num();
}

int64_t check_integer(Interpreter& in, const NativeArgs& a, int i) {
  double d = check_number(in, a, i);
  // The test is written as a negated <= so that NaN, for which each comparison is false, is
  // refused along with the infinities. Up to 2^53 a double holds whole numbers exactly, so the
  // cast below can neither overflow nor lose digits.
  if (!(std::fabs(d) <= 9007199254740992.0) || std::floor(d) != d)
    arg_error(in, a, i, "number has no integer value");
  return int64_t(d);
}

const std::string& check_string(Interpreter& in, const NativeArgs& a, int i) {
  const Val& v = a.arg(i);
  if (!v.is_string()) type_error(in, a, i, "string");
  return v.text();
}

Table* check_table(Interpreter& in, const NativeArgs& a, int i) {
  const Val& v = a.arg(i);
  if (!v.is_table()) type_error(in, a, i, "table");
  return v.table();
}

double opt_number(Interpreter& in, const NativeArgs& a, int i, double def) {
  // A missing argument and an explicit nil both take the default; any other value of the wrong
  // type still raises.
  return a.arg(i).is_nil() ? def : check_number(in, a, i);
}

int64_t opt_integer(Interpreter& in, const NativeArgs& a, int i, int64_t def) {
  return a.arg(i).is_nil() ? def : check_integer(in, a, i);
}

namespace {

// ---- Base ----

void b_print(Interpreter& in, NativeArgs& a) {
  std::string line;
  for (int i = 0; i < a.count; ++i) {
    if (i > 0) line += ' ';
    line += in.to_text(a.args[i]);
  }
  // The arguments go out joined by single spaces in one write, and a call without arguments still
  // writes an empty line.
  in.write_output(line);
}

void b_type(Interpreter& in, NativeArgs& a) {
  // The count is tested rather than the value, so type(nil) answers while type() is an error.
  if (a.count == 0) arg_error(in, a, 0, "value expected");
  a.ret(in.name(Interpreter::type_name(a.args[0])));
}

void b_tostring(Interpreter& in, NativeArgs& a) {
  if (a.count == 0) arg_error(in, a, 0, "value expected");
  a.ret(in.make_string(in.to_text(a.args[0]), a.line));
}

// Digits of `text` in `base` (2..36), with an optional sign; false when not a number.
bool parse_in_base(std::string_view text, int base, double& out) {
  bool neg = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    neg = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // The value builds up in a double, so a long run of digits loses precision instead of
  // overflowing an integer. For "-ff" in base 16 it goes 15, then 15 * 16 + 15 = 255, and the sign
  // makes it -255.
  double v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'z' ? c - 'a' + 10
            : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                   : 99;
    // The 99 given to characters that are no digit is above the largest base, 36, so this one test
    // refuses both them and digits too high for the base, such as '8' in base 8.
    if (d >= base) return false;
    v = v * base + d;
  }
  out = neg ? -v : v;
  return true;
}

void b_tonumber(Interpreter& in, NativeArgs& a) {
  if (a.count == 0) arg_error(in, a, 0, "value expected");
  const Val& v = a.args[0];
  // An explicit nil base falls through to the plain conversion below.
  if (a.count >= 2 && !a.args[1].is_nil()) {
    int64_t base = check_integer(in, a, 1);
    if (base < 2 || base > 36) arg_error(in, a, 1, "base must be between 2 and 36");
    double d;
    // With a base, only a string converts: tonumber(10, 16) gives nil, not 16. The base was
    // range-checked above, so narrowing it to int keeps its value.
    if (v.is_string() && parse_in_base(trim_view(v.text()), int(base), d)) a.ret(Val::number(d));
    else a.ret(Val());
    return;
  }
  if (v.is_number()) {
    a.ret(v);
    return;
  }
  if (v.is_string()) {
    std::string_view t = trim_view(v.text());
    bool neg = false;
    // The sign is taken off here and applied to the result, so parse_number gets the text after
    // it.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      neg = t[0] == '-';
      t.remove_prefix(1);
    }
    double d;
    if (parse_number(t, d)) {
      a.ret(Val::number(neg ? -d : d));
      return;
    }
  }
  a.ret(Val());
}

void b_next(Interpreter& in, NativeArgs& a) {
  Table* t = check_table(in, a, 0);
  Val k, v;
  // A nil key asks for the first entry, which is how a loop from pairs starts. The result is
  // negative for an unknown key, zero after the last entry and positive when k and v were filled.
  int r = t->next(a.arg(1), k, v);
  if (r < 0) arg_error(in, a, 1, "the key is not in the table");
  if (r == 0) {
    a.ret(Val());
    return;
  }
  a.ret(std::move(k));
  a.ret(std::move(v));
}

void b_pairs(Interpreter& in, NativeArgs& a) {
  check_table(in, a, 0);
  // The three results are what a generic for loop takes: the step function, the table it walks and
  // the starting key.
  a.ret(in.next_function());
  a.ret(a.args[0]);
  a.ret(Val());
}

void b_ipairs_step(Interpreter& in, NativeArgs& a) {
  Table* t = check_table(in, a, 0);
  // The control value is the index handled last; b_ipairs starts it at 0, so the first step reads
  // index 1.
  double i = check_number(in, a, 1) + 1;
  Val v = t->get(Val::number(i));
  // The first nil ends the walk, so in {10, 20, nil, 40} the loop sees two entries and the 40 is
  // not reached.
  if (v.is_nil()) {
    a.ret(Val());
    return;
  }
  a.ret(Val::number(i));
  a.ret(std::move(v));
}

void b_ipairs(Interpreter& in, NativeArgs& a) {
  check_table(in, a, 0);
  a.ret(in.ipairs_step_function());
  a.ret(a.args[0]);
  a.ret(Val::number(0));
}

// error(value [, level]): a text gets the line of the call in front unless level is 0.
void b_error(Interpreter& in, NativeArgs& a) {
  Val v = a.arg(0);
  int64_t level = opt_integer(in, a, 1, 1);
  // Levels above 1 act like 1, since the line of this call is the one available. Values that are
  // not strings, tables among them, are thrown unchanged, so pcall hands the code back the same
  // value.
  if (v.is_string() && level > 0)
    v = Val::object(new Str("line " + std::to_string(a.line) + ": " + v.text()));
  throw ScriptError{std::move(v), a.line};
}

void b_pcall(Interpreter& in, NativeArgs& a) {
  if (a.count == 0) arg_error(in, a, 0, "value expected");
  ValList res;
  try {
    // The function itself is argument 0, so the call gets the arguments from index 1 on. Results
    // are gathered in a separate list because true has to come before them, and it is not known
    // until the call has ended.
    in.call(a.args[0], a.args + 1, a.count - 1, res, a.line, nullptr);
  } catch (const ScriptError& e) {
    // Only errors of the code: the step budget and the engine's own failures go on.
    a.ret(Val::boolean(false));
    a.ret(e.value);
    return;
  }
  a.ret(Val::boolean(true));
  for (int i = 0; i < res.size(); ++i) a.ret(std::move(res[i]));
}

void b_assert(Interpreter& in, NativeArgs& a) {
  if (a.count == 0) arg_error(in, a, 0, "value expected");
  if (!a.args[0].truthy()) {
    Val msg = a.arg(1);
    if (msg.is_nil()) msg = in.name("assertion failed");
    if (msg.is_string()) msg = Val::object(new Str("line " + std::to_string(a.line) + ": " + msg.text()));
    throw ScriptError{std::move(msg), a.line};
  }
  // On success all arguments come back, so a call can be wrapped in assert and still deliver its
  // results.
  for (int i = 0; i < a.count; ++i) a.ret(a.args[i]);
}

// ---- math ----

template <double (*F)(double)>
void math1(Interpreter& in, NativeArgs& a) {
  a.ret(Val::number(F(check_number(in, a, 0))));
}
// The std functions are overloaded for several types; these wrappers give math1 one plain
// double(double) function to take as its template argument.
double m_floor(double x) { return std::floor(x); }
double m_ceil(double x) { return std::ceil(x); }
double m_abs(double x) { return std::fabs(x); }
double m_sqrt(double x) { return std::sqrt(x); }
double m_sin(double x) { return std::sin(x); }
double m_cos(double x) { return std::cos(x); }
double m_tan(double x) { return std::tan(x); }
double m_exp(double x) { return std::exp(x); }

void m_log(Interpreter& in, NativeArgs& a) {
  double x = check_number(in, a, 0);
  // The form with a base divides two natural logarithms, so the result can be off by rounding.
  if (a.arg(1).is_nil()) a.ret(Val::number(std::log(x)));
  else a.ret(Val::number(std::log(x) / std::log(check_number(in, a, 1))));
}

template <bool Max>
void m_minmax(Interpreter& in, NativeArgs& a) {
  // Reading argument 0 before the loop makes a call without arguments an error. The strict
  // comparisons keep the earlier value on ties.
  double best = check_number(in, a, 0);
  for (int i = 1; i < a.count; ++i) {
    double v = check_number(in, a, i);
    if (Max ? v > best : v < best) best = v;
  }
  a.ret(Val::number(best));
}

// random(): a fraction in [0, 1); random(n): a whole number in 1..n; random(m, n): in m..n.
void m_random(Interpreter& in, NativeArgs& a) {
  Random& r = in.random();
  if (a.count == 0) {
    a.ret(Val::number(r.next_double()));
    return;
  }
  int64_t lo = 1, hi;
  if (a.count == 1) {
    hi = check_integer(in, a, 0);
  } else {
    lo = check_integer(in, a, 0);
    hi = check_integer(in, a, 1);
  }
  // The error names the argument that sets the upper end: random(0) asks for 1..0 and blames
  // argument 1, random(5, 3) blames argument 2.
  if (lo > hi) arg_error(in, a, a.count == 1 ? 0 : 1, "the interval is empty");
  a.ret(Val::number(double(r.next(lo, hi))));
}

// ---- string ----

// A 1-based position, negative counting from the end, as string.sub reads it.
int64_t string_pos(int64_t i, size_t len) {
  // With length 5, -1 becomes 5 and -5 becomes 1, while -9 would be -3 and is raised to 0, which
  // callers treat as before the start. Positions past the end are left for the caller to limit.
  if (i < 0) return std::max<int64_t>(int64_t(len) + i + 1, 0);
  return i;
}

void s_len(Interpreter& in, NativeArgs& a) {
  // This counts bytes, so a character encoded in several bytes counts more than once; sub, find
  // and byte use the same positions.
  a.ret(Val::number(double(check_string(in, a, 0).size())));
}

void s_sub(Interpreter& in, NativeArgs& a) {
  const std::string& s = check_string(in, a, 0);
  int64_t i = string_pos(opt_integer(in, a, 1, 1), s.size());
  int64_t j = string_pos(opt_integer(in, a, 2, -1), s.size());
  if (i < 1) i = 1;
  if (j > int64_t(s.size())) j = int64_t(s.size());
  // The limits above keep i at 1 or more and j within the length, so a range that remains lies
  // inside the string. sub("hello", -3, -2) gives i = 3 and j = 4, thus "ll"; an empty or reversed
  // range gives "".
  if (i > j) a.ret(in.name(""));
  else a.ret(in.make_string(s.substr(size_t(i - 1), size_t(j - i + 1)), a.line));
}

void s_upper(Interpreter& in, NativeArgs& a) {
  a.ret(in.make_string(to_upper(check_string(in, a, 0)), a.line));
}

void s_lower(Interpreter& in, NativeArgs& a) {
  a.ret(in.make_string(to_lower(check_string(in, a, 0)), a.line));
}

void s_rep(Interpreter& in, NativeArgs& a) {
  const std::string& s = check_string(in, a, 0);
  int64_t n = check_integer(in, a, 1);
  if (n <= 0 || s.empty()) {
    a.ret(in.name(""));
    return;
  }
  // Dividing the limit avoids the product n * size, which could overflow. The empty string was
  // handled above, so the divisor is not zero.
  if (uint64_t(n) > Interpreter::kMaxStringBytes / s.size())
    in.raise(a.line, "string.rep: the string would be too long");
  std::string out;
  out.reserve(s.size() * size_t(n));
  for (int64_t i = 0; i < n; ++i) out += s;
  a.ret(in.make_string(std::move(out), a.line));
}

// find(s, text [, init]): the first plain occurrence of `text` at or after `init`.
void s_find(Interpreter& in, NativeArgs& a) {
  const std::string& s = check_string(in, a, 0);
  const std::string& needle = check_string(in, a, 1);
  int64_t init = string_pos(opt_integer(in, a, 2, 1), s.size());
  if (init < 1) init = 1;
  // One past the end is still a legal start, because an empty text is found there: find("abc", "",
  // 4) gives 4 and 3, the end lying one before the start.
  if (init > int64_t(s.size()) + 1) {
    a.ret(Val());
    return;
  }
  size_t at = s.find(needle, size_t(init - 1));
  if (at == std::string::npos) {
    a.ret(Val());
    return;
  }
  a.ret(Val::number(double(at + 1)));
  a.ret(Val::number(double(at + needle.size())));
}

void s_byte(Interpreter& in, NativeArgs& a) {
  const std::string& s = check_string(in, a, 0);
  int64_t i = string_pos(opt_integer(in, a, 1, 1), s.size());
  // The cast to unsigned char keeps bytes from 128 up positive where char is signed: byte 0xE9
  // gives 233.
  if (i >= 1 && i <= int64_t(s.size()))
    a.ret(Val::number(double(static_cast<unsigned char>(s[size_t(i - 1)]))));
  else a.ret(Val());
}

void s_char(Interpreter& in, NativeArgs& a) {
  std::string out;
  for (int i = 0; i < a.count; ++i) {
    int64_t c = check_integer(in, a, i);
    if (c < 0 || c > 255) arg_error(in, a, i, "value out of range 0..255");
    out += char(c);
  }
  a.ret(in.make_string(std::move(out), a.line));
}

// format(fmt, ...): %d (a whole number), %s (any value as tostring writes it), %f (a
// number), each with optional flags "-", "0", "+", " ", a width and a precision below 100;
// "%%" is a percent sign.
void s_format(Interpreter& in, NativeArgs& a) {
  const std::string& fmt = check_string(in, a, 0);
  std::string out;
  // Argument 0 is the format itself, so the values start at 1.
  int argi = 1;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= fmt.size()) in.raise(a.line, "string.format: the format ends with '%'");
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    std::string flags;
    // At most four flags are taken, which bounds the conversion text built below. A fifth "-" is
    // then refused as an unknown conversion.
    while (i < fmt.size() && std::string_view("-0+ ").find(fmt[i]) != std::string_view::npos &&
           flags.size() < 4)
      flags += fmt[i++];
    int width = -1, prec = -1;
    // Two digits are read at most. In "%100d" the width becomes 10 and the remaining 0 is refused
    // as an unknown conversion. Setting v to 0 first makes "%.f" mean a precision of 0, while -1
    // stands for none given.
    auto read_num = [&](int& v) {
      int digits = 0;
      v = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9' && digits < 2) {
        v = v * 10 + (fmt[i++] - '0');
        ++digits;
      }
    };
    if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') read_num(width);
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      read_num(prec);
    }
    if (i >= fmt.size()) in.raise(a.line, "string.format: the format ends inside a conversion");
    char conv = fmt[i];
    if (conv != 'd' && conv != 's' && conv != 'f')
      in.raise(a.line, std::string("string.format: unknown conversion '%") + conv +
                           "' (only %d, %s and %f)");
    int ai = argi++;
    if (ai >= a.count) arg_error(in, a, ai, "no value");
    // The text given to snprintf is put together here from checked flags, parsed numbers and a
    // fixed ending, so nothing else from the format reaches it.
    std::string conv_text = "%" + flags;
    if (width >= 0) conv_text += std::to_string(width);
    // The longest result fits: width and precision stay below 100, and the largest double has 309
    // digits before the point, so a sign, 309 digits, the point and 99 decimals make 410
    // characters.
    char buf[512];
    if (conv == 'd') {
      int64_t v = check_integer(in, a, ai);
      conv_text += "lld";
      std::snprintf(buf, sizeof buf, conv_text.c_str(), static_cast<long long>(v));
      out += buf;
    } else if (conv == 'f') {
      double v = check_number(in, a, ai);
      conv_text += "." + std::to_string(prec >= 0 ? prec : 6) + "f";
      std::snprintf(buf, sizeof buf, conv_text.c_str(), v);
      out += buf;
    } else {
      // Text is padded by hand because precision and width count UTF-8 characters here, where
      // snprintf counts bytes, and because it may be longer than buf. Of the flags only "-"
      // matters: "%-4s" turns "ab" into "ab" and two spaces.
      std::string s = in.to_text(a.args[ai]);
      if (prec >= 0) s = utf8_truncate(s, size_t(prec));
      size_t chars = utf8_length(s);
      std::string pad(width > int(chars) ? size_t(width) - chars : 0, ' ');
      out += flags.find('-') != std::string::npos ? s + pad : pad + s;
    }
    if (out.size() > Interpreter::kMaxStringBytes)
      in.raise(a.line, "string.format: the string would be too long");
  }
  a.ret(in.make_string(std::move(out), a.line));
}

// ---- table ----

void t_insert(Interpreter& in, NativeArgs& a) {
  Table* t = check_table(in, a, 0);
  size_t n = t->length();
  if (a.count == 2) {
    t->set(Val::number(double(n + 1)), a.args[1]);
    return;
  }
  if (a.count != 3) in.raise(a.line, "wrong number of arguments to 'table.insert'");
  int64_t pos = check_integer(in, a, 1);
  if (pos < 1 || pos > int64_t(n) + 1) arg_error(in, a, 1, "position out of bounds");
  // The number of entries to move is charged before the first move. With n = 3 and pos = 2 that is
  // 2; at pos = n + 1 the unsigned sum wraps round to 0.
  in.charge(n - size_t(pos) + 1, a.line);
  // Moving from the end down keeps each entry from being overwritten before it is copied. As pos
  // is at least 1, i stops at 0 at the latest and does not wrap.
  for (size_t i = n; i >= size_t(pos); --i) {
    Val v = t->get(Val::number(double(i)));
    t->set(Val::number(double(i + 1)), std::move(v));
  }
  t->set(Val::number(double(pos)), a.args[2]);
}

void t_remove(Interpreter& in, NativeArgs& a) {
  Table* t = check_table(in, a, 0);
  size_t n = t->length();
  int64_t pos = opt_integer(in, a, 1, int64_t(n));
  // For an empty table the default position is 0, which the range check below would refuse; this
  // makes removing from it answer nil.
  if (n == 0 && (pos == 0 || pos == 1)) {
    a.ret(Val());
    return;
  }
  if (pos < 1 || pos > int64_t(n) + 1) arg_error(in, a, 1, "position out of bounds");
  Val removed = t->get(Val::number(double(pos)));
  // The limit by n keeps the subtraction from wrapping at pos = n + 1. For n = 5 and pos = 2 the
  // charge is 4: three moves and one more.
  in.charge(n - std::min(n, size_t(pos)) + 1, a.line);
  for (size_t i = size_t(pos); i < n; ++i) {
    Val v = t->get(Val::number(double(i + 1)));
    t->set(Val::number(double(i)), std::move(v));
  }
  // After the shift the last entry stands twice, so slot n is cleared. At pos = n + 1 nothing was
  // shifted and the last entry has to stay.
  if (size_t(pos) <= n) t->set(Val::number(double(n)), Val());
  a.ret(std::move(removed));
}

void t_concat(Interpreter& in, NativeArgs& a) {
  Table* t = check_table(in, a, 0);
  std::string sep = a.arg(1).is_nil() ? "" : check_string(in, a, 1);
  int64_t i = opt_integer(in, a, 2, 1);
  int64_t j = opt_integer(in, a, 3, int64_t(t->length()));
  std::string out;
  for (int64_t k = i; k <= j; ++k) {
    // A gap in the range raises an error naming its index instead of being skipped.
    const Val& v = t->get(Val::number(double(k)));
    if (v.is_string()) out += v.text();
    else if (v.is_number()) out += format_number(v.num());
    else
      in.raise(a.line, std::string("table.concat: the value at index ") + std::to_string(k) +
                           " is a " + Interpreter::type_name(v) + ", not a string or number");
    if (k < j) out += sep;
    if (out.size() > Interpreter::kMaxStringBytes)
      in.raise(a.line, "table.concat: the string would be too long");
  }
  in.charge(uint64_t(std::max<int64_t>(0, j - i)), a.line);
  a.ret(in.make_string(std::move(out), a.line));
}

Val library(Interpreter& in, std::string_view name) {
  Val t = in.heap().new_table();
  // The global and the returned value are the same table, so functions defined on the result
  // afterwards are visible to code.
  in.globals().table()->set(in.name(name), t);
  return t;
}

}  // namespace

void open_base_library(Interpreter& in) {
  const Val& g = in.globals();
  // The last argument is the name used in error messages, which is why library functions carry
  // their table's name there.
  in.def(g, "print", b_print, "print");
  in.def(g, "type", b_type, "type");
  in.def(g, "tostring", b_tostring, "tostring");
  in.def(g, "tonumber", b_tonumber, "tonumber");
  in.def(g, "next", b_next, "next");
  in.def(g, "pairs", b_pairs, "pairs");
  in.def(g, "ipairs", b_ipairs, "ipairs");
  in.def(g, "error", b_error, "error");
  in.def(g, "pcall", b_pcall, "pcall");
  in.def(g, "assert", b_assert, "assert");
  // This has to follow the definition of next, which it reads back from the globals. The ipairs
  // step is not made a global, and its errors carry the name "ipairs".
  in.set_iterators(g.table()->get(in.name("next")),
                   Val::object(new Native(b_ipairs_step, "ipairs")));

  Val m = library(in, "math");
  in.def(m, "floor", math1<m_floor>, "math.floor");
  in.def(m, "ceil", math1<m_ceil>, "math.ceil");
  in.def(m, "abs", math1<m_abs>, "math.abs");
  in.def(m, "sqrt", math1<m_sqrt>, "math.sqrt");
  in.def(m, "sin", math1<m_sin>, "math.sin");
  in.def(m, "cos", math1<m_cos>, "math.cos");
  in.def(m, "tan", math1<m_tan>, "math.tan");
  in.def(m, "exp", math1<m_exp>, "math.exp");
  in.def(m, "log", m_log, "math.log");
  in.def(m, "min", m_minmax<false>, "math.min");
  in.def(m, "max", m_minmax<true>, "math.max");
  in.def(m, "random", m_random, "math.random");
  m.table()->set(in.name("pi"), Val::number(3.14159265358979323846));
  m.table()->set(in.name("huge"), Val::number(HUGE_VAL));

  Val s = library(in, "string");
  in.def(s, "len", s_len, "string.len");
  in.def(s, "sub", s_sub, "string.sub");
  in.def(s, "upper", s_upper, "string.upper");
  in.def(s, "lower", s_lower, "string.lower");
  in.def(s, "rep", s_rep, "string.rep");
  in.def(s, "find", s_find, "string.find");
  in.def(s, "byte", s_byte, "string.byte");
  in.def(s, "char", s_char, "string.char");
  in.def(s, "format", s_format, "string.format");
  // The interpreter gets the same table that code sees as the global string.
  in.set_string_library(s);

  Val t = library(in, "table");
  in.def(t, "insert", t_insert, "table.insert");
  in.def(t, "remove", t_remove, "table.remove");
  in.def(t, "concat", t_concat, "table.concat");
}

}  // namespace engine::script
