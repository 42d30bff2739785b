// The benchmarks' own main: runs them as usual, then prints the ratios the frame and the fill are judged by,
// from this one run (CPU time; the median when --benchmark_repetitions gives one). The frame's ratio is also
// printed as BM_FrameAgainstCopy measures it, both timed under the same load, and the fill's as
// BM_FillAgainstCopy does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The median of a run's repetitions: the aggregate row when there is one, else worked out from the rows.
struct Median {
    std::vector<double> runs;
    double aggregate = -1.0;

    double value() const
    {
        if (aggregate >= 0.0) return aggregate;
        if (runs.empty()) return -1.0;
        std::vector<double> v = runs;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

struct Times {
    Median ns;
    Median ratio; // a benchmark that works its ratio out itself
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& r : reports) {
            if (r.error_occurred) continue;
            const double ns = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            Times& t = times_[r.run_name.function_name];
            // The other aggregate rows (mean, standard deviation, variation) carry their own ratio: not a ratio.
            auto ratio = r.counters.find("ratio");
            if (r.run_type == Run::RT_Iteration) {
                t.ns.runs.push_back(ns);
                if (ratio != r.counters.end()) t.ratio.runs.push_back(ratio->second.value);
            } else if (r.aggregate_name == "median") {
                t.ns.aggregate = ns;
                if (ratio != r.counters.end()) t.ratio.aggregate = ratio->second.value;
            }
        }
    }

    double ns(const char* name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? -1.0 : it->second.ns.value();
    }
    double own_ratio(const char* name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? -1.0 : it->second.ratio.value();
    }

  private:
    std::map<std::string, Times> times_;
};

void ratio(const char* what, double top, double bottom, double aim)
{
    if (top < 0.0 || bottom <= 0.0) return;
    double r = top / bottom;
    printf("  %-58s %6.2f  (aim: at most %.1f)\n", what, r, aim);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The frame, the copy and the fill all cover the 1018 x 724 window, so per pixel is per iteration.
    const double frame = reporter.ns("BM_RenderFrame"), copy = reporter.ns("BM_FieldViewCopy");
    const double fill = reporter.ns("BM_FullWindowFill"), tick = reporter.ns("BM_MatchTick100ms");
    printf("\nRatios from this run:\n");
    ratio("BM_RenderFrame / BM_FieldViewCopy", frame, copy, 3.0);
    ratio("  the same, in alternating batches (fastest of each)", reporter.own_ratio("BM_FrameAgainstCopy"), 1.0, 3.0);
    ratio("BM_FullWindowFill per pixel / BM_FieldViewCopy per pixel", fill, copy, 2.5);
    ratio("  the same, in alternating batches (fastest of each)", reporter.own_ratio("BM_FillAgainstCopy"), 1.0, 2.5);
    if (tick >= 0.0) printf("  %-58s %6.1f us\n", "BM_MatchTick100ms", tick / 1000.0);
    return 0;
}
