#pragma once
// How high a track host's curve runs over a ground, sampled every 10 units along
// the curve its mesh and riders follow, on its own (not through the set's code).
#include "foundation/math/Spline.h"
#include "tracks/SplineDot.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct CurveOverGround {
    float lowest = 1e30f;
    float highest = -1e30f;
};

template <class Height>
CurveOverGround MeasureCurveOverGround(const TrackHost& host, const Height& height)
{
    CurveOverGround out;
    std::vector<CVec3> curve;
    Spline::Generate(curve, host.dots, 10, host.closed != 0);
    for (size_t k = 1; k < curve.size(); ++k) {
        const CVec3 a = curve[k - 1], b = curve[k];
        const int n = std::max(1, int(std::ceil(a.Distance(b) / 10.0f)));
        for (int s = 0; s <= n; ++s) {
            const CVec3 p = a + (b - a) * (float(s) / float(n));
            const float over = p.z - height(p.x, p.y);
            out.lowest = std::min(out.lowest, over);
            out.highest = std::max(out.highest, over);
        }
    }
    return out;
}

// The track's bed along the same curve: its top lies 45 under the curve and is
// 130 wide. How high that top runs over the highest ground under it (at its
// edges, its middle and half way between, square to the curve), every 10 units
// along it.
template <class Height>
CurveOverGround MeasureBedOverGround(const TrackHost& host, const Height& height)
{
    CurveOverGround out;
    std::vector<CVec3> curve;
    Spline::Generate(curve, host.dots, 10, host.closed != 0);
    float sx = 0.0f, sy = 1.0f;
    const auto sample = [&](const CVec3& p) {
        float ground = -1e30f;
        for (float across : {-65.0f, -32.5f, 0.0f, 32.5f, 65.0f})
            ground = std::max(ground, height(p.x + sx * across, p.y + sy * across));
        const float over = p.z - 45.0f - ground;
        out.lowest = std::min(out.lowest, over);
        out.highest = std::max(out.highest, over);
    };
    for (size_t k = 1; k < curve.size(); ++k) {
        const CVec3 a = curve[k - 1], b = curve[k];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float planar = std::sqrt(dx * dx + dy * dy);
        if (planar > 1e-6f) {
            sx = -(b.y - a.y) / planar;
            sy = (b.x - a.x) / planar;
        }
        if (k == 1)
            sample(a);
        const int n = std::max(1, int(std::ceil(a.Distance(b) / 10.0f)));
        for (int s = 1; s <= n; ++s)
            sample(a + (b - a) * (float(s) / float(n)));
    }
    return out;
}

// A dot's height by the rule: the ground + 75, or higher where the ground rises
// under the bed's top (45 under the dot, 65 to either side) so that the top
// is 30 over the highest ground under it; never higher than 30 over the
// highest ground within 65 of the dot (sampled finer than the code does).
template <class Height>
bool DotAtItsHeight(const CVec3& d, const Height& height, float* expected = nullptr)
{
    const float g = height(d.x, d.y);
    float around = g;
    for (int r = 5; r <= 65; r += 5)
        for (int k = 0; k < 256; ++k) {
            const float a = float(k) * 2.0f * float(M_PI) / 256.0f;
            around = std::max(around, height(d.x + float(r) * std::cos(a), d.y + float(r) * std::sin(a)));
        }
    const float least = g + 75.0f, most = std::max(g + 75.0f, around + 45.0f + 30.0f);
    if (expected)
        *expected = most;
    return d.z >= least - 0.5f && d.z <= most + 1.0f;
}
