// The track editor's ground pick on the noise terrain (1024 and 4096): a grid of
// pointers over a 1032 x 668 window from several poses, timed against single
// GetHeightAt calls at random points of the same grid in the same run.
#include <benchmark/benchmark.h>

#include "engine/gl/GLcamera.h"
#include "engine/terrain/GLterrain.h"
#include "foundation/image/ImageFilters.h"
#include "foundation/math/Tables.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1032, kHeight = 668;
constexpr double kLift = 75.0;

struct Pose {
    double modelView[16], projection[16];
    int viewport[4];
};

CGLterrain& Terrain(int n)
{
    static std::map<int, std::unique_ptr<CGLterrain>> terrains;
    auto& t = terrains[n];
    if (!t) {
        t = std::make_unique<CGLterrain>();
        t->SetGrid(n, n);
        t->AllocArrays();
        t->BuildGrid();
        t->GenerateHeights();
        SmoothHeightGridThreaded(5, n, n, t->GetVertices());
    }
    return *t;
}

// Twelve poses 200 to 3000 above the ground, looking 2 to 80 degrees down.
std::vector<Pose> Poses(const CGLterrain& t)
{
    InitTrigTables();
    std::vector<Pose> poses;
    uint32_t seed = 2024u;
    auto uniform = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * double(seed >> 8) / double(1u << 24);
    };
    for (int k = 0; k < 12; ++k) {
        CGLcamera view;
        view.SetPerspective(6.0f, 1600000.0f, kWidth, kHeight);
        const float x = float(uniform(-40000, 40000)), y = float(uniform(-40000, 40000));
        view.SetPosition(CVec3(x, y, t.GetHeightAt(CVec3(x, y, 0.0f)) + float(uniform(200, 3000))));
        view.SetRotation(CVec3(float(uniform(10, 88)), 0.0f, float(uniform(0, 360))));
        view.Update();
        Pose p;
        for (int i = 0; i < 16; ++i) {
            p.modelView[i] = view.GetModelView().GetMatrix()[i];
            p.projection[i] = view.GetProjection().GetMatrix()[i];
        }
        for (int i = 0; i < 4; ++i)
            p.viewport[i] = view.GetViewport()[i];
        poses.push_back(p);
    }
    return poses;
}

// Every iteration: the pointers of a 32 x 20 grid picked from each pose, then
// GetHeightAt at random points of the grid (mostly out of the processor's
// caches), then along one line of the grid (in them). Counters: nanoseconds per
// pick and per lookup of each kind, a pick's cost in lookups of each kind, and
// the share of picks that met the ground.
void BM_GroundPick(benchmark::State& state)
{
    const int n = int(state.range(0));
    const CGLterrain& t = Terrain(n);
    const std::vector<Pose> poses = Poses(t);
    std::vector<CVec3> points, line;
    uint32_t seed = 99u;
    const float half = float(n / 2) * t.GetCellSize();
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = (float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f) * half;
        seed = seed * 1664525u + 1013904223u;
        const float y = (float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f) * half;
        points.emplace_back(x, y, 0.0f);
        line.emplace_back(-20000.0f + 10.0f * float(i), 1234.5f, 0.0f);
    }
    CVec3 out;
    (void)t.PickGround(GLPoint{kWidth / 2, kHeight / 2}, poses[0].modelView, poses[0].projection, poses[0].viewport,
                       kLift, out); // the height band, once

    double pickSeconds = 0.0, lookupSeconds = 0.0, lineSeconds = 0.0;
    int64_t picks = 0, hits = 0, lookups = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const Pose& p : poses)
            for (int x = kWidth / 64; x < kWidth; x += kWidth / 32)
                for (int y = kHeight / 40; y < kHeight; y += kHeight / 20) {
                    hits += t.PickGround(GLPoint{x, y}, p.modelView, p.projection, p.viewport, kLift, out) ? 1 : 0;
                    ++picks;
                }
        auto t1 = std::chrono::steady_clock::now();
        for (const CVec3& q : points)
            sum += t.GetHeightAt(q);
        lookups += int64_t(points.size());
        auto t2 = std::chrono::steady_clock::now();
        for (const CVec3& q : line)
            sum += t.GetHeightAt(q);
        auto t3 = std::chrono::steady_clock::now();
        pickSeconds += std::chrono::duration<double>(t1 - t0).count();
        lookupSeconds += std::chrono::duration<double>(t2 - t1).count();
        lineSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(out);
    const double pickNs = pickSeconds * 1e9 / double(picks), lookupNs = lookupSeconds * 1e9 / double(lookups);
    const double lineNs = lineSeconds * 1e9 / double(lookups);
    state.counters["pick_ns"] = pickNs;
    state.counters["lookup_ns"] = lookupNs;
    state.counters["lookups_per_pick"] = pickNs / lookupNs;
    state.counters["cached_lookup_ns"] = lineNs;
    state.counters["cached_lookups_per_pick"] = pickNs / lineNs;
    state.counters["hit_share"] = double(hits) / double(picks);
}
BENCHMARK(BM_GroundPick)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
