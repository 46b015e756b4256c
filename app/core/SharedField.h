// A record field that connection threads write while the main thread reads it (states, counters,
// ticks, sizes). It behaves like the plain value (assignment, arithmetic, comparisons through the
// conversion) but every access is atomic, and unlike std::atomic it can be copied, so records
// that hold it stay copyable.
#pragma once

#include <atomic>
#include <ostream>

template <typename T>
class TSharedField {
 public:
  TSharedField() : v_(T{}) {}
  TSharedField(T v) : v_(v) {}  // NOLINT: implicit on purpose, the field reads as its value
  TSharedField(const TSharedField& o) : v_(o.Load()) {}
  TSharedField& operator=(const TSharedField& o) {
    Store(o.Load());
    return *this;
  }
  TSharedField& operator=(T v) {
    Store(v);
    return *this;
  }

  operator T() const { return Load(); }  // NOLINT
  T Load() const { return v_.load(std::memory_order_relaxed); }
  void Store(T v) { v_.store(v, std::memory_order_relaxed); }
  T Exchange(T v) { return v_.exchange(v, std::memory_order_relaxed); }

  TSharedField& operator+=(T d) {
    Add(d);
    return *this;
  }
  TSharedField& operator-=(T d) {
    Add(-d);
    return *this;
  }
  T operator++() { return Add(T(1)) + T(1); }
  T operator--() { return Add(T(-1)) - T(1); }
  T operator++(int) { return Add(T(1)); }
  T operator--(int) { return Add(T(-1)); }

 private:
  // Returns the value before the addition. Floating-point fields add by compare-and-swap.
  T Add(T d) {
    if constexpr (std::is_integral_v<T>) {
      return v_.fetch_add(d, std::memory_order_relaxed);
    } else {
      T old = v_.load(std::memory_order_relaxed);
      while (!v_.compare_exchange_weak(old, old + d, std::memory_order_relaxed)) {
      }
      return old;
    }
  }
  std::atomic<T> v_;
};

template <typename T>
std::ostream& operator<<(std::ostream& os, const TSharedField<T>& f) {
  if constexpr (sizeof(T) == 1 && std::is_integral_v<T>) {
    return os << static_cast<int>(f.Load());
  } else {
    return os << f.Load();
  }
}
