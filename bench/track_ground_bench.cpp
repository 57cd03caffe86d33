// Track sets on the noise terrain (1024): putting a 60 000-dot host on the ground
// and checking its curve, against building its mesh (with the bed's sides down
// to the ground and without); and loading a 60 000-dot set (300 hosts of 200
// dots, the meshes built within the budget) with and without the ground, in one
// run; a stroke's release on that set with and without it; settling dots that
// jump at random over 20 000 units against a hand-laid host of the size they
// end with. Counters: the dots added where the bed would leave the band over
// the ground, and the lowest and highest its top runs over it.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

#include "../tests/noise_ground.h"
#include "foundation/core/Versions.h"
#include "foundation/math/Tables.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"

namespace {

constexpr float kLift = 75.0f;

CGLterrain& Terrain()
{
    static CGLterrain* t = [] {
        InitTrigTables();
        auto* made = new CGLterrain;
        MakeNoiseGround(*made);
        return made;
    }();
    return *t;
}

CTrackGround Ground()
{
    const CGLterrain& t = Terrain();
    return CTrackGround([&t](float x, float y) { return t.GetHeightAt(CVec3(x, y, 0.0f)); }, kLift);
}

// `count` dots 190 apart, winding over the terrain in rows 700 apart, each row
// bending gently; heights 0 (off the ground).
std::vector<CVec3> Winding(int count, float y0 = -44000.0f)
{
    std::vector<CVec3> dots;
    float x = -45000.0f, y = y0, dir = 1.0f;
    for (int i = 0; i < count; ++i) {
        dots.emplace_back(x, y + 120.0f * std::sin(x / 900.0f), 0.0f);
        x += 190.0f * dir;
        if (x > 45000.0f || x < -45000.0f) {
            dir = -dir;
            x += 190.0f * dir;
            y += 700.0f;
        }
    }
    return dots;
}

// Settles a copy of the dots each iteration; returns the dots added.
size_t TimeSettle(benchmark::State& state, const CTrackGround& ground, const std::vector<CVec3>& dots)
{
    size_t added = 0;
    for (auto _ : state) {
        std::vector<CVec3> d = dots;
        ground.Settle(d, false);
        added = d.size() - dots.size();
        benchmark::DoNotOptimize(d.data());
    }
    return added;
}

void BM_SettleHost(benchmark::State& state)
{
    const CTrackGround ground = Ground();
    const std::vector<CVec3> dots = Winding(int(state.range(0)));
    const size_t added = TimeSettle(state, ground, dots);
    std::vector<CVec3> settled = dots;
    ground.Settle(settled, false);
    const CurveClearance c = ground.Measure(settled, false);
    state.counters["dots_added"] = double(added);
    state.counters["added_per_1000"] = 1000.0 * double(added) / double(dots.size());
    state.counters["lowest"] = c.lowest;
    state.counters["highest"] = c.highest;
}
BENCHMARK(BM_SettleHost)->Arg(60000)->Unit(benchmark::kMillisecond);

// The mesh of a settled host, its bed's sides reaching down to the ground
// (ground 1) or not (0); its memory a dot, and how many dots the 256 MB the
// meshes of a scene share then hold.
void BM_BuildHostMesh(benchmark::State& state)
{
    TrackHost host;
    host.dots = Winding(int(state.range(0)));
    const CTrackGround ground = Ground();
    ground.Settle(host.dots, false);
    const CTrackGround* on = state.range(1) ? &ground : nullptr;
    for (auto _ : state) {
        CSplineDotUtil::BuildHostMesh(host, on);
        benchmark::DoNotOptimize(host.mesh.GetVertexCount());
    }
    const double perDot = double(host.mesh.HeldBytes()) / double(host.dots.size());
    state.counters["dots"] = double(host.dots.size());
    state.counters["bytes_per_dot"] = perDot;
    state.counters["dots_in_256MB"] = double(CSplineDotUtil::kMeshBudgetBytes) / perDot;
}
BENCHMARK(BM_BuildHostMesh)->ArgNames({"dots", "ground"})->Args({60000, 0})->Args({60000, 1})->Unit(benchmark::kMillisecond);

// `count` dots at random over 20 000 units square (each a jump from the last).
std::vector<CVec3> Jumps(int count)
{
    std::vector<CVec3> dots;
    uint32_t seed = 84;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < count; ++i)
        dots.emplace_back(-10000.0f + 20000.0f * next(), -10000.0f + 20000.0f * next(), 0.0f);
    return dots;
}

// Settling `count` dots that jump at random (hand 0), against a hand-laid host
// (dots 190 apart, winding) of as many dots as the jumps end with (hand 1).
void BM_SettleJumps(benchmark::State& state)
{
    const CTrackGround ground = Ground();
    std::vector<CVec3> dots = Jumps(int(state.range(0)));
    if (state.range(1)) {
        std::vector<CVec3> settled = dots;
        ground.Settle(settled, false);
        dots = Winding(int(settled.size()));
    }
    const size_t added = TimeSettle(state, ground, dots);
    state.counters["dots"] = double(dots.size());
    state.counters["dots_added"] = double(added);
}
BENCHMARK(BM_SettleJumps)->ArgNames({"count", "hand"})->Args({1000, 0})->Args({1000, 1})->Args({4000, 0})->Args({4000, 1})->Unit(benchmark::kMillisecond);

// 300 hosts of 200 dots, off the ground, far enough apart not to be chained.
const std::vector<uint8_t>& SetBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<TrackHost> hosts(300);
        const std::vector<CVec3> all = Winding(63000);
        for (size_t h = 0; h < hosts.size(); ++h) // 10 dots' gaps between them
            hosts[h].dots.assign(all.begin() + std::ptrdiff_t(h * 210), all.begin() + std::ptrdiff_t(h * 210 + 200));
        return WriteTrackSet(hosts);
    }();
    return bytes;
}

void BM_LoadSet(benchmark::State& state)
{
    CVersions::EnableLog(false);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    const bool onGround = state.range(0) != 0;
    const CTrackGround ground = onGround ? Ground() : CTrackGround();
    const std::vector<uint8_t>& bytes = SetBytes();
    long long dots = 0;
    for (auto _ : state) {
        CSplineDot set;
        set.SetGround(ground);
        set.LoadFromBytes(bytes.data(), bytes.size());
        dots = 0;
        for (const TrackHost& h : set.m_Hosts)
            dots += (long long)h.dots.size();
    }
    state.counters["dots"] = double(dots);
}
BENCHMARK(BM_LoadSet)->ArgName("ground")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The release of a stroke (commit, settling, chaining and snapping over the 300
// hosts) on the loaded 60 000-dot set, with and without the ground and its band;
// each stroke is taken back (untimed) before the next.
void BM_StrokeRelease(benchmark::State& state)
{
    CVersions::EnableLog(false);
    const bool onGround = state.range(0) != 0;
    const std::vector<uint8_t>& bytes = SetBytes();
    CSplineDot set;
    set.SetGround(onGround ? Ground() : CTrackGround());
    set.LoadFromBytes(bytes.data(), bytes.size());
    const CTrackGround ground = Ground();
    auto at = [&ground](float x, float y) {
        CVec3 p(x, y, 0.0f);
        ground.PlaceOnGround(p);
        return p;
    };
    for (auto _ : state) {
        state.PauseTiming();
        set.OnMouseMove(at(-3000.0f, 350.0f), false);
        set.OnMouseDown(true);
        for (int i = 1; i <= 40; ++i)
            set.OnMouseMove(at(-3000.0f + 60.0f * float(i), 350.0f + 25.0f * float(i)), true);
        state.ResumeTiming();
        set.OnMouseUp(false);
        state.PauseTiming();
        set.Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StrokeRelease)->ArgName("ground")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
