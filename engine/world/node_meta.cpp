#include "engine/world/node_meta.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace engine {

namespace {
const std::string kEmpty;
}

const std::string& NodeMeta::get_string(std::string_view key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? kEmpty : it->second;
}

void NodeMeta::set_string(std::string_view key, std::string_view value) {
  if (value.empty()) {
    auto it = fields_.find(key);
    if (it != fields_.end()) fields_.erase(it);
    return;
  }
  auto it = fields_.find(key);
  if (it == fields_.end())
    fields_.emplace(std::string(key), std::string(value));
  else
    it->second.assign(value);
}

int64_t NodeMeta::get_int(std::string_view key) const {
  const std::string& s = get_string(key);
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  int64_t v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (r.ec != std::errc()) return 0;
  return v;
}

void NodeMeta::set_int(std::string_view key, int64_t value) {
  set_string(key, std::to_string(value));
}

double NodeMeta::get_float(std::string_view key) const {
  const std::string& s = get_string(key);
  if (s.empty()) return 0;
  // strtod reads the leading number; the text is NUL-terminated by std::string.
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str()) return 0;
  return v;
}

void NodeMeta::set_float(std::string_view key, double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  set_string(key, std::string_view(buf, size_t(r.ptr - buf)));
}

bool NodeMeta::contains(std::string_view key) const { return fields_.find(key) != fields_.end(); }

void NodeMeta::remove(std::string_view key) {
  auto it = fields_.find(key);
  if (it != fields_.end()) fields_.erase(it);
}

void NodeMeta::mark_as_private(std::string_view key, bool is_private) {
  if (is_private) {
    private_.emplace(key);
  } else {
    auto it = private_.find(key);
    if (it != private_.end()) private_.erase(it);
  }
}

bool NodeMeta::is_private(std::string_view key) const { return private_.find(key) != private_.end(); }

MetaFields NodeMeta::public_fields() const {
  MetaFields out;
  for (const auto& [k, v] : fields_)
    if (!is_private(k)) out.emplace(k, v);
  return out;
}

NodeMetaTable NodeMeta::to_table() const { return {fields_, inventory_, private_}; }

void NodeMeta::from_table(NodeMetaTable table) {
  fields_ = std::move(table.fields);
  // Empty values are never kept as fields.
  for (auto it = fields_.begin(); it != fields_.end();) it = it->second.empty() ? fields_.erase(it) : std::next(it);
  inventory_ = std::move(table.inventory);
  private_ = std::move(table.private_fields);
}

void NodeMeta::clear() {
  fields_.clear();
  private_.clear();
  inventory_.clear();
}

}  // namespace engine
