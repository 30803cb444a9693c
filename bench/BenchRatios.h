// A console reporter that, after the usual table, prints each declared pair
// of benchmarks measured in the same run: the project's time, the
// reference's, and reference / project (above 1: the project is faster).
// With --benchmark_repetitions, for benchmarks registered through
// WithFastest, the fastest repetitions are compared, and the medians beside
// them: on a shared machine other work only ever adds time, so the fastest of
// a few runs drifts far less than their median.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// b, which also reports the fastest of its repetitions (aggregate "fastest").
inline benchmark::internal::Benchmark* WithFastest(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics("fastest", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // A line comparing the benchmark named project with the one named
    // reference; label says what is compared.
    void Compare(std::string label, std::string project, std::string reference) {
        pairs_.push_back({std::move(label), std::move(project), std::move(reference)});
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            const bool fastest = aggregate && run.aggregate_name == "fastest";
            const bool median = aggregate && run.aggregate_name == "median";
            if (aggregate && !fastest && !median) continue;
            Entry& e = seconds_[run.run_name.str()];
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (fastest) {
                e.fastest = seconds;
            } else if (median) {
                e.median = seconds;
                e.single = false;
            } else if (e.single) {
                e.median = seconds;  // a single run, or before the aggregates
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %12s %12s %8s %8s\n", "project vs reference (same run)", "project us", "reference us",
                    "ratio", "median");
        for (const Pair& p : pairs_) {
            const auto a = seconds_.find(p.project), b = seconds_.find(p.reference);
            if (a == seconds_.end() || b == seconds_.end()) continue;
            const Entry &x = a->second, &y = b->second;
            // The fastest runs where both have them, else the medians.
            const bool byFastest = x.fastest > 0 && y.fastest > 0;
            const double px = byFastest ? x.fastest : x.median, py = byFastest ? y.fastest : y.median;
            std::printf("%-44s %12.2f %12.2f %8.2f %8.2f\n", p.label.c_str(), px * 1e6, py * 1e6, py / px,
                        y.median / x.median);
        }
    }

private:
    struct Pair {
        std::string label, project, reference;
    };
    struct Entry {
        double fastest = 0, median = 0;
        bool single = true;
    };
    std::vector<Pair> pairs_;
    std::map<std::string, Entry> seconds_;
};
