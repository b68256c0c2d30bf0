// How cheap the toolkit's timed work is. A window opens sideways one step per
// display frame (about 14 ms), so one step (clearing the interior and painting
// the frame and shadow) and the terminal output it causes must take a small
// part of that; the sound queue's handler runs about 500 times a second and
// must be a few instructions when no note starts.
#include "TUI.h"
#include "headless.h"
#include "presenter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A headless PC whose retrace waits may idle for as long as the benchmark runs.
pc::Headless& machine() {
    pc::Headless& h = pc::useheadless();
    h.setidlelimit(1LL << 50);
    return h;
}

// One zoom step of the banner window (2, 2)-(79, 7) with its shadow, at the
// width of step n, on the headless PC (whose retrace wait costs nothing real).
void BM_ZoomStep(benchmark::State& state) {
    machine();
    tui::clear(219, 15, 1);
    tui::Twindow w;
    const int n = static_cast<int>(state.range(0));
    w.init(2 + n, 2, 79 - n, 7, 15, 1, 1, 8);
    for (auto _ : state) {
        w.fill();
        w.border();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ZoomStep)->Arg(0)->Arg(18)->Arg(36);

// A whole zoom of the banner window, with the terminal output of every step
// built as the terminal form does at each retrace: the time and the bytes.
void BM_ZoomPresented(benchmark::State& state) {
    machine();
    std::size_t bytes = 0, zooms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tui::clear(219, 15, 1);
        pc::Presenter presenter;
        pc::Picture p;
        p.page = pc::textpage();
        presenter.frame(p);
        state.ResumeTiming();
        tui::Twindow w;
        w.init(2, 2, 79, 7, 15, 1, 1, 8);
        // Present after each step as the terminal's retrace wait would.
        for (int n = 36; n >= 0; --n) {
            w.init(2 + n, 2, 79 - n, 7, 15, 1, 1, 8);
            w.fill();
            w.border();
            bytes += presenter.frame(p).size();
        }
        ++zooms;
    }
    state.counters["bytes_per_zoom"] = static_cast<double>(bytes) / static_cast<double>(zooms);
    state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(zooms * 37);
}
BENCHMARK(BM_ZoomPresented);

// One timer interrupt of the sound queue while a note is counting down, and
// one that starts a note.
void BM_SoundInterrupt(benchmark::State& state) {
    machine();
    tui::init_sound();
    const bool starting = state.range(0) != 0;
    for (auto _ : state) {
        if (starting) {
            state.PauseTiming();
            tui::backduration = 0;
            tui::submit_sound(440, 1);
            state.ResumeTiming();
        } else {
            tui::backduration = 1000;
        }
        tui::soundsystem();
        benchmark::DoNotOptimize(tui::backduration);
    }
    tui::restore_sound();
}
BENCHMARK(BM_SoundInterrupt)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
