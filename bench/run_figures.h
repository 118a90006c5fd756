// The figures of a benchmark that times whole runs: the runs listed, their median and
// maximum, and whether a target was met.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

inline const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

// "12.5 13.0 …", one decimal each.
inline std::string List(const std::vector<double>& values) {
  std::string text;
  char one[32];
  for (const double value : values) {
    std::snprintf(one, sizeof one, "%s%.1f", text.empty() ? "" : " ", value);
    text += one;
  }
  return text;
}

}  // namespace qv::bench
