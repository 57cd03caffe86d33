#pragma once
// Made-up reliefs the track tests lay tracks over, and a stroke over one.
#include <algorithm>
#include <cmath>

#include "foundation/math/Vec3.h"
#include "tracks/SplineDot.h"

namespace tracktest {

constexpr float kLift = 75.0f;

// A sharp ridge along y (slopes of 3) across x = 1500, a round hill at (600, 900)
// and a narrow valley along x = 2600, on ground rolling along y.
inline float Hills(float x, float y)
{
    const float ridge = std::max(0.0f, 900.0f - 3.0f * std::fabs(x - 1500.0f));
    const float hill = 700.0f * std::exp(-((x - 600.0f) * (x - 600.0f) + (y - 900.0f) * (y - 900.0f)) / 90000.0f);
    const float valley = -400.0f * std::exp(-(x - 2600.0f) * (x - 2600.0f) / 8000.0f);
    return 200.0f + ridge + hill + valley + 60.0f * std::sin(y / 170.0f);
}

// Hills with creases and crests every few hundred units.
inline float Sharp(float x, float y)
{
    return Hills(x, y) + 220.0f * std::fabs(std::sin((x + 0.6f * y) / 330.0f)) -
           180.0f * std::fabs(std::sin((y - 0.3f * x) / 410.0f));
}

// The pointer on the ground at (x, y), as a pick gives it.
template <class Height>
CVec3 Pointer(const Height& ground, float x, float y)
{
    return CVec3(x, y, ground(x, y) + kLift);
}

// The pointer pressed on the ground at a, moved over it to b in steps of `step`
// (in plan), let go.
template <class Height>
void StrokeOver(CSplineDot& set, const Height& ground, const CVec3& a, const CVec3& b, float step = 40.0f)
{
    set.OnMouseMove(Pointer(ground, a.x, a.y), false);
    set.OnMouseDown(true);
    const int n = std::max(1, int(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)));
    for (int i = 1; i <= n; ++i) {
        const CVec3 p = a + (b - a) * (float(i) / float(n));
        set.OnMouseMove(Pointer(ground, p.x, p.y), true);
    }
    set.OnMouseUp(false);
}

} // namespace tracktest
