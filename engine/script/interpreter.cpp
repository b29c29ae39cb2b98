/*
 * Runs compiled code under fixed bounds and turns what goes wrong into error texts. run() is the
 * entry from C++: when no run is active it resets the step count and marks the machine stack, then
 * call() takes the closure or the builtin path, and a closure body executes on a frame from the
 * slot stack. Faults travel as C++ exceptions, thrown by raise() for errors of the code and by
 * stop() for a spent step budget, until run() turns them into its returned text. The constructor
 * makes the global table first, so it exists when the libraries are opened.
 */
#include "engine/script/interpreter.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "engine/core/text.h"
#include "engine/server/server.h"

namespace engine::script {

// ---- Frame slots ----

Val* SlotStack::push(int n) {
  if (segs_.empty()) segs_.push_back(Segment{std::make_unique<Val[]>(4096), 4096, 0});
  // A frame never straddles two segments: when the rest is too small, the whole frame goes into
  // the next one. With 4000 of 4096 slots taken, a frame of 200 starts at slot 0 of the next
  // segment. The parser caps a function at 200 slots, so a frame fits an empty segment.
  if (segs_[cur_].top + size_t(n) > segs_[cur_].size) {
    ++cur_;
    // pop() keeps segments allocated, so a new one is made only when calls go deeper than before.
    if (cur_ == segs_.size()) segs_.push_back(Segment{std::make_unique<Val[]>(4096), 4096, 0});
  }
  Segment& s = segs_[cur_];
  Val* p = s.vals.get() + s.top;
  s.top += size_t(n);
  return p;
}

// Frames must be freed in the reverse order of push(), since only the top count is lowered; base
// and n have to be those of the latest push.
void SlotStack::pop(Val* base, int n) {
  for (int i = 0; i < n; ++i) base[i] = Val();
  Segment& s = segs_[cur_];
  s.top -= size_t(n);
  if (s.top == 0 && cur_ > 0) --cur_;
}

// ---- Life ----

Interpreter::Interpreter(Server* server) : server_(server) {
  globals_ = heap_.new_table();
  key_x = name("x");
  key_y = name("y");
  key_z = name("z");
  key_name = name("name");
  key_param1 = name("param1");
  key_param2 = name("param2");
  key_pos = name("pos");
  open_base_library(*this);
  if (server_) open_engine_library(*this, *server_);
}

Interpreter::~Interpreter() {
  for (FunctionHandle* h : handles_) {
    h->fn = Val();
    h->pos = Val();
    h->interp = nullptr;
  }
  handles_.clear();
  globals_ = Val();
  string_lib_ = Val();
  next_fn_ = Val();
  ipairs_step_ = Val();
  meta_methods = Val();
  names_.clear();
  // The heap frees the cycles left (tables holding themselves, closures in globals).
}

Random& Interpreter::random() { return server_ ? server_->random() : own_random_; }

// ---- Compiling and running ----

std::shared_ptr<Chunk> Interpreter::compile(std::string_view code,
                                            const std::vector<std::string>& params,
                                            std::string* error) {
  return compile_chunk(*this, code, params, error);
}

Val Interpreter::closure_of(const std::shared_ptr<Chunk>& chunk) {
  // The front entry is the main function, which parse_main() adds before any nested one. The
  // pointer is raw, so the chunk that owns it is handed over too.
  return heap_.new_closure(chunk->protos.front().get(), chunk);
}

std::optional<std::string> Interpreter::run(const Val& fn, const Val* args, int count,
                                            ValList* results) {
  // A nested run shares the budget and the stack mark of the outermost one. Resetting them for it
  // would let code stretch its bounds by starting runs from builtins.
  const bool outermost = runs_ == 0;
  if (outermost) {
    steps_ = 0;
    char probe = 0;
    stack_base_ = reinterpret_cast<uintptr_t>(&probe);
  }
  ++runs_;
  std::optional<std::string> err;
  try {
    // Results are collected apart and moved only after the call succeeded, so the caller's list
    // keeps its old content on failure.
    ValList out;
    call(fn, args, count, out, 0, nullptr);
    if (results) {
      results->clear();
      for (int i = 0; i < out.size(); ++i) results->push(std::move(out[i]));
    }
  } catch (const ScriptError& e) {
    if (e.value.is_string()) err = e.value.text();
    else err = "line " + std::to_string(e.line) + ": error with a " + type_name(e.value) + " value";
  } catch (const ScriptStop& s) {
    if (!outermost) {
      --runs_;
      throw;  // the whole run stops, not only the inner one
    }
    err = s.message;
  } catch (const std::bad_alloc&) {
    err = "code stopped: out of memory";
  }
  --runs_;
  return err;
}

// ---- Calls ----

void Interpreter::call(const Val& fn, const Val* args, int count, ValList& out, int line,
                       const Expr* callee) {
  switch (fn.kind()) {
    case Kind::Closure: {
      Val keep = fn;  // the callee may drop the last other reference to itself
      call_closure(keep.closure(), args, count, out, line);
      return;
    }
    case Kind::Native: {
      Val keep = fn;
      call_native(keep.native(), args, count, out, line);
      return;
    }
    default:
      raise(line, std::string("cannot call a ") + type_name(fn) + " value" + named(callee));
  }
}

void Interpreter::call_closure(Closure* cl, const Val* args, int count, ValList& out, int line) {
  // Both bounds are checked before slots are taken, so raising here leaves nothing to undo. The
  // count alone is not enough, because the machine stack used by one call varies with the
  // statements and expressions around it.
  if (depth_ >= kMaxCallDepth)
    raise(line, "too many nested calls (more than " + std::to_string(kMaxCallDepth) + ")");
  char probe = 0;
  uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
  // Absolute distance, so it works whichever way the machine stack grows. A base of 0 means no run
  // has marked the stack yet, which leaves the bound off.
  size_t used = stack_base_ > here ? stack_base_ - here : here - stack_base_;
  if (stack_base_ != 0 && used > kMaxStackBytes)
    raise(line, "too many nested calls (the machine stack is full)");
  step(line);
  const FuncProto& p = *cl->proto;
  // Gives the slots back on return and on exception alike. The push happens in its initializer and
  // the depth rises right after, so both are undone together.
  struct Guard {
    Interpreter& in;
    Val* slots;
    int n;
    ~Guard() {
      in.slots_.pop(slots, n);
      --in.depth_;
    }
  } guard{*this, slots_.push(p.nslots), p.nslots};
  ++depth_;
  Val* slots = guard.slots;
  // Missing arguments become nil and surplus ones are ignored: one argument for two parameters
  // fills the slots with it and nil. A captured parameter goes into a cell, which the frame and
  // the closures share.
  for (int i = 0; i < p.nparams; ++i) {
    Val v = i < count ? args[i] : Val();
    slots[i] = p.param_boxed[size_t(i)] ? heap_.new_cell(std::move(v)) : std::move(v);
  }
  out.clear();
  Frame frame{*this, slots, cl, &out};
  p.body.exec(frame);
}

void Interpreter::call_native(Native* nf, const Val* args, int count, ValList& out, int line) {
  step(line);
  out.clear();
  NativeArgs a{args, count, out, line, nf};
  // The order of the clauses matters. std::bad_alloc comes before its base std::exception, so
  // run() can report it as out of memory; ScriptError and ScriptStop need their own clauses, or
  // the last one would turn them into an unknown failure.
  try {
    nf->fn(*this, a);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // An engine call that failed becomes an error of the code.
    raise(line, nf->name + ": " + e.what());
  } catch (const ScriptError&) {
    throw;
  } catch (const ScriptStop&) {
    throw;
  } catch (...) {
    raise(line, nf->name + ": unknown failure");
  }
}

void Interpreter::charge(uint64_t n, int line) {
  // A charge above the whole limit is replaced by limit + 1, which keeps a huge n from wrapping
  // the sum around. With the default limit of 100000000, charging 200000000 leaves 100000001 and
  // stops the run.
  steps_ = n > step_limit_ ? step_limit_ + 1 : steps_ + n;
  if (steps_ > step_limit_) stop(line);
}

// ---- Errors ----

void Interpreter::raise(int line, std::string_view message) {
  std::string text = "line " + std::to_string(line) + ": ";
  text += message;
  throw ScriptError{Val::object(new Str(std::move(text))), line};
}

void Interpreter::stop(int line) {
  throw ScriptStop{"line " + std::to_string(line) + ": code stopped: too many steps"};
}

std::string Interpreter::named(const Expr* e) {
  if (!e) return {};
  std::string d = e->describe();
  return d.empty() ? d : " (" + d + ")";
}

// ---- Operations ----

Val Interpreter::index(const Val& obj, const Val& key, int line, const Expr* obj_expr) {
  if (obj.is_table()) return obj.table()->get(key);
  // Strings have no fields of their own; the lookup goes to the string library's table.
  if (obj.is_string() && string_lib_.is_table()) return string_lib_.table()->get(key);
  raise(line, std::string("cannot index a ") + type_name(obj) + " value" + named(obj_expr));
}

void Interpreter::set_index(const Val& obj, const Val& key, Val v, int line,
                            const Expr* obj_expr) {
  if (!obj.is_table())
    raise(line, std::string("cannot set a field of a ") + type_name(obj) + " value" +
                    named(obj_expr));
  if (key.is_nil()) raise(line, "a table key cannot be nil");
  // NaN equals nothing, not even itself, so such an entry could not be found again.
  if (key.is_number() && std::isnan(key.num())) raise(line, "a table key cannot be NaN");
  obj.table()->set(key, std::move(v));
}

Val Interpreter::arith(BinOp op, const Val& a, const Val& b, int line, const Expr* ea,
                       const Expr* eb) {
  if (a.is_number() && b.is_number()) {
    double x = a.num(), y = b.num();
    switch (op) {
      case BinOp::Add: return Val::number(x + y);
      case BinOp::Sub: return Val::number(x - y);
      case BinOp::Mul: return Val::number(x * y);
      case BinOp::Div: return Val::number(x / y);
      case BinOp::Mod: {
        double m = std::fmod(x, y);
        // fmod takes the sign of x, but the result here takes the sign of y: -5 % 3 has the
        // remainder -2, which becomes 1, and 5 % -3 has 2, which becomes -1.
        if (m != 0 && ((m < 0) != (y < 0))) m += y;
        return Val::number(m);
      }
      case BinOp::Pow: return Val::number(std::pow(x, y));
      default: break;
    }
  }
  bool first_bad = !a.is_number();
  raise(line, std::string("cannot do arithmetic on a ") + type_name(first_bad ? a : b) +
                  " value" + named(first_bad ? ea : eb));
}

namespace {

bool append_piece(const Val& v, std::string& out) {
  if (v.is_string()) {
    out += v.text();
    return true;
  }
  if (v.is_number()) {
    out += format_number(v.num());
    return true;
  }
  return false;
}

}  // namespace

Val Interpreter::concat(const Val& a, const Val& b, int line, const Expr* ea, const Expr* eb) {
  std::string s;
  // Two strings are measured before memory is reserved. With a number involved, make_string()
  // checks the final size.
  if (a.is_string() && b.is_string()) {
    if (a.text().size() + b.text().size() > kMaxStringBytes)
      raise(line, "the string would be too long");
    s.reserve(a.text().size() + b.text().size());
  }
  if (!append_piece(a, s))
    raise(line, std::string("cannot concatenate a ") + type_name(a) + " value" + named(ea));
  if (!append_piece(b, s))
    raise(line, std::string("cannot concatenate a ") + type_name(b) + " value" + named(eb));
  return make_string(std::move(s), line);
}

bool Interpreter::less(const Val& a, const Val& b, int line, bool or_equal) {
  if (a.is_number() && b.is_number()) return or_equal ? a.num() <= b.num() : a.num() < b.num();
  if (a.is_string() && b.is_string()) {
    // Compares bytes without regard to the locale: "Z" comes before "a", and a prefix before the
    // longer text.
    int c = a.text().compare(b.text());
    return or_equal ? c <= 0 : c < 0;
  }
  raise(line, std::string("cannot compare ") + type_name(a) + " with " + type_name(b));
}

Val Interpreter::length(const Val& v, int line, const Expr* e) {
  // Counts bytes, so a two-byte UTF-8 letter adds 2.
  if (v.is_string()) return Val::number(double(v.text().size()));
  if (v.is_table()) return Val::number(double(v.table()->length()));
  raise(line, std::string("cannot take the length of a ") + type_name(v) + " value" + named(e));
}

Val Interpreter::make_string(std::string s, int line) {
  if (s.size() > kMaxStringBytes) raise(line, "the string would be too long");
  return Val::object(new Str(std::move(s)));
}

// The shared strings stay in names_ until the interpreter goes away, so texts above 40 bytes are
// left out and get a new object on every call.
Val Interpreter::name(std::string_view s) {
  constexpr size_t kMaxShared = 40;
  if (s.size() > kMaxShared) return Val::object(new Str(std::string(s)));
  auto it = names_.find(std::string(s));
  if (it != names_.end()) return it->second;
  Val v = Val::object(new Str(std::string(s)));
  names_.emplace(std::string(s), v);
  return v;
}

void Interpreter::def(const Val& table, std::string_view key, NativeFn fn, std::string full_name) {
  table.table()->set(name(key), Val::object(new Native(fn, std::move(full_name))));
}

namespace {

// Bridges a Native to its host object: call_native() passes the called Native as self, and its
// host does the work.
void host_trampoline(Interpreter& in, NativeArgs& a) { a.self->host->call(in, a); }

}  // namespace

void Interpreter::def_host(const Val& table, std::string_view key, std::unique_ptr<HostCall> host,
                           std::string full_name) {
  auto* n = new Native(host_trampoline, std::move(full_name));
  n->host = std::move(host);
  table.table()->set(name(key), Val::object(n));
}

void Interpreter::write_output(std::string_view text) {
  // A sink set by the host replaces the log. With neither sink nor server the text is dropped.
  if (output_) output_(text);
  else if (server_) server_->log().action(text);
}

const char* Interpreter::type_name(const Val& v) {
  switch (v.kind()) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Table: return "table";
    case Kind::Native:
    case Kind::Closure: return "function";
    case Kind::Cell: return "cell";
  }
  return "?";
}

std::string Interpreter::to_text(const Val& v) const {
  switch (v.kind()) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return v.as_bool() ? "true" : "false";
    case Kind::Number: return format_number(v.num());
    case Kind::String: return v.text();
    case Kind::Native: return "function: builtin " + v.native()->name;
    // Tables, closures and cells are shown as type and address, which tells two live objects
    // apart.
    default: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%s: %p", type_name(v), static_cast<void*>(v.obj()));
      return buf;
    }
  }
}

}  // namespace engine::script
