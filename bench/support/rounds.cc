/*
 * Implements the timing helpers declared in rounds.h. Median sorts its own by-value copy, so
 * callers' vectors keep their order, and PrintRounds relies on that when it lists the rounds after
 * the median.
 */
#include "rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ch {

double SecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // For {4, 1, 3, 2}: sorted to 1 2 3 4, middle is 2, so the result is (values[1] + values[2]) / 2
  // = (2 + 3) / 2 = 2.5; for three values, middle 1 is taken as is.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintRounds(const char* name, const std::vector<double>& seconds) {
  std::printf("%-34s median %9.2f ms   rounds:", name, Median(seconds) * 1e3);
  for (double value : seconds) {
    std::printf(" %.2f", value * 1e3);
  }
  std::printf("\n");
}

void Check(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::exit(1);
  }
}

}  // namespace ch
