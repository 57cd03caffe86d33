// Undo and Redo of the user's steps on a track set, driven through the set's own
// input functions (strokes, drags, keys, Clear).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "track_test_support.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"

namespace {

using tracktest::Dots;
using tracktest::DrawStroke;
using tracktest::Line;
using tracktest::MakeHost;

// What Undo and Redo must give back: every host's dots and closed flag, in order.
struct Shape {
    Dots dots;
    int closed;
    bool operator==(const Shape&) const = default;
};
using Snapshot = std::vector<Shape>;

Snapshot Take(const CSplineDot& set)
{
    Snapshot s;
    for (const TrackHost& h : set.m_Hosts)
        s.push_back({h.dots, h.closed});
    return s;
}

std::string Describe(const Snapshot& s)
{
    std::string out = std::to_string(s.size()) + " hosts:";
    for (const Shape& h : s)
        out += " " + std::to_string(h.dots.size()) + (h.closed ? "c" : "");
    return out;
}

// The pointer rests on a point with the button up (the hover pick).
void Hover(CSplineDot& set, const CVec3& p) { set.OnMouseMove(p, false); }

// A dot dragged from `from` by `by`, in a few moves.
void Drag(CSplineDot& set, const CVec3& from, const CVec3& by)
{
    Hover(set, from);
    set.OnMouseDown(true);
    for (int i = 1; i <= 4; ++i)
        set.OnMouseMove(from + by * (float(i) / 4.0f), true);
    set.OnMouseUp(false);
}

void Key(CSplineDot& set, const CVec3& at, int code)
{
    Hover(set, at);
    set.KeyDown(code);
}

// The hosts' dots and closed flags.
using Hosts = std::vector<std::pair<Dots, int>>;

// The set with meshes built, as a frame leaves it.
void Fill(CSplineDot& set, const Hosts& hosts)
{
    for (const auto& [dots, closed] : hosts)
        set.m_Hosts.push_back(MakeHost(dots, uint8_t(closed), 1));
    set.BuildDirtyMeshes();
}

void ExpectCleared(const CSplineDot& set, const char* what)
{
    EXPECT_EQ(set.m_PickedHost, -1) << what;
    EXPECT_TRUE(set.m_PickedDot == 0.0f) << what;
    EXPECT_TRUE(set.m_LiveDots.empty()) << what;
}

// Each kind of step: Undo gives back the set before it, Redo the set after it,
// Undo again the set before. Hosts the step did not change keep their meshes.
TEST(TrackHistory, EachKindOfStepUndoesRedoesAndUndoesAgain)
{
    Dots a = Line(0.0f, 0.0f, 0.0f, 8, 192.0f); // open, ends (0,0) and (1344,0), zigzag inside
    for (size_t i = 1; i + 1 < a.size(); ++i)
        a[i].y = i % 2 ? 60.0f : -60.0f;
    const Dots b = Line(0.0f, 3000.0f, 0.0f, 6, 192.0f);     // open, far from a
    const Dots ring = {CVec3(5000, 5000, 0), CVec3(5600, 5000, 0), CVec3(5600, 5600, 0), CVec3(5000, 5600, 0)};
    struct Case {
        const char* name;
        std::function<void(CSplineDot&)> act;
    } cases[] = {
        {"a new stroke", [](CSplineDot& s) { DrawStroke(s, CVec3(0, 8000, 0), CVec3(3000, 8000, 0)); }},
        {"a stroke from an open end",
         [&](CSplineDot& s) { DrawStroke(s, a.back(), CVec3(3000, -1500, 0)); }},
        {"a stroke closing a loop",
         [](CSplineDot& s) {
             Hover(s, CVec3(9000, 9000, 0));
             s.OnMouseDown(true);
             for (const CVec3& p : {CVec3(10000, 9000, 0), CVec3(11000, 9000, 0), CVec3(11000, 10000, 0),
                                    CVec3(10000, 10000, 0), CVec3(9000, 10000, 0), CVec3(9000, 9300, 0),
                                    CVec3(9000, 9050, 0)})
                 s.OnMouseMove(p, true);
             s.OnMouseUp(false);
         }},
        {"a dot dragged", [&](CSplineDot& s) { Drag(s, b[3], CVec3(0, 100, 0)); }},
        {"a dot of a loop dragged", [&](CSplineDot& s) { Drag(s, ring[1], CVec3(60, 60, 0)); }},
        {"Delete", [&](CSplineDot& s) { Key(s, b[2], CSplineDot::kKeyDelete); }},
        {"Backspace", [&](CSplineDot& s) { Key(s, b[2], CSplineDot::kKeyBack); }},
        {"O", [&](CSplineDot& s) { Key(s, a[3], CSplineDot::kKeyOptimize); }},
        {"Clear", [](CSplineDot& s) { s.ClearByUser(); }},
    };
    for (const Case& c : cases) {
        CSplineDot set;
        Fill(set, {{a, 0}, {b, 0}, {ring, 1}});
        const Snapshot before = Take(set);
        const uint64_t changes = set.ChangeCount();
        c.act(set);
        const Snapshot after = Take(set);
        ASSERT_NE(before, after) << c.name << " changed nothing";
        EXPECT_EQ(set.ChangeCount(), changes + 1) << c.name;
        set.BuildDirtyMeshes();

        EXPECT_TRUE(set.Undo()) << c.name;
        EXPECT_EQ(Take(set), before) << c.name << ": " << Describe(Take(set)) << ", want " << Describe(before);
        ExpectCleared(set, c.name);
        EXPECT_TRUE(set.IsModified()) << c.name;
        // a host the step left alone was moved back with its mesh
        for (const TrackHost& h : set.m_Hosts)
            if (std::find(after.begin(), after.end(), Shape{h.dots, h.closed}) != after.end())
                EXPECT_TRUE(h.dirty == 0 && h.mesh.GetVertexCount() > 0)
                    << c.name << ": an unchanged host was rebuilt " << int(h.dirty) << " " << h.mesh.GetVertexCount();
            else
                EXPECT_EQ(h.dirty, 1) << c.name << ": a restored host has no mesh to build";
        set.BuildDirtyMeshes();

        EXPECT_TRUE(set.Redo()) << c.name;
        EXPECT_EQ(Take(set), after) << c.name << ": " << Describe(Take(set)) << ", want " << Describe(after);
        ExpectCleared(set, c.name);
        EXPECT_FALSE(set.Redo()) << c.name;

        EXPECT_TRUE(set.Undo()) << c.name;
        EXPECT_EQ(Take(set), before) << c.name;
        EXPECT_EQ(set.ChangeCount(), changes + 4) << c.name;
    }
}

// A stroke from a host's open end merges into it; the release then chains the set
// and snaps a host lying near another's end: one Undo gives back all of it.
TEST(TrackHistory, AStrokeThatMergedAndSnappedComesBackWholeWithOneUndo)
{
    const Dots left = Line(0.0f, 0.0f, 0.0f, 6, 192.0f);       // ends at (960, 0)
    const Dots right = Line(1060.0f, 40.0f, 0.0f, 6, 192.0f);  // starts 108 from left's end
    const Dots far = Line(0.0f, 6000.0f, 0.0f, 5, 192.0f);
    CSplineDot set;
    Fill(set, {{far, 0}, {left, 0}, {right, 0}});
    const Snapshot before = Take(set);
    DrawStroke(set, far.back(), CVec3(2600, 7500, 0));
    const Snapshot after = Take(set);
    // merged (one host fewer than four) and snapped (right moved onto left's end)
    ASSERT_EQ(after.size(), 3u) << Describe(after);
    bool snapped = false;
    for (const Shape& h : after)
        snapped = snapped || (!h.dots.empty() && h.dots.front() == left.back() && h.dots != left);
    ASSERT_TRUE(snapped) << "the fixture no longer snaps";

    EXPECT_TRUE(set.Undo());
    EXPECT_EQ(Take(set), before) << Describe(Take(set));
    EXPECT_FALSE(set.Undo());
    EXPECT_TRUE(set.Redo());
    EXPECT_EQ(Take(set), after);
}

// With nothing to take back or make again, Undo and Redo change nothing, and an
// action that changed nothing (a click on nothing, Delete over nothing) is no step.
TEST(TrackHistory, NothingToUndoChangesNothing)
{
    CSplineDot set;
    Fill(set, {{Line(0.0f, 0.0f, 0.0f, 5, 192.0f), 0}});
    Hover(set, CVec3(0, 0, 0));
    const Snapshot before = Take(set);
    EXPECT_FALSE(set.Undo());
    EXPECT_FALSE(set.Redo());
    EXPECT_EQ(Take(set), before);
    EXPECT_EQ(set.ChangeCount(), 0u);
    EXPECT_FALSE(set.IsModified());

    set.OnMouseDown(true); // on the end: a stroke of one dot
    set.OnMouseUp(false);
    Key(set, CVec3(50000, 50000, 0), CSplineDot::kKeyDelete);
    Key(set, CVec3(50000, 50000, 0), CSplineDot::kKeyBack);
    set.ClearByUser();
    set.Undo(); // takes back the Clear, the only step
    EXPECT_EQ(Take(set), before);
    EXPECT_FALSE(set.Undo());
    EXPECT_EQ(set.History().StepCount(), 1u);
}

// Ctrl+Z with the button held: what the press did so far is a step of its own,
// taken back at once, and the stroke being laid is dropped; the rest of the press
// changes nothing, and Redo makes the step again.
TEST(TrackHistory, UndoWithTheButtonHeldTakesBackThePressSoFar)
{
    const Dots line = Line(0.0f, 0.0f, 0.0f, 6, 150.0f);
    for (const bool drag : {true, false}) {
        CSplineDot set;
        Fill(set, {{line, 0}});
        const Snapshot first = Take(set);
        DrawStroke(set, CVec3(0, 3000, 0), CVec3(2000, 3000, 0)); // a step before the press
        const Snapshot start = Take(set);
        const CVec3 from = drag ? line[2] : CVec3(0, 6000, 0);
        Hover(set, from);
        set.OnMouseDown(true);
        for (int i = 1; i <= 10; ++i)
            set.OnMouseMove(from + CVec3(0.0f, drag ? 10.0f * float(i) : 0.0f, 0.0f) +
                                CVec3(drag ? 0.0f : 150.0f * float(i), 0.0f, 0.0f),
                            true);
        const Snapshot held = Take(set);
        ASSERT_EQ(held != start, drag) << "the drag moved no dot";
        set.KeyDown(CSplineDot::kKeyUndo);
        // a drag moved a dot: that is taken back; a stroke had changed no host yet,
        // so the step before it is
        EXPECT_EQ(Take(set), drag ? start : first) << drag;
        ExpectCleared(set, drag ? "drag" : "stroke");
        for (int i = 1; i <= 5; ++i)
            set.OnMouseMove(from + CVec3(0.0f, 300.0f + 10.0f * float(i), 0.0f), true);
        set.OnMouseUp(false);
        if (drag) {
            EXPECT_EQ(Take(set), start);
            EXPECT_TRUE(set.Redo());
            EXPECT_EQ(Take(set), held);
        } else {
            EXPECT_EQ(Take(set), first);
        }
    }
}

// A step that touched one host of a large set keeps that host, not the set.
TEST(TrackHistory, AOneHostStepKeepsOnlyThatHost)
{
    CSplineDot set;
    for (int i = 0; i < 100; ++i)
        set.m_Hosts.push_back(MakeHost(Line(0.0f, 1000.0f * float(i), 0.0f, 200, 150.0f)));
    Key(set, set.m_Hosts[50].dots[100], CSplineDot::kKeyDelete);
    const size_t hostBytes = 200 * sizeof(CVec3);
    EXPECT_GT(set.History().Bytes(), 2 * hostBytes - 3 * sizeof(CVec3));
    EXPECT_LT(set.History().Bytes(), 3 * hostBytes) << "the whole set is " << 100 * hostBytes << " bytes";
}

// The set's loading chains and snaps it: the user did not make that, it is no step.
TEST(TrackHistory, ChainingAtLoadIsNoStep)
{
    CSplineDot source;
    Fill(source, {{Line(0.0f, 0.0f, 0.0f, 6, 192.0f), 0}, {Line(1060.0f, 40.0f, 0.0f, 6, 192.0f), 0}});
    const std::vector<uint8_t> bytes = WriteTrackSet(source.m_Hosts);
    CSplineDot set;
    set.m_Name = "T";
    ASSERT_TRUE(set.LoadFromBytes(bytes.data(), bytes.size()));
    const Snapshot loaded = Take(set);
    ASSERT_NE(loaded, Take(source)) << "the fixture no longer snaps at load";
    EXPECT_FALSE(set.Undo());
    EXPECT_EQ(Take(set), loaded);
}

// Past 200 steps, or 64 MB, the oldest whole steps go: undoing all that is left
// ends on the set as it was after a step.
TEST(TrackHistory, TheBoundDropsOnlyWholeOldestSteps)
{
    {
        CSplineDot set;
        Fill(set, {{Line(0.0f, 0.0f, 0.0f, 260, 192.0f), 0}});
        std::vector<Snapshot> states{Take(set)};
        for (int i = 0; i < 205; ++i) {
            Key(set, set.m_Hosts[0].dots[1], CSplineDot::kKeyDelete);
            states.push_back(Take(set));
        }
        EXPECT_EQ(set.History().StepCount(), CTrackHistory::kMaxSteps);
        int undone = 0;
        while (set.Undo())
            ++undone;
        EXPECT_EQ(undone, 200);
        EXPECT_EQ(Take(set), states[5]);
    }
    {
        // each Delete keeps a host of a million dots twice: 24 MB a step
        CSplineDot set;
        set.m_Hosts.push_back(MakeHost(Line(1.0f, 1.0f, 0.0f, 1000000, 1.0f))); // (0, 0, 0) is no dot
        std::vector<Snapshot> states{Take(set)};
        for (int i = 0; i < 4; ++i) {
            Key(set, CVec3(-100.0f, 1.0f, 0.0f), CSplineDot::kKeyDelete); // the first dot within reach
            states.push_back(Take(set));
        }
        EXPECT_LE(set.History().Bytes(), CTrackHistory::kMaxBytes);
        EXPECT_EQ(set.History().StepCount(), 2u);
        while (set.Undo()) {
        }
        EXPECT_EQ(Take(set), states[2]);
        EXPECT_TRUE(set.Redo());
        EXPECT_EQ(Take(set), states[3]);
    }
}

// Random sequences of strokes, drags, Delete, Backspace, 'O', Clear, Undo and
// Redo: after each Undo the hosts are those before the step it took back, after
// each Redo those after it; with more than 200 steps only whole steps are lost.
TEST(TrackHistory, RandomSequencesUndoAndRedoExactly)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 rng(seed);
        auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        CSplineDot set;
        std::vector<Snapshot> states{Take(set)};
        size_t at = 0; // the state the set is in
        int made = 0;
        auto someDot = [&]() -> CVec3 {
            if (set.m_Hosts.empty())
                return CVec3(uniform(0, 6000), uniform(0, 6000), 0.0f);
            const TrackHost& h = set.m_Hosts[size_t(pick(set.GetHostCount()))];
            return h.dots.empty() ? CVec3(1, 1, 0) : h.dots[size_t(pick(int(h.dots.size())))];
        };
        auto someEnd = [&]() -> CVec3 {
            if (set.m_Hosts.empty())
                return someDot();
            const TrackHost& h = set.m_Hosts[size_t(pick(set.GetHostCount()))];
            return pick(2) ? h.dots.front() : h.dots.back();
        };
        for (int step = 0; step < 800; ++step) {
            const int op = pick(100);
            const Snapshot before = Take(set);
            std::string what;
            if (op < 14) {
                what = "Undo";
                const bool done = pick(2) ? set.Undo() : (set.KeyDown(CSplineDot::kKeyUndo), true);
                if (at > 0 && done)
                    --at;
                ASSERT_EQ(Take(set), states[at]) << "seed " << seed << " step " << step << " " << what;
                continue;
            }
            if (op < 24) {
                what = "Redo";
                const bool done = pick(2) ? set.Redo() : (set.KeyDown(CSplineDot::kKeyRedo), true);
                if (at + 1 < states.size() && done)
                    ++at;
                ASSERT_EQ(Take(set), states[at]) << "seed " << seed << " step " << step << " " << what;
                continue;
            }
            if (op < 44) {
                what = "stroke";
                const CVec3 from = pick(3) ? CVec3(uniform(0, 6000), uniform(0, 6000), 0.0f) : someEnd();
                DrawStroke(set, from, CVec3(uniform(0, 6000), uniform(0, 6000), 0.0f), uniform(30, 150));
            } else if (op < 60) {
                what = "drag";
                Drag(set, someDot(), CVec3(uniform(-150, 150), uniform(-150, 150), 0.0f));
            } else if (op < 75) {
                what = "Delete";
                Key(set, someDot(), CSplineDot::kKeyDelete);
            } else if (op < 83) {
                what = "Backspace";
                Key(set, someDot(), CSplineDot::kKeyBack);
            } else if (op < 97) {
                what = "O";
                Key(set, someDot(), CSplineDot::kKeyOptimize);
            } else {
                what = "Clear";
                set.ClearByUser();
            }
            const Snapshot after = Take(set);
            if (after != before) {
                states.resize(at + 1);
                states.push_back(after);
                ++at;
                if (states.size() > CTrackHistory::kMaxSteps + 1) {
                    states.erase(states.begin());
                    --at;
                }
            }
            ASSERT_EQ(set.History().UndoCount(), at) << "seed " << seed << " step " << step << " " << what;
            made += after != before;
        }
        EXPECT_GT(made, 300) << "seed " << seed << ": too few steps made to test much";
        EXPECT_EQ(states.size(), CTrackHistory::kMaxSteps + 1) << "seed " << seed << ": the bound was not reached";
        // all the way back and forth
        while (at > 0) {
            ASSERT_TRUE(set.Undo());
            ASSERT_EQ(Take(set), states[--at]) << "seed " << seed;
        }
        EXPECT_FALSE(set.Undo());
        while (at + 1 < states.size()) {
            ASSERT_TRUE(set.Redo());
            ASSERT_EQ(Take(set), states[++at]) << "seed " << seed;
        }
    }
}

} // namespace
