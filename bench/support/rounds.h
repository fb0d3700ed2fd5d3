// Timing helpers for the benchmarks that time the program against a tool in alternating rounds.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ch {

// Wall-clock seconds that `work` takes.
double SecondsOf(const std::function<void()>& work);

// The median of `values`; for an even count, the mean of the two middle values. Empty gives 0.
double Median(std::vector<double> values);

// One line: `name`, the median and every round, in milliseconds.
void PrintRounds(const char* name, const std::vector<double>& seconds);

// Ends the benchmark with "failed: <what>" on standard error unless `condition` holds: a figure
// measured on a wrong result is no figure.
void Check(bool condition, const std::string& what);

}  // namespace ch
