#pragma once
// Argument checks shared by the builtin functions. Each raises "bad argument N to 'name'
// (...)" with the line of the call.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/script/interpreter.h"

namespace engine::script {

[[noreturn]] void arg_error(Interpreter& in, const NativeArgs& a, int i, std::string_view msg);
// "number expected, got nil" (or "got no value" past the last argument).
[[noreturn]] void type_error(Interpreter& in, const NativeArgs& a, int i, std::string_view expected);

double check_number(Interpreter& in, const NativeArgs& a, int i);
// A number without a fractional part inside +-2^53.
int64_t check_integer(Interpreter& in, const NativeArgs& a, int i);
const std::string& check_string(Interpreter& in, const NativeArgs& a, int i);
Table* check_table(Interpreter& in, const NativeArgs& a, int i);
double opt_number(Interpreter& in, const NativeArgs& a, int i, double def);
int64_t opt_integer(Interpreter& in, const NativeArgs& a, int i, int64_t def);

}  // namespace engine::script
