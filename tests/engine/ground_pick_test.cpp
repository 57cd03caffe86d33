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
#include <utility>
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

// Poses from 200 to 3000 above the ground at random places within `range` of the
// middle, looking down at various angles and headings; returns the hits.
int CheckRandomPoses(const CGLterrain& t, uint32_t seed, int poses, double range, const std::string& what)
{
    auto uniform = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * double(seed >> 8) / double(1u << 24);
    };
    int hits = 0;
    for (int pose = 0; pose < poses; ++pose) {
        const float x = float(uniform(-range, range)), y = float(uniform(-range, range));
        const float z = t.GetHeightAt(CVec3(x, y, 0.0f)) + float(uniform(200, 3000));
        PickView v;
        v.Place(CVec3(x, y, z), CVec3(float(uniform(15, 85)), 0.0f, float(uniform(0, 360))));
        hits += CheckPicks(t, v, 12, 8, 2.0, what + " pose " + std::to_string(pose));
    }
    return hits;
}

// The noise terrain the program makes (1024 x 1024, cell 100).
TEST_F(GroundPick, PicksOnTheNoiseTerrainLieUnderThePointer)
{
    CGLterrain t;
    ASSERT_TRUE(MakeNoiseGround(t));
    EXPECT_GT(CheckRandomPoses(t, 12345u, 24, 40000, "noise"), 24 * 12 * 8 / 2);
}

// Heights h(row, column) written through the vertices.
bool SetHeights(CGLterrain& t, const std::function<float(int, int)>& height)
{
    CVec3* v = t.GetVertices();
    if (!v)
        return false;
    for (int i = 0; i < t.GetHeight(); ++i)
        for (int j = 0; j < t.GetWidth(); ++j)
            v[int64_t(i) * t.GetWidth() + j].z = height(i, j);
    return true;
}

// A grid of w x h vertices in cells of 100 (heights not set).
bool MakeGrid(CGLterrain& t, int w, int h)
{
    t.SetGrid(w, h);
    if (!t.AllocArrays())
        return false;
    t.BuildGrid();
    return true;
}

// A terrain of w x h vertices in cells of 100 with heights h(row, column).
std::unique_ptr<CGLterrain> Grid(int w, int h, const std::function<float(int, int)>& height)
{
    auto t = std::make_unique<CGLterrain>();
    if (!MakeGrid(*t, w, h) || !SetHeights(*t, height))
        return nullptr;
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

// Matrices written out in binary fractions (no perspective; the near and the far
// plane at the ray's ends), so that the middle ray runs exactly in the vertical
// plane where world axis 1 - axis is `at`: along `axis` in `direction` (+1 or -1)
// from mid - half to mid + half, falling from zMid + fall * half to zMid - fall *
// half. half and fall are powers of two.
PickView AlongLine(int axis, double at, int direction, double mid, double zMid, double half, double fall)
{
    PickView v;
    const double k = 1.0 / half, d = direction;
    const int across = 1 - axis;
    double m[16] = {};
    m[4 * across + 0] = k; // window x: the distance from the line
    m[12] = -at * k;
    m[4 * 2 + 1] = k; // window y: the height over the ray
    m[4 * axis + 1] = d * fall * k;
    m[13] = -zMid * k - d * fall * k * mid;
    m[4 * axis + 2] = d * k; // depth: along the ray
    m[14] = -d * k * mid;
    m[15] = 1.0;
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(m, m + 16, v.modelView);
    std::copy(identity, identity + 16, v.projection);
    return v;
}

// The middle ray runs exactly along x = 2000, north from (2000, -2024, 1512) to
// (2000, 24, 488).
PickView AlongX2000() { return AlongLine(1, 2000.0, 1, -1000.0, 1000.0, 1024.0, 0.5); }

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

// An odd side (1023) puts the middle column on x = 0 and the grid's last line at
// +51100, as far out as its first: poses all over it and round its edges.
TEST_F(GroundPick, PicksOnAnOddSidedNoiseTerrainLieUnderThePointer)
{
    CGLterrain t;
    ASSERT_TRUE(MakeNoiseGround(t, 1023));
    ASSERT_EQ(t.GetWidth(), 1023);
    int hits = CheckRandomPoses(t, 977u, 4, 53000, "odd");
    // over the first and the last lines, looking out and looking in
    const float edge = 511.0f * t.GetCellSize();
    for (const int axis : {0, 1}) {
        for (const float side : {-1.0f, 1.0f}) {
            for (const float out : {1.0f, -1.0f}) {
                CVec3 target(axis == 0 ? side * edge : 1234.0f, axis == 1 ? side * edge : -1234.0f, 0.0f);
                target.z = t.GetHeightAt(target) + float(kLift);
                const double dx = axis == 0 ? side * out : 0.0, dy = axis == 1 ? side * out : 0.0;
                hits += CheckPicks(t, Aimed(target, 70.0f, Heading(70.0f, dx, dy), 3000.0), 8, 6, 2.0,
                                   "edge " + std::to_string(axis) + (side > 0 ? " last" : " first") +
                                       (out > 0 ? " looking out" : " looking in"));
            }
        }
    }
    EXPECT_GT(hits, (4 * 12 * 8 + 8 * 8 * 6) / 2);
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
        {"a grid below the ground round it: that ground, met before the grid's edge", [](int, int) { return -500.0f; },
         Aimed(CVec3(-1700, 0, 75), 70.0f, Heading(70.0f, 1, 0), 1500.0), {516, 334}, true, CVec3(), true},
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

// Rays exactly in the vertical planes of the grid's first and last rows and
// columns, both ways along each, entering from outside and falling onto it; on
// grids with even and odd sides.
TEST_F(GroundPick, RaysAlongTheGridsFirstAndLastLines)
{
    for (const auto& [w, h] : {std::pair{24, 16}, std::pair{23, 15}}) {
        const auto t = Grid(w, h, [](int i, int j) { return 300.0f + 50.0f * float((5 * i + 3 * j) % 9); });
        ASSERT_TRUE(t);
        for (const int axis : {0, 1}) {
            const int lines = axis == 0 ? h : w; // the lines along `axis` lie across it
            for (const int line : {0, lines - 1}) {
                for (const int direction : {1, -1}) {
                    const std::string what = std::to_string(w) + " x " + std::to_string(h) +
                                             (axis == 0 ? " row " : " column ") + std::to_string(line) +
                                             (direction > 0 ? " forwards" : " backwards");
                    SCOPED_TRACE(what);
                    const double at = double(line - lines / 2) * t->GetCellSize();
                    const PickView v = AlongLine(axis, at, direction, -50.0, 560.0, 2048.0, 0.5);
                    Ray r{};
                    ASSERT_TRUE(v.Ray(516, 334, r.p0, r.p1));
                    ASSERT_EQ(r.p0[1 - axis], at);
                    ASSERT_EQ(r.p1[1 - axis], at);
                    ASSERT_GE(Reference(*t, r, kLift, 1.0), 0.0);
                    EXPECT_EQ(CheckPicks(*t, v, 1, 1, 1.0, what), 1);
                }
            }
        }
    }
}

// Grids lying below the ground round them (GetHeightAt's lowest height, 0 here):
// seen from outside, the rays meet that ground, fall over the grid's edge into it,
// or meet the face under its far edge.
TEST_F(GroundPick, PitGridsAgainstTheReference)
{
    struct Case {
        const char* what;
        float rim, floor;
    } cases[] = {
        {"rim and floor below the ground round it", -100.0f, -600.0f},
        {"a rim above it round a floor below it", 300.0f, -600.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = Grid(32, 32, [&c](int i, int j) {
            const int d = std::min({i, j, 31 - i, 31 - j});
            return d == 0 ? c.rim : c.floor + 40.0f * float((3 * i + 7 * j) % 5);
        });
        ASSERT_TRUE(t);
        int hits = 0, views = 0;
        for (const float heading : {0.0f, 135.0f, 270.0f}) {
            for (const float pitch : {50.0f, 70.0f, 84.0f}) {
                PickView v;
                v.Place(CVec3(), CVec3(pitch, 0.0f, heading));
                Ray r{};
                v.Ray(516, 334, r.p0, r.p1);
                const double dx = r.p1[0] - r.p0[0], dy = r.p1[1] - r.p0[1], n = std::hypot(dx, dy);
                // outside the grid, 2500 back from its middle, 1200 up
                v.Place(CVec3(float(-2500.0 * dx / n), float(-2500.0 * dy / n), 1200.0f), CVec3(pitch, 0.0f, heading));
                hits += CheckPicks(*t, v, 12, 8, 1.0, "heading " + std::to_string(int(heading)) + " pitch " +
                                                          std::to_string(int(pitch)));
                ++views;
            }
        }
        EXPECT_GT(hits, views * 12 * 8 / 3);
    }
}

// A rim 10 above a floor (cell 1): a ray that meets the face under the rim exactly
// where it crosses the grid's edge line, rises out of the ground as the rim falls
// away, then comes down on the floor. Its first contact is the face.
TEST_F(GroundPick, TheFaceUnderARaisedEdgeHidesTheGroundBehindIt)
{
    CGLterrain t;
    ASSERT_TRUE(t.PreparePicture("", 32, 32, 8));
    ASSERT_EQ(t.GetCellSize(), 1.0f);
    ASSERT_TRUE(SetHeights(t, [](int i, int j) { return std::min({i, j, 31 - i, 31 - j}) == 0 ? 10.0f : 0.0f; }));
    for (const int direction : {1, -1}) {
        SCOPED_TRACE(direction > 0 ? "over the first column" : "over the last column");
        // at the edge line (x = -16 or 15) the ray is at 80, 5 under the lifted rim
        const double edge = direction > 0 ? -16.0 : 15.0;
        const PickView v = AlongLine(0, 0.5, direction, edge, 80.0, 64.0, 0.25);
        Ray r{};
        ASSERT_TRUE(v.Ray(516, 334, r.p0, r.p1));
        ASSERT_EQ(r.p0[0], edge - 64.0 * direction);
        ASSERT_EQ(r.p0[2], 96.0);
        ASSERT_EQ(Reference(t, r, kLift, 0.01), kEdgeFace);
        CVec3 p = kUnset;
        EXPECT_FALSE(t.PickGround(GLPoint{516, 334}, v.modelView, v.projection, v.viewport, kLift, p))
            << p.x << "," << p.y << "," << p.z;
        EXPECT_EQ(p, kUnset);
    }
}

// The picks of a grid of pointers: hit or not, and where.
std::vector<std::pair<bool, CVec3>> Picks(const CGLterrain& t, const PickView& v, int columns, int rows)
{
    std::vector<std::pair<bool, CVec3>> picks;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            const GLPoint pointer{(2 * i + 1) * v.viewport[2] / (2 * columns),
                                  (2 * j + 1) * v.viewport[3] / (2 * rows)};
            CVec3 p = kUnset;
            const bool hit = t.PickGround(pointer, v.modelView, v.projection, v.viewport, kLift, p);
            picks.emplace_back(hit, p);
        }
    }
    return picks;
}

// Picks, then new heights, then the same picks again: as on a terrain made with
// the new heights from the start.
TEST_F(GroundPick, PicksAfterTheHeightsChangeAreAsOnAFreshTerrain)
{
    const int w = 96, h = 64;
    // a grey hill of the given top at column cx, row cy
    auto picture = [](int pw, int ph, double top, double cx, double cy) {
        std::vector<uint8_t> pixels(size_t(pw) * ph);
        for (int i = 0; i < ph; ++i)
            for (int j = 0; j < pw; ++j)
                pixels[size_t(i) * pw + j] = uint8_t(std::max(0.0, top - 6.0 * std::hypot(i - cy, j - cx)));
        return pixels;
    };
    const auto low = picture(w, h, 90, 50, 30), high = picture(w, h, 250, 30, 20);
    const auto larger = picture(w + 16, h + 8, 250, 60, 40);
    using Step = std::function<bool(CGLterrain&)>;
    auto heightsFrom = [](const std::vector<uint8_t>& pixels) -> Step {
        return [&pixels](CGLterrain& t) { return t.HeightsFromImage(pixels.data(), pixels.size()); };
    };
    auto applied = [](const std::vector<uint8_t>& pixels, int pw, int ph) -> Step {
        return [&pixels, pw, ph](CGLterrain& t) {
            bool recreated = false;
            return t.ApplyImage(pixels.data(), pixels.size(), pw, ph, 8, recreated);
        };
    };
    auto prepared = [w, h](const Step& then) -> Step {
        return [w, h, then](CGLterrain& t) { return t.PreparePicture("", w, h, 8) && then(t); };
    };
    // heights written through the vertices of a 32 x 32 grid (made first if there is none)
    auto written = [](const std::function<float(int, int)>& height) -> Step {
        return [height](CGLterrain& t) { return (t.GetWidth() > 0 || MakeGrid(t, 32, 32)) && SetHeights(t, height); };
    };
    const auto gentle = [](int i, int j) { return 100.0f + 20.0f * float((i + 2 * j) % 5); };
    const auto hill = [gentle](int i, int j) {
        return gentle(i, j) + float(std::max(0.0, 900.0 - 80.0 * std::hypot(i - 12.0, j - 18.0)));
    };
    const auto sunk = [gentle](int i, int j) { return gentle(i, j) - 700.0f; };

    PickView overPicture;
    overPicture.Place(CVec3(-60.0f, -50.0f, 300.0f), CVec3(55.0f, 0.0f, Heading(55.0f, 62, 48)));
    const PickView overGrid = Aimed(CVec3(0.0f, 0.0f, 300.0f), 60.0f, 30.0f, 3000.0);
    struct Case {
        const char* what;
        Step before, change, fresh;
        const PickView& view;
    } cases[] = {
        {"a picture's heights, then a higher one's", prepared(heightsFrom(low)), heightsFrom(high),
         prepared(heightsFrom(high)), overPicture},
        {"a picture applied, then a higher one of its size", applied(low, w, h), applied(high, w, h),
         applied(high, w, h), overPicture},
        {"a picture applied, then a larger one", applied(low, w, h), applied(larger, w + 16, h + 8),
         applied(larger, w + 16, h + 8), overPicture},
        {"the vertices raised above every height before", written(gentle), written(hill), written(hill), overGrid},
        {"the vertices lowered below every height before", written(gentle), written(sunk), written(sunk), overGrid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGLterrain t, fresh;
        ASSERT_TRUE(c.before(t));
        const auto before = Picks(t, c.view, 16, 10);
        ASSERT_TRUE(c.change(t));
        ASSERT_TRUE(c.fresh(fresh));
        const auto after = Picks(t, c.view, 16, 10), want = Picks(fresh, c.view, 16, 10);
        int moved = 0, hits = 0;
        for (size_t k = 0; k < want.size(); ++k) {
            moved += before[k] != want[k];
            hits += want[k].first;
            EXPECT_EQ(after[k].first, want[k].first) << "pointer " << k;
            EXPECT_EQ(after[k].second, want[k].second) << "pointer " << k;
        }
        EXPECT_GT(moved, int(want.size()) / 8) << "the new heights hardly show";
        EXPECT_GT(hits, int(want.size()) / 2);
    }
}

// Grids longer one way than the other, seen along their long side: rays that fall
// onto the grid near its far short side, and rays that leave across that side.
TEST_F(GroundPick, NonSquareGridsWithRaysLeavingAcrossTheShortSide)
{
    struct Case {
        int w, h;
        double dx, dy; // along the long side
    } cases[] = {{64, 12, 1, 0}, {64, 12, -1, 0}, {12, 64, 0, 1}, {12, 64, 0, -1}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + " towards " +
                                 std::to_string(int(c.dx)) + "," + std::to_string(int(c.dy));
        SCOPED_TRACE(what);
        const auto t = Grid(c.w, c.h, [](int i, int j) { return 200.0f + 60.0f * float((2 * i + 5 * j) % 7); });
        ASSERT_TRUE(t);
        // on the low ground 600 to 700 beyond the far short side
        const double reach = 100.0 * (std::max(c.w, c.h) / 2) + 600.0;
        const CVec3 target(float(c.dx * reach - 50.0 * std::abs(c.dy)), float(c.dy * reach - 50.0 * std::abs(c.dx)),
                           float(kLift));
        const PickView v = Aimed(target, 35.0f, Heading(35.0f, c.dx, c.dy), 3000.0);
        CVec3 p = kUnset, want;
        ASSERT_TRUE(t->PickGround(GLPoint{516, 334}, v.modelView, v.projection, v.viewport, kLift, p));
        ASSERT_TRUE(CGLview::PickOnPlaneD(GLPoint{516, 334}, kLift, v.modelView, v.projection, v.viewport, want));
        EXPECT_NEAR(p.x, want.x, 0.5);
        EXPECT_NEAR(p.y, want.y, 0.5);
        EXPECT_NEAR(p.z, want.z, 1e-3);
        EXPECT_GT(CheckPicks(*t, v, 16, 10, 1.0, what), 16 * 10 / 2);
    }
}

} // namespace
