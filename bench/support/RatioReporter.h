#pragma once
// Console reporter that also prints, for each pair of benchmarks named
// "<base>/<a>" and "<base>/<b>", the ratio of their times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lk::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Each pair is (numerator suffix, denominator suffix), e.g. {"pool", "system"}.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nratios:\n");
        for (const auto& [name, time] : times_) {
            for (const auto& [numerator, denominator] : pairs_) {
                std::string suffix = "/" + numerator;
                if (name.size() <= suffix.size() ||
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix))
                    continue;
                std::string base = name.substr(0, name.size() - suffix.size());
                auto other = times_.find(base + "/" + denominator);
                if (other == times_.end() || other->second == 0) continue;
                std::printf("  %-40s %s/%s = %.3f\n", base.c_str(), numerator.c_str(), denominator.c_str(),
                            time / other->second);
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, double> times_;
};

// Runs the registered benchmarks with the ratio reporter.
inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace lk::bench
