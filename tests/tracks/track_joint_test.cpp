// Tracks that meet: a snapped joint's two end dots at one height over the
// ground, the paths the user laid kept whole by the chain, sets that load as
// they were saved over the ground (the cap on added dots included), and dot
// drags measured in plan.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "curve_over_ground.h"
#include "relief.h"
#include "track_test_support.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"
#include "work_folder.h"

namespace {

using namespace tracktest;
using Height = std::function<float(float, float)>;

CTrackGround GroundOf(const Height& height) { return height ? CTrackGround(height, kLift) : CTrackGround(); }

CVec3 Toward(const CVec3& from, float degrees, float length)
{
    const float a = degrees * float(M_PI) / 180.0f;
    return CVec3(from.x + length * std::cos(a), from.y + length * std::sin(a), 0.0f);
}

// A start and a close without an edit over the ground: the set's file read,
// chained, settled and written back (the meshes built within `budget`, when
// given). Returns the bytes written.
std::vector<uint8_t> StartAndClose(const std::string& name, const Height& ground,
                                   const CTrackMeshBudget* budget = nullptr)
{
    CSplineDot set;
    set.SetGround(GroundOf(ground));
    set.SetMeshBudget(budget);
    set.LoadTrack(name);
    EXPECT_TRUE(set.SaveTrack());
    return ReadFile("User/" + name + "/hostlist.bin");
}

// The hosts, in chain order, as a load of what the save at close writes gives them.
std::vector<TrackHost> Reloaded(const CSplineDot& set)
{
    const std::vector<uint8_t> bytes = WriteTrackSet(set.m_Hosts, true);
    CSplineDot again;
    again.SetGround(set.GetGround());
    EXPECT_TRUE(again.LoadFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(WriteTrackSet(again.m_Hosts, true), bytes) << "changed when loaded";
    return std::move(again.m_Hosts);
}

// Over hills and sharper ridges, a second stroke snapped to the end of the
// first: drawn on from it or started beside it (the chain snaps it at the
// release where the two directions differ by at most 20 degrees, as on the
// hills' gentler slopes), straight on or turning, along side slopes, over a
// crest, in a valley. The two end dots are one dot at one height and both beds
// keep in the band, also once saved and loaded.
TEST(TrackJoint, SnappedEndsStandAtOneHeightWithBothBedsInTheBand)
{
    struct Case {
        const char* what;
        CVec3 from, to; // the first stroke
        CVec3 beside;   // where the second starts from the first's end
        float heading;  // of the second, degrees
    };
    const Case cases[] = {
        {"drawn on straight on, at the ridge's foot", {0, -300, 0}, {1200, -300, 0}, {0, 0, 0}, 0},
        {"started beside it, straight on over rolling ground", {-2500, -1200, 0}, {-800, -1200, 0}, {200, -30, 0}, 5},
        {"started beside it along the ridge's side slope", {1300, -1800, 0}, {1300, -500, 0}, {10, 170, 0}, 90},
        {"drawn on, turning 30 degrees", {-2500, 400, 0}, {-1000, 400, 0}, {0, 0, 0}, 30},
        {"drawn on, turning back 30 degrees", {-2500, 400, 0}, {-1000, 400, 0}, {0, 0, 0}, -30},
        {"drawn on along the ridge's side slope", {1350, -2000, 0}, {1300, -700, 0}, {0, 0, 0}, 95},
        {"drawn on along the hill's side", {100, 200, 0}, {250, 900, 0}, {0, 0, 0}, 110},
        {"drawn on over the crest", {600, -900, 0}, {1500, -900, 0}, {0, 0, 0}, 0},
        {"drawn on in the valley, turning", {1900, 2500, 0}, {2600, 2500, 0}, {0, 0, 0}, 25},
    };
    struct Relief {
        const char* name;
        Height ground;
        bool besideSnaps;
    };
    for (const auto& [relief, ground, besideSnaps] : {Relief{"hills", Hills, true}, Relief{"sharp ridges", Sharp, false}}) {
        for (const Case& c : cases) {
            if (!besideSnaps && !(c.beside == 0.0f))
                continue;
            SCOPED_TRACE(std::string(relief) + ": " + c.what);
            CSplineDot set;
            set.SetGround(GroundOf(ground));
            StrokeOver(set, ground, c.from, c.to);
            ASSERT_EQ(set.GetHostCount(), 1);
            const CVec3 end = set.m_Hosts[0].dots.back();
            const CVec3 start = end + c.beside;
            StrokeOver(set, ground, start, Toward(start, c.heading, 1400.0f));
            ASSERT_EQ(set.GetHostCount(), 2) << "merged or dropped";
            const auto expectJoint = [&ground](const std::vector<TrackHost>& hosts) {
                const CVec3 a = hosts[0].dots.back(), b = hosts[1].dots.front();
                ASSERT_TRUE(a.x == b.x && a.y == b.y) << "not snapped";
                EXPECT_EQ(a.z, b.z) << "a step at the joint";
                for (const TrackHost& h : hosts) {
                    const CurveOverGround bed = MeasureBedOverGround(h, ground);
                    EXPECT_GE(bed.lowest, 0.0f);
                    EXPECT_LE(bed.highest, 155.0f);
                }
            };
            expectJoint(set.m_Hosts);
            expectJoint(Reloaded(set));
        }
    }
}

// The end of an open track nearest to p (in plan).
CVec3 EndNear(const CSplineDot& set, const CVec3& p)
{
    CVec3 best;
    float nearest = 1e30f;
    for (const TrackHost& h : set.m_Hosts)
        for (const CVec3& e : {h.dots.front(), h.dots.back()})
            if (!h.closed && std::hypot(e.x - p.x, e.y - p.y) < nearest) {
                nearest = std::hypot(e.x - p.x, e.y - p.y);
                best = e;
            }
    return best;
}

// The pointer, with the button held, moved along an arc round `centre` from a0
// to a1 degrees.
void Arc(CSplineDot& set, const CVec3& centre, float radius, float a0, float a1)
{
    for (int k = 1; k <= 48; ++k) {
        const float a = (a0 + (a1 - a0) * float(k) / 48.0f) * float(M_PI) / 180.0f;
        set.OnMouseMove(centre + CVec3(radius * std::cos(a), radius * std::sin(a), 0), true);
    }
}

// The paths a user lays by drawing on from a track's end stay one run in the
// chain, each track starting where the one before it ends, whichever end lies
// leftmost: after every release and after a load.
TEST(TrackJoint, ThePathsTheUserLaidStayWhole)
{
    // A stroke drawn on from the end nearest `from` heading `heading` degrees;
    // returns where it was aimed.
    const auto drawOn = [](CSplineDot& set, const CVec3& from, float heading, float length = 1200.0f) {
        const CVec3 end = EndNear(set, from), aim = Toward(end, heading, length);
        DrawStroke(set, end, aim);
        return aim;
    };
    // A stroke drawn on from the end nearest `from` along an arc.
    const auto arcOn = [](CSplineDot& set, const CVec3& from, const CVec3& centre, float radius, float a0, float a1) {
        const CVec3 end = EndNear(set, from);
        set.OnMouseMove(end, false);
        set.OnMouseDown(true);
        Arc(set, centre, radius, a0, a1);
        set.OnMouseUp(false);
    };
    struct Case {
        const char* what;
        int tracks, paths;
        std::function<void(CSplineDot&)> lay;
    };
    const Case cases[] = {
        {"a track heading west, one drawn on from its end turning back east", 2, 1,
         [&](CSplineDot& s) {
             DrawStroke(s, CVec3(0, 0, 0), CVec3(-2000, 0, 0));
             // west, a half circle through north, then east
             const CVec3 from = EndNear(s, CVec3(-2000, 0, 0));
             s.OnMouseMove(from, false);
             s.OnMouseDown(true);
             Arc(s, from + CVec3(0, 400, 0), 400, -90, -270);
             for (float x = 50; x <= 2000; x += 50)
                 s.OnMouseMove(from + CVec3(x, 800, 0), true);
             s.OnMouseUp(false);
         }},
        {"seven strokes drawn on from the last one's end, turning 30 degrees a stroke from west to east", 7, 1,
         [&](CSplineDot& s) {
             CVec3 aim(-1200, 0, 0);
             DrawStroke(s, CVec3(0, 0, 0), aim);
             for (int k = 1; k < 7; ++k)
                 aim = drawOn(s, aim, 180.0f - 30.0f * float(k));
         }},
        {"strokes drawn on from each end in turn, turning 30 degrees a stroke", 6, 1,
         [&](CSplineDot& s) {
             DrawStroke(s, CVec3(0, 0, 0), CVec3(-1200, 0, 0));
             CVec3 aims[2] = {CVec3(0, 0, 0), CVec3(-1200, 0, 0)};
             float headings[2] = {0.0f, 180.0f};
             for (int k = 1; k < 6; ++k) {
                 const int e = k % 2;
                 headings[e] += e ? -30.0f : 30.0f;
                 aims[e] = drawOn(s, aims[e], headings[e], 900.0f);
             }
         }},
        {"a path whose joint is its leftmost point", 2, 1,
         [&](CSplineDot& s) {
             // a quarter circle from north to west, then one on from west to south
             s.OnMouseMove(CVec3(0, 1500, 0), false);
             s.OnMouseDown(true);
             Arc(s, CVec3(0, 0, 0), 1500, 90, 180);
             s.OnMouseUp(false);
             arcOn(s, CVec3(-1500, 0, 0), CVec3(0, 0, 0), 1500, 180, 270);
         }},
        {"two paths, the second's joint the end nearest the first's end", 4, 2,
         [&](CSplineDot& s) {
             DrawStroke(s, CVec3(0, 0, 0), CVec3(1500, 0, 0));
             drawOn(s, CVec3(1500, 0, 0), 0.0f, 1500.0f);
             DrawStroke(s, CVec3(2000, 2000, 0), CVec3(3000, 700, 0));
             drawOn(s, CVec3(3000, 700, 0), -60.0f, 1500.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSplineDot set;
        c.lay(set);
        ASSERT_EQ(set.GetHostCount(), c.tracks) << "merged or dropped";
        const auto joints = [](const std::vector<TrackHost>& hosts) {
            int met = 0;
            for (size_t i = 0; i + 1 < hosts.size(); ++i) {
                const CVec3 a = hosts[i].dots.back(), b = hosts[i + 1].dots.front();
                met += a.x == b.x && a.y == b.y;
            }
            return met;
        };
        EXPECT_EQ(joints(set.m_Hosts), c.tracks - c.paths) << "a path broken by a gap after the release";
        EXPECT_EQ(joints(Reloaded(set)), c.tracks - c.paths) << "a path broken by a gap after a load";
    }
}

// Random sets of open and closed tracks laid end near end, over hills and over
// sharper ridges (and over no ground): after the first start, every later start
// and close leaves the file byte for byte. A set whose tracks have their ends at
// another height (every way round, uncapped) starts the same.
TEST(TrackJoint, SavedSetsLoadAsSavedOverTheGround)
{
    WorkFolder folder("joint_load");
    std::mt19937 rng(88);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int unstable = 0, earlier = 0, sets = 0;
    for (const auto& [relief, ground] :
         {std::pair<const char*, Height>{"no ground", nullptr}, {"hills", Hills}, {"sharp ridges", Sharp}}) {
        for (int n = 0; n < 60; ++n) {
            std::vector<TrackHost> hosts = TracksEndNearEnd(rng, CVec3(-1000, -1500, 0), 4500.0f, 7);
            const std::string name = std::string(relief).substr(0, 1) + std::to_string(n);
            WriteFile("User/" + name + "/hostlist.bin", WriteTrackSet(hosts));
            const std::vector<uint8_t> first = StartAndClose(name, ground);
            const std::vector<uint8_t> second = StartAndClose(name, ground);
            const bool same = second == first && StartAndClose(name, ground) == first;
            unstable += !same;
            EXPECT_TRUE(same) << relief << ": set " << n << " changed at a later start";
        }
        if (!ground)
            continue;
        // Tracks far apart on the ridge's flanks (no chain snaps them), their end
        // dots at their height every way round (uncapped), the others off it,
        // start as with every dot at 0.
        for (int n = 0; n < 20; ++n) {
            std::vector<TrackHost> hosts;
            for (int i = 0; i < 4; ++i)
                hosts.push_back(MakeHost(Line(1000.0f + 1000.0f * u(rng), -6000.0f + 3000.0f * float(i),
                                              360.0f * u(rng), 3 + int(u(rng) * 5.0f), 150.0f + 50.0f * u(rng))));
            const std::string name = std::string(relief).substr(0, 1) + "h" + std::to_string(n);
            WriteFile("User/" + name + "/hostlist.bin", WriteTrackSet(hosts));
            const std::vector<uint8_t> first = StartAndClose(name, ground);
            for (TrackHost& h : hosts)
                for (CVec3* end : {&h.dots.front(), &h.dots.back()})
                    GroundOf(ground).PlaceDot(*end, nullptr, 0);
            WriteFile("User/" + name + "/hostlist.bin", WriteTrackSet(hosts));
            const bool alike = StartAndClose(name, ground) == first;
            earlier += !alike;
            EXPECT_TRUE(alike) << relief << ": set " << n << " starts otherwise from other heights";
        }
    }
    EXPECT_EQ(unstable, 0) << "of " << sets;
    EXPECT_EQ(earlier, 0) << "of " << sets;
}

// Dots that jump at random (a damaged or hand-made set) over sharp ridges: the
// first start adds the most dots the host may gain, and no later start adds more.
TEST(TrackJoint, TheCapOnAddedDotsHoldsAcrossStarts)
{
    WorkFolder folder("joint_cap");
    std::mt19937 rng(84);
    std::uniform_real_distribution<float> at(-10000.0f, 10000.0f);
    std::vector<TrackHost> hosts(1);
    for (int i = 0; i < 1000; ++i)
        hosts[0].dots.emplace_back(at(rng), at(rng), 0.0f);
    const size_t cap = CTrackGround::AddedCap(hosts[0].dots, false);
    WriteFile("User/Jumps/hostlist.bin", WriteTrackSet(hosts));
    const CTrackMeshBudget noMeshes(0); // its mesh is of no matter here
    const std::vector<uint8_t> first = StartAndClose("Jumps", Sharp, &noMeshes);
    EXPECT_EQ(first.size(), 8u + 8u + 12u * (1000u + cap) + 2u) << "not settled to its cap";
    EXPECT_EQ(StartAndClose("Jumps", Sharp, &noMeshes), first) << "grew at the second start";
    EXPECT_EQ(StartAndClose("Jumps", Sharp, &noMeshes), first) << "grew at the third start";
}

// A middle dot of a track along a side slope (where the dots stand higher than
// the pointer's ground + 75) dragged 80 and 150 uphill and downhill: it goes as
// far as the same drag takes it on flat ground, both ways.
TEST(TrackJoint, ADotDragsTheSameUphillAndDownhill)
{
    // How far (across the track, in plan) a drag of `by` in ten moves takes the dot.
    const auto drag = [](const Height& ground, float by) {
        CSplineDot set;
        set.SetGround(CTrackGround(ground, kLift));
        set.m_Hosts.push_back(MakeHost(Line(-600, 0, 0, 9, 150)));
        set.GetGround().PlaceDots(set.m_Hosts[0].dots);
        const CVec3 dot = set.m_Hosts[0].dots[4];
        set.OnMouseMove(Pointer(ground, dot.x, dot.y), false);
        EXPECT_EQ(set.m_PickedDot, dot);
        set.OnMouseDown(true);
        for (int k = 1; k <= 10; ++k)
            set.OnMouseMove(Pointer(ground, dot.x, dot.y + by * float(k) / 10.0f), true);
        const float went = set.m_PickedDot.y - dot.y;
        set.OnMouseUp(false);
        return went;
    };
    const Height flat = [](float, float) { return 500.0f; };
    const Height slope = [](float, float y) { return 500.0f + y; };
    CVec3 dot = Line(-600, 0, 0, 9, 150)[4];
    CTrackGround(slope, kLift).PlaceDot(dot, nullptr, 0);
    ASSERT_GT(dot.z, slope(0, 0) + kLift + 30.0f) << "the dots stand no higher than the pointer";
    for (const float by : {80.0f, 150.0f}) {
        SCOPED_TRACE(by);
        const float onFlat = drag(flat, by);
        EXPECT_GT(onFlat, 60.0f);
        EXPECT_NEAR(drag(slope, by), onFlat, 0.01f) << "uphill";
        EXPECT_NEAR(-drag(slope, -by), onFlat, 0.01f) << "downhill";
    }
}

} // namespace
