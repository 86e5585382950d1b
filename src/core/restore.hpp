// A shared setting changed for one scope and put back on every way out of it.
#pragma once

#include <utility>

namespace Util {

template <class T>
class Restore {
 public:
  // Remembers the setting; the scope may change it freely.
  explicit Restore(T& place) : place_(place), saved_(place) {}
  // Remembers the setting and gives it `value` for the scope.
  Restore(T& place, T value) : place_(place), saved_(std::move(place)) { place_ = std::move(value); }
  ~Restore() { place_ = std::move(saved_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& place_;
  T saved_;
};

}  // namespace Util
