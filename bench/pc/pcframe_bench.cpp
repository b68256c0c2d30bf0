// Bytes the presenter sends per frame, and the time it takes to build a frame: when one cell
// changed, when the whole page changed (text and colours), when the whole page changed in one
// colour, and when a window of 60 x 15 cells opened on a backdrop.
#include "presenter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

struct Page {
    std::uint8_t b[pc::pagebytes];
    explicit Page(std::uint8_t ch = 0xDB, std::uint8_t a = 0x1F) {
        for (int i = 0; i < pc::pagebytes; i += 2) {
            b[i] = ch;
            b[i + 1] = a;
        }
    }
    void put(int x, int y, std::uint8_t ch, std::uint8_t a) {
        b[((y - 1) * 80 + x - 1) * 2] = ch;
        b[((y - 1) * 80 + x - 1) * 2 + 1] = a;
    }
};

// Runs frames alternating between two pages and reports the bytes of each frame.
void alternate(benchmark::State& state, const Page& first, const Page& second,
               pc::ColourDepth depth) {
    pc::Presenter presenter(depth);
    pc::Picture a, b;
    a.page = first.b;
    b.page = second.b;
    presenter.frame(a);
    std::size_t bytes = 0, frames = 0;
    bool flip = false;
    for (auto _ : state) {
        std::string out = presenter.frame(flip ? a : b);
        flip = !flip;
        bytes += out.size();
        ++frames;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}

pc::ColourDepth depthof(const benchmark::State& state) {
    return state.range(0) ? pc::ColourDepth::truecolor : pc::ColourDepth::sixteen;
}

void BM_OneCellChanged(benchmark::State& state) {
    Page a, b;
    b.put(40, 12, 'X', 0x1E);
    alternate(state, a, b, depthof(state));
}

void BM_WholePageChanged(benchmark::State& state) {
    std::mt19937 rng(7);
    Page a, b;
    for (int i = 0; i < pc::pagebytes; i += 2) {
        a.b[i] = static_cast<std::uint8_t>(rng() % 95 + 32);
        a.b[i + 1] = static_cast<std::uint8_t>(rng());
        b.b[i] = static_cast<std::uint8_t>(rng() % 95 + 32);
        b.b[i + 1] = static_cast<std::uint8_t>(rng());
    }
    alternate(state, a, b, depthof(state));
}

void BM_WholePageOneColour(benchmark::State& state) {
    Page a('a', 0x1E), b('b', 0x1E);
    alternate(state, a, b, depthof(state));
}

void BM_WindowOpened(benchmark::State& state) {
    Page a, b;
    for (int y = 5; y <= 19; ++y)
        for (int x = 10; x <= 69; ++x) {
            bool edge = y == 5 || y == 19 || x == 10 || x == 69;
            b.put(x, y, edge ? 0xCD : ' ', 0x1F);
        }
    for (int x = 20; x < 50; ++x)
        b.put(x, 8, 'T', 0x1E);
    alternate(state, a, b, depthof(state));
}

BENCHMARK(BM_OneCellChanged)->Arg(0)->Arg(1);
BENCHMARK(BM_WholePageChanged)->Arg(0)->Arg(1);
BENCHMARK(BM_WholePageOneColour)->Arg(0)->Arg(1);
BENCHMARK(BM_WindowOpened)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
