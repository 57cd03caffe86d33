// A track set that knows its ground: every rule that places or moves dots puts
// them on the ground + 75 (higher where the ground rises beside them), and the
// bed drawn under the curve stands on the ground: its top 0 to 155 over the
// highest ground under it, its sides reaching down to the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "curve_over_ground.h"
#include "relief.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"
#include "track_test_support.h"
#include "work_folder.h"


namespace {

using namespace tracktest;

CVec3 OnGround(float x, float y) { return Pointer(Hills, x, y); }

// The pointer moved over the ground from a to b in steps of `step`, as picks give it.
void Stroke(CSplineDot& set, CVec3 a, CVec3 b, float step = 40.0f) { StrokeOver(set, Hills, a, b, step); }

class TrackOnGround : public ::testing::Test {
protected:
    void SetUp() override { m_Set.SetGround(CTrackGround(Hills, kLift)); }

    // Every dot at its height over the ground, every bed 0 to 155 over the
    // highest ground under it.
    void ExpectOnGround(const std::string& what)
    {
        ASSERT_GT(m_Set.GetHostCount(), 0) << what;
        for (int i = 0; i < m_Set.GetHostCount(); ++i) {
            const TrackHost& h = m_Set.m_Hosts[size_t(i)];
            for (const CVec3& d : h.dots)
                ASSERT_TRUE(DotAtItsHeight(d, Hills)) << what << ": host " << i << " dot " << d.x << ", " << d.y;
            const CurveOverGround c = MeasureBedOverGround(h, Hills);
            EXPECT_GE(c.lowest, 0.0f) << what << ": host " << i;
            EXPECT_LE(c.highest, 155.0f) << what << ": host " << i;
        }
    }
    // The host's dot nearest to p (on the ground plane).
    static size_t Nearest(const TrackHost& h, float x, float y)
    {
        size_t best = 0;
        for (size_t i = 1; i < h.dots.size(); ++i)
            if (std::hypot(h.dots[i].x - x, h.dots[i].y - y) < std::hypot(h.dots[best].x - x, h.dots[best].y - y))
                best = i;
        return best;
    }

    CSplineDot m_Set;
};

TEST_F(TrackOnGround, EveryRuleThatPlacesDotsPutsThemOnTheGround)
{
    struct Case {
        const char* what;
        std::function<void(CSplineDot&)> act;
    };
    const Case cases[] = {
        {"a stroke over the ridge and the valley", [](CSplineDot& s) { Stroke(s, {0, 0, 0}, {3200, 300, 0}); }},
        {"a stroke crossing the valley in one slow frame",
         [](CSplineDot& s) { Stroke(s, {1900, -300, 0}, {3300, -300, 0}, 1400.0f); }},
        {"a stroke whose pointer jumps over the ridge and back",
         [](CSplineDot& s) {
             s.OnMouseMove(OnGround(0, 0), false);
             s.OnMouseDown(true);
             for (const CVec3& p : {CVec3(400, 50, 0), CVec3(800, 100, 0), CVec3(2900, 250, 0), CVec3(3000, 900, 0),
                                    CVec3(3100, 1500, 0), CVec3(1000, 2000, 0), CVec3(600, 2300, 0)})
                 s.OnMouseMove(OnGround(p.x, p.y), true);
             s.OnMouseUp(false);
         }},
        {"a stroke along the ridge's slope", [](CSplineDot& s) { Stroke(s, {1300, -800, 0}, {1400, 1800, 0}); }},
        {"'O'",
         [](CSplineDot& s) {
             Stroke(s, {0, 0, 0}, {3200, 300, 0});
             s.OnMouseMove(s.m_Hosts[0].dots[3], false);
             ASSERT_EQ(s.m_PickedHost, 0);
             s.KeyDown(CSplineDot::kKeyOptimize);
         }},
        {"a dot dragged onto the ridge",
         [](CSplineDot& s) {
             Stroke(s, {0, -600, 0}, {2400, -600, 0});
             const TrackHost& h = s.m_Hosts[0];
             const size_t j = Nearest(h, 1350, -600);
             ASSERT_GT(j, 0u);
             ASSERT_LT(j + 1, h.dots.size());
             s.OnMouseMove(h.dots[j], false);
             s.OnMouseDown(true);
             for (int k = 1; k <= 8; ++k)
                 s.OnMouseMove(OnGround(h.dots[j].x + 15.0f, h.dots[j].y + 10.0f), true);
             s.OnMouseUp(false);
         }},
        {"a stroke merged into another's start",
         [](CSplineDot& s) {
             Stroke(s, {0, 0, 0}, {1000, 200, 0});
             const CVec3 start = s.m_Hosts[0].dots.front();
             Stroke(s, {start.x + 300, start.y + 1500, 0}, start);
             ASSERT_EQ(s.GetHostCount(), 1) << "not merged";
         }},
        {"a stroke merged into another's end across the ridge (the pointer jumps over it)",
         [](CSplineDot& s) {
             Stroke(s, {0, 0, 0}, {1000, 200, 0});
             const CVec3 end = s.m_Hosts[0].dots.back();
             s.OnMouseMove(OnGround(2500, 500), false);
             s.OnMouseDown(true);
             for (float x = 2450; x >= 1850; x -= 50)
                 s.OnMouseMove(OnGround(x, 500 - (2500 - x) * 0.3f), true);
             s.OnMouseMove(end, true);
             s.OnMouseUp(false);
             ASSERT_EQ(s.GetHostCount(), 1) << "not merged";
         }},
        {"a Delete at the crest",
         [](CSplineDot& s) {
             Stroke(s, {700, -900, 0}, {2300, -900, 0});
             const TrackHost& h = s.m_Hosts[0];
             const size_t j = Nearest(h, 1500, -900);
             ASSERT_LT(std::fabs(h.dots[j].x - 1500.0f), 40.0f) << "no dot at the crest";
             const size_t count = h.dots.size();
             s.OnMouseMove(h.dots[j], false);
             ASSERT_EQ(s.m_PickedHost, 0);
             s.KeyDown(CSplineDot::kKeyDelete);
             ASSERT_EQ(s.GetHostCount(), 1);
             ASSERT_LE(s.m_Hosts[0].dots.size(), count + 4);
         }},
        {"a dot dragged over the ridge onto its far side",
         [](CSplineDot& s) {
             // a host bending away from the ridge; its middle dot goes over the crest
             TrackHost host = MakeHost({CVec3(1400, -1200, 0), CVec3(1400, -700, 0), CVec3(1210, -300, 0),
                                        CVec3(1400, 100, 0), CVec3(1400, 600, 0)});
             CTrackGround(Hills, kLift).Settle(host.dots, false);
             s.m_Hosts.push_back(std::move(host));
             const TrackHost& h = s.m_Hosts[0];
             const size_t j = Nearest(h, 1210, -300);
             ASSERT_GT(j, 0u);
             ASSERT_LT(j + 1, h.dots.size());
             const CVec3 from = h.dots[j], p = h.dots[j - 1], n = h.dots[j + 1];
             // as far beyond the neighbours' chord as the rule lets a dot go
             const float cx = n.x - p.x, cy = n.y - p.y, len = std::hypot(cx, cy);
             const float side = ((from.x - p.x) * cy - (from.y - p.y) * cx) / len;
             const CVec3 mid = (p + n) * 0.5f;
             const float to = side > 0.0f ? -175.0f : 175.0f;
             const CVec3 target(mid.x + to * cy / len, mid.y - to * cx / len, 0.0f);
             ASSERT_LT(from.x, 1500.0f);
             ASSERT_GT(target.x, 1500.0f) << "the target is not over the crest";
             // in one slow frame (step by step the rule stops it at the chord)
             s.OnMouseMove(from, false);
             s.OnMouseDown(true);
             s.OnMouseMove(OnGround(target.x, target.y), true);
             s.OnMouseUp(false);
             const auto& d = s.m_Hosts[0].dots;
             ASSERT_TRUE(std::any_of(d.begin(), d.end(), [](const CVec3& q) { return q.x > 1500.0f; }))
                 << "the dot was not dragged";
         }},
        {"a loop closed over the hill",
         [](CSplineDot& s) {
             const CVec3 c(1000, 900, 0);
             s.OnMouseMove(OnGround(c.x + 700, c.y), false);
             s.OnMouseDown(true);
             for (int k = 1; k <= 72; ++k) {
                 const float a = float(k) * 2.0f * float(M_PI) / 72.0f;
                 s.OnMouseMove(OnGround(c.x + 700 * std::cos(a), c.y + 500 * std::sin(a)), true);
             }
             s.OnMouseUp(false);
             ASSERT_EQ(s.GetHostCount(), 1);
             ASSERT_TRUE(s.m_Hosts[0].closed) << "not closed";
         }},
        {"a stroke snapped to the end of the one before",
         [](CSplineDot& s) {
             Stroke(s, {0, 0, 0}, {1200, 0, 0});
             const CVec3 end = s.m_Hosts[0].dots.back();
             Stroke(s, {end.x + 100, end.y + 60, 0}, {end.x + 1800, end.y + 60, 0});
             ASSERT_EQ(s.GetHostCount(), 2);
             // at the ridge's foot (3 in 1): one dot, at one height
             const CVec3 a = s.m_Hosts[1].dots.front(), b = s.m_Hosts[0].dots.back();
             ASSERT_TRUE(a.x == b.x && a.y == b.y) << "not snapped";
             ASSERT_EQ(a.z, b.z) << "a step at the joint";
         }},
    };
    for (const Case& c : cases) {
        m_Set.ClearAll();
        c.act(m_Set);
        ExpectOnGround(c.what);
        for (const TrackHost& h : m_Set.m_Hosts)
            EXPECT_TRUE(h.dirty) << c.what << ": its mesh is to be built again";
    }
}

TEST_F(TrackOnGround, LiveDotsOfAStrokeLieOnTheGround)
{
    m_Set.OnMouseMove(OnGround(0, 0), false);
    m_Set.OnMouseDown(true);
    for (int i = 1; i <= 10; ++i)
        m_Set.OnMouseMove(OnGround(float(i) * 300.0f, 0), true); // far apart: dots between samples
    ASSERT_GE(m_Set.m_LiveDots.size(), 10u);
    for (const CVec3& d : m_Set.m_LiveDots)
        EXPECT_TRUE(DotAtItsHeight(d, Hills)) << d.x << ", " << d.y;
}

// A click on a dot that moves nothing changes nothing: the dots, no undo step,
// nothing to save.
TEST_F(TrackOnGround, APlainClickOnADotChangesNothing)
{
    std::vector<TrackHost> hosts(2);
    hosts[0].dots = Line(0, 0, 5, 12, 190);
    hosts[1].dots = Line(2800, 1500, 95, 10, 300);
    const std::vector<uint8_t> bytes = WriteTrackSet(hosts);
    ASSERT_TRUE(m_Set.LoadFromBytes(bytes.data(), bytes.size()));
    const std::vector<uint8_t> loaded = WriteTrackSet(m_Set.m_Hosts);
    const uint64_t changes = m_Set.ChangeCount();
    for (size_t h = 0; h < 2; ++h) {
        // the pointer near the dot, pressed and let go where it is (no move between)
        const CVec3 dot = m_Set.m_Hosts[h].dots[3];
        const CVec3 near = OnGround(dot.x + 30.0f, dot.y - 20.0f);
        m_Set.OnMouseMove(near, false);
        ASSERT_EQ(m_Set.m_PickedHost, int(h));
        m_Set.OnMouseDown(true);
        m_Set.OnMouseUp(false);
        m_Set.OnMouseMove(near, false);
    }
    EXPECT_EQ(WriteTrackSet(m_Set.m_Hosts), loaded);
    EXPECT_EQ(m_Set.History().StepCount(), 0u);
    EXPECT_EQ(m_Set.ChangeCount(), changes) << "a save would follow";
    EXPECT_FALSE(m_Set.IsModified());
}

// Where the curve through the dots would cut the ridge's crest, dots are added
// on the ground; the ones the rules made keep their place on the ground and
// their order (their heights follow the dot rule, which looks along the track).
TEST_F(TrackOnGround, TheCurveOverACrestGetsDotsOnTheGround)
{
    std::vector<CVec3> dots;
    for (int i = 0; i <= 16; ++i)
        dots.push_back(CVec3(float(i) * 192.0f, 0.0f, 0.0f));
    m_Set.m_Hosts.push_back(MakeHost(dots));
    CTrackGround ground(Hills, kLift);
    TrackHost& h = m_Set.m_Hosts[0];
    ground.PlaceDots(h.dots);
    ASSERT_LT(MeasureBedOverGround(h, Hills).lowest, 0.0f) << "the case does not cut the crest";

    const std::vector<CVec3> placed = h.dots;
    ASSERT_TRUE(ground.Settle(h.dots, false));
    EXPECT_GT(h.dots.size(), placed.size());
    EXPECT_GE(MeasureBedOverGround(h, Hills).lowest, 0.0f);
    size_t k = 0;
    for (const CVec3& d : h.dots)
        if (k < placed.size() && d.x == placed[k].x && d.y == placed[k].y)
            ++k;
    EXPECT_EQ(k, placed.size()) << "a dot of the rules moved or changed its place in the order";
    // settled once, nothing more to do
    EXPECT_FALSE(ground.Settle(h.dots, false));
}

// Random dot lists over sharp ground (creases and crests every few hundred
// units, the ridge and the valley): winding walks with spacings from 20 to 900
// and now and then a jump of several thousand, as a pointer crossing a hill's
// outline gives. Settled, every curve runs within the band; settled again,
// nothing changes.
TEST(TrackGroundSettle, RandomDotListsOverSharpGroundEndInTheBand)
{
    // at half height: slopes up to about 2 in 1 (where a track turns on itself
    // on steeper ones, no height keeps the bed in the band every way round)
    const auto sharp = [](float x, float y) { return 0.5f * Sharp(x, y); };
    const CTrackGround ground(sharp, kLift);
    std::mt19937 rng(78);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int outOfBand = 0, unstable = 0, lists = 0, added = 0;
    float lowest = 1e30f, highest = -1e30f;
    for (int k = 0; k < 400; ++k) {
        TrackHost h;
        h.closed = k % 5 == 4;
        const int count = (h.closed ? 3 : 2) + int(unit(rng) * 28.0f);
        float x = -500.0f + 4000.0f * unit(rng), y = -500.0f + 2500.0f * unit(rng);
        if (h.closed) {
            // a rough ring, its dots at uneven angles (some far apart)
            const float rx = 400.0f + 2000.0f * unit(rng), ry = 400.0f + 2000.0f * unit(rng);
            std::vector<float> angles(static_cast<size_t>(count));
            for (float& a : angles)
                a = 6.2832f * unit(rng);
            std::sort(angles.begin(), angles.end());
            for (float a : angles) {
                const float r = 0.9f + 0.2f * unit(rng);
                h.dots.emplace_back(x + r * rx * std::cos(a), y + r * ry * std::sin(a), 0.0f);
            }
        }
        float heading = 6.2832f * unit(rng);
        for (int i = 0; i < count && !h.closed; ++i) {
            h.dots.emplace_back(x, y, 0.0f);
            const float jump = unit(rng);
            const float step = jump < 0.08f ? 2000.0f + 3000.0f * unit(rng) : 20.0f + 880.0f * unit(rng) * unit(rng);
            heading += (unit(rng) - 0.5f) * 1.6f;
            x += step * std::cos(heading);
            y += step * std::sin(heading);
        }
        const size_t before = h.dots.size();
        ground.Settle(h.dots, h.closed != 0);
        added += int(h.dots.size() - before);
        const CurveOverGround c = MeasureBedOverGround(h, sharp);
        lowest = std::min(lowest, c.lowest);
        highest = std::max(highest, c.highest);
        const bool inBand = c.lowest >= 0.0f && c.highest <= 155.0f;
        outOfBand += !inBand;
        const std::vector<CVec3> settled = h.dots;
        unstable += ground.Settle(h.dots, h.closed != 0) || h.dots != settled;
        ++lists;
        if (!inBand && outOfBand <= 6)
            ADD_FAILURE() << "list " << k << " (" << before << " dots, closed " << int(h.closed) << " now " << settled.size()
                          << "): the curve runs from " << c.lowest << " to " << c.highest << " over the ground";
    }
    EXPECT_EQ(outOfBand, 0) << "of " << lists;
    EXPECT_EQ(unstable, 0) << "settled again, the dots changed";
    std::printf("random lists: lowest %.1f, highest %.1f, %d dots added\n", double(lowest), double(highest), added);
}

// Dots that jump at random over 20 000 units (a damaged or hand-made set): the
// host gains at most 32 768 dots in one settling, however far its dots jump.
TEST(TrackGroundSettle, AHostGainsAtMost32768Dots)
{
    const CTrackGround ground(Sharp, kLift);
    for (int count : {1000, 4000}) {
        std::mt19937 rng(84);
        std::uniform_real_distribution<float> at(-10000.0f, 10000.0f);
        std::vector<CVec3> dots;
        for (int i = 0; i < count; ++i)
            dots.emplace_back(at(rng), at(rng), 0.0f);
        ground.Settle(dots, false);
        EXPECT_EQ(dots.size(), size_t(count) + 32768u) << count << " dots";
    }
}

// A set whose dots lie off the ground (made before the ground was known, or on
// another terrain) comes onto it when loaded, and is saved so; a damaged set
// is read as far as it goes and its file stays as it is until edited.
TEST_F(TrackOnGround, LoadingPutsASetOnTheGround)
{
    WorkFolder folder("ground_load");
    std::vector<TrackHost> hosts(2);
    hosts[0].dots = Line(0, 0, 5, 16, 190);
    for (CVec3& d : hosts[0].dots)
        d.z = -1000.0f;
    for (int i = 0; i < 24; ++i) { // a ring over the hill, high above it
        const float a = float(i) * 2.0f * float(M_PI) / 24.0f;
        hosts[1].dots.emplace_back(900.0f + 700.0f * std::cos(a), 900.0f + 500.0f * std::sin(a), 5000.0f);
    }
    hosts[1].closed = 1;
    // on the ground at its dots, but spanning the valley and the ridge in the air
    hosts.push_back(MakeHost({OnGround(1100, -1500), OnGround(1800, -1500), OnGround(3400, -1500)}));
    const std::vector<uint8_t> bytes = WriteTrackSet(hosts);
    WriteFile("User/Old/hostlist.bin", bytes);

    ASSERT_EQ(m_Set.LoadTrack("Old"), 3);
    ExpectOnGround("loaded");
    for (const TrackHost& h : m_Set.m_Hosts)
        EXPECT_GT(h.mesh.GetIndexCount(), 0) << "the mesh is built on the ground";
    ASSERT_TRUE(m_Set.SaveTrack());
    CSplineDot again;
    ASSERT_EQ(again.LoadTrack("Old"), 3);
    for (const TrackHost& h : again.m_Hosts)
        for (const CVec3& d : h.dots)
            EXPECT_TRUE(DotAtItsHeight(d, Hills)) << "saved on the ground";
    // saved in the band: loaded again, it stays byte for byte
    const std::vector<uint8_t> saved = ReadFile("User/Old/hostlist.bin");
    again.SetGround(CTrackGround(Hills, kLift));
    ASSERT_EQ(again.LoadTrack("Old"), 3);
    EXPECT_EQ(WriteTrackSet(again.m_Hosts), saved);

    // damaged: the complete host is read and put on the ground, the file kept
    std::vector<TrackHost> two(2);
    two[0].dots = hosts[0].dots;
    two[1].dots = hosts[1].dots;
    two[1].closed = 1;
    std::vector<uint8_t> damaged = WriteTrackSet(two);
    damaged.resize(damaged.size() - 20);
    WriteFile("User/Damaged/hostlist.bin", damaged);
    CSplineDot broken;
    broken.SetGround(CTrackGround(Hills, kLift));
    ASSERT_EQ(broken.LoadTrack("Damaged"), 1);
    EXPECT_TRUE(broken.LoadFailed());
    for (const CVec3& d : broken.m_Hosts[0].dots)
        EXPECT_TRUE(DotAtItsHeight(d, Hills));
    EXPECT_FALSE(broken.SaveTrack());
    EXPECT_EQ(ReadFile("User/Damaged/hostlist.bin"), damaged);
}

// Tracks laid along reliefs as a user lays them (a stroke along x at y = 0, then
// the meshes an edit-mode frame builds): at every sample the bed's top lies 0 to
// 155 over the highest ground under it, and at every point of the mesh both
// lower edges of the bed are on or under the ground.
TEST(TrackOnRelief, TheBedStandsOnTheGroundAndItsSidesReachIt)
{
    struct Case {
        const char* what;
        std::function<float(float, float)> ground;
    };
    const Case cases[] = {
        {"along a side slope of 1 in 3", [](float x, float y) { return 500.0f + y / 3.0f + 40.0f * std::sin(x / 700.0f); }},
        {"along a side slope of 1 in 2", [](float x, float y) { return 500.0f + y / 2.0f + 40.0f * std::sin(x / 700.0f); }},
        {"along a side slope of 1 in 1", [](float x, float y) { return 500.0f - y + 40.0f * std::sin(x / 700.0f); }},
        {"along a side slope of 2 in 1", [](float x, float y) { return 500.0f + 2.0f * y + 40.0f * std::sin(x / 700.0f); }},
        {"along a side slope of 4 in 1", [](float x, float y) { return 500.0f - 4.0f * y + 40.0f * std::sin(x / 700.0f); }},
        {"along a side slope of 10 in 1", [](float x, float y) { return 500.0f + 10.0f * y + 40.0f * std::sin(x / 700.0f); }},
        {"across a crest", [](float x, float) { return 900.0f - (x - 130.0f) * (x - 130.0f) / 2000.0f; }},
        {"along a valley floor", [](float x, float y) { return 300.0f + 0.6f * std::fabs(y) + 30.0f * std::sin(x / 500.0f); }},
    };
    for (const Case& c : cases) {
        CSplineDot set;
        set.SetGround(CTrackGround(c.ground, kLift));
        const auto on = [&c](float x) { return CVec3(x, 0.0f, c.ground(x, 0.0f) + kLift); };
        DrawStroke(set, on(-1500.0f), on(1500.0f));
        ASSERT_EQ(set.GetHostCount(), 1) << c.what;
        const TrackHost& h = set.m_Hosts[0];
        for (const CVec3& d : h.dots)
            ASSERT_NEAR(d.y, 0.0f, 0.01f) << c.what << ": the track left its line";
        const CurveOverGround bed = MeasureBedOverGround(h, c.ground);
        EXPECT_GE(bed.lowest, 0.0f) << c.what;
        EXPECT_LE(bed.highest, 155.0f) << c.what;

        set.BuildDirtyMeshes();
        const CTrackMesh& m = h.mesh;
        ASSERT_GT(m.GetIndexCount(), 0) << c.what;
        // the bed's sides: its lower corners lie beyond the top's half width (65)
        int left = 0, right = 0, floating = 0;
        float worst = 0.0f;
        for (size_t i = 0; i < m.m_Positions.size(); ++i) {
            const CVec3& p = m.m_Positions[i];
            if (!(m.m_Colors[i] == CVec3(0.3575f, 0.3575f, 0.3575f)) || std::fabs(p.y) < 66.0f)
                continue;
            (p.y > 0.0f ? left : right) += 1;
            const float over = p.z - c.ground(p.x, p.y);
            floating += over > 0.01f;
            worst = std::max(worst, over);
        }
        EXPECT_GT(left, 1) << c.what;
        EXPECT_GT(right, 1) << c.what;
        EXPECT_EQ(floating, 0) << c.what << ": a lower edge of the bed up to " << worst << " over the ground";
        std::printf("%s: the bed's top %.1f to %.1f over the highest ground under it\n", c.what, double(bed.lowest),
                    double(bed.highest));
    }
}

// Without a ground the rules leave the heights as they make them.
TEST(TrackWithoutGround, KeepsTheRulesHeights)
{
    CSplineDot set;
    std::vector<TrackHost> hosts(1);
    hosts[0].dots = Line(0, 0, 0, 12, 190);
    for (size_t i = 0; i < hosts[0].dots.size(); ++i)
        hosts[0].dots[i].z = float(i) * 10.0f;
    const std::vector<uint8_t> bytes = WriteTrackSet(hosts);
    ASSERT_TRUE(set.LoadFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(set.m_Hosts[0].dots, hosts[0].dots);
}

} // namespace

