// Evaluation of the tree. Every statement and loop turn counts one step of the run's
// budget; calls count in Interpreter::call.

#include <cmath>

#include "engine/script/ast.h"
#include "engine/script/interpreter.h"

namespace engine::script {

namespace {

// Evaluates a list of expressions; a call in the last place gives all its results.
void eval_list(Frame& f, const std::vector<ExprPtr>& es, ValList& out) {
  for (size_t i = 0; i < es.size(); ++i) {
    // A call in any other place gives one value. If f returns 1, 2 and g returns 3, 4, the list
    // f(), g() becomes 1, 3, 4.
    if (i + 1 == es.size() && es[i]->is_call()) es[i]->eval_multi(f, out);
    else out.push(es[i]->eval(f));
  }
}

// Gives a boxed variable a new cell each time instead of writing into the old one. Loops rely on
// this: closures made in different turns each keep their own variable. Plain assignment goes
// through LocalExpr::store, which keeps the cell.
void assign_local(Frame& f, const LocalVar& v, Val value) {
  if (v.boxed) f.slots[v.slot] = f.in.heap().new_cell(std::move(value));
  else f.slots[v.slot] = std::move(value);
}

double arith_numbers(BinOp op, double a, double b) {
  switch (op) {
    case BinOp::Add: return a + b;
    case BinOp::Sub: return a - b;
    case BinOp::Mul: return a * b;
    case BinOp::Div: return a / b;
    case BinOp::Mod: {
      // The result takes the divisor's sign: 5 % -3 == -1, -5 % 3 == 1.
      double m = std::fmod(a, b);
      // fmod takes the sign of a, so 5 and -3 give 2, then 2 + -3 = -1. A remainder of 0 stays as
      // it is.
      if (m != 0 && ((m < 0) != (b < 0))) m += b;
      return m;
    }
    case BinOp::Pow: return std::pow(a, b);
    default: return 0;
  }
}

}  // namespace

// The values are moved out before heap_ is replaced, because that assignment frees the old buffer.
// data_ must then point at the new one, and pointers taken from data() earlier are no longer
// valid.
void ValList::grow() {
  int ncap = cap_ * 2;
  auto nh = std::make_unique<Val[]>(size_t(ncap));
  for (int i = 0; i < n_; ++i) nh[i] = std::move(data_[i]);
  heap_ = std::move(nh);
  data_ = heap_.get();
  cap_ = ncap;
}

Flow Block::exec(Frame& f) const {
  for (const auto& s : stmts) {
    f.in.step(s->line);
    Flow r = s->exec(f);
    // Break and Return end the block at once and travel upward. The nearest loop consumes Break,
    // while Return passes through loops as well.
    if (r != Flow::Normal) return r;
  }
  return Flow::Normal;
}

// ---- Names ----

Val LocalExpr::eval(Frame& f) const {
  const Val& s = f.slots[slot];
  // A boxed variable's slot holds a cell shared with the closures that captured it, so the value
  // is read through the cell.
  return boxed ? s.cell()->value : s;
}

void LocalExpr::store(Frame& f, Val*, Val v) const {
  if (boxed) f.slots[slot].cell()->value = std::move(v);
  else f.slots[slot] = std::move(v);
}

// Every captured value must be a cell, since it is read here without a test.
Val UpvalExpr::eval(Frame& f) const { return f.closure->upvals[size_t(index)].cell()->value; }

void UpvalExpr::store(Frame& f, Val*, Val v) const {
  f.closure->upvals[size_t(index)].cell()->value = std::move(v);
}

Val GlobalExpr::eval(Frame& f) const { return f.in.globals().table()->get(key); }

void GlobalExpr::store(Frame& f, Val*, Val v) const {
  f.in.globals().table()->set(key, std::move(v));
}

// ---- Fields ----

Val IndexExpr::eval(Frame& f) const {
  Val o = obj->eval(f);
  Val k = key->eval(f);
  if (o.is_table()) return o.table()->get(k);
  return f.in.index(o, k, line, obj.get());
}

// Keeps the object and the key in scratch, which needs room for two values. AssignStmt does this
// before it evaluates the right side, so in i, t[i] = i + 1, 20 the store uses the old i.
void IndexExpr::prepare(Frame& f, Val* scratch) const {
  scratch[0] = obj->eval(f);
  scratch[1] = key->eval(f);
}

void IndexExpr::store(Frame& f, Val* scratch, Val v) const {
  f.in.set_index(scratch[0], scratch[1], std::move(v), line, obj.get());
}

std::string IndexExpr::describe() const {
  // A constant string key x gives "field 'x'". A key worked out at run time has no fixed name and
  // gives empty text.
  if (auto* c = dynamic_cast<const ConstExpr*>(key.get()); c && c->value.is_string())
    return "field '" + c->value.text() + "'";
  return {};
}

// ---- Calls ----

Val CallExpr::eval(Frame& f) const {
  Val fv = fn->eval(f);
  ValList a;
  eval_list(f, args, a);
  ValList out;
  f.in.call(fv, a.data(), a.size(), out, line, fn.get());
  // As a single value, a call gives its first result and drops the rest. A call without results
  // gives a default Val.
  return out.empty() ? Val() : std::move(out[0]);
}

void CallExpr::eval_multi(Frame& f, ValList& dest) const {
  Val fv = fn->eval(f);
  ValList a;
  eval_list(f, args, a);
  // The results get a list of their own and are then appended, so the values already in dest stay
  // in front of them.
  ValList out;
  f.in.call(fv, a.data(), a.size(), out, line, fn.get());
  for (int i = 0; i < out.size(); ++i) dest.push(std::move(out[i]));
}

namespace {

// The object is evaluated once and serves both for the lookup and as the first argument: o:f(1)
// calls f with o and 1.
void method_call(const MethodCallExpr& m, Frame& f, ValList& out) {
  Val o = m.obj->eval(f);
  Val fv = f.in.index(o, m.name, m.line, m.obj.get());
  // Tested here, although call is next, so that the error can name the method. call gets no
  // expression for the function.
  if (!fv.is_function())
    f.in.raise(m.line, std::string("cannot call a ") + Interpreter::type_name(fv) +
                           " value (method '" + m.name.text() + "')");
  ValList a;
  a.push(std::move(o));
  eval_list(f, m.args, a);
  f.in.call(fv, a.data(), a.size(), out, m.line, nullptr);
}

}  // namespace

Val MethodCallExpr::eval(Frame& f) const {
  ValList out;
  method_call(*this, f, out);
  return out.empty() ? Val() : std::move(out[0]);
}

void MethodCallExpr::eval_multi(Frame& f, ValList& dest) const {
  ValList out;
  method_call(*this, f, out);
  for (int i = 0; i < out.size(); ++i) dest.push(std::move(out[i]));
}

// ---- Constructors ----

Val FunctionExpr::eval(Frame& f) const {
  Val c = f.in.heap().new_closure(proto, f.closure->chunk);
  Closure* cl = c.closure();
  cl->upvals.reserve(proto->upvals.size());
  // Copying a slot copies its reference to the cell, so the closure and the enclosing function see
  // each other's later writes. A variable from further out is taken from the enclosing closure.
  // The order must match the index in UpvalExpr.
  for (const auto& u : proto->upvals)
    cl->upvals.push_back(u.from_local ? f.slots[u.index] : f.closure->upvals[size_t(u.index)]);
  return c;
}

Val TableExpr::eval(Frame& f) const {
  Val t = f.in.heap().new_table();
  Table* tb = t.table();
  // Counts positional items only, so in {10, x = 1, 20} the 20 gets index 2. A nil item still uses
  // up its index.
  size_t next = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& fd = fields[i];
    if (!fd.key) {
      if (i + 1 == fields.size() && fd.value->is_call()) {
        ValList vs;
        fd.value->eval_multi(f, vs);
        for (int k = 0; k < vs.size(); ++k) tb->set_list_item(next++, std::move(vs[k]));
      } else {
        tb->set_list_item(next++, fd.value->eval(f));
      }
      continue;
    }
    Val k = fd.key->eval(f);
    Val v = fd.value->eval(f);
    f.in.set_index(t, k, std::move(v), fd.key->line, nullptr);
  }
  // Must follow the last set_list_item, before the table is handed out.
  tb->finish_list();
  return t;
}

// ---- Operators ----

Val BinaryExpr::eval(Frame& f) const {
  Val x = a->eval(f);
  Val y = b->eval(f);
  switch (op) {
    case BinOp::Eq: return Val::boolean(raw_equal(x, y));
    case BinOp::Ne: return Val::boolean(!raw_equal(x, y));
    case BinOp::Lt:
      if (x.is_number() && y.is_number()) return Val::boolean(x.num() < y.num());
      return Val::boolean(f.in.less(x, y, line, false));
    case BinOp::Le:
      if (x.is_number() && y.is_number()) return Val::boolean(x.num() <= y.num());
      return Val::boolean(f.in.less(x, y, line, true));
    case BinOp::Gt:
      if (x.is_number() && y.is_number()) return Val::boolean(x.num() > y.num());
      // x > y is asked as y < x. Both operands were already evaluated left to right, so the swap
      // doesn't change the order of side effects. The last argument picks <= over <.
      return Val::boolean(f.in.less(y, x, line, false));
    case BinOp::Ge:
      if (x.is_number() && y.is_number()) return Val::boolean(x.num() >= y.num());
      return Val::boolean(f.in.less(y, x, line, true));
    case BinOp::Concat: return f.in.concat(x, y, line, a.get(), b.get());
    default:
      if (x.is_number() && y.is_number()) return Val::number(arith_numbers(op, x.num(), y.num()));
      return f.in.arith(op, x, y, line, a.get(), b.get());
  }
}

Val LogicalExpr::eval(Frame& f) const {
  Val x = a->eval(f);
  // The result is the operand itself, not a boolean: nil or 5 gives 5. When x decides, b is never
  // evaluated, so false and f() doesn't call f.
  if (is_and ? !x.truthy() : x.truthy()) return x;
  return b->eval(f);
}

Val UnaryExpr::eval(Frame& f) const {
  Val x = a->eval(f);
  switch (op) {
    case UnOp::Not: return Val::boolean(!x.truthy());
    case UnOp::Neg:
      if (x.is_number()) return Val::number(-x.num());
      // Other types are handled as 0 - x, with x as the right operand.
      return f.in.arith(BinOp::Sub, Val::number(0), x, line, nullptr, a.get());
    case UnOp::Len: return f.in.length(x, line, a.get());
  }
  return Val();
}

// ---- Statements ----

Flow LocalStmt::exec(Frame& f) const {
  if (vars.size() == 1 && values.size() == 1) {
    assign_local(f, vars[0], values[0]->eval(f));
    return Flow::Normal;
  }
  ValList vs;
  eval_list(f, values, vs);
  // Fits the values to the names: extra ones are dropped, and missing ones are filled in so that
  // each name has an entry to read.
  vs.resize(int(vars.size()));
  for (size_t i = 0; i < vars.size(); ++i) assign_local(f, vars[i], std::move(vs[int(i)]));
  return Flow::Normal;
}

Flow LocalFunctionStmt::exec(Frame& f) const {
  if (var.boxed) {
    // The cell exists before the closure so the function can see itself.
    f.slots[var.slot] = f.in.heap().new_cell(Val());
    Val c = fn->eval(f);
    // Written through the cell that the closure has already captured. A new cell here would leave
    // the function unable to see itself.
    f.slots[var.slot].cell()->value = std::move(c);
  } else {
    f.slots[var.slot] = fn->eval(f);
  }
  return Flow::Normal;
}

Flow AssignStmt::exec(Frame& f) const {
  if (targets.size() == 1 && values.size() == 1) {
    Val scratch[2];
    targets[0]->prepare(f, scratch);
    targets[0]->store(f, scratch, values[0]->eval(f));
    return Flow::Normal;
  }
  // Two scratch values per target. All targets are prepared first, then all values evaluated, and
  // only then is anything stored, which makes a, b = b, a a swap.
  std::vector<Val> scratch(targets.size() * 2);
  for (size_t i = 0; i < targets.size(); ++i) targets[i]->prepare(f, &scratch[i * 2]);
  ValList vs;
  eval_list(f, values, vs);
  vs.resize(int(targets.size()));
  for (size_t i = 0; i < targets.size(); ++i)
    targets[i]->store(f, &scratch[i * 2], std::move(vs[int(i)]));
  return Flow::Normal;
}

Flow CallStmt::exec(Frame& f) const {
  call->eval(f);
  return Flow::Normal;
}

Flow IfStmt::exec(Frame& f) const {
  for (const auto& b : branches)
    if (b.cond->eval(f).truthy()) return b.body.exec(f);
  // Without an else part this is an empty block, which returns Normal.
  return otherwise.exec(f);
}

Flow WhileStmt::exec(Frame& f) const {
  for (;;) {
    // Counted before the condition, so a loop with an empty body uses up the budget too.
    f.in.step(line);
    if (!cond->eval(f).truthy()) return Flow::Normal;
    Flow r = body.exec(f);
    if (r == Flow::Break) return Flow::Normal;
    if (r == Flow::Return) return r;
  }
}

Flow NumForStmt::exec(Frame& f) const {
  Val a = start->eval(f);
  Val b = limit->eval(f);
  // Start, limit and step are evaluated once, before the first turn, so changes made in the body
  // don't affect them.
  Val s = step ? step->eval(f) : Val::number(1);
  if (!a.is_number()) f.in.raise(line, "'for' start must be a number");
  if (!b.is_number()) f.in.raise(line, "'for' limit must be a number");
  if (!s.is_number()) f.in.raise(line, "'for' step must be a number");
  double st = s.num(), lim = b.num();
  if (st == 0) f.in.raise(line, "'for' step is zero");
  // The sign of the step picks the comparison: 10, 1, -3 gives 10, 7, 4, 1. The counter v is
  // separate from the script's variable, so assigning to that in the body doesn't change the
  // number of turns.
  for (double v = a.num(); st > 0 ? v <= lim : v >= lim; v += st) {
    f.in.step(line);
    assign_local(f, var, Val::number(v));
    Flow r = body.exec(f);
    if (r == Flow::Break) break;
    if (r == Flow::Return) return r;
  }
  return Flow::Normal;
}

Flow GenForStmt::exec(Frame& f) const {
  ValList init;
  eval_list(f, exprs, init);
  init.resize(3);
  Val fn = init[0], state = init[1], control = init[2];
  auto set_vars = [&](const Val& k, const Val& v) {
    // Both direct walks below produce a key and a value, so names after the second get a default
    // Val.
    for (size_t i = 0; i < vars.size(); ++i)
      assign_local(f, vars[i], i == 0 ? k : i == 1 ? v : Val());
  };
  Interpreter& in = f.in;
  // Taken only when the iterator is the very function next. A script's own iterator goes through
  // the general loop at the end.
  if (state.is_table() && raw_equal(fn, in.next_function())) {
    // pairs: walk the table directly, with the semantics of next().
    Table* t = state.table();
    Val k = control, nk, v;
    for (;;) {
      in.step(line);
      int r = t->next(k, nk, v);
      if (r < 0) in.raise(line, "the table changed under 'pairs': keys were added while walking it");
      if (r == 0) return Flow::Normal;
      // The walk keeps its own copy of the key, so the body may assign to the loop variable
      // without losing the place.
      k = nk;
      set_vars(nk, v);
      Flow fl = body.exec(f);
      if (fl == Flow::Break) return Flow::Normal;
      if (fl == Flow::Return) return fl;
    }
  }
  if (state.is_table() && control.is_number() && raw_equal(fn, in.ipairs_step_function())) {
    Table* t = state.table();
    // Starts one past the control value, so 0 leads to index 1, and stops at the first nil. Each
    // item is read when its turn comes, so items appended by the body are visited too.
    for (double i = control.num() + 1;; ++i) {
      in.step(line);
      Val v = t->get(Val::number(i));
      if (v.is_nil()) return Flow::Normal;
      set_vars(Val::number(i), v);
      Flow fl = body.exec(f);
      if (fl == Flow::Break) return Flow::Normal;
      if (fl == Flow::Return) return fl;
    }
  }
  if (!fn.is_function())
    in.raise(line, std::string("'for ... in' needs an iterator function such as pairs(t), got a ") +
                       Interpreter::type_name(fn) + " value");
  ValList out;
  for (;;) {
    in.step(line);
    Val args[2] = {state, control};
    in.call(fn, args, 2, out, line, nullptr);
    if (out.at(0).is_nil()) return Flow::Normal;
    // Kept apart from the loop variables, so the next call gets the iterator's own value even if
    // the body has changed them.
    control = out[0];
    for (size_t i = 0; i < vars.size(); ++i) assign_local(f, vars[i], out.at(int(i)));
    Flow fl = body.exec(f);
    if (fl == Flow::Break) return Flow::Normal;
    if (fl == Flow::Return) return fl;
  }
}

Flow ReturnStmt::exec(Frame& f) const {
  ValList& r = *f.rets;
  // The list belongs to the frame and may hold old values, so it is emptied before the results go
  // in.
  r.clear();
  // A call in last place hands on all its results. It runs while this frame is still active, so
  // return f(x) nests one level deeper and doesn't replace the frame.
  if (values.size() == 1 && !values[0]->is_call()) r.push(values[0]->eval(f));
  else eval_list(f, values, r);
  return Flow::Return;
}

}  // namespace engine::script
