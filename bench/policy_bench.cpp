// Cost of the navigation check and of parsing a typical URL: time per call
// and heap allocations per call.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/navigation_policy.h"
#include "url/url.h"

namespace {
// Counts every allocation in the process through the replaced operator new; relaxed order is
// enough because only the total is read.
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-size request is rounded up to one byte, because malloc(0) may return null, which
    // would be taken for failure.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both delete forms release with free to match the malloc above.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

template <typename Work>
void measure(benchmark::State& state, Work work) {
    const std::size_t before = allocations.load();
    for (auto _ : state) work();
    // Averaged over the timed loop: for example, 300 allocations in 100 iterations report 3 per
    // call.
    state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(allocations.load() - before) /
                                                       static_cast<double>(state.iterations()));
}

void host_allowed_product(benchmark::State& state) {
    measure(state, [] { benchmark::DoNotOptimize(host_allowed("app.quorvi.app")); });
}
void host_allowed_refused(benchmark::State& state) {
    // A refused host is checked against every rule.
    measure(state, [] { benchmark::DoNotOptimize(host_allowed("tracker.example-analytics.com")); });
}
void parse_typical_url(benchmark::State& state) {
    measure(state,
            [] { benchmark::DoNotOptimize(url::parse("https://quorvi.app/app/maps/42?view=tree#node-7")); });
}
// Exercises a host and path that contain non-ASCII UTF-8 bytes.
void parse_idn_url(benchmark::State& state) {
    measure(state, [] {
        benchmark::DoNotOptimize(
            url::parse("https://b\xc3\xbc"
                       "cher.example/k\xc3\xb6ln"));
    });
}

}  // namespace

BENCHMARK(host_allowed_product);
BENCHMARK(host_allowed_refused);
BENCHMARK(parse_typical_url);
BENCHMARK(parse_idn_url);
BENCHMARK_MAIN();
