// How the benchmark programs measure against a baseline in the same run and report the ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvbench {

// The names and unit of a paired benchmark's two per-iteration counters, e.g. "direct_ns".
struct PairCounters {
  const char* baseline;
  const char* system;
  double unit_ns;
};

// Sets the two counters (mean time per iteration) and "ratio", system time / baseline time.
void set_pair_counters(benchmark::State& state, const PairCounters& names, double baseline_ns, double system_ns);

// Each iteration calls baseline(i) and system(i) once, in alternating order, timing the two apart;
// neighbouring calls share the machine's state, so drift cancels out of the ratio.
template <class Baseline, class System>
void time_paired(benchmark::State& state, const PairCounters& names, Baseline&& baseline, System&& system) {
  using clock = std::chrono::steady_clock;
  auto timed = [](auto& f, std::int64_t i) {
    const auto t0 = clock::now();
    f(i);
    return std::chrono::duration<double, std::nano>(clock::now() - t0).count();
  };
  double baseline_ns = 0, system_ns = 0;
  std::int64_t i = 0;
  for (auto _ : state) {
    if (i % 2 == 0) {
      baseline_ns += timed(baseline, i);
      system_ns += timed(system, i);
    } else {
      system_ns += timed(system, i);
      baseline_ns += timed(baseline, i);
    }
    ++i;
  }
  set_pair_counters(state, names, baseline_ns, system_ns);
}

// The console table, then the ratios: for each benchmark with a "ratio" counter the median over
// its repetitions, "NAME LABEL = MEDIAN (median of N, range MIN .. MAX)", and for each compare()
// the median time of one benchmark over that of another, "TITLE, LABEL: RATIO".
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // label: what the ratio divides, e.g. "system / baseline"; names are padded to name_width.
  explicit RatioReporter(std::string label, int name_width = 0);
  // Reports the benchmark named `ours` against the one named `theirs`, timed apart.
  void compare(std::string title, std::string ours, std::string theirs);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

private:
  struct Comparison {
    std::string title, ours, theirs;
  };
  std::string label_;
  int name_width_;
  std::vector<Comparison> comparisons_;
  std::map<std::string, std::vector<double>> ratios_, times_;
};

}  // namespace qvbench
