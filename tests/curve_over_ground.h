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
