// A growable array-backed stack. Slots past the length keep whatever they
// last held (pop does not clear), which the GLR engine relies on nowhere but
// which keeps push and pop free of extra writes.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/bytes.hpp"

namespace Arraystack {

// A new array of newLength slots filled with `null`, the old elements first.
template <class T>
std::vector<T> growArray(const std::vector<T>& arr, size_t newLength, const T& null) {
  std::vector<T> out(newLength, null);
  std::copy_n(arr.begin(), std::min(arr.size(), newLength), out.begin());
  return out;
}

// Doubles `arr` until it holds index + 1 slots.
template <class T>
void ensureIndexDoubler(std::vector<T>& arr, size_t index, const T& null) {
  while (arr.size() < index + 1) {
    size_t n = arr.empty() ? 1 : 2 * arr.size();
    arr.resize(n, null);
  }
}

template <class T>
class tArrayStack {
 public:
  explicit tArrayStack(T null) : null_(std::move(null)), arr_(16, null_) {}

  int length() const { return len_; }
  bool isEmpty() const { return len_ == 0; }
  bool isNotEmpty() const { return len_ > 0; }
  int capacity() const { return int(arr_.size()); }

  void push(T x) {
    if (size_t(len_) == arr_.size()) arr_.resize(arr_.empty() ? 16 : 2 * arr_.size(), null_);
    arr_[len_++] = std::move(x);
  }
  T pop() {
    if (len_ == 0) Util::index_out_of_bounds();
    return arr_[--len_];
  }
  T& top() {
    if (len_ == 0) Util::index_out_of_bounds();
    return arr_[len_ - 1];
  }
  // Checked against the capacity, not the length.
  T& elt(int i) {
    if (i < 0 || size_t(i) >= arr_.size()) Util::index_out_of_bounds();
    return arr_[i];
  }
  void setElt(int i, T x) { elt(i) = std::move(x); }

  template <class F>
  void iter(F&& f) const {
    for (int i = 0; i < len_; ++i) f(arr_[i]);
  }
  template <class P>
  int findIndex(P&& p) const {
    for (int i = 0; i < len_; ++i)
      if (p(arr_[i])) return i;
    return -1;
  }
  template <class P>
  std::optional<T> findOption(P&& p) const {
    int i = findIndex(p);
    if (i < 0) return std::nullopt;
    return arr_[i];
  }
  template <class P>
  bool contains(P&& p) const { return findIndex(p) >= 0; }

  // Exchanges the elements (not the fillers) with another stack.
  void swapWith(tArrayStack& other) {
    std::swap(arr_, other.arr_);
    std::swap(len_, other.len_);
  }

  // Unchecked access to the live elements, for hot loops that have checked
  // the index against length() already.
  T& operator[](int i) { return arr_[i]; }
  const T& operator[](int i) const { return arr_[i]; }
  // Drops every element (the slots keep their contents).
  void clear() { len_ = 0; }

 private:
  T null_;
  std::vector<T> arr_;
  int len_ = 0;
};

}  // namespace Arraystack
