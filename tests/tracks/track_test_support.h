#pragma once
// Helpers shared by the track tests: hosts, lines of dots, vector checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/math/Vec3.h"
#include "tracks/SplineDot.h"

namespace tracktest {

using Dots = std::vector<CVec3>;

inline TrackHost MakeHost(Dots dots, uint8_t closed = 0, uint8_t dirty = 0)
{
    TrackHost h;
    h.dots = std::move(dots);
    h.closed = closed;
    h.dirty = dirty;
    return h;
}

// Dots from (x0, y0) in the given direction (degrees in the ground plane).
inline Dots Line(float x0, float y0, float degrees, int count, float spacing)
{
    Dots d;
    const double a = degrees * M_PI / 180.0;
    for (int i = 0; i < count; ++i)
        d.emplace_back(x0 + float(i * spacing * std::cos(a)), y0 + float(i * spacing * std::sin(a)), 0.0f);
    return d;
}

// A random set of 2 to `most` tracks in the square of `side` from `corner`: open
// tracks that each start near where the last one ended, either way round, and
// now and then a closed loop somewhere.
template <class Rng>
std::vector<TrackHost> TracksEndNearEnd(Rng& rng, const CVec3& corner, float side, int most)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<TrackHost> hosts;
    CVec3 at = corner + CVec3(side * u(rng), side * u(rng), 0.0f);
    const int count = 2 + int(u(rng) * float(most - 1));
    for (int i = 0; i < count; ++i) {
        if (u(rng) < 0.2f) {
            Dots ring = Line(corner.x + side * u(rng), corner.y + side * u(rng), 0, 3, 400);
            ring.push_back(ring[0] + CVec3(400, 600, 0));
            hosts.push_back(MakeHost(ring, 1));
            continue;
        }
        const CVec3 from = at + CVec3(600.0f * (u(rng) - 0.5f), 600.0f * (u(rng) - 0.5f), 0.0f);
        Dots d = Line(from.x, from.y, 360.0f * u(rng), 2 + int(u(rng) * 8.0f), 150.0f + 100.0f * u(rng));
        at = d.back();
        if (u(rng) < 0.5f)
            std::reverse(d.begin(), d.end());
        hosts.push_back(MakeHost(d));
    }
    return hosts;
}

// The user draws a straight stroke from `from` to `to` (the pointer moved every
// `step` units with the button held) and lets go.
inline void DrawStroke(CSplineDot& set, const CVec3& from, const CVec3& to, float step = 50.0f)
{
    set.OnMouseMove(from, false);
    set.OnMouseDown(true);
    const int n = std::max(1, int(std::ceil(from.Distance(to) / step)));
    for (int i = 1; i <= n; ++i)
        set.OnMouseMove(from + (to - from) * (float(i) / float(n)), true);
    set.OnMouseUp(false);
}

inline void ExpectVec(const CVec3& a, const CVec3& b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Arc length along a rider's cached curve (follower or track camera) up to its place.
template <class Rider>
float Travelled(const Rider& r)
{
    float s = 0.0f;
    for (int i = 0; i < r.GetSegmentIndex(); ++i)
        s += r.GetSegments().lengths[size_t(i)];
    return s + r.GetDistance();
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Writes the bytes at path, making its folders.
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace tracktest
