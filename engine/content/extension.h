#pragma once
// A type-indexed map of records that packages attach to definitions: the owning package
// declares the struct in its public header, others read it by type.
//
//   def.ext.set(farming::Soil{...});
//   if (auto* soil = def.ext.get<farming::Soil>()) ...

#include <any>
#include <map>
#include <typeindex>

namespace engine {

class Extensions {
 public:
  template <class T>
  void set(T value) {
    items_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  T* get() {
    auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <class T>
  const T* get() const {
    auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <class T>
  bool has() const {
    return items_.count(std::type_index(typeid(T))) != 0;
  }
  template <class T>
  void erase() {
    items_.erase(std::type_index(typeid(T)));
  }

 private:
  std::map<std::type_index, std::any> items_;
};

}  // namespace engine
