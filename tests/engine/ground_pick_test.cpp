// The ground under the pointer: many poses over the noise terrain against a
// brute-force reference, and a table of hand-made grounds.
#include "engine/terrain/GLterrain.h"
#include "foundation/math/Tables.h"
#include "noise_ground.h"
#include "start_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kLift = 75.0;
const CVec3 kUnset(-1.0f, -2.0f, -3.0f);

// Ray parameters the reference returns besides a hit.
constexpr double kNone = -1.0;
constexpr double kEdgeFace = -2.0;

struct Ray {
    double p0[3], p1[3];
    double At(int axis, double s) const { return p0[axis] + (p1[axis] - p0[axis]) * s; }
    double Length() const { return std::hypot(p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]); }
    // The parameter of the point of the ray nearest to p.
    double Along(const CVec3& p) const
    {
        double num = 0.0, den = 0.0;
        const double q[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            num += (q[a] - p0[a]) * (p1[a] - p0[a]);
            den += (p1[a] - p0[a]) * (p1[a] - p0[a]);
        }
        return num / den;
    }
};

// The ray's height over the lifted ground at s.
double Over(const CGLterrain& t, const Ray& r, double s, double lift)
{
    const CVec3 q(float(r.At(0, s)), float(r.At(1, s)), 0.0f);
    return r.At(2, s) - (double(t.GetHeightAt(q)) + lift);
}

// Brute force: a march in steps of `step` world units through the band of ground
// heights, then bisection of the first step that goes from over the lifted ground
// to on or under it (a ray that starts under it first has to come out). A
// crossing where the ground jumps (the face under the grid's edge) is kEdgeFace.
double Reference(const CGLterrain& t, const Ray& r, double lift, double step)
{
    float lo = t.GetHeightAt(CVec3(1e9f, 1e9f, 0.0f)), hi = lo;
    for (int64_t k = 0; k < t.GetVertexCount(); ++k) {
        lo = std::min(lo, t.GetVertices()[k].z);
        hi = std::max(hi, t.GetVertices()[k].z);
    }
    const double dz = r.p1[2] - r.p0[2];
    double s0 = 0.0, s1 = 1.0;
    for (const double z : {double(lo) + lift, double(hi) + lift}) {
        if (dz == 0.0)
            continue;
        const double s = (z - r.p0[2]) / dz;
        if (dz < 0.0 && z == double(hi) + lift)
            s0 = std::max(s0, s);
        else if (dz < 0.0)
            s1 = std::min(s1, s);
        else if (z == double(hi) + lift)
            s1 = std::min(s1, s);
    }
    const double ds = step / r.Length();
    bool over = s0 > 0.0 || Over(t, r, s0, lift) > 0.0;
    for (double s = s0; s < s1; s += ds) {
        const double next = std::min(s + ds, s1);
        if (Over(t, r, next, lift) > 0.0) {
            over = true;
            continue;
        }
        if (!over)
            continue;
        double a = s, b = next;
        for (int i = 0; i < 80; ++i) {
            const double m = 0.5 * (a + b);
            (Over(t, r, m, lift) > 0.0 ? a : b) = m;
        }
        return Over(t, r, b, lift) < -0.5 ? kEdgeFace : b;
    }
    return kNone;
}

// Every pointer of the grid picked on t from the view and checked against the
// reference: a pick is drawn within a pixel of the pointer, lies on the lifted
// ground, and is never behind the reference's crossing; a pick the reference
// has not found must still lie where the ray meets the ground. Returns the hits.
int CheckPicks(const CGLterrain& t, const PickView& v, int columns, int rows, double step, const std::string& what)
{
    int hits = 0;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const int x = (2 * i + 1) * v.viewport[2] / (2 * columns);
            const int y = (2 * j + 1) * v.viewport[3] / (2 * rows);
            SCOPED_TRACE(what + " pointer " + std::to_string(x) + "," + std::to_string(y));
            Ray r{};
            if (!v.Ray(x, y, r.p0, r.p1)) {
                ADD_FAILURE() << "no ray";
                continue;
            }
            const double ref = Reference(t, r, kLift, step);
            CVec3 p = kUnset;
            const bool picked = t.PickGround(GLPoint{x, y}, v.modelView, v.projection, v.viewport, kLift, p);
            if (!picked) {
                EXPECT_TRUE(ref == kNone || ref == kEdgeFace) << "the reference meets the ground at " << ref;
                EXPECT_EQ(p, kUnset);
                continue;
            }
            ++hits;
            EXPECT_NE(ref, kEdgeFace);
            double px = 0, py = 0;
            EXPECT_TRUE(v.Project(p, px, py));
            EXPECT_LE(std::hypot(px - x, py - y), 1.0) << "drawn at " << px << "," << py;
            EXPECT_NEAR(p.z, double(t.GetHeightAt(p)) + kLift, 1e-3);
            const double s = r.Along(p);
            if (ref >= 0.0) {
                EXPECT_LE((s - ref) * r.Length(), 0.5) << "behind the first crossing";
            }
            if (ref < 0.0 || (ref - s) * r.Length() > 0.5) {
                EXPECT_NEAR(Over(t, r, s, kLift), 0.0, 0.05) << "a crossing the march stepped over";
            }
        }
    }
    return hits;
}

class GroundPick : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitTrigTables(); }
};

// The noise terrain the program makes (1024 x 1024, cell 100), seen from poses 200
// to 3000 above the ground, looking down at various angles and headings.
TEST_F(GroundPick, PicksOnTheNoiseTerrainLieUnderThePointer)
{
    CGLterrain t;
    ASSERT_TRUE(MakeNoiseGround(t));

    uint32_t seed = 12345u;
    auto uniform = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * double(seed >> 8) / double(1u << 24);
    };
    int hits = 0;
    for (int pose = 0; pose < 24; ++pose) {
        const float x = float(uniform(-40000, 40000)), y = float(uniform(-40000, 40000));
        const float z = t.GetHeightAt(CVec3(x, y, 0.0f)) + float(uniform(200, 3000));
        PickView v;
        v.Place(CVec3(x, y, z), CVec3(float(uniform(15, 85)), 0.0f, float(uniform(0, 360))));
        hits += CheckPicks(t, v, 12, 8, 2.0, "pose " + std::to_string(pose));
    }
    EXPECT_GT(hits, 24 * 12 * 8 / 2);
}

// A terrain of w x h vertices in cells of 100 with heights h(row, column).
std::unique_ptr<CGLterrain> Grid(int w, int h, const std::function<float(int, int)>& height)
{
    auto t = std::make_unique<CGLterrain>();
    t->SetGrid(w, h);
    if (!t->AllocArrays())
        return nullptr;
    t->BuildGrid();
    CVec3* v = t->GetVertices();
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            v[int64_t(i) * w + j].z = height(i, j);
    return t;
}

// The view whose middle pointer runs through `target` with the given pitch and
// heading, from `distance` away.
PickView Aimed(const CVec3& target, float pitch, float heading, double distance, float zFar = 1600000.0f)
{
    PickView v(1032, 668, zFar);
    v.Place(CVec3(), CVec3(pitch, 0.0f, heading));
    Ray r{};
    v.Ray(516, 334, r.p0, r.p1);
    const double n = r.Length();
    CVec3 eye = target;
    eye.x -= float((r.p1[0] - r.p0[0]) / n * distance);
    eye.y -= float((r.p1[1] - r.p0[1]) / n * distance);
    eye.z -= float((r.p1[2] - r.p0[2]) / n * distance);
    v.Place(eye, CVec3(pitch, 0.0f, heading));
    return v;
}

// Matrices written out in binary fractions, so that the middle ray runs exactly
// along x = 2000, north from (2000, -2024, 1512) to (2000, 24, 488) (no
// perspective; the near and the far plane at those ends).
PickView AlongX2000()
{
    PickView v;
    const double k = 1.0 / 1024.0;
    const double m[16] = {k, 0, 0, 0, 0, k / 2, k, 0, 0, k, 0, 0, -2000 * k, -500 * k, 1000 * k, 1};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(m, m + 16, v.modelView);
    std::copy(identity, identity + 16, v.projection);
    return v;
}

// The heading, in steps of 45 degrees, whose middle ray runs nearest to the
// direction (dx, dy) on the ground.
float Heading(float pitch, double dx, double dy)
{
    float best = 0.0f;
    double bestDot = -2.0;
    for (int k = 0; k < 8; ++k) {
        PickView v;
        v.Place(CVec3(), CVec3(pitch, 0.0f, 45.0f * float(k)));
        Ray r{};
        v.Ray(516, 334, r.p0, r.p1);
        const double ex = r.p1[0] - r.p0[0], ey = r.p1[1] - r.p0[1];
        const double dot = (ex * dx + ey * dy) / std::hypot(ex, ey) / std::hypot(dx, dy);
        if (dot > bestDot) {
            bestDot = dot;
            best = 45.0f * float(k);
        }
    }
    return best;
}

TEST_F(GroundPick, HandMadeGrounds)
{
    const float crest = 1000.0f;
    // in a 32 x 32 grid, column 16 lies at x = 0 and row 16 at y = 0
    struct Case {
        const char* what;
        std::function<float(int, int)> height;
        PickView view;
        GLPoint pointer;
        bool hit;
        CVec3 expected;  // with the plane's answer when plane is set
        bool plane = false;
        float tolerance = 0.5f;
    } cases[] = {
        {"flat at 0: the plane's answer", [](int, int) { return 0.0f; },
         Aimed(CVec3(300, 200, 75), 60.0f, 20.0f, 2000.0), {200, 500}, true, CVec3(), true},
        {"a ridge the ray just dips under: the ridge, not the ground behind it",
         [&](int, int j) { return j == 16 ? crest : 0.0f; },
         Aimed(CVec3(0.0f, 300.0f, crest + 75.0f - 0.05f), 75.0f, Heading(75.0f, 1, 0), 1500.0), {516, 334}, true,
         CVec3(0.0f, 300.0f, crest + 75.0f)},
        {"a saddle's crest inside one cell, grazed along its low diagonal",
         [&](int i, int j) { return (i + j) % 2 ? crest : 0.0f; },
         Aimed(CVec3(50.0f, 50.0f, crest / 2 + 75.0f - 0.05f), 80.0f, Heading(80.0f, 1, 1), 1500.0), {516, 334}, true,
         CVec3(50.0f, 50.0f, crest / 2 + 75.0f), false, 1.0f},
        {"a pit: over the rim onto its floor",
         [](int i, int j) { return std::abs(i - 16) <= 3 && std::abs(j - 16) <= 3 ? 400.0f : 1000.0f; },
         Aimed(CVec3(200.0f, 0.0f, 475.0f), 35.0f, Heading(35.0f, 1, 0), 1500.0), {516, 334}, true,
         CVec3(200.0f, 0.0f, 475.0f)},
        {"above the horizon", [](int, int) { return 500.0f; }, Aimed(CVec3(0, 0, 1000), 90.0f, 0.0f, 0.0),
         {516, 100}, false, CVec3()},
        {"out over the low ground round the grid", [](int, int) { return 300.0f; },
         Aimed(CVec3(0, 0, 1000), 80.0f, 0.0f, 0.0), {516, 334}, true, CVec3(), true},
        {"out over the low ground, which lies past the far plane", [](int, int) { return 300.0f; },
         Aimed(CVec3(0, 0, 1000), 80.0f, 0.0f, 0.0, 3000.0f), {516, 334}, false, CVec3()},
        {"beside the grid, along its edge, over the low ground round it", [](int, int) { return 500.0f; },
         AlongX2000(), {516, 334}, false, CVec3()},
        {"the face under the grid's edge, met from outside", [](int, int) { return 500.0f; },
         Aimed(CVec3(0, -3000, 300), 88.0f, 0.0f, 0.0), {516, 334}, false, CVec3()},
        {"from under the lifted ground at a plateau's edge: out of it, then onto the low ground",
         [](int i, int) { return i < 16 ? 500.0f : 0.0f; }, Aimed(CVec3(0, -500, 530), 60.0f, 0.0f, 0.0),
         {516, 334}, true, CVec3(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = Grid(32, 32, c.height);
        ASSERT_TRUE(t);
        CVec3 p = kUnset;
        const bool hit = t->PickGround(c.pointer, c.view.modelView, c.view.projection, c.view.viewport, kLift, p);
        EXPECT_EQ(hit, c.hit) << p.x << "," << p.y << "," << p.z;
        if (!hit || !c.hit) {
            EXPECT_EQ(p, kUnset);
            continue;
        }
        CVec3 want = c.expected;
        if (c.plane) {
            ASSERT_TRUE(CGLview::PickOnPlaneD(c.pointer, kLift, c.view.modelView, c.view.projection, c.view.viewport,
                                              want));
        }
        EXPECT_NEAR(p.x, want.x, c.tolerance);
        EXPECT_NEAR(p.y, want.y, c.tolerance);
        EXPECT_NEAR(p.z, want.z, c.tolerance);
        EXPECT_NEAR(p.z, t->GetHeightAt(p) + kLift, 1e-3);
    }
}

// A terrain from a picture (cell size 1): a hill of grey levels, seen from its side.
TEST_F(GroundPick, PicksOnAPictureTerrainLieUnderThePointer)
{
    const int w = 96, h = 64;
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            pixels[size_t(i) * w + j] = uint8_t(std::max(0.0, 250.0 - 6.0 * std::hypot(i - 30.0, j - 50.0)));
    CGLterrain t;
    ASSERT_TRUE(t.PreparePicture("", w, h, 8));
    ASSERT_EQ(t.GetCellSize(), 1.0f);
    ASSERT_TRUE(t.HeightsFromImage(pixels.data(), pixels.size()));
    PickView v;
    v.Place(CVec3(-60.0f, -50.0f, 300.0f), CVec3(55.0f, 0.0f, Heading(55.0f, 62, 48)));
    EXPECT_GT(CheckPicks(t, v, 12, 8, 0.02, "picture"), 12 * 8 / 4);
}

TEST_F(GroundPick, NoGridOrNoRayPicksNothingAndLeavesThePointAlone)
{
    const auto t = Grid(8, 8, [](int, int) { return 10.0f; });
    ASSERT_TRUE(t);
    const PickView v = Aimed(CVec3(0, 0, 85), 45.0f, 0.0f, 500.0);
    CVec3 p = kUnset;
    ASSERT_TRUE(t->PickGround(GLPoint{516, 334}, v.modelView, v.projection, v.viewport, kLift, p));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double zeros[16] = {};
    double nanView[16];
    std::copy(v.modelView, v.modelView + 16, nanView);
    nanView[13] = nan;
    const int noArea[4] = {0, 0, 0, 0};
    struct Case {
        const char* what;
        const double* modelView;
        const double* projection;
        const int* viewport;
    } cases[] = {
        {"singular model-view", zeros, v.projection, v.viewport},
        {"singular projection", v.modelView, zeros, v.viewport},
        {"a NaN in the model-view", nanView, v.projection, v.viewport},
        {"a viewport without area", v.modelView, v.projection, noArea},
    };
    for (const Case& c : cases) {
        p = kUnset;
        EXPECT_FALSE(t->PickGround(GLPoint{516, 334}, c.modelView, c.projection, c.viewport, kLift, p)) << c.what;
        EXPECT_EQ(p, kUnset) << c.what;
    }
    CGLterrain none;
    EXPECT_FALSE(none.PickGround(GLPoint{516, 334}, v.modelView, v.projection, v.viewport, kLift, p));
    EXPECT_EQ(p, kUnset);
    EXPECT_FALSE(t->PickGround(GLPoint{516, 334}, v.modelView, v.projection, v.viewport, nan, p)) << "a NaN lift";
    EXPECT_EQ(p, kUnset);
}

} // namespace
