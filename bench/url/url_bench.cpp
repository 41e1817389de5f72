// Parse + serialise throughput of the URL parser, per URL: over realistic
// server addresses and over the WPT inputs (read at run time from
// ../shared/testdata/wpt-url/ or $VELMORA_WPT_URL_DIR).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/server_url.h"
#include "url/url.h"
#include "wpt_data.h"

namespace {

// Every entry must parse, because BM_ParseServerAddresses uses the result without a check. The mix
// covers upper case with a default port, IPv4 and IPv6 hosts, a non-ASCII host, outer spaces and
// dot segments, so the average is not that of plain addresses alone.
const std::vector<std::string> kServerAddresses = {
    "https://mail.company.ru",
    "https://mail.company.ru/",
    "HTTPS://Mail.Company.RU:443/",
    "https://webmail.example-corp.com/owa/",
    "http://10.0.12.5:8080",
    "https://mail.company.ru/velmora/?client=desktop",
    "https://mx1.mail.branch.company.co.uk:8443/mail/inbox",
    "http://localhost:3000/",
    "https://[2001:db8::25]/mail",
    "https://почта.компания.рф",
    "  https://mail.company.ru/#settings  ",
    "https://mail.company.ru/a/../inbox/./today",
};

// Call it after the timing loop, when the iteration count is final. The rate is URLs per second,
// and kInvert turns it over: 12 addresses in 1,000 iterations are 12,000 URLs, and if they took
// 2.4 ms the counter shows 200 ns.
void set_per_url_counters(benchmark::State& state, std::size_t urls_per_iteration) {
    const auto urls = static_cast<double>(urls_per_iteration) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(urls));
    // Shown in seconds with an SI prefix, e.g. "210n" for 210 ns per URL.
    state.counters["time_per_url"] =
        benchmark::Counter(urls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseServerAddresses(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& input : kServerAddresses) {
            std::optional<url::Url> url = url::parse(input);
            // Serialising belongs to the measured work; DoNotOptimize keeps the compiler from
            // dropping a string that nobody reads.
            std::string href = url->href();
            benchmark::DoNotOptimize(href);
        }
    }
    set_per_url_counters(state, kServerAddresses.size());
}
BENCHMARK(BM_ParseServerAddresses);

void BM_ParseTypicalAddress(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<url::Url> url = url::parse("https://mail.company.ru/");
        std::string href = url->href();
        benchmark::DoNotOptimize(href);
    }
    set_per_url_counters(state, 1);
}
BENCHMARK(BM_ParseTypicalAddress);

void BM_NormalizeServerAddresses(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& input : kServerAddresses) {
            // The result is not unwrapped, so a refused address would be timed and counted like an
            // accepted one.
            shell::Result<std::string> result = velmora::normalize_server_url(input);
            benchmark::DoNotOptimize(result);
        }
    }
    set_per_url_counters(state, kServerAddresses.size());
}
BENCHMARK(BM_NormalizeServerAddresses);

void BM_ParseWptInputs(benchmark::State& state) {
    // Reading the file and parsing the bases happen before the timing loop, so neither adds to the
    // figure.
    const std::optional<nlohmann::json> data = wpt::load("urltestdata.json");
    if (!data) {
        state.SkipWithError("urltestdata.json not found (set VELMORA_WPT_URL_DIR)");
        return;
    }
    struct Input {
        std::string text;
        std::optional<url::Url> base;
    };
    std::vector<Input> inputs;
    for (const auto& entry : *data) {
        // The WPT list mixes plain strings, used as remarks, with its test objects.
        if (!entry.is_object()) continue;
        Input input{entry.at("input").get<std::string>(), std::nullopt};
        if (!entry.at("base").is_null()) {
            input.base = url::parse(entry.at("base").get<std::string>());
            // Without its base the case cannot be run as meant, so it is left out of the count
            // too.
            if (!input.base) continue;
        }
        inputs.push_back(std::move(input));
    }
    for (auto _ : state) {
        for (const Input& input : inputs) {
            std::optional<url::Url> url = url::parse(input.text, input.base ? &*input.base : nullptr);
            // Refused inputs are part of the data: they cost parsing time and count as URLs, but
            // have nothing to serialise.
            if (url) {
                std::string href = url->href();
                benchmark::DoNotOptimize(href);
            }
        }
    }
    set_per_url_counters(state, inputs.size());
}
BENCHMARK(BM_ParseWptInputs);

}  // namespace

BENCHMARK_MAIN();
