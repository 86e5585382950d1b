// An object pool over an array stack: freed objects are kept and handed out
// again, most recently returned first. The caller re-initialises them.
#pragma once

#include <functional>
#include <utility>

#include "tplang/glr/arraystack.hpp"

namespace Objpool {

template <class T>
class tObjectPool {
 public:
  explicit tObjectPool(std::function<T()> allocator)
      : allocator_(std::move(allocator)), free_(allocator_()) {}

  T alloc() { return free_.isNotEmpty() ? free_.pop() : allocator_(); }
  void dealloc(T x) { free_.push(std::move(x)); }

 private:
  std::function<T()> allocator_;
  Arraystack::tArrayStack<T> free_;
};

}  // namespace Objpool
