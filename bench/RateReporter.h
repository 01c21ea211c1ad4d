#pragma once
// A console reporter that also keeps each benchmark's rate in MB/s: the
// median when the run has repetitions, else its only run.  The programs
// print their ours-against-peer ratios from it.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReporter.h"

class RateReporter : public benchreport::ConsoleReporter {
 public:
  // withArgs: key rates by "name/args" rather than by name alone.
  RateReporter(std::map<std::string, double>& rates, bool withArgs)
      : benchreport::ConsoleReporter(OO_Defaults), rates_(rates), withArgs_(withArgs) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      std::string name = run.run_name.function_name;
      if (withArgs_) name += "/" + run.run_name.args;
      if (median || !rates_.count(name)) rates_[name] = rate->second.value / 1e6;
    }
  }

 private:
  std::map<std::string, double>& rates_;
  bool withArgs_;
};
