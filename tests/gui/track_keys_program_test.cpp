// The real program driven with real X input (xdotool). With frames of a tenth of
// a second or more, over a picked dot, every short tap of O smooths the track once
// and every tap of Delete removes one dot. On a busy machine a held key acts once.
#include "program_session.h"
#include "tracks/TrackFile.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace program_session;
namespace fs = std::filesystem;

namespace {

// Every frame logs itself and takes a tenth of a second of the processor.
const char kSlowTracks[] = "gFrames = 0\n"
                           "function OnImage(a, b, index)\n"
                           "  gFrames = gFrames + 1\n"
                           "  Print(\"FRAME \" .. gFrames)\n"
                           "  local t = os.clock()\n"
                           "  while os.clock() - t < 0.1 do end\n"
                           "end\n";

constexpr int kLineY = 300;    // the window row the first track is laid along
constexpr int kViewRight = 540; // the panel lies over the window from about here
constexpr int kFrameWidth = 12; // edit mode frames the view in red dashes

// A busy machine: threads spinning on every core while they live. The program's
// event thread then often handles a repeat's release before X's press behind it
// has been read, so Qt leaves the pair unmarked.
class Spinners {
public:
    Spinners()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~Spinners()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

bool DotColour(QRgb c)  // red or blue: a dot not picked
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return (r > 170 && g < 100 && b < 100) || (b > 170 && r < 120);
}

bool PickedColour(QRgb c)  // the green of the picked dot; the pointer's ring is darker
{
    return qGreen(c) >= 170 && qRed(c) < 110 && qBlue(c) < 80;
}

class TrackKeysProgram : public ProgramSession {
protected:
    void SetUp() override
    {
        ProgramSession::SetUp();
        std::ofstream(m_dir / "Lua" / "Tracks.lua", std::ios::binary | std::ios::trunc) << kSlowTracks;
        SetUpEditing();
    }

    QImage Grab() const
    {
        const fs::path shot = m_dir / "shot.png";
        RunTool("import", {"-window", QString::fromStdString(m_win), QString::fromStdString(shot.string())});
        return QImage(QString::fromStdString(shot.string()));
    }
    // xdotool's step that moves the pointer to (x, y) in the window.
    QStringList MoveTo(int x, int y) const
    {
        return {"mousemove", "--window", QString::fromStdString(m_win), QString::number(x), QString::number(y)};
    }
    // The pointer off the tracks, so every dot shows; then `ms` for the frames to show it.
    void PointerOff(int ms) const
    {
        Xdotool(MoveTo(300, 500));
        Sleep(ms);
    }
    // Lays a track along the row from x = 100 to 500, slowly enough for slow frames,
    // and moves the pointer off it.
    bool LayTrack(int row) const
    {
        const size_t before = Count(Log(), "CommitTrack");
        Xdotool(MoveTo(100, row));
        Sleep(500);
        Xdotool({"mousedown", "1"});
        Sleep(400);
        for (int x = 120; x <= 500; x += 20) {
            Xdotool(MoveTo(x, row));
            Sleep(150);
        }
        Xdotool({"mouseup", "1"});
        const bool committed = WaitFor([&] { return Count(Log(), "CommitTrack") > before; }, 10000);
        PointerOff(1500);
        return committed;
    }
    // The x of each dot on the row not under the pointer's ring; wider marks (the
    // train at the track's start) and the edit mode's frame are left out.
    std::vector<int> Dots(int row = kLineY) const
    {
        const QImage image = Grab();
        std::vector<int> dots;
        int first = -1;
        for (int x = kFrameWidth; x <= std::min(kViewRight, image.width()); ++x) {
            bool dot = false;
            for (int y = row - 6; x < image.width() && y <= row + 6 && !dot; ++y)
                dot = y >= 0 && y < image.height() && DotColour(image.pixel(x, y));
            if (dot && first < 0)
                first = x;
            if (!dot && first >= 0) {
                if (x - first <= 8)
                    dots.push_back((first + x - 1) / 2);
                first = -1;
            }
        }
        return dots;
    }
    // Moves the pointer onto the dot at (x, row) and waits until the dot shows green.
    bool PointAt(int x, int row = kLineY) const
    {
        Xdotool(MoveTo(x, row));
        return WaitFor(
            [&] {
                const QImage image = Grab();
                for (int y = row - 6; y <= row + 6; ++y)
                    for (int dx = -6; dx <= 6; ++dx)
                        if (x + dx >= 0 && x + dx < image.width() && y >= 0 && y < image.height() &&
                            PickedColour(image.pixel(x + dx, y)))
                            return true;
                return false;
            },
            10000);
    }
    static void Tap(const char* key)
    {
        Xdotool({"keydown", key, "sleep", "0.06", "keyup", key});
    }
    size_t Smoothings() const { return Count(Log(), "KeyDown  Optimize"); }
    // The smoothings since `before`, once `want` of them came and one too many had time to.
    size_t SmoothingsSince(size_t before, size_t want) const
    {
        WaitFor([&] { return Smoothings() >= before + want; }, 5000);
        Sleep(1500);
        return Smoothings() - before;
    }
    // The dots of the track the last smoothing left; 0 when there was none.
    size_t SmoothedSize() const
    {
        const std::string log = Log();
        const size_t at = log.rfind("KeyDown  Optimize size=");
        return at == std::string::npos ? 0 : size_t(std::atoi(log.c_str() + at + 23));
    }
    std::vector<TrackHost> SavedHosts() const
    {
        const std::string bytes = Read("User/Main/hostlist.bin");
        std::vector<TrackHost> hosts;
        ReadTrackSet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hosts);
        return hosts;
    }
    // The dots of every host in the saved set.
    size_t SavedDots() const
    {
        size_t dots = 0;
        for (const TrackHost& h : SavedHosts())
            dots += h.dots.size();
        return dots;
    }
    // Starts the program, finds its window and gives it the keyboard.
    void StartAndFocus()
    {
        ASSERT_TRUE(Start()) << Log();
        m_win = Window("^Quillmont$");
        ASSERT_FALSE(m_win.empty());
        Xdotool({"windowfocus", "--sync", QString::fromStdString(m_win)});
    }
    // Closes the program with Esc, which saves the set.
    void Close()
    {
        Xdotool({"windowfocus", "--sync", QString::fromStdString(m_win)});
        Xdotool({"key", "--window", QString::fromStdString(m_win), "Escape"});
        ASSERT_TRUE(m_process.waitForFinished(20000));
    }

    std::string m_win;
};

TEST_F(TrackKeysProgram, EveryTapActsOnceWhenFramesAreSlow)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFocus());
    ASSERT_TRUE(LayTrack(kLineY)) << Log();
    // frames of a tenth of a second or more
    const int frames = Frames();
    Sleep(2000);
    ASSERT_LE(Frames() - frames, 22) << "frames are not slow";

    std::vector<int> dots = Dots();
    ASSERT_GE(dots.size(), 5u) << "dots on the row";
    ASSERT_TRUE(PointAt(dots[dots.size() / 2]));
    const size_t before = Smoothings();
    for (int i = 0; i < 10; ++i) {
        Tap("o");
        Sleep(200);
    }
    EXPECT_EQ(SmoothingsSince(before, 10), 10u);

    // counting from the last smoothing: three dots picked and deleted, one tap each
    const size_t smoothed = SmoothedSize();
    ASSERT_NE(smoothed, 0u);
    for (int i = 0; i < 3; ++i) {
        PointerOff(1000);  // the dots it hid show again
        dots = Dots();
        ASSERT_GE(dots.size(), 3u) << "dots on the row";
        ASSERT_TRUE(PointAt(dots[dots.size() / 2])) << "delete " << i;
        Tap("Delete");
        Sleep(1500);
    }
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(SavedDots() + 3, smoothed);
}

// Frames as the shipped scene draws them, the machine busy while keys are held.
class BusyTrackKeysProgram : public TrackKeysProgram {
protected:
    void SetUp() override
    {
        ProgramSession::SetUp();
        SetUpEditing();
    }
    // Holds the key, with the machine busy: xdotool's own steps between press and
    // release, 2.5 s by default.
    static void Hold(const char* key, const QStringList& during = {"sleep", "2.5"})
    {
        const Spinners busy;
        Xdotool(QStringList{"keydown", key} << during << "keyup" << key);
    }
};

TEST_F(BusyTrackKeysProgram, AHeldKeyActsOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFocus());
    ASSERT_TRUE(LayTrack(kLineY)) << Log();

    // three holds of O over a picked dot: three smoothings
    std::vector<int> dots = Dots();
    ASSERT_GE(dots.size(), 5u) << "dots on the row";
    ASSERT_TRUE(PointAt(dots[dots.size() / 2]));
    const size_t before = Smoothings();
    for (int i = 0; i < 3; ++i) {
        Hold("o");
        Sleep(500);
    }
    EXPECT_EQ(SmoothingsSince(before, 3), 3u);

    // Delete held over a picked dot while the pointer sweeps over the others: one dot
    const size_t smoothed = SmoothedSize();
    ASSERT_NE(smoothed, 0u);
    PointerOff(1000);
    dots = Dots();
    ASSERT_GE(dots.size(), 4u) << "dots on the row";
    const int x = dots[dots.size() / 2];
    ASSERT_TRUE(PointAt(x));
    // while X repeats the key: from 0.7 s on, over 2 s
    QStringList sweep{"sleep", "0.7"};
    const int steps = 20;
    for (int i = 1; i <= steps; ++i)
        sweep << MoveTo(x + (dots.back() + 20 - x) * i / steps, kLineY) << "sleep" << "0.1";
    Hold("Delete", sweep);
    Sleep(1500);
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(SavedDots() + 1, smoothed);
}

// Ctrl held, Backspace pressed over the near track, the pointer moved onto the far
// one, Ctrl let go while Backspace is held, then Backspace: the far track stays.
TEST_F(BusyTrackKeysProgram, CtrlLetGoWhileBackspaceIsHeldRemovesOnlyTheNearTrack)
{
    constexpr int kFarY = 400;
    ASSERT_NO_FATAL_FAILURE(StartAndFocus());
    ASSERT_TRUE(LayTrack(kLineY)) << Log();
    ASSERT_TRUE(LayTrack(kFarY)) << Log();
    const std::vector<int> nearDots = Dots(kLineY), farDots = Dots(kFarY);
    ASSERT_GE(nearDots.size(), 3u) << "dots on the near row";
    ASSERT_GE(farDots.size(), 3u) << "dots on the far row";
    const int x = nearDots[nearDots.size() / 2];
    const int farX = *std::min_element(farDots.begin(), farDots.end(),
                                       [&](int a, int b) { return std::abs(a - x) < std::abs(b - x); });

    ASSERT_TRUE(PointAt(x, kLineY));
    Xdotool({"keydown", "ctrl"});
    QStringList during{"sleep", "0.5"};
    for (int y = kLineY + 10; y <= kFarY; y += 10)
        during << MoveTo(farX, y) << "sleep" << "0.03";
    during << "sleep" << "0.8" << "keyup" << "ctrl" << "sleep" << "1.5";
    Hold("BackSpace", during);
    Sleep(1500);
    PointerOff(1500);
    // one track left, its dots on the far row (the train's mark may stay on the near one)
    EXPECT_GE(Dots(kFarY).size(), 3u) << "the far track's dots";
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(SavedHosts().size(), 1u);
}

// Frames as the shipped scene draws them.
class TrackHistoryProgram : public TrackKeysProgram {
protected:
    void SetUp() override
    {
        ProgramSession::SetUp();
        SetUpEditing();
    }
    void Keys(const char* keys) const { Xdotool({"key", "--window", QString::fromStdString(m_win), keys}); }
    // Shows the panel (Space) unless it shows, and clicks the button drawn in
    // `colour`: its pixels on the screen within the panel's place, their middle, or
    // with `half` -1 / 1 the middle of those left / right of their middle (two
    // buttons of one colour side by side); the pointer then goes back over the view.
    bool ClickPanel(const std::function<bool(QRgb)>& colour, int half = 0) const
    {
        if (!Visible("^Quillmont Panel$"))
            Keys("space");
        if (!WaitFor([] { return Visible("^Quillmont Panel$"); }, 10000))
            return false;
        const std::string panel = Window("^Quillmont Panel$", true);
        // the panel's place on the screen (it may reach above the screen's top):
        // "X=..", "Y=..", "WIDTH=..", "HEIGHT=.." lines
        const std::string shell = Xdotool({"getwindowgeometry", "--shell", QString::fromStdString(panel)});
        auto field = [&shell](const char* name) {
            const size_t at = shell.find(std::string(name) + "=");
            return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(name) + 1);
        };
        const int left = field("X"), top = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
        if (width <= 0 || height <= 0)
            return false;
        long sx = 0, sy = 0, n = 0;
        WaitFor(
            [&] {
                const fs::path shot = m_dir / "screen.png";
                RunTool("import", {"-window", "root", QString::fromStdString(shot.string())});
                const QImage image(QString::fromStdString(shot.string()));
                std::vector<QPoint> points;
                for (int y = std::max(top, 0); y < std::min(top + height, image.height()); ++y)
                    for (int x = std::max(left, 0); x < std::min(left + width, image.width()); ++x)
                        if (colour(image.pixel(x, y)))
                            points.emplace_back(x, y);
                int lo = INT_MAX, hi = INT_MIN;
                for (const QPoint& p : points)
                    lo = std::min(lo, p.x()), hi = std::max(hi, p.x());
                sx = sy = n = 0;
                for (const QPoint& p : points)
                    if (half == 0 || (half < 0) == (2 * p.x() < lo + hi))
                        sx += p.x(), sy += p.y(), ++n;
                return n > 200;
            },
            10000);
        if (n <= 200)
            return false;
        Xdotool({"mousemove", QString::number(sx / n), QString::number(sy / n)});
        Xdotool({"click", "1"});
        Sleep(500);
        PointerOff(1500);
        return true;
    }
    // The panel's red "Clear".
    bool ClickClear() const
    {
        return ClickPanel([](QRgb c) { return qRed(c) > 140 && qGreen(c) < 80 && qBlue(c) < 80; });
    }
    // The panel's blue "Undo" (-1, the left one) or "Redo" (1).
    bool ClickHistory(int which) const
    {
        return ClickPanel(
            [](QRgb c) { return std::abs(qRed(c) - 0x3d) <= 6 && std::abs(qGreen(c) - 0x5a) <= 6 && std::abs(qBlue(c) - 0x80) <= 6; },
            which);
    }
    // A short track along the row from x = 100 to 500, laid in about half a second.
    void QuickStroke(int row) const
    {
        QStringList steps = MoveTo(100, row);
        steps << "sleep" << "0.2" << "mousedown" << "1";
        for (int x = 140; x <= 500; x += 40)
            steps << "sleep" << "0.04" << MoveTo(x, row);
        steps << "sleep" << "0.05" << "mouseup" << "1";
        Xdotool(steps);
    }
    // Kills the program (SIGKILL: no save at close).
    void Kill()
    {
        m_process.kill();
        ASSERT_TRUE(m_process.waitForFinished(10000));
    }
    // The saved set holds `hosts` hosts within `ms`.
    bool SavedWithin(size_t hosts, int ms) const
    {
        return WaitFor([&] { return fs::exists(m_dir / "User/Main/hostlist.bin") && SavedHosts().size() == hosts; }, ms);
    }
};

// A track laid, taken away with the panel's "Clear", brought back with its "Undo",
// taken away again with its "Redo", back, away and back with Undo, Ctrl+Y and
// Ctrl+Z: the screen and the set saved on disk soon after each change follow.
// Killed three seconds later, the program starts again with the track.
TEST_F(TrackHistoryProgram, UndoRedoAndTheSaveAfterEachChangeSurviveAKill)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFocus());
    ASSERT_TRUE(LayTrack(kLineY)) << Log();
    const std::vector<int> laid = Dots();
    ASSERT_GE(laid.size(), 5u) << "dots on the row";
    EXPECT_TRUE(SavedWithin(1, 6000)) << "the stroke was not saved";

    ASSERT_TRUE(ClickClear()) << "no red Clear in the panel";
    EXPECT_TRUE(WaitFor([&] { return Dots().size() < 2; }, 5000)) << "Clear left the track";
    EXPECT_TRUE(SavedWithin(0, 6000)) << "the Clear was not saved";

    // the panel's Undo and Redo, then the keys
    struct Turn {
        const char* keys; // or the panel's button
        int button;       // -1 Undo, 1 Redo
        size_t hosts;
    } turns[] = {{"Undo", -1, 1}, {"Redo", 1, 0}, {"Undo", -1, 1}, {"ctrl+y", 0, 0}, {"ctrl+z", 0, 1}};
    for (const Turn& t : turns) {
        if (t.button)
            ASSERT_TRUE(ClickHistory(t.button)) << "no " << t.keys << " in the panel";
        else
            Keys(t.keys);
        PointerOff(1500);
        const size_t dots = Dots().size();
        if (t.hosts == 1)
            EXPECT_EQ(dots, laid.size()) << t.keys << ": the track is not back";
        else
            EXPECT_LT(dots, 2u) << t.keys << ": the track is still there";
        EXPECT_TRUE(SavedWithin(t.hosts, 6000)) << t.keys << ": not saved";
    }
    Sleep(3000);
    m_process.kill(); // SIGKILL: no save at close
    ASSERT_TRUE(m_process.waitForFinished(10000));
    const std::vector<TrackHost> saved = SavedHosts();
    ASSERT_EQ(saved.size(), 1u);

    const int frames = Frames();
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(WaitFor([&] { return Frames() > frames + 20; }, 120000));
    m_win = Window("^Quillmont$");
    ASSERT_FALSE(m_win.empty());
    PointerOff(1500);
    // the train now standing at the track's start may hide a dot or two
    EXPECT_GE(Dots().size(), laid.size() - 3) << "the track is not there after the restart";
    EXPECT_EQ(Count(Log(), " Hst=1 Dots=" + std::to_string(saved[0].dots.size()) + " "), 1u)
        << "the set loaded at the restart";
    ASSERT_NO_FATAL_FAILURE(Close());
    const std::vector<TrackHost> closed = SavedHosts();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].dots.size(), saved[0].dots.size());
}

// Short tracks, each begun about a second after the last was let go, and a kill
// a second after the last: every track let go two seconds before the kill is in
// the set loaded at the restart. Then a track, the button held for the next one
// and a kill while it is held: the track is kept, the one begun is not.
TEST_F(TrackHistoryProgram, AKillLosesAtMostTheLastTwoSecondsWhileTheUserKeepsWorking)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFocus());
    PointerOff(1000);
    const size_t commits = Count(Log(), "CommitTrack");
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> letGo;
    for (int row = 80; row <= 400; row += 80) {
        QuickStroke(row);
        letGo.push_back(clock.elapsed());
        Sleep(1000);
    }
    const qint64 killed = clock.elapsed();
    ASSERT_NO_FATAL_FAILURE(Kill());
    ASSERT_EQ(Count(Log(), "CommitTrack"), commits + letGo.size()) << "a stroke laid no track";
    const size_t due = size_t(std::count_if(letGo.begin(), letGo.end(), [&](qint64 t) { return killed - t >= 2000; }));
    ASSERT_GE(due, letGo.size() - 2);
    const size_t saved = SavedHosts().size();
    EXPECT_GE(saved, due) << "tracks let go two seconds before the kill are lost";
    EXPECT_LE(saved, letGo.size());

    const int frames = Frames();
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(WaitFor([&] { return Frames() > frames + 20; }, 120000));
    m_win = Window("^Quillmont$");
    ASSERT_FALSE(m_win.empty());
    EXPECT_EQ(Count(Log(), " Hst=" + std::to_string(saved) + " "), 1u) << "the set loaded at the restart";
    Xdotool({"windowfocus", "--sync", QString::fromStdString(m_win)});
    PointerOff(1000);

    // a track, then a second later the button held on a new one for three seconds
    QuickStroke(480);
    Sleep(1000);
    QStringList held = MoveTo(100, 560);
    held << "sleep" << "0.2" << "mousedown" << "1";
    for (int x = 120; x <= 400; x += 10)
        held << "sleep" << "0.1" << MoveTo(x, 560);
    Xdotool(held);
    ASSERT_NO_FATAL_FAILURE(Kill());
    Xdotool({"mouseup", "1"});
    EXPECT_EQ(SavedHosts().size(), saved + 1) << "the track laid before the button was held is lost";
}

} // namespace
