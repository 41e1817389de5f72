// Runs the shell with a page of its own on the built-in origin that times
// 1,000 sequential calls of a trivial command, and prints what the page
// reports. Needs a display (e.g. xvfb-run -a invoke_bench).
//
// The engine rounds performance.now() to whole milliseconds for such pages,
// too coarse for calls well under one. So the native side also stamps each
// call's arrival with the monotonic clock: as the page makes the calls one
// after another, the time from one arrival to the next is one full round trip
// (page -> native -> page -> native), with microsecond resolution.
#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/generated_manifest.h"

namespace {

using nlohmann::json;

json g_report;
std::vector<gint64> g_arrivals;  // monotonic microseconds, one per `noop` call

int run_bench(const std::filesystem::path& dir) {
    shell::AppBuilder builder;
    builder.engine(shell::make_platform_engine());
    builder.base_dirs({dir / "config", dir / "data", dir / "cache", dir / "downloads", {}});
    builder.invoke_handler([](shell::App& app, const shell::Invocation& call) -> std::optional<shell::CommandReply> {
        if (call.command == "noop") {
            g_arrivals.push_back(g_get_monotonic_time());
            return shell::CommandReply(json(nullptr));
        }
        if (call.command == "report") {
            g_report = call.args;
            app.exit(0);
            return shell::CommandReply(json(nullptr));
        }
        return std::nullopt;
    });
    g_timeout_add_seconds(120, [](gpointer) -> gboolean {
        std::fprintf(stderr, "the page never reported\n");
        std::_Exit(1);
    }, nullptr);
    auto status = std::move(builder).run(shell::generated_manifest());
    if (!status) {
        std::fprintf(stderr, "shell: %s\n", status.error().c_str());
        return 1;
    }
    if (!g_report.is_object() || g_report.contains("error")) {
        std::fprintf(stderr, "page: %s\n", g_report.dump().c_str());
        return 1;
    }
    const int calls = g_report.value("calls", 0);
    if (calls <= 0 || g_arrivals.size() < static_cast<std::size_t>(calls) + 1) {
        std::fprintf(stderr, "only %zu calls arrived\n", g_arrivals.size());
        return 1;
    }
    // The last `calls` intervals: from the last warm-up call to the last timed one.
    std::vector<double> cycles;
    for (std::size_t i = g_arrivals.size() - calls; i < g_arrivals.size(); ++i)
        cycles.push_back(static_cast<double>(g_arrivals[i] - g_arrivals[i - 1]) / 1000.0);
    std::sort(cycles.begin(), cycles.end());
    const auto rank = [&](double p) {  // nearest rank
        const auto r = static_cast<std::size_t>(std::ceil(p / 100.0 * cycles.size()));
        return cycles[std::clamp<std::size_t>(r, 1, cycles.size()) - 1];
    };
    const double median = cycles.size() % 2 == 0 ? (cycles[cycles.size() / 2 - 1] + cycles[cycles.size() / 2]) / 2
                                                  : cycles[cycles.size() / 2];
    double sum = 0;
    for (double c : cycles) sum += c;

    const auto ms = [](const char* key) { return g_report.value(key, 0.0); };
    std::printf("invoke round trip, %d sequential calls of a trivial command\n", calls);
    std::printf("  native clock (us):   median %.3f ms  p99 %.3f ms  min %.3f ms  max %.3f ms  mean %.3f ms\n",
                median, rank(99), cycles.front(), cycles.back(), sum / cycles.size());
    std::printf("  performance.now():   median %.3f ms  p99 %.3f ms  min %.3f ms  max %.3f ms  mean %.3f ms"
                "  (timer step %.3f ms)\n",
                ms("median_ms"), ms("p99_ms"), ms("min_ms"), ms("max_ms"), ms("mean_ms"), ms("timer_resolution_ms"));
    std::printf("  target: median < 0.5 ms: %s\n", median < 0.5 ? "met" : "not met");
    return 0;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/invoke-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = tmpl;
    const int status = run_bench(dir);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
