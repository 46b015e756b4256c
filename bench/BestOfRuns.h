// The timing the benchmark programs share.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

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

// The median of the runs' figures (the lower middle one of an even count; 0 for none): the
// figure of a comparison between whole processes, which a single run would leave to chance.
inline double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}
