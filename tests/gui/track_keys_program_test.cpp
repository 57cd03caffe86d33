// The real program with frames of a tenth of a second or more, driven with real X
// input (xdotool): over a picked dot, every short tap of O smooths the track once
// and every tap of Delete removes one dot.
#include "program_session.h"
#include "tracks/TrackFile.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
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

constexpr int kLineY = 300;    // the window row the track is laid along
constexpr int kViewRight = 540; // the panel lies over the window from about here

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
        // no track sets yet; editing on, the train standing; looking straight down
        fs::remove_all(m_dir / "User");
        fs::create_directories(m_dir / "User");
        std::ofstream(m_dir / "Html" / "HtmlItems.dat", std::ios::trunc) << "Options|framerate|60|0|rangeSlider\n"
                                                                             "Tracks|TrackOn|0|0|toggleButton\n"
                                                                             "Trains|Speed|0|0|rangeSlider\n";
        fs::create_directories(m_dir / "Camera");
        std::ofstream(m_dir / "Camera" / "Cam0.pos", std::ios::trunc) << "0.0,0.0,5000.0,0.0,0.0,0.0\n";
    }

    QImage Grab() const
    {
        const fs::path shot = m_dir / "shot.png";
        RunTool("import", {"-window", QString::fromStdString(m_win), QString::fromStdString(shot.string())});
        return QImage(QString::fromStdString(shot.string()));
    }
    // The x of each dot on the track's row not under the pointer's ring; wider
    // marks (the train at the track's start) are left out.
    std::vector<int> Dots() const
    {
        const QImage image = Grab();
        std::vector<int> dots;
        int first = -1;
        for (int x = 0; x <= std::min(kViewRight, image.width()); ++x) {
            bool dot = false;
            for (int y = kLineY - 6; x < image.width() && y <= kLineY + 6 && !dot; ++y)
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
    // Moves the pointer onto the dot at x and waits until the dot shows green.
    bool PointAt(int x) const
    {
        Xdotool({"mousemove", "--window", QString::fromStdString(m_win), QString::number(x), QString::number(kLineY)});
        return WaitFor(
            [&] {
                const QImage image = Grab();
                for (int y = kLineY - 6; y <= kLineY + 6; ++y)
                    for (int dx = -6; dx <= 6; ++dx)
                        if (x + dx >= 0 && x + dx < image.width() && y < image.height() &&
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
    // The dots of every host in the saved set.
    size_t SavedDots() const
    {
        const std::string bytes = Read("User/Main/hostlist.bin");
        std::vector<TrackHost> hosts;
        ReadTrackSet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hosts);
        size_t dots = 0;
        for (const TrackHost& h : hosts)
            dots += h.dots.size();
        return dots;
    }

    std::string m_win;
};

TEST_F(TrackKeysProgram, EveryTapActsOnceWhenFramesAreSlow)
{
    ASSERT_TRUE(Start()) << Log();
    m_win = Window("^Quillmont$");
    ASSERT_FALSE(m_win.empty());
    const QString w = QString::fromStdString(m_win);
    Xdotool({"windowfocus", "--sync", w});

    // a track along the row, slowly enough for the slow frames
    Xdotool({"mousemove", "--window", w, "100", QString::number(kLineY)});
    Sleep(500);
    Xdotool({"mousedown", "1"});
    Sleep(400);
    for (int x = 120; x <= 500; x += 20) {
        Xdotool({"mousemove", "--window", w, QString::number(x), QString::number(kLineY)});
        Sleep(150);
    }
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return Log().find("CommitTrack") != std::string::npos; }, 10000)) << Log();
    Xdotool({"mousemove", "--window", w, "300", "500"});  // off the track, so every dot shows
    Sleep(1500);
    // frames of a tenth of a second or more
    const int frames = Frames();
    Sleep(2000);
    ASSERT_LE(Frames() - frames, 22) << "frames are not slow";

    std::vector<int> dots = Dots();
    ASSERT_GE(dots.size(), 5u) << "dots on the row";
    ASSERT_TRUE(PointAt(dots[dots.size() / 2]));
    const size_t before = Count(Log(), "KeyDown  Optimize");
    for (int i = 0; i < 10; ++i) {
        Tap("o");
        Sleep(200);
    }
    WaitFor([&] { return Count(Log(), "KeyDown  Optimize") >= before + 10; }, 5000);
    Sleep(1500);  // time for one too many
    const std::string log = Log();
    EXPECT_EQ(Count(log, "KeyDown  Optimize") - before, 10u);

    // counting from the last smoothing: three dots picked and deleted, one tap each
    const size_t at = log.rfind("KeyDown  Optimize size=");
    ASSERT_NE(at, std::string::npos);
    const size_t smoothed = size_t(std::atoi(log.c_str() + at + 23));
    for (int i = 0; i < 3; ++i) {
        // the pointer away first, so the dots it hid show again
        Xdotool({"mousemove", "--window", w, "300", "500"});
        Sleep(1000);
        dots = Dots();
        ASSERT_GE(dots.size(), 3u) << "dots on the row";
        ASSERT_TRUE(PointAt(dots[dots.size() / 2])) << "delete " << i;
        Tap("Delete");
        Sleep(1500);
    }
    Xdotool({"windowfocus", "--sync", w});
    Xdotool({"key", "--window", w, "Escape"});
    ASSERT_TRUE(m_process.waitForFinished(20000));
    EXPECT_EQ(SavedDots() + 3, smoothed);
}

} // namespace
