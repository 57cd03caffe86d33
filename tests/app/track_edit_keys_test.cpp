// Taps and holds of the track-edit keys ('O', Delete, Backspace) through the whole
// path: the window's key handlers on the input controller, the render loop, and a
// scene with the frame gate and the 10 ms rule feeding a real track set.
#include "app/scene/FrameGate.h"
#include "app/scene/TrackEditFeed.h"
#include "app/shell/RawInputDecoder.h"
#include "app/shell/RenderLoop.h"
#include "app/shell/ShellState.h"
#include "app/shell/WindowInput.h"
#include "foundation/core/InputState.h"
#include "log_capture.h"
#include "render_fakes.h"
#include "tracks/SplineDot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

double g_clock = 0.0;  // ms
double Clock() { return g_clock; }

constexpr int kBack = 8, kShift = 16, kCtrl = 17, kDelete = 46, kO = 'O', kY = 'Y', kZ = 'Z';
constexpr int kTracks = 36;
constexpr double kSpinMs = 0.25;  // a pass that draws nothing

// A key held from `down` to `up` (ms).
struct KeyHold {
    int vk;
    double down, up;
};

// What the user does, and how the key events reach the window.
struct Script {
    std::vector<KeyHold> keys;
    double endMs = 0.0;
    // X's auto-repeat starts 660 ms after a press and comes every 40 ms. False: as
    // presses Qt marked, for every held key. True: as X sends it, for the key pressed
    // last only and never Shift or Ctrl, as a release and a press with one time stamp.
    bool xRepeat = false;
    int markEvery = 1;        // with xRepeat: Qt marked every n-th pair; 0: none
    double pressLagMs = 0.0;  // with xRepeat: the pair's press is handled this long after its release
    // the pointer's x at each millisecond on the row y = 1000; by default it sweeps
    // from x = 900 at 2 units a millisecond
    std::function<int(double t)> pointerX = [](double t) { return 900 + int(2.0 * t); };
};

// X's time stamp of an event at `t`: whole milliseconds, never 0.
uint64_t Stamp(double t) { return uint64_t(std::llround(t)) + 1; }

// The window's thread: the key events as the window gets them, the window's 50 ms
// modifier refresh, and the pointer moving every millisecond.
class Window {
public:
    Window(const Script& s, CInputState& input) : m_input(input), m_pointerX(s.pointerX)
    {
        for (const KeyHold& k : s.keys) {
            m_events.push_back({k.down, Event::Down, k.vk, Stamp(k.down)});
            if (!s.xRepeat)
                for (double t = k.down + 660.0; t < k.up; t += 40.0)
                    m_events.push_back({t, Event::Down, k.vk, Stamp(t), true});
            m_events.push_back({k.up, Event::Up, k.vk, Stamp(k.up)});
        }
        if (s.xRepeat)
            AddPairs(s);
        // key events are handled in X's order: one handled late holds back those after it
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const Event& a, const Event& b) { return a.stamp < b.stamp; });
        for (size_t i = 1; i < m_events.size(); ++i)
            m_events[i].t = std::max(m_events[i].t, m_events[i - 1].t);
        for (double t = 25.0; t < s.endMs; t += 50.0)
            m_events.push_back({t, Event::Refresh, 0});
        for (double t = 0.0; t < s.endMs; t += 1.0)
            m_events.push_back({t, Event::Move, 0});
        std::stable_sort(m_events.begin(), m_events.end(),
                         [](const Event& a, const Event& b) { return a.t < b.t; });
    }

    // Handles everything due until `t`, each at its own time; the clock ends at `t`.
    void RunUntil(double t)
    {
        for (; m_next < m_events.size() && m_events[m_next].t <= t; ++m_next) {
            const Event& e = m_events[m_next];
            g_clock = std::max(g_clock, e.t);
            switch (e.kind) {
            case Event::Down:
            case Event::Up:
                shell::OnKeyEvent({e.vk, e.kind == Event::Down, e.marked, e.stamp}, false, m_held, m_decoder, m_input,
                                  m_shell);
                break;
            case Event::Refresh: m_held.Refresh(m_input); break;
            case Event::Move: shell::OnMouseMove(m_pointerX(e.t), 1000, e.t, m_input); break;
            }
        }
        g_clock = std::max(g_clock, t);
    }

private:
    struct Event {
        double t;  // when the window handles it; X's time is the stamp
        enum Kind { Down, Up, Refresh, Move } kind;
        int vk;
        uint64_t stamp = 0;
        bool marked = false;
    };

    // X repeats the key pressed last while it is held; Shift and Ctrl never repeat
    // and pressing them does not stop another key's repeat.
    void AddPairs(const Script& s)
    {
        int pair = 0;
        for (const KeyHold& k : s.keys) {
            if (k.vk == kShift || k.vk == kCtrl)
                continue;
            double until = k.up;
            for (const KeyHold& other : s.keys)
                if (&other != &k && other.vk != kShift && other.vk != kCtrl && other.down > k.down)
                    until = std::min(until, other.down);
            for (double t = k.down + 660.0; t < until; t += 40.0, ++pair) {
                const bool marked = s.markEvery > 0 && pair % s.markEvery == 0;
                m_events.push_back({t, Event::Up, k.vk, Stamp(t), marked});
                m_events.push_back({t + s.pressLagMs, Event::Down, k.vk, Stamp(t), marked});
            }
        }
    }

    CInputState& m_input;
    std::function<int(double t)> m_pointerX;
    CShellState m_shell;
    CRawInputDecoder m_decoder;
    shell::HeldModifiers m_held;
    std::vector<Event> m_events;
    size_t m_next = 0;
};

// The ground under the cursor: window x and y are world x and y on z = 0.
bool FlatPick(int x, int y, CVec3& p)
{
    p = CVec3(float(x), float(y), 0.0f);
    return true;
}

// How the frames go.
struct Frames {
    double frameMs;  // the work of one drawn frame
    int fps = 0;     // the frame-rate cap; 0: the default
    bool readLate = false;  // the input read at the end of the frame's work, not its start
    double stallFrom = -1.0, stallMs = 0.0;  // the first frame from then on stands still this long
};

// The scene's frame as far as editing goes: the frame gate on the clock, the
// frame's work, and the 10 ms rule on the time the loop hands it.
struct EditingScene final : QuietScene {
    EditingScene(Window& w, CInputState& in, const Frames& f) : window(w), input(in), frames(f)
    {
        // two-dot tracks standing across the pointer's path, 200 units apart: the
        // pointer always has a dot within reach, so a press acts wherever it lands
        for (int i = 0; i < kTracks; ++i) {
            TrackHost h;
            const float x = 1000.0f + 200.0f * float(i);
            h.dots = {CVec3(x, 1000.0f, 0.0f), CVec3(x, 1600.0f, 0.0f)};
            set.m_Hosts.push_back(std::move(h));
        }
    }
    void RenderFrame(unsigned nowMs) override
    {
        if (!gate.Pass(g_clock / 1000.0)) {
            window.RunUntil(g_clock + kSpinMs);
            return;
        }
        double work = frames.frameMs;
        if (frames.stallFrom >= 0.0 && g_clock >= frames.stallFrom) {
            work = frames.stallMs;  // a breakpoint, a long script call
            frames.stallFrom = -1.0;
        }
        if (!frames.readLate)
            EditStep(nowMs);
        window.RunUntil(g_clock + work);
        if (frames.readLate)
            EditStep(nowMs);
    }
    void SetFrameRate(int fps) override { gate.SetFrameRate(fps); }

    void EditStep(unsigned nowMs)
    {
        if (nowMs - last10ms <= 10u)
            return;
        last10ms = nowMs;
        TrackEditState editing;
        editing.editMode = true;
        feed.Step(set, CTrackEditFeed::Read(input), editing, CVec3(0.0f, 0.0f, 0.0f), FlatPick, nullptr);
    }

    Window& window;
    CInputState& input;
    Frames frames;
    CFrameGate gate;
    unsigned last10ms = 0;
    CTrackEditFeed feed;
    CSplineDot set;
};

struct Effects {
    int optimised = 0;  // "KeyDown  Optimize" lines
    int removed = 0;    // tracks removed
    bool operator==(const Effects& o) const { return optimised == o.optimised && removed == o.removed; }
};

// What a run left: its effects and the x of each remaining track.
struct Outcome {
    Effects effects;
    std::vector<float> trackXs;
};

// Runs the script through the window, the loop and the scene until its end.
Outcome RunScript(const Script& script, const Frames& frames)
{
    LogCapture log;
    g_clock = 0.0;
    CInputState input(&Clock);
    Window window(script, input);
    EditingScene scene(window, input, frames);
    if (frames.fps > 0)
        scene.SetFrameRate(frames.fps);
    CShellState state;
    Calls calls;
    FakeHost host(calls);
    CRenderLoop loop(state, scene, nullptr, host, input);
    loop.Start();
    while (g_clock < script.endMs)
        loop.Pass();
    Outcome out;
    out.effects.removed = kTracks - scene.set.GetHostCount();
    for (const std::string& line : log.Lines())
        out.effects.optimised += line.find("CSplineDot::KeyDown  Optimize") != std::string::npos;
    for (const TrackHost& h : scene.set.m_Hosts)
        out.trackXs.push_back(h.dots.empty() ? -1.0f : h.dots.front().x);
    return out;
}

// Runs the keys, their repeats presses Qt marked, until `endMs`.
Effects RunKeys(const std::vector<KeyHold>& keys, double endMs, const Frames& frames)
{
    Script script;
    script.keys = keys;
    script.endMs = endMs;
    return RunScript(script, frames).effects;
}

// The keys pressed and what one press of each does.
struct KeyRow {
    const char* name;
    int first;  // a key pressed before it and held until after; 0: none
    int vk;
    Effects effects;
};
const KeyRow kKeyRows[] = {
    {"O", 0, kO, {1, 0}},
    {"Delete", 0, kDelete, {0, 1}},
    {"Backspace", 0, kBack, {0, 1}},
    {"O with Delete held", kDelete, kO, {0, 1}},  // the Delete; 'O' with it gives a code that does nothing
    {"O with Backspace held", kBack, kO, {1, 1}},
};

std::string Describe(const Effects& e)
{
    return std::to_string(e.optimised) + " optimised, " + std::to_string(e.removed) + " removed";
}

TEST(TrackEditKeys, EveryPressActsOnceAtAnyFrameTime)
{
    struct Rate {
        const char* name;
        double frameMs;
        int fps;  // 0: the default rate
    } rates[] = {{"5 ms", 5, 0},   {"16 ms", 16, 0},   {"25 ms", 25, 0},       {"50 ms", 50, 0},
                 {"100 ms", 100, 0}, {"150 ms", 150, 0}, {"cap 10, 5 ms", 5, 10}};
    const double taps[] = {12.0, 60.0, 1000.0};
    const double phases[] = {0.0, 0.29, 0.53, 0.81};

    for (const Rate& f : rates) {
        const double period = std::max(f.frameMs, 1000.0 / (f.fps > 0 ? f.fps : 60));
        for (bool late : {false, true})
            for (double phase : phases)
                for (double tap : taps)
                    for (const KeyRow& k : kKeyRows) {
                        const double t0 = 1000.0 + phase * period;  // the pointer has picked a dot by then
                        std::vector<KeyHold> keys;
                        double end = t0 + tap;
                        if (k.first != 0) {
                            // 'O' 600 ms later: after the held key's press is surely taken, and
                            // the pointer has moved on
                            keys.push_back({k.first, t0, t0 + 600.0 + tap + 100.0});
                            keys.push_back({k.vk, t0 + 600.0, t0 + 600.0 + tap});
                            end += 700.0;
                        } else {
                            keys.push_back({k.vk, t0, t0 + tap});
                        }
                        Frames frames{f.frameMs, f.fps};
                        frames.readLate = late;
                        const Effects got = RunKeys(keys, end + 600.0, frames);
                        char row[160];
                        std::snprintf(row, sizeof row, "%s, %.0f ms %s, %s frames, read %s, press at %.2f of the pass",
                                      k.name, tap, tap > 100 ? "hold" : "tap", f.name, late ? "late" : "early", phase);
                        EXPECT_TRUE(got == k.effects) << row << ": " << Describe(got) << ", want "
                                                      << Describe(k.effects);
                    }
    }
}

// Stopped at a breakpoint or in a long script call, the scene reads nothing for two
// seconds; a press made meanwhile acts once in the first step after it.
TEST(TrackEditKeys, APressWhileTheSceneStandsStillActsOnceAfterIt)
{
    struct Case {
        const char* name;
        int vk;
        Effects effects;
    } cases[] = {{"O", kO, {1, 0}}, {"Delete", kDelete, {0, 1}}, {"Backspace", kBack, {0, 1}}};
    for (const Case& c : cases)
        for (double tap : {12.0, 60.0}) {
            Frames frames{20.0};
            frames.stallFrom = 1000.0;
            frames.stallMs = 2000.0;
            const Effects got = RunKeys({{c.vk, 1500.0, 1500.0 + tap}}, 3600.0, frames);
            EXPECT_TRUE(got == c.effects) << c.name << ", " << tap << " ms: " << Describe(got);
        }
}

// How X's repeats of a held key reach the window: release-and-press pairs with one
// time stamp, of which Qt marks some (a busy machine: the press not yet read when
// the release is handled), handled back to back or with frames in between.
struct RepeatRow {
    const char* name;
    int markEvery;  // 0: none marked
    double lagMs;
};
const RepeatRow kRepeatRows[] = {
    {"none marked, back to back", 0, 0.0}, {"none marked, press 5 ms later", 0, 5.0},
    {"none marked, press 30 ms later", 0, 30.0}, {"every third marked", 3, 0.0},
    {"every third marked, press 30 ms later", 3, 30.0}, {"all marked", 1, 0.0},
};
const double kRepeatFrameMs[] = {16.0, 100.0};

Script XRepeats(const RepeatRow& r)
{
    Script script;
    script.xRepeat = true;
    script.markEvery = r.markEvery;
    script.pressLagMs = r.lagMs;
    return script;
}

// Held for a second and a half, alone or with Ctrl or Shift, the pointer still or
// sweeping over other dots: each hold acts once. 'O' pressed while Delete or
// Backspace repeats stops their repeat and gives the code they give.
TEST(TrackEditKeys, AHeldKeyActsOnceHoweverXRepeatsIt)
{
    struct With {
        const char* name;
        int vk;  // 0: none
    } withRows[] = {{"alone", 0}, {"with Ctrl", kCtrl}, {"with Shift", kShift}};

    for (const RepeatRow& r : kRepeatRows)
        for (double frameMs : kRepeatFrameMs)
            for (bool sweep : {false, true})
                for (const KeyRow& k : kKeyRows)
                    for (const With& w : withRows) {
                        if (k.first != 0 && !sweep)
                            continue;  // the second key needs a dot the first left
                        Script script = XRepeats(r);
                        // a key held first is pressed a second before
                        const double first = 1200.0, down = first + (k.first != 0 ? 1000.0 : 0.0),
                                     up = down + 1500.0;
                        if (w.vk != 0)
                            script.keys.push_back({w.vk, first - 200.0, up + 200.0});
                        if (k.first != 0)
                            script.keys.push_back({k.first, first, up + 100.0});
                        script.keys.push_back({k.vk, down, up});
                        script.endMs = up + 800.0;
                        if (!sweep)  // on the first dot of the sixth track
                            script.pointerX = [](double) { return 2000; };
                        const Effects got = RunScript(script, Frames{frameMs}).effects;
                        EXPECT_TRUE(got == k.effects)
                            << k.name << ", " << w.name << ", pointer " << (sweep ? "sweeping" : "still") << ", "
                            << r.name << ", " << frameMs << " ms frames: " << Describe(got) << ", want "
                            << Describe(k.effects);
                    }
}

// A real release and press, even a millisecond apart, is a second press.
TEST(TrackEditKeys, ADoubleTapActsTwice)
{
    for (const RepeatRow& r : kRepeatRows)
        for (double frameMs : kRepeatFrameMs)
            for (double gap : {1.0, 30.0}) {
                Script script = XRepeats(r);
                script.keys = {{kO, 1200.0, 1260.0}, {kO, 1260.0 + gap, 1320.0 + gap}};
                script.endMs = 2000.0;
                script.pointerX = [](double) { return 2000; };
                const Effects got = RunScript(script, Frames{frameMs}).effects;
                EXPECT_TRUE(got == (Effects{2, 0}))
                    << "O tapped twice " << gap << " ms apart, " << r.name << ", " << frameMs
                    << " ms frames: " << Describe(got);
            }
}

// Ctrl held, Backspace pressed over the near track, the pointer moved onto the far
// one, Ctrl let go while Backspace repeats, then Backspace let go: only the near
// track goes.
TEST(TrackEditKeys, CtrlLetGoWhileBackspaceRepeatsRemovesOnlyTheTrackItWasPressedOn)
{
    for (const RepeatRow& r : kRepeatRows)
        for (double frameMs : kRepeatFrameMs) {
            Script script = XRepeats(r);
            script.keys = {{kCtrl, 1000.0, 2300.0}, {kBack, 1300.0, 3200.0}};
            script.endMs = 3800.0;
            // on the near track's first dot, then over 100 ms onto the far one's
            script.pointerX = [](double t) { return 1000 + 2 * std::clamp(int(t) - 1600, 0, 100); };
            const Outcome got = RunScript(script, Frames{frameMs});
            const bool nearLeft = std::count(got.trackXs.begin(), got.trackXs.end(), 1000.0f) > 0;
            const bool farLeft = std::count(got.trackXs.begin(), got.trackXs.end(), 1200.0f) > 0;
            EXPECT_TRUE(got.effects == (Effects{0, 1}) && !nearLeft && farLeft)
                << r.name << ", " << frameMs << " ms frames: " << Describe(got.effects) << ", near track "
                << (nearLeft ? "left" : "removed") << ", far track " << (farLeft ? "left" : "removed");
        }
}

// Two tracks removed with Backspace, then Ctrl held and Z pressed for `tap` ms
// (and after it Y, or Shift+Z, as long): Ctrl+Z brings one track back, Ctrl+Y
// or Ctrl+Shift+Z takes it away again. Returns the keys and sets `endMs`.
enum class Redo { None, Y, ShiftZ };
std::vector<KeyHold> UndoKeys(double tap, Redo redo, double& endMs)
{
    // the Backspaces far enough apart to be read in steps of their own
    std::vector<KeyHold> keys = {{kBack, 1000.0, 1030.0}, {kBack, 1600.0, 1630.0}, {kZ, 2100.0, 2100.0 + tap}};
    double ctrlUp = 2100.0 + tap + 100.0;
    if (redo != Redo::None) {
        const double t = ctrlUp;
        if (redo == Redo::ShiftZ)
            keys.push_back({kShift, t - 50.0, t + tap + 50.0});
        keys.push_back({redo == Redo::Y ? kY : kZ, t, t + tap});
        ctrlUp = t + tap + 100.0;
    }
    keys.push_back({kCtrl, 2000.0, ctrlUp});
    endMs = ctrlUp + 600.0;
    return keys;
}

struct RedoRow {
    const char* name;
    Redo redo;
    int removed;
};
const RedoRow kRedoRows[] = {{"Ctrl+Z", Redo::None, 1}, {"Ctrl+Z, Ctrl+Y", Redo::Y, 2},
                             {"Ctrl+Z, Ctrl+Shift+Z", Redo::ShiftZ, 2}};

TEST(TrackEditKeys, UndoAndRedoActOncePerPressAtAnyFrameTime)
{
    const double rates[] = {5.0, 16.0, 50.0, 100.0, 150.0};
    for (double frameMs : rates)
        for (bool late : {false, true})
            for (double tap : {12.0, 60.0, 1000.0})
                for (const RedoRow& r : kRedoRows) {
                    double end = 0.0;
                    const std::vector<KeyHold> keys = UndoKeys(tap, r.redo, end);
                    Frames frames{frameMs};
                    frames.readLate = late;
                    const Effects got = RunKeys(keys, end, frames);
                    EXPECT_EQ(got.removed, r.removed) << r.name << ", " << tap << " ms, " << frameMs
                                                      << " ms frames, read " << (late ? "late" : "early");
                }
}

TEST(TrackEditKeys, AHeldUndoOrRedoActsOnceHoweverXRepeatsIt)
{
    for (const RepeatRow& rep : kRepeatRows)
        for (double frameMs : kRepeatFrameMs)
            for (const RedoRow& r : kRedoRows) {
                Script script = XRepeats(rep);
                script.keys = UndoKeys(1500.0, r.redo, script.endMs);
                const Effects got = RunScript(script, Frames{frameMs}).effects;
                EXPECT_EQ(got.removed, r.removed) << r.name << " held, " << rep.name << ", " << frameMs << " ms frames";
            }
}

TEST(TrackEditKeys, AnUndoPressedWhileTheSceneStandsStillActsOnceAfterIt)
{
    for (double tap : {12.0, 60.0}) {
        Frames frames{20.0};
        frames.stallFrom = 2050.0;
        frames.stallMs = 2000.0;
        double end = 0.0;
        const std::vector<KeyHold> keys = UndoKeys(tap, Redo::None, end);
        const Effects got = RunKeys(keys, end + 2000.0, frames);
        EXPECT_EQ(got.removed, 1) << tap << " ms";
    }
}

} // namespace
