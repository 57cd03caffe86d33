// The editing rules driven the way the scene drives them: a key, then a press or
// release, then a move to a picked terrain point; every step is followed by what
// an edit-mode frame does to the hosts (dirty meshes are rebuilt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "tracks/SplineDot.h"
#include "track_test_support.h"

namespace {

using namespace tracktest;

// One scripted input or check; its kind decides which of p, key and check RunScript reads. Move
// uses p, Key uses key and Check uses check, while Press and Release only record the current
// point.
struct Step {
    enum Kind { Move, Press, Release, Key, Check } kind;
    CVec3 p;
    int key = 0;
    // Only Check steps call this; every other kind leaves it empty.
    std::function<void(const CSplineDot&)> check = {};
};

// A list of input steps; Drag and Arc emit moves in small steps from the last point.
struct Script {
    std::vector<Step> steps;
    // The last point moved to. Press, Release, Key and Expect record it, and Drag and Arc start
    // from it, so a script should begin with MoveTo.
    CVec3 at;

    // Each builder returns *this so that a case reads as one chain; MoveTo is the only builder
    // that changes at.
    Script& MoveTo(const CVec3& p)
    {
        steps.push_back({Step::Move, p});
        at = p;
        return *this;
    }
    Script& Press()
    {
        steps.push_back({Step::Press, at});
        return *this;
    }
    Script& Release()
    {
        steps.push_back({Step::Release, at});
        return *this;
    }
    Script& Key(int code)
    {
        steps.push_back({Step::Key, at, code});
        return *this;
    }
    // Splits the way to `to` into n = ceil(distance / step) even moves, at least one, so the last
    // move lands exactly on `to`. For example, from (2760, 4500) to (2760, 3060) with step 20 the
    // distance is 1440, giving 72 moves of 20.
    Script& Drag(const CVec3& to, float step)
    {
        const CVec3 from = at;
        const int n = std::max(1, int(std::ceil(from.Distance(to) / step)));
        for (int i = 1; i <= n; ++i)
            MoveTo(from + (to - from) * (float(i) / float(n)));
        return *this;
    }
    // Around centre c at radius r from angle a0 to a1 (degrees), about every step units.
    Script& Arc(const CVec3& c, float r, float a0, float a1, float step)
    {
        // n comes from the arc length over step. From -90 to 200 degrees at r 1000 with step 30:
        // 290 degrees is 5061.5 units, /30 = 168.7, so 169 moves. The point at a0 itself is not
        // emitted, so at should already lie on the circle there.
        const int n = std::max(1, int(std::ceil(std::fabs(a1 - a0) * M_PI / 180.0 * r / step)));
        for (int i = 1; i <= n; ++i) {
            const double a = (a0 + (a1 - a0) * double(i) / n) * M_PI / 180.0;
            MoveTo(c + CVec3(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f));
        }
        return *this;
    }
    // The check runs between the neighbouring steps, after the mesh rebuild that follows the step
    // before it.
    Script& Expect(std::function<void(const CSplineDot&)> f)
    {
        steps.push_back({Step::Check, at, 0, std::move(f)});
        return *this;
    }
};

// Seeds one host of the set: its dots and whether it is closed.
struct HostSpec {
    Dots dots;
    uint8_t closed = 0;
};

// Seeds the hosts, then replays the script as the scene would. `down` carries the button state
// from Press to Release so that each Move is passed as a drag or as a plain move.
void RunScript(const std::vector<HostSpec>& hosts, const Script& script, CSplineDot& set)
{
    for (const HostSpec& h : hosts) {
        TrackHost t;
        t.dots = h.dots;
        t.closed = h.closed;
        // Marking each seeded host dirty lets the rebuild below build all of them before the first
        // input, as a frame would.
        t.dirty = 1;
        set.m_Hosts.push_back(std::move(t));
    }
    set.BuildDirtyMeshes();
    bool down = false;
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const Step& s = script.steps[i];
        // Tags every failure raised inside a check with its step index.
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.kind) {
        case Step::Move:
            set.OnMouseMove(s.p, down);
            break;
        case Step::Press:
            down = true;
            set.OnMouseDown(true);
            break;
        case Step::Release:
            down = false;
            set.OnMouseUp(false);
            break;
        case Step::Key:
            set.KeyDown(s.key);
            break;
        case Step::Check:
            s.check(set);
            break;
        }
        // An edit-mode frame rebuilds dirty meshes after every input; checks therefore see the set
        // as the next frame would draw it.
        set.BuildDirtyMeshes();
        // Stops once an ASSERT has failed, so later steps do not run on a state already known to
        // be wrong.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// x offsets of the live dots from x0 (all on one line).
std::vector<float> LiveOffsets(const CSplineDot& s, float x0)
{
    // Offsets are rounded to thousandths so that exact float comparisons see spacing, not rounding
    // noise: 1104.0003 becomes 1104.
    std::vector<float> v;
    for (const CVec3& d : s.m_LiveDots)
        v.push_back(std::round((d.x - x0) * 1000.0f) / 1000.0f);
    return v;
}

// The point r away from `from` in plan at `degrees` from +x; z is kept.
CVec3 Polar(const CVec3& from, float degrees, float r)
{
    const double a = degrees * M_PI / 180.0;
    return from + CVec3(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f);
}

// Each stroke case starts here, so no seeded host is near enough to be picked.
const CVec3 S(5000, 5000, 0); // a stroke's start, away from every host

// One scenario: its name for traces, the hosts to seed and the script to replay.
struct Case {
    const char* what;
    std::vector<HostSpec> hosts;
    Script script;
};

TEST(TrackEditing, StrokeSimulator)
{
    // Four dots 192 apart along +x: 2000 + 3·192 = 2576, the open end the stroke starts from.
    const Dots endHost = Line(2000, 5000, 0, 4, 192); // open, ends at (2576, 5000)
    const CVec3 end = endHost.back();
    // Five dots 190 apart: 2000 + 4·190 = 2760, the end a stroke runs into.
    const Dots mergeHost = Line(2000, 3000, 0, 5, 190); // ends at (2760, 3000)
    // The inner dots at 1000, 1080 and 1160 are 80 apart, which leaves room to drag the middle one
    // towards its left neighbour.
    const Dots dragHost = {{600, 1000, 0}, {1000, 1000, 0}, {1080, 1000, 0}, {1160, 1000, 0}, {1600, 1000, 0}};
    // The middle dot sits 300 off the chord from (1000, 1000) to (1300, 1000), far enough to be
    // cut back once it is dragged.
    const Dots bowHost = {{600, 1000, 0}, {1000, 1000, 0}, {1150, 1300, 0}, {1300, 1000, 0}, {1700, 1000, 0}};

    std::vector<Case> cases;

    cases.push_back({"a new stroke spaces dots 192 apart, then 144 while near", {},
                     Script()
                         .MoveTo(S)
                         .Press()
                         .MoveTo(S + CVec3(1000, 0, 0))
                         .Expect([](const CSplineDot& s) {
                             // a single-dot stroke is never near: 192 apart
                             EXPECT_EQ(LiveOffsets(s, S.x), (std::vector<float>{0, 192, 384, 576, 768, 960}));
                         })
                         .MoveTo(S + CVec3(1110, 0, 0))
                         .Expect([](const CSplineDot& s) {
                             // within 384 of the inner dot at 768: 144
                             EXPECT_EQ(LiveOffsets(s, S.x).back(), 1104.0f);
                         })
                         .MoveTo(S + CVec3(2000, 0, 0))
                         .Expect([](const CSplineDot& s) {
                             // far from the start and every inner dot: 192 again
                             const auto v = LiveOffsets(s, S.x);
                             // The tail is back to 192 apart: 1296 = 1104 + 192, then +192 for
                             // each dot up to 1872.
                             EXPECT_EQ(std::vector<float>(v.end() - 4, v.end()),
                                       (std::vector<float>{1296, 1488, 1680, 1872}));
                         })
                         .Release()
                         .Expect([](const CSplineDot& s) {
                             // Release turns the live stroke into one open host and empties the
                             // live dots.
                             ASSERT_EQ(s.GetHostCount(), 1);
                             EXPECT_EQ(s.m_Hosts[0].closed, 0);
                             EXPECT_TRUE(s.m_LiveDots.empty());
                         })});

    cases.push_back({"two dots within 768 of the start are near", {},
                     Script()
                         .MoveTo(S)
                         .Press()
                         .MoveTo(S + CVec3(200, 0, 0))
                         .MoveTo(S + CVec3(500, 0, 0))
                         .Expect([](const CSplineDot& s) {
                             // Once two dots exist the next one lies within 768 of the start, so
                             // the spacing drops to 144: 192 + 144 = 336, 336 + 144 = 480.
                             EXPECT_EQ(LiveOffsets(s, S.x), (std::vector<float>{0, 192, 336, 480}));
                         })});

    cases.push_back({"a stroke from an open end adds its second dot at 192", {{endHost}},
                     Script()
                         .MoveTo(end + CVec3(40, 0, 0))
                         .Expect([&](const CSplineDot& s) {
                             // Moving 40 past the end picks that end without any press.
                             EXPECT_EQ(s.m_PickedHost, 0);
                             EXPECT_EQ(s.m_PickedDot, end);
                         })
                         .Press()
                         .Expect([&](const CSplineDot& s) {
                             ASSERT_EQ(s.m_LiveDots.size(), 1u);
                             EXPECT_EQ(s.m_LiveDots[0], end);
                             // The anchor is the dot before the end, so the start direction is the
                             // host's last leg, +x here.
                             EXPECT_EQ(s.m_AnchorDot, endHost[2]);
                             EXPECT_EQ(s.m_StartDir, CVec3(1, 0, 0));
                         })
                         .MoveTo(end + CVec3(191, 0, 0))
                         .Expect([](const CSplineDot& s) { EXPECT_EQ(s.m_LiveDots.size(), 1u); })
                         .MoveTo(end + CVec3(192.5f, 0, 0))
                         .Expect([&](const CSplineDot& s) {
                             ASSERT_EQ(s.m_LiveDots.size(), 2u);
                             EXPECT_EQ(s.m_LiveDots[1], end + CVec3(192, 0, 0));
                         })
                         .Release()
                         .Expect([&](const CSplineDot& s) {
                             ASSERT_EQ(s.GetHostCount(), 2);
                             // The stroke becomes a second host that starts at the end it was
                             // drawn from; the first host is kept.
                             EXPECT_EQ(s.m_Hosts[1].dots.front(), end);
                         })});

    cases.push_back({"moving back along the stroke removes dots and drops a one-dot stroke", {},
                     Script()
                         .MoveTo(S)
                         .Press()
                         .MoveTo(S + CVec3(400, 0, 0))
                         .Expect([](const CSplineDot& s) {
                             EXPECT_EQ(LiveOffsets(s, S.x), (std::vector<float>{0, 192, 384}));
                         })
                         .MoveTo(S + CVec3(250, 0, 0))
                         .Expect([](const CSplineDot& s) {
                             // Moving back to 250 drops the dot at 384.
                             EXPECT_EQ(LiveOffsets(s, S.x), (std::vector<float>{0, 192}));
                         })
                         .MoveTo(S + CVec3(140, 50, 0))
                         .Expect([](const CSplineDot& s) { EXPECT_TRUE(s.m_LiveDots.empty()); })
                         .MoveTo(S + CVec3(600, 0, 0))
                         .Release()
                         .Expect([](const CSplineDot& s) { EXPECT_EQ(s.GetHostCount(), 0); })});

    // The sixth dot of a 1000-unit stroke at 192 spacing (5·192 = 960); the pointer is then swung
    // 300 from it.
    const CVec3 last = S + CVec3(960, 0, 0);
    cases.push_back({"a bend over 35 degrees stops growth until it is back to 29.75", {},
                     Script()
                         .MoveTo(S)
                         .Press()
                         .MoveTo(S + CVec3(1000, 0, 0))
                         .MoveTo(Polar(last, 40, 300))
                         .Expect([](const CSplineDot& s) {
                             // A 40-degree turn sets the bend and stops growth at six dots.
                             EXPECT_EQ(s.m_LiveDots.size(), 6u);
                             EXPECT_EQ(s.m_Bent, 1);
                             EXPECT_NEAR(s.m_BendAngle, 40.0f, 0.01f);
                         })
                         .MoveTo(Polar(last, 32, 300))
                         .Expect([](const CSplineDot& s) {
                             EXPECT_EQ(s.m_LiveDots.size(), 6u);
                             EXPECT_EQ(s.m_Bent, 1);
                         })
                         .MoveTo(Polar(last, 29, 300))
                         .Expect([](const CSplineDot& s) {
                             EXPECT_EQ(s.m_Bent, 0);
                             EXPECT_EQ(s.m_LiveDots.size(), 7u);
                         })});

    cases.push_back({"a bend that never passed 35 degrees does not stop growth", {},
                     Script()
                         .MoveTo(S)
                         .Press()
                         .MoveTo(S + CVec3(1000, 0, 0))
                         .MoveTo(Polar(last, 32, 300))
                         .Expect([](const CSplineDot& s) {
                             // The same 32-degree turn grows the stroke when 35 was never passed.
                             EXPECT_EQ(s.m_Bent, 0);
                             EXPECT_EQ(s.m_LiveDots.size(), 7u);
                         })});

    // S lies on the circle of radius 1000 around this centre at angle -90, so the arcs begin at
    // the stroke's start.
    const CVec3 centre = S + CVec3(0, 1000, 0);
    cases.push_back({"returning to the start closes the stroke at once", {},
                     Script()
                         .MoveTo(S)
                         .Press()
                         .Arc(centre, 1000, -90, 200, 30)
                         .Expect([](const CSplineDot& s) {
                             // After 290 degrees the pointer is still far from the start: no host
                             // yet.
                             EXPECT_EQ(s.GetHostCount(), 0);
                             EXPECT_GT(s.m_LiveDots.size(), 20u);
                         })
                         .Arc(centre, 1000, 200, 266, 30)
                         .Expect([](const CSplineDot& s) {
                             // By 356 degrees the pointer is back near the start and the stroke
                             // closes into one closed host at once, without waiting for Release.
                             ASSERT_EQ(s.GetHostCount(), 1);
                             EXPECT_EQ(s.m_Hosts[0].closed, 1);
                             EXPECT_TRUE(s.m_LiveDots.empty());
                         })
                         .Arc(centre, 1000, 266, 300, 30) // later moves change nothing
                         .Release()
                         .Expect([](const CSplineDot& s) {
                             ASSERT_EQ(s.GetHostCount(), 1);
                             EXPECT_EQ(s.m_Hosts[0].closed, 1);
                             EXPECT_GT(s.m_Hosts[0].dots.size(), 30u);
                         })});

    cases.push_back({"reaching an open host's end merges the stroke into it", {{mergeHost}},
                     Script()
                         .MoveTo(CVec3(2760, 4500, 0))
                         .Press()
                         .Drag(CVec3(2760, 3060, 0), 20)
                         .Expect([&](const CSplineDot& s) {
                             ASSERT_EQ(s.GetHostCount(), 1);
                             const Dots& d = s.m_Hosts[0].dots;
                             // The host's first four dots stay; its fifth lands near the old end,
                             // and the stroke follows reversed so the host now ends at the press
                             // point.
                             EXPECT_EQ(Dots(d.begin(), d.begin() + 4), Dots(mergeHost.begin(), mergeHost.begin() + 4));
                             EXPECT_NEAR(d[4].x, 2760, 1e-3);
                             EXPECT_LT(d[4].y, 3000 + 128);
                             EXPECT_EQ(d.back(), CVec3(2760, 4500, 0));
                             EXPECT_GT(d.size(), 10u);
                             EXPECT_EQ(s.m_Hosts[0].closed, 0);
                             EXPECT_TRUE(s.m_LiveDots.empty());
                         })
                         .Drag(CVec3(2900, 3060, 0), 20)
                         .Release()
                         .Expect([](const CSplineDot& s) { EXPECT_EQ(s.GetHostCount(), 1); })});

    cases.push_back({"dragging an inner dot towards a neighbour stops 44 from it", {{dragHost}},
                     Script()
                         .MoveTo(CVec3(1080, 1100, 0))
                         .Expect([](const CSplineDot& s) {
                             EXPECT_EQ(s.m_PickedHost, 0);
                             EXPECT_EQ(s.m_PickedDot, CVec3(1080, 1000, 0));
                         })
                         .Press()
                         .MoveTo(CVec3(1080, 1000, 0))
                         .Drag(CVec3(1000, 1000, 0), 2)
                         .Expect([](const CSplineDot& s) {
                             const Dots& d = s.m_Hosts[0].dots;
                             EXPECT_NEAR(d[2].x, 1044, 1e-3);
                             EXPECT_EQ(d[2].y, 1000);
                             EXPECT_EQ(d[1], CVec3(1000, 1000, 0));
                             EXPECT_TRUE(s.m_LiveDots.empty());
                         })
                         .Release()});

    // The chord from (1000, 1000) to (1300, 1000) lies on y = 1000, so the pointer's 250 offset at
    // y 1250 is cut to 182.4, giving y 1182.4.
    cases.push_back({"a dragged dot's offset from its neighbours' chord is cut to 182.4", {{bowHost}},
                     Script()
                         .MoveTo(CVec3(1150, 1250, 0))
                         .Press()
                         .MoveTo(CVec3(1150, 1250, 0))
                         .Expect([](const CSplineDot& s) {
                             const CVec3 d = s.m_Hosts[0].dots[2];
                             EXPECT_NEAR(d.x, 1150, 1e-3);
                             EXPECT_NEAR(d.y, 1000 + 182.4, 1e-3);
                             // The picked dot follows the cut position rather than the pointer.
                             EXPECT_EQ(s.m_PickedDot, d);
                         })
                         .MoveTo(CVec3(1150, 1400, 0)) // moving away outside the neighbours: refused
                         .Expect([](const CSplineDot& s) {
                             EXPECT_NEAR(s.m_Hosts[0].dots[2].y, 1000 + 182.4, 1e-3);
                         })});

    // 0x2E is the Delete key code; removing a dot from a two-dot host removes the host and clears
    // the pick.
    cases.push_back({"Delete on a two-dot host removes the host", {{{{1000, 1000, 0}, {1300, 1000, 0}}}},
                     Script()
                         .MoveTo(CVec3(1300, 1010, 0))
                         .Key(0x2E)
                         .Expect([](const CSplineDot& s) {
                             EXPECT_EQ(s.GetHostCount(), 0);
                             EXPECT_EQ(s.m_PickedHost, -1);
                         })});

    cases.push_back({"Delete removes the picked dot", {{{{1000, 1000, 0}, {1300, 1000, 0}, {1600, 1000, 0}}}},
                     Script()
                         .MoveTo(CVec3(1300, 1010, 0))
                         .Key(0x2E)
                         .Expect([](const CSplineDot& s) {
                             ASSERT_EQ(s.GetHostCount(), 1);
                             // Only the middle dot goes; its neighbours stay in order.
                             EXPECT_EQ(s.m_Hosts[0].dots, (Dots{{1000, 1000, 0}, {1600, 1000, 0}}));
                         })});

    // 0x08 is the Backspace key code; the pointer at (1300, 4000) picks the second host.
    cases.push_back({"Backspace removes the picked host",
                     {{Line(1000, 1000, 0, 3, 300)}, {Line(1000, 4000, 0, 3, 300)}},
                     Script()
                         .MoveTo(CVec3(1300, 4000, 0))
                         .Key(0x08)
                         .Expect([](const CSplineDot& s) {
                             ASSERT_EQ(s.GetHostCount(), 1);
                             EXPECT_EQ(s.m_Hosts[0].dots.front(), CVec3(1000, 1000, 0));
                         })
                         .Key(0x08) // nothing picked any more
                         .Expect([](const CSplineDot& s) { EXPECT_EQ(s.GetHostCount(), 1); })});

    // Twenty dots 144 apart (19·144 = 2736 long) are expected to come out as eight.
    cases.push_back({"O smooths and thins the picked host", {{Line(1000, 1000, 0, 20, 144)}},
                     Script()
                         .MoveTo(CVec3(1000, 1000, 0))
                         .Key('O')
                         .Expect([](const CSplineDot& s) { EXPECT_EQ(s.m_Hosts[0].dots.size(), 8u); })});

    // The dot at (0, 0) is 10 from the pointer but is not picked, so Delete leaves both dots.
    cases.push_back({"a dot at the origin cannot be picked", {{{{0, 0, 0}, {300, 0, 0}}}},
                     Script()
                         .MoveTo(CVec3(10, 0, 0))
                         .Key(0x2E)
                         .Expect([](const CSplineDot& s) {
                             EXPECT_EQ(s.m_PickedHost, -1);
                             EXPECT_EQ(s.m_Hosts[0].dots.size(), 2u);
                         })});

    // Every case gets a fresh set, so no hosts or pick carry over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSplineDot set;
        RunScript(c.hosts, c.script, set);
    }
}

// Sets the pick directly, with no move, and expects Optimize to log the new dot count and mark the
// host dirty for the next rebuild.
TEST(TrackEditing, OptimizeKeyLogsTheNewSize)
{
    CSplineDot set;
    TrackHost h;
    h.dots = Line(1000, 1000, 0, 20, 144);
    set.m_Hosts.push_back(std::move(h));
    set.m_PickedHost = 0;
    LogCapture log;
    set.KeyDown('O');
    EXPECT_TRUE(log.Contains("CSplineDot::KeyDown  Optimize size=8"));
    EXPECT_EQ(set.m_Hosts[0].dirty, 1);
    // With one host, index 5 is out of range: neither O nor Backspace may touch or remove
    // anything.
    set.m_PickedHost = 5; // out of range: ignored
    set.KeyDown('O');
    set.KeyDown(0x08);
    EXPECT_EQ(set.GetHostCount(), 1);
}

TEST(TrackEditing, DragRefusedWhenNeighboursCoincide)
{
    CSplineDotUtil u;
    TrackHost h;
    // Dot 1's neighbours coincide, so the chord it would be measured from has zero length.
    h.dots = {{1000, 1000, 0}, {1200, 1000, 0}, {1000, 1000, 0}};
    CVec3 cursor(1150, 1100, 0);
    // The drag is refused and the cursor must stay finite.
    EXPECT_FALSE(u.CanDragDot(h, 1, cursor));
    EXPECT_TRUE(std::isfinite(cursor.x) && std::isfinite(cursor.y));
    // An index past the dots is refused; dot 0, an end with a single neighbour, may be dragged.
    EXPECT_FALSE(u.CanDragDot(h, 5, cursor));
    EXPECT_TRUE(u.CanDragDot(h, 0, cursor));
}

TEST(TrackEditing, LiveCurveFollowsEveryChangeOfTheLiveDots)
{
    CSplineDot set;
    set.m_LiveDots = Line(1000, 1000, 0, 3, 192);
    // True means the curve was rebuilt: three live dots give 21 curve points; a second call with
    // nothing changed returns false.
    EXPECT_TRUE(set.UpdateLiveCurve());
    EXPECT_EQ(set.m_LiveCurveCount, 3);
    EXPECT_EQ(set.m_LiveCurve.size(), 21u);
    EXPECT_FALSE(set.UpdateLiveCurve());
    set.m_LiveDots.back() = CVec3(1384, 1100, 0); // same count, other dots
    // A changed dot with the same count still counts as a change, and the curve ends on the moved
    // dot.
    EXPECT_TRUE(set.UpdateLiveCurve());
    EXPECT_EQ(set.m_LiveCurve.back(), CVec3(1384, 1100, 0));
    set.ClearLiveEdit();
    // After ClearLiveEdit, a new stroke of the old count is rebuilt as well.
    set.m_LiveDots = Line(1000, 1000, 0, 3, 192); // a new stroke of the old count
    EXPECT_TRUE(set.UpdateLiveCurve());
    set.m_LiveDots.resize(1);
    // One dot gives no curve to rebuild.
    EXPECT_FALSE(set.UpdateLiveCurve());
}

// ClearLiveEdit drops the live stroke, the pick and the bend, but keeps the cursor and the last
// bend angle.
TEST(TrackEditing, ClearLiveEditKeepsCursorAndBendAngle)
{
    CSplineDot set;
    set.m_Cursor = CVec3(1, 2, 3);
    set.m_BendAngle = 12.5f;
    set.m_LiveDots = {{1, 1, 1}};
    set.m_PickedHost = 3;
    set.m_PickedDot = CVec3(4, 4, 4);
    set.m_Bent = 1;
    set.ClearLiveEdit();
    EXPECT_EQ(set.m_Cursor, CVec3(1, 2, 3));
    EXPECT_EQ(set.m_BendAngle, 12.5f);
    EXPECT_TRUE(set.m_LiveDots.empty());
    EXPECT_EQ(set.m_PickedHost, -1);
    EXPECT_EQ(set.m_PickedDot, CVec3());
    EXPECT_EQ(set.m_Bent, 0);
}

// The distance in plan; z is left out, so ground height plays no part.
float Dist2(const CVec3& a, const CVec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The pointer pressed at the path's first point, moved along it every 50 units on
// the ground (where the scene's pick lands), or with `jumpLast` to its last point
// in one move (a slow frame), and let go there.
void LayOnGround(CSplineDot& set, const std::vector<CVec3>& path, const CTrackGround& ground, bool jumpLast = false)
{
    // Each pointer point is placed at the ground's height, as a pick on the terrain would give it.
    auto onGround = [&ground](CVec3 p) {
        p.z = ground.HeightAt(p.x, p.y);
        return p;
    };
    set.OnMouseMove(onGround(path[0]), false);
    set.OnMouseDown(true);
    for (size_t k = 1; k < path.size(); ++k) {
        const bool jump = jumpLast && k + 1 == path.size();
        // A leg of 3000 gives 60 moves of 50; with jumpLast the final leg is one move, like a slow
        // frame.
        const int n = jump ? 1 : std::max(1, int(std::ceil(Dist2(path[k - 1], path[k]) / 50.0f)));
        for (int i = 1; i <= n; ++i)
            set.OnMouseMove(onGround(path[k - 1] + (path[k] - path[k - 1]) * (float(i) / float(n))), true);
    }
    set.OnMouseUp(false);
    // Rebuilds as the frame after the release would.
    set.BuildDirtyMeshes();
}

// The least distance in plan from a dot of the set to p.
float NearestDotInPlan(const CSplineDot& set, const CVec3& p)
{
    // Starts high so that the first dot always lowers it; with no dots 1e30 comes back, which
    // counts as not reaching.
    float best = 1e30f;
    for (const TrackHost& h : set.m_Hosts)
        for (const CVec3& d : h.dots)
            best = std::min(best, Dist2(d, p));
    return best;
}

// The bend that stops a stroke is the turn made in plan (over 35 degrees, until it
// falls to 29.75): the ground's rise and fall is not a bend. A straight stroke
// over a sharp crest or across a valley grows to the pointer; a turn of 40
// degrees in plan (the pointer moved on in one slow frame) stops it, on flat
// ground and on a slope of 1 in 1 (where it is under 30 degrees in space), a
// turn of 30 degrees does not (over 35 degrees in space along the slope). The
// same for a stroke begun from a track's end.
TEST(TrackEditing, TheBendThatStopsAStrokeIsMeasuredInPlan)
{
    const CTrackGround::Height flat = [](float, float) { return 0.0f; };
    // The crest peaks at 3000 over x = 5000 with slopes of 3 and the valley bottoms out at x =
    // 5000, so a first leg from x 2000 heading along +x turns right on the crest or in the valley.
    const CTrackGround::Height crest = [](float x, float) { return 3000.0f - 3.0f * std::fabs(x - 5000.0f); };
    const CTrackGround::Height valley = [](float x, float) { return 3.0f * std::fabs(x - 5000.0f); };
    const CTrackGround::Height slope = [](float x, float) { return x; }; // rises 1 in 1 towards +x
    const struct Case {
        const char* what;
        CTrackGround::Height height;
        // The slope cases head along +x (straight up the slope) or along +y (level across it), so
        // the same turn in plan is a different angle in space.
        float heading; // of the first leg, degrees in plan from +x
        float turn;    // then, degrees in plan, in one move
        bool reaches;  // the track reaches the pointer's end
    } cases[] = {
        {"straight over a crest", crest, 0.0f, 0.0f, true},
        {"straight across a valley", valley, 0.0f, 0.0f, true},
        {"40 on flat ground", flat, 0.0f, 40.0f, false},
        {"30 on flat ground", flat, 0.0f, 30.0f, true},
        {"40 off the way up a slope", slope, 0.0f, 40.0f, false},
        {"30 from along a slope", slope, 90.0f, -30.0f, true},
    };
    // Each case runs twice: as a fresh stroke, and as a stroke begun from the end of a track laid
    // along the first leg.
    for (const bool fromEnd : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fromEnd ? ", from a track's end" : ""));
            const CTrackGround ground(c.height, 75.0f);
            CSplineDot set;
            set.SetGround(ground);
            const double a = c.heading * M_PI / 180.0, b = (c.heading + c.turn) * M_PI / 180.0;
            const CVec3 start(2000.0f, 1000.0f, 0.0f);
            // The first leg is 3000 long in plan; with heading 0 it ends at (5000, 1000).
            CVec3 turn = start + CVec3(float(3000 * std::cos(a)), float(3000 * std::sin(a)), 0.0f);
            // Straight cases have no turn to jump over, so they move every 50 all the way.
            const bool jump = c.turn != 0.0f;
            if (fromEnd) {
                // a track up to the turn, then a stroke from its end
                LayOnGround(set, {start, turn}, ground);
                ASSERT_EQ(set.GetHostCount(), 1);
                // The second stroke starts from the laid track's last dot, which is where that
                // track actually ended.
                turn = set.m_Hosts[0].dots.back();
            }
            const CVec3 end = turn + CVec3(float(3000 * std::cos(b)), float(3000 * std::sin(b)), 0.0f);
            if (fromEnd)
                LayOnGround(set, {turn, end}, ground, jump);
            else
                LayOnGround(set, {start, turn, end}, ground, jump);
            // Reaching means a dot within the far spacing of the end; stopping means every dot
            // stays over 2500 away, near the turn 3000 back.
            const float left = NearestDotInPlan(set, end);
            if (c.reaches)
                EXPECT_LE(left, CSplineDotUtil::kSpacingFar) << "stopped short of the pointer";
            else
                EXPECT_GT(left, 2500.0f) << "grew on past the turn";
        }
    }
}

} // namespace
