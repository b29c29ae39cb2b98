#include "engine/script/script.h"

#include <algorithm>
#include <cctype>

#include "engine/core/settings_table.h"
#include "engine/core/value.h"
#include "engine/script/interpreter.h"
#include "engine/server/server.h"

namespace engine::script {

namespace {

constexpr int kMaxDataDepth = 64;

Val to_val(Interpreter& in, const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: return Val();
    case Value::Type::Bool: return Val::boolean(v.as_bool());
    case Value::Type::Number: return Val::number(v.as_number());
    case Value::Type::String: return in.name(v.as_string());
    case Value::Type::Table: {
      Val t = in.heap().new_table();
      const auto& list = v.list_part();
      for (size_t i = 0; i < list.size(); ++i) t.table()->set_list_item(i + 1, to_val(in, list[i]));
      t.table()->finish_list();
      for (const auto& [k, x] : v.keyed_part()) {
        Val key = to_val(in, k);
        if (x.is_nil() || key.is_nil()) continue;
        t.table()->set(key, to_val(in, x));
      }
      return t;
    }
  }
  return Val();
}

bool is_data_key(const Val& k) { return k.is_string() || k.is_number(); }

std::optional<Value> from_val(const Val& v, int depth) {
  switch (v.kind()) {
    case Kind::Nil: return Value();
    case Kind::Bool: return Value(v.as_bool());
    case Kind::Number: return Value(v.num());
    case Kind::String: return Value(v.text());
    case Kind::Table: {
      if (depth >= kMaxDataDepth) return std::nullopt;
      Value out = Value::table();
      const Table* t = v.table();
      for (size_t i = 0; i < t->arr.size(); ++i) {
        if (t->arr[i].is_function()) {
          out.push_back(Value());
          continue;
        }
        auto x = from_val(t->arr[i], depth + 1);
        if (!x) return std::nullopt;
        out.push_back(std::move(*x));
      }
      for (const auto& e : t->entries) {
        if (e.value.is_nil() || e.value.is_function() || !is_data_key(e.key)) continue;
        auto k = from_val(e.key, depth + 1);
        auto x = from_val(e.value, depth + 1);
        if (!x) return std::nullopt;
        out.set_key(*k, std::move(*x));
      }
      return out;
    }
    default: return std::nullopt;
  }
}

// Calls a HostFunction with the arguments as records.
struct ValueHostCall : HostCall {
  explicit ValueHostCall(ScriptEnv::HostFunction f) : fn(std::move(f)) {}
  void call(Interpreter& in, NativeArgs& a) override {
    std::vector<Value> args;
    args.reserve(size_t(a.count));
    for (int i = 0; i < a.count; ++i) {
      auto v = from_val(a.args[i], 0);
      if (!v) {
        std::string why = a.args[i].is_table() ? "the table is nested too deep or holds itself"
                                               : std::string("got a ") +
                                                     Interpreter::type_name(a.args[i]);
        in.raise(a.line, "bad argument " + std::to_string(i + 1) + " to '" + a.self->name +
                             "' (data expected, " + why + ")");
      }
      args.push_back(std::move(*v));
    }
    std::vector<Value> results = fn(args);
    for (const Value& r : results) a.ret(to_val(in, r));
  }
  ScriptEnv::HostFunction fn;
};

bool is_name(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

}  // namespace

// ---- Function ----

struct Function::Impl : FunctionHandle {
  ~Impl() {
    if (interp) interp->remove_handle(this);
  }
};

Function::Function() = default;
Function::~Function() = default;
Function::Function(Function&&) noexcept = default;
Function& Function::operator=(Function&&) noexcept = default;

Function::operator bool() const { return impl_ && impl_->interp; }

std::optional<std::string> Function::call_with_pos(int x, int y, int z) {
  if (!impl_) return "no function was compiled";
  Interpreter* in = impl_->interp;
  if (!in) return "the script environment of this function is gone";
  Table* p = impl_->pos.table();
  p->set(in->key_x, Val::number(x));
  p->set(in->key_y, Val::number(y));
  p->set(in->key_z, Val::number(z));
  return in->run(impl_->fn, &impl_->pos, 1, nullptr);
}

// ---- ScriptEnv ----

ScriptEnv::ScriptEnv(Server& server) : interp_(std::make_unique<Interpreter>(&server)) {
  interp_->set_step_limit(uint64_t(server.settings().get_number(setting::script_step_limit)));
}

ScriptEnv::~ScriptEnv() = default;

std::optional<std::string> ScriptEnv::run_chunk(std::string_view code) {
  std::string error;
  auto chunk = interp_->compile(code, {}, &error);
  if (!chunk) return error;
  Val fn = interp_->closure_of(chunk);
  return interp_->run(fn, nullptr, 0, nullptr);
}

std::optional<std::string> ScriptEnv::compile_function(std::string_view code,
                                                       std::string_view param, Function& out) {
  out = Function();
  if (!is_name(param)) return "invalid parameter name '" + std::string(param) + "'";
  std::string error;
  auto chunk = interp_->compile(code, {std::string(param)}, &error);
  if (!chunk) return error;
  auto impl = std::make_unique<Function::Impl>();
  impl->interp = interp_.get();
  impl->fn = interp_->closure_of(chunk);
  impl->pos = interp_->heap().new_table();
  interp_->add_handle(impl.get());
  out.impl_ = std::move(impl);
  return std::nullopt;
}

void ScriptEnv::set_global_string(std::string_view name, std::string_view value) {
  interp_->globals().table()->set(interp_->name(name), interp_->name(value));
}

void ScriptEnv::set_global(std::string_view name, const Value& value) {
  interp_->globals().table()->set(interp_->name(name), to_val(*interp_, value));
}

std::optional<Value> ScriptEnv::get_global(std::string_view name) const {
  Val v = interp_->globals().table()->get(interp_->name(name));
  if (v.is_nil()) return std::nullopt;
  return from_val(v, 0);
}

void ScriptEnv::set_global_function(std::string_view table, std::string_view name,
                                    HostFunction fn) {
  Val target = interp_->globals();
  std::string full(name);
  if (!table.empty()) {
    Val key = interp_->name(table);
    target = interp_->globals().table()->get(key);
    if (!target.is_table()) {
      target = interp_->heap().new_table();
      interp_->globals().table()->set(key, target);
    }
    full = std::string(table) + "." + full;
  }
  interp_->def_host(target, name, std::make_unique<ValueHostCall>(std::move(fn)), std::move(full));
}

void ScriptEnv::set_output(std::function<void(std::string_view)> sink) {
  interp_->set_output(std::move(sink));
}

void ScriptEnv::set_step_limit(uint64_t steps) { interp_->set_step_limit(steps); }

}  // namespace engine::script
