// A console reporter that, after the usual table, prints each declared pair
// of benchmarks measured in the same run: the project's time, the
// reference's, and reference / project (above 1: the project is faster).
// With --benchmark_repetitions the medians are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = run.run_name.str();
            Entry& e = seconds_[name];
            if (median || !e.median) {
                e.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                e.median = median;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %12s %12s %8s\n", "project vs reference (same run)", "project us", "reference us", "ratio");
        for (const Pair& p : pairs_) {
            const auto a = seconds_.find(p.project), b = seconds_.find(p.reference);
            if (a == seconds_.end() || b == seconds_.end()) continue;
            std::printf("%-44s %12.2f %12.2f %8.2f\n", p.label.c_str(), a->second.seconds * 1e6,
                        b->second.seconds * 1e6, b->second.seconds / a->second.seconds);
        }
    }

private:
    struct Pair {
        std::string label, project, reference;
    };
    struct Entry {
        double seconds = 0;
        bool median = false;
    };
    std::vector<Pair> pairs_;
    std::map<std::string, Entry> seconds_;
};
