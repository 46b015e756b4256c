// The timing the benchmark programs share.
#pragma once

#include <algorithm>
#include <chrono>

// Runs f runs times and returns the shortest run in milliseconds: the figure least disturbed by
// whatever else the machine did meanwhile.
template <class F>
double BestMs(int runs, F f) {
  double best = 1e18;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}
