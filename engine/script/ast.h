#pragma once
// The compiled form of code: a tree whose names are already resolved. Locals live in
// numbered slots of their function's frame (a local captured by an inner function lives in a
// cell in its slot, "boxed"), captured variables of outer functions are numbered upvalues,
// and other names are globals. Expressions evaluate to values; statements answer how
// control leaves them.

#include <memory>
#include <string>
#include <vector>

#include "engine/script/value.h"

namespace engine::script {

class Interpreter;

// A short list of values (call arguments and results) kept inline while it is small.
class ValList {
 public:
  ValList() = default;
  ValList(const ValList&) = delete;
  ValList& operator=(const ValList&) = delete;

  int size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Val& operator[](int i) const { return data_[i]; }
  Val& operator[](int i) { return data_[i]; }
  // Element i, nil past the end.
  const Val& at(int i) const { return i < n_ ? data_[i] : kNil; }
  const Val* data() const { return data_; }
  void push(Val v) {
    if (n_ == cap_) grow();
    data_[n_++] = std::move(v);
  }
  void clear() {
    for (int i = 0; i < n_; ++i) data_[i] = Val();
    n_ = 0;
  }
  // Keeps the first `n` values, or pads with nils up to `n`.
  void resize(int n) {
    while (n_ > n) data_[--n_] = Val();
    while (n_ < n) push(Val());
  }

 private:
  void grow();
  static constexpr int kInline = 4;
  Val inline_[kInline];
  std::unique_ptr<Val[]> heap_;
  Val* data_ = inline_;
  int n_ = 0;
  int cap_ = kInline;
};

struct Frame {
  Interpreter& in;
  Val* slots;
  const Closure* closure;
  ValList* rets;  // where `return` puts its values
};

enum class Flow : uint8_t { Normal, Break, Return };

struct Expr {
  virtual ~Expr() = default;
  virtual Val eval(Frame& f) const = 0;
  // Appends the values: a call gives all its results, other expressions one.
  virtual void eval_multi(Frame& f, ValList& out) const { out.push(eval(f)); }
  virtual bool is_call() const { return false; }
  // How error texts name the value: "global 'x'", "local 'x'", "field 'x'"; "" when unnamed.
  virtual std::string describe() const { return {}; }
  int line = 0;
  int depth = 1;  // height of the tree below, bounded by the compiler
};
using ExprPtr = std::unique_ptr<Expr>;

// An expression that can stand left of `=`. prepare() evaluates what must be known before
// the right side (a table and its key) into two scratch values; store() assigns.
struct Target : Expr {
  virtual void prepare(Frame&, Val*) const {}
  virtual void store(Frame& f, Val* scratch, Val v) const = 0;
};

struct Stmt {
  virtual ~Stmt() = default;
  virtual Flow exec(Frame& f) const = 0;
  int line = 0;
};

struct Block {
  std::vector<std::unique_ptr<Stmt>> stmts;
  Flow exec(Frame& f) const;
};

struct FuncProto {
  std::string name;  // for error texts; "" for an unnamed function
  int line = 0;
  int nparams = 0;
  int nslots = 0;
  std::vector<bool> param_boxed;
  struct Upval {
    bool from_local;  // a boxed slot of the enclosing function, else one of its upvalues
    int index;
  };
  std::vector<Upval> upvals;
  Block body;
};

// One compiled text: its functions (the first is the text itself).
struct Chunk {
  std::vector<std::unique_ptr<FuncProto>> protos;
};

// ---- Expressions ----

struct ConstExpr : Expr {
  Val value;
  Val eval(Frame&) const override { return value; }
};

struct LocalExpr : Target {
  int slot = 0;
  bool boxed = false;
  std::string name;
  Val eval(Frame& f) const override;
  void store(Frame& f, Val*, Val v) const override;
  std::string describe() const override { return "local '" + name + "'"; }
};

struct UpvalExpr : Target {
  int index = 0;
  std::string name;
  Val eval(Frame& f) const override;
  void store(Frame& f, Val*, Val v) const override;
  std::string describe() const override { return "upvalue '" + name + "'"; }
};

struct GlobalExpr : Target {
  Val key;  // the name as a string value
  Val eval(Frame& f) const override;
  void store(Frame& f, Val*, Val v) const override;
  std::string describe() const override { return "global '" + key.text() + "'"; }
};

struct IndexExpr : Target {
  ExprPtr obj, key;
  Val eval(Frame& f) const override;
  void prepare(Frame& f, Val* scratch) const override;
  void store(Frame& f, Val* scratch, Val v) const override;
  std::string describe() const override;
};

struct CallExpr : Expr {
  ExprPtr fn;
  std::vector<ExprPtr> args;
  Val eval(Frame& f) const override;
  void eval_multi(Frame& f, ValList& out) const override;
  bool is_call() const override { return true; }
};

// obj:name(args): `obj` evaluated once and passed first.
struct MethodCallExpr : Expr {
  ExprPtr obj;
  Val name;
  std::vector<ExprPtr> args;
  Val eval(Frame& f) const override;
  void eval_multi(Frame& f, ValList& out) const override;
  bool is_call() const override { return true; }
};

struct FunctionExpr : Expr {
  const FuncProto* proto = nullptr;
  Val eval(Frame& f) const override;
};

struct TableExpr : Expr {
  struct Field {
    ExprPtr key;  // nullptr: the next list element
    ExprPtr value;
  };
  std::vector<Field> fields;
  Val eval(Frame& f) const override;
};

enum class BinOp : uint8_t { Add, Sub, Mul, Div, Mod, Pow, Concat, Eq, Ne, Lt, Le, Gt, Ge };

struct BinaryExpr : Expr {
  BinOp op = BinOp::Add;
  ExprPtr a, b;
  Val eval(Frame& f) const override;
};

struct LogicalExpr : Expr {
  bool is_and = true;
  ExprPtr a, b;
  Val eval(Frame& f) const override;
};

enum class UnOp : uint8_t { Neg, Not, Len };

struct UnaryExpr : Expr {
  UnOp op = UnOp::Neg;
  ExprPtr a;
  Val eval(Frame& f) const override;
};

// (call): only the first result.
struct ParenExpr : Expr {
  ExprPtr a;
  Val eval(Frame& f) const override { return a->eval(f); }
};

// ---- Statements ----

struct LocalVar {
  int slot = 0;
  bool boxed = false;
};

struct LocalStmt : Stmt {
  std::vector<LocalVar> vars;
  std::vector<ExprPtr> values;
  Flow exec(Frame& f) const override;
};

struct LocalFunctionStmt : Stmt {
  LocalVar var;
  std::unique_ptr<FunctionExpr> fn;
  Flow exec(Frame& f) const override;
};

struct AssignStmt : Stmt {
  std::vector<std::unique_ptr<Target>> targets;
  std::vector<ExprPtr> values;
  Flow exec(Frame& f) const override;
};

struct CallStmt : Stmt {
  ExprPtr call;
  Flow exec(Frame& f) const override;
};

struct IfStmt : Stmt {
  struct Branch {
    ExprPtr cond;
    Block body;
  };
  std::vector<Branch> branches;
  Block otherwise;
  Flow exec(Frame& f) const override;
};

struct WhileStmt : Stmt {
  ExprPtr cond;
  Block body;
  Flow exec(Frame& f) const override;
};

struct NumForStmt : Stmt {
  LocalVar var;
  ExprPtr start, limit, step;  // step may be null (1)
  Block body;
  Flow exec(Frame& f) const override;
};

struct GenForStmt : Stmt {
  std::vector<LocalVar> vars;
  std::vector<ExprPtr> exprs;
  Block body;
  Flow exec(Frame& f) const override;
};

struct DoStmt : Stmt {
  Block body;
  Flow exec(Frame& f) const override { return body.exec(f); }
};

struct ReturnStmt : Stmt {
  std::vector<ExprPtr> values;
  Flow exec(Frame& f) const override;
};

struct BreakStmt : Stmt {
  Flow exec(Frame&) const override { return Flow::Break; }
};

}  // namespace engine::script
