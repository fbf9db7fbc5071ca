/*
 * Turns paired timings into counters, collects one sample per repetition and prints the medians
 * after the console table. The "ratio" counter set here is the one ReportRuns looks up by name,
 * and the maps it fills are what Finalize reads once the runs are over.
 */
#include "bench_common.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qvbench {

namespace {

// The middle value; of an even count, the upper of the two middle ones.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Needs at least one sample. Seven samples give index 3, four give index 2.
  return v[v.size() / 2];
}

}  // namespace

void set_pair_counters(benchmark::State& state, const PairCounters& names, double baseline_ns, double system_ns) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters[names.baseline] = baseline_ns / iterations / names.unit_ns;
  state.counters[names.system] = system_ns / iterations / names.unit_ns;
  // Taken from the totals, so the iteration count and the unit cancel out.
  state.counters["ratio"] = system_ns / baseline_ns;
}

RatioReporter::RatioReporter(std::string label, int name_width) : label_(std::move(label)), name_width_(name_width) {}

void RatioReporter::compare(std::string title, std::string ours, std::string theirs) {
  comparisons_.push_back({std::move(title), std::move(ours), std::move(theirs)});
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& r : runs) {
    // Aggregate rows, such as the mean, would otherwise count as further samples.
    if (r.run_type != Run::RT_Iteration) continue;
    const std::string& name = r.run_name.function_name;
    if (r.counters.count("ratio")) ratios_[name].push_back(r.counters.at("ratio").value);
    // In the benchmark's own time unit, so compared benchmarks must share one.
    times_[name].push_back(r.GetAdjustedRealTime());
  }
  ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  for (const auto& [name, v] : ratios_) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::printf("%-*s %s = %.4f (median of %zu, range %.4f .. %.4f)\n", name_width_, name.c_str(), label_.c_str(),
                median(v), v.size(), *lo, *hi);
  }
  for (const Comparison& c : comparisons_) {
    auto ours = times_.find(c.ours), theirs = times_.find(c.theirs);
    // A filter may have left either one out.
    if (ours == times_.end() || theirs == times_.end()) continue;
    const double theirs_median = median(theirs->second);
    if (theirs_median > 0)
      std::printf("%s, %s: %.3f\n", c.title.c_str(), label_.c_str(), median(ours->second) / theirs_median);
  }
}

}  // namespace qvbench
