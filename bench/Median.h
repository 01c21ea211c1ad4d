#pragma once
// The median of a benchmark's run times: what the programs print their
// ratios from, as single runs on a shared machine stray by up to 2x.

#include <algorithm>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
