// Undo and Redo of track edits, and the save after a change.
// - A Clear taken back and made again on sets of 5 000, 20 000 and 60 000 dots,
//   against loading the same set from its file (each with the meshes built as a
//   frame builds them): the Undo should cost at most 1.5x the load.
// - A one-host step taken back and made again on a 5 000- and a 60 000-dot set:
//   the cost should not grow with the set.
// - The history's memory after 1 000 one-host edits of a 20 000-dot set, against
//   the set's own dots (counters hist_KB, set_dots_KB, steps).
// - The save after a change of a 60 000-dot set: what the render thread does (the
//   step that hands the set's bytes to the writer) against a step that hands
//   nothing, and the writer's own time (write, sync, rename).
// - Frames of an edit with a change every half second on a 60 000-dot set (the
//   change, the meshes built, the save's step): with the save against without it
//   (counters longest_step_us, step_total_ms).
// - Frames around the Undo of a Clear on 60 000 dots: the longest frame against
//   the frames before it (counters longest_ms, before_ms).
// Compare the medians of repetitions.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/scene/TrackAutoSave.h"
#include "foundation/core/Versions.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDotsPerHost = 100;

// Winding hosts of 100 dots, 150 apart, in rows far enough apart not to chain
// into one another.
std::vector<TrackHost> WindingHosts(int dots)
{
    std::vector<TrackHost> hosts(size_t(dots / kDotsPerHost));
    for (size_t h = 0; h < hosts.size(); ++h) {
        const float x0 = float(h % 20) * 20000.0f, y0 = float(h / 20) * 4000.0f;
        for (int i = 0; i < kDotsPerHost; ++i) {
            const float t = float(i);
            hosts[h].dots.emplace_back(x0 + 150.0f * t, y0 + 900.0f * std::sin(t * 0.12f), 40.0f * std::sin(t * 0.05f));
        }
    }
    return hosts;
}

// A working folder of its own holding the set "B<dots>".
class Folder {
public:
    Folder()
    {
        m_old = fs::current_path();
        std::string dir = (fs::temp_directory_path() / "qm_history_bench_XXXXXX").string();
        if (mkdtemp(dir.data()))
            m_path = dir;
        fs::current_path(m_path);
    }
    ~Folder()
    {
        std::error_code ec;
        fs::current_path(m_old, ec);
        fs::remove_all(m_path, ec);
    }
    std::string Set(int dots)
    {
        const std::string name = "B" + std::to_string(dots);
        fs::create_directories("User/" + name);
        CSplineDot set;
        set.m_Hosts = WindingHosts(dots);
        set.m_Name = name;
        set.SaveTrack();
        return name;
    }

private:
    fs::path m_old, m_path;
};

void Quiet()
{
    CVersions::EnableLog(false);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_LoadFromFile(benchmark::State& state)
{
    Quiet();
    Folder folder;
    const std::string name = folder.Set(int(state.range(0)));
    for (auto _ : state) {
        CSplineDot set;
        set.LoadTrack(name);
        benchmark::DoNotOptimize(set.m_Hosts.data());
    }
}
BENCHMARK(BM_LoadFromFile)->Arg(5000)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Undo then Redo of the set's last step, each with the meshes built again;
// range(1): 0 times the Undo, 1 the Redo.
void TimeUndoRedo(benchmark::State& state, CSplineDot& set)
{
    for (auto _ : state) {
        auto start = Clock::now();
        set.Undo();
        set.BuildDirtyMeshes();
        const double undo = Seconds(start);
        start = Clock::now();
        set.Redo();
        set.BuildDirtyMeshes();
        const double redo = Seconds(start);
        state.SetIterationTime(state.range(1) == 0 ? undo : redo);
    }
    state.SetLabel(state.range(1) == 0 ? "undo" : "redo");
}

// range(1): 0 times the Undo of the Clear (with the meshes built again), 1 its Redo.
void BM_ClearTakenBack(benchmark::State& state)
{
    Quiet();
    Folder folder;
    const std::string name = folder.Set(int(state.range(0)));
    CSplineDot set;
    set.LoadTrack(name);
    set.ClearByUser();
    TimeUndoRedo(state, set);
}
BENCHMARK(BM_ClearTakenBack)
    ->ArgsProduct({{5000, 20000, 60000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// A Delete in one host of the set; range(1) as above.
void BM_OneHostStepTakenBack(benchmark::State& state)
{
    Quiet();
    CSplineDot set;
    set.m_Hosts = WindingHosts(int(state.range(0)));
    set.BuildDirtyMeshes();
    const CVec3 dot = set.m_Hosts[5].dots[40];
    set.OnMouseMove(dot, false);
    set.KeyDown(CSplineDot::kKeyDelete);
    set.BuildDirtyMeshes();
    TimeUndoRedo(state, set);
}
BENCHMARK(BM_OneHostStepTakenBack)
    ->ArgsProduct({{5000, 60000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// 1 000 edits, each of one host (a dot dragged, a dot deleted or a host
// smoothed), through the set's input functions.
void BM_HistoryMemory(benchmark::State& state)
{
    Quiet();
    const int dots = int(state.range(0));
    size_t bytes = 0, steps = 0, setDots = 0;
    for (auto _ : state) {
        CSplineDot set;
        set.m_Hosts = WindingHosts(dots);
        set.BuildDirtyMeshes();
        std::mt19937 rng(3);
        for (int e = 0; e < 1000; ++e) {
            TrackHost& h = set.m_Hosts[rng() % set.m_Hosts.size()];
            const CVec3 dot = h.dots[1 + rng() % (h.dots.size() - 2)];
            set.OnMouseMove(dot, false);
            switch (e % 3) {
            case 0:
                set.OnMouseDown(true);
                set.OnMouseMove(dot + CVec3(0.0f, 30.0f, 0.0f), true);
                set.OnMouseUp(false);
                break;
            case 1: set.KeyDown(CSplineDot::kKeyDelete); break;
            default: set.KeyDown(CSplineDot::kKeyOptimize); break;
            }
        }
        bytes = set.History().Bytes();
        steps = set.History().StepCount();
        setDots = 0;
        for (const TrackHost& h : set.m_Hosts)
            setDots += h.dots.size();
    }
    state.counters["hist_KB"] = double(bytes) / 1024.0;
    state.counters["steps"] = double(steps);
    state.counters["set_dots_KB"] = double(setDots * sizeof(CVec3)) / 1024.0;
}
BENCHMARK(BM_HistoryMemory)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The render thread's step of the save: range(0) 1 hands the set's bytes to the
// writer (after a change, the gap since the last hand-over passed), 0 has nothing
// to hand.
void BM_SaveStepOnRenderThread(benchmark::State& state)
{
    Quiet();
    Folder folder;
    uint64_t now = 0;
    CTrackAutoSave save([&now] { return now; });
    CSplineDot set;
    set.m_Name = "S";
    set.m_Hosts = WindingHosts(60000);
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 1) {
            set.OnMouseMove(set.m_Hosts[0].dots[50], false);
            set.KeyDown(CSplineDot::kKeyOptimize); // a change
            now += CTrackAutoSave::kGapMs;
        } else {
            now += 10;
        }
        save.WaitIdle();
        state.ResumeTiming();
        save.Step(set);
    }
    save.WaitIdle();
    state.SetLabel(state.range(0) == 1 ? "hands the bytes" : "nothing to hand");
}
BENCHMARK(BM_SaveStepOnRenderThread)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(20);

// 600 frames of 1/60 s on the test's clock, a host smoothed every 30th (a change
// every half second), each frame building the dirty meshes; range(0) 1 adds the
// save's step (its writer writing meanwhile), 0 leaves it out.
void BM_SaveShareOfFrames(benchmark::State& state)
{
    Quiet();
    Folder folder;
    const bool saving = state.range(0) == 1;
    double stepMax = 0.0, stepTotal = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        uint64_t now = 0;
        CTrackAutoSave save([&now] { return now; });
        CSplineDot set;
        set.m_Name = "S";
        set.m_Hosts = WindingHosts(60000);
        set.BuildDirtyMeshes();
        state.ResumeTiming();
        for (int frame = 0; frame < 600; ++frame) {
            now = uint64_t(frame) * 1000 / 60;
            if (frame % 30 == 0) {
                set.OnMouseMove(set.m_Hosts[size_t(frame / 30)].dots[50], false);
                set.KeyDown(CSplineDot::kKeyOptimize);
            }
            set.BuildDirtyMeshes();
            if (saving) {
                const auto start = Clock::now();
                save.Step(set);
                const double step = Seconds(start);
                stepTotal += step;
                stepMax = std::max(stepMax, step);
            }
        }
        state.PauseTiming();
        save.WaitIdle();
        state.ResumeTiming();
    }
    if (saving) {
        state.counters["longest_step_us"] = stepMax * 1e6;
        state.counters["step_total_ms"] = stepTotal * 1e3 / double(state.iterations());
    }
    state.SetLabel(saving ? "with the save" : "without it");
}
BENCHMARK(BM_SaveShareOfFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Frames of a 60 000-dot set after a Clear: 20 frames before the Undo, the frame
// of the Undo, 20 after; each frame builds the dirty meshes and steps the save.
void BM_UndoOfClearFrames(benchmark::State& state)
{
    Quiet();
    Folder folder;
    const std::string name = folder.Set(60000);
    double longest = 0.0, before = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        uint64_t now = 0;
        CTrackAutoSave save([&now] { return now; });
        CSplineDot set;
        set.LoadTrack(name);
        set.m_Name = "Saved"; // the save writes elsewhere: the next iteration loads the set again
        set.ClearByUser();
        state.ResumeTiming();
        std::vector<double> frames;
        for (int frame = 0; frame < 41; ++frame) {
            now = uint64_t(frame) * 1000 / 60;
            const auto start = Clock::now();
            if (frame == 20)
                set.Undo();
            set.BuildDirtyMeshes();
            save.Step(set);
            frames.push_back(Seconds(start));
        }
        state.PauseTiming();
        save.WaitIdle();
        state.ResumeTiming();
        std::vector<double> first(frames.begin(), frames.begin() + 20);
        std::nth_element(first.begin(), first.begin() + 10, first.end());
        before = first[10];
        longest = *std::max_element(frames.begin(), frames.end());
    }
    state.counters["longest_ms"] = longest * 1e3;
    state.counters["before_ms"] = before * 1e3;
}
BENCHMARK(BM_UndoOfClearFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

// The writer's part: the 60 000-dot set written, synced and renamed into place.
void BM_SaveWrite(benchmark::State& state)
{
    Quiet();
    Folder folder;
    CSplineDot set;
    set.m_Name = "S";
    set.m_Hosts = WindingHosts(60000);
    const TrackSaveJob job = set.MakeSaveJob();
    CTrackSaveTarget target;
    for (auto _ : state)
        target.Write(job, CTrackSaveTarget::Kind::AfterChange);
    state.counters["file_KB"] = double(job.bytes.size()) / 1024.0;
}
BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
