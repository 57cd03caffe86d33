// The real program driven with real X input (xdotool), editing over a hill of its
// noise terrain: the cursor marker is drawn under the pointer, and a straight drag
// across the hill's slope lays its dots on the ground along the drag line.
#include "engine/terrain/GLterrain.h"
#include "foundation/math/Tables.h"
#include "noise_ground.h"
#include "program_session.h"
#include "start_view.h"

#include <QImage>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace program_session;
namespace fs = std::filesystem;

namespace {

constexpr int kViewRight = 520; // the panel lies over the window from about here
constexpr int kViewTop = 60;    // under the status bar
constexpr int kRadarBottom = 200; // the radar takes the pointer above this row, at the left

// A window point.
struct Spot {
    int x = 0, y = 0;
};

// The marker's pixels: much greener in a than in b, the same place of a shot
// without the marker.
bool Greener(QRgb a, QRgb b) { return (qGreen(a) - qRed(a)) - (qGreen(b) - qRed(b)) > 25; }
// A dot's: red, or blue where the track bends.
bool DotColour(QRgb c)
{
    return (qRed(c) > 170 && qGreen(c) < 100 && qBlue(c) < 100) || (qBlue(c) > 170 && qRed(c) < 120);
}

// The centres of the blobs of pixels that pass `take`, with their sizes.
struct Blob {
    double x = 0, y = 0;
    int size = 0;
};
template <class Take>
std::vector<Blob> Blobs(int w, int h, Take take)
{
    std::vector<char> seen(size_t(w) * h, 0);
    std::vector<Blob> blobs;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[size_t(y0) * w + x0] || !take(x0, y0))
                continue;
            Blob b;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            seen[size_t(y0) * w + x0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                b.x += x;
                b.y += y;
                ++b.size;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] || !take(nx, ny))
                        continue;
                    seen[size_t(ny) * w + nx] = 1;
                    stack.push_back({nx, ny});
                }
            }
            b.x /= b.size;
            b.y /= b.size;
            blobs.push_back(b);
        }
    return blobs;
}

class GroundPickProgram : public ProgramSession {
protected:
    void SetUp() override
    {
        ProgramSession::SetUp();
        InitTrigTables();
        // the noise terrain the program makes at its first start
        ASSERT_TRUE(MakeNoiseGround(m_terrain));
        // the highest ground near the middle, seen from the south, 30 degrees down
        const CVec3* v = m_terrain.GetVertices();
        CVec3 top;
        for (int i = 312; i < 712; ++i)
            for (int j = 312; j < 712; ++j)
                if (v[i * 1024 + j].z > top.z)
                    top = v[i * 1024 + j];
        m_eye = CVec3(top.x - 600.0f, top.y - 2600.0f, top.z + 700.0f);
        m_rotation = CVec3(60.0f, 0.0f, 0.0f);

        char pose[160];
        std::snprintf(pose, sizeof pose, "%f,%f,%f,%f,%f,%f", double(m_eye.x), double(m_eye.y), double(m_eye.z),
                      double(m_rotation.x), double(m_rotation.y), double(m_rotation.z));
        SetUpEditing(pose);
    }
    void StartAndFocus()
    {
        ASSERT_TRUE(Start()) << Log();
        m_win = Window("^Quillmont$");
        ASSERT_FALSE(m_win.empty());
        Xdotool({"windowfocus", "--sync", QString::fromStdString(m_win)});
        const QImage shot = Grab();
        ASSERT_FALSE(shot.isNull());
        m_view = std::make_unique<PickView>(shot.width(), shot.height());
        m_view->Place(m_eye, m_rotation);
    }
    QImage Grab() const
    {
        const fs::path shot = m_dir / "shot.png";
        RunTool("import", {"-window", QString::fromStdString(m_win), QString::fromStdString(shot.string())});
        return QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
    }
    QStringList MoveTo(int x, int y) const
    {
        return {"mousemove", "--window", QString::fromStdString(m_win), QString::number(x), QString::number(y)};
    }
    // The ground lifted by 75 under a window point, as the program should pick it.
    bool Ground(int x, int y, CVec3& p) const
    {
        return m_terrain.PickGround(GLPoint{x, y}, m_view->modelView, m_view->projection, m_view->viewport, 75.0, p);
    }
    // A point of the view over the hill where the plane pick lifted by the ground
    // (the old rule) would be drawn farthest from the pointer; false when that is
    // less than 30 pixels anywhere.
    bool OverTheHill(Spot& spot) const
    {
        double worst = 0.0;
        for (int y = kRadarBottom + 20; y < m_view->viewport[3] - 260; y += 8)
            for (int x = 40; x < kViewRight - 40; x += 8) {
                CVec3 p, q;
                double px = 0, py = 0;
                if (!Ground(x, y, p) ||
                    !CGLview::PickOnPlaneD(GLPoint{x, y}, 75.0, m_view->modelView, m_view->projection,
                                           m_view->viewport, q))
                    continue;
                q.z += m_terrain.GetHeightAt(q);
                if (m_view->Project(q, px, py) && std::hypot(px - x, py - y) > worst) {
                    worst = std::hypot(px - x, py - y);
                    spot = {x, y};
                }
            }
        return worst > 30.0;
    }

    CGLterrain m_terrain;
    CVec3 m_eye, m_rotation;
    std::string m_win;
    std::unique_ptr<PickView> m_view;
};

TEST_F(GroundPickProgram, TheMarkerAndADragsDotsLieUnderThePointerOnAHill)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFocus());
    Spot at;
    ASSERT_TRUE(OverTheHill(at)) << "no hill in view";

    // the marker: its pixels in a shot with the pointer on the slope, against one
    // with the pointer 200 pixels lower
    Xdotool(MoveTo(at.x, at.y + 200));
    Sleep(1000);
    const QImage away = Grab();
    Xdotool(MoveTo(at.x, at.y));
    Sleep(1000);
    const QImage here = Grab();
    const std::vector<Blob> marks = Blobs(std::min(kViewRight, here.width()), here.height(), [&](int x, int y) {
        return y > kViewTop && Greener(here.pixel(x, y), away.pixel(x, y));
    });
    // the sphere at the marker's middle: the blob nearest to where the pointer is
    const Blob* sphere = nullptr;
    auto off = [&at](const Blob& b) { return std::hypot(b.x - at.x, b.y - at.y); };
    for (const Blob& b : marks)
        if (b.size >= 6 && (!sphere || off(b) < off(*sphere)))
            sphere = &b;
    ASSERT_NE(sphere, nullptr) << "no marker drawn";
    EXPECT_LE(off(*sphere), 4.0)
        << "marker at " << sphere->x << "," << sphere->y << ", pointer at " << at.x << "," << at.y;

    // a straight drag along the row, across the slope
    const int x0 = 60, x1 = kViewRight - 40;
    Xdotool(MoveTo(x0, at.y));
    Sleep(500);
    const QImage before = Grab();
    Xdotool({"mousedown", "1"});
    Sleep(300);
    QStringList drag;
    for (int x = x0 + 4; x <= x1; x += 4)
        drag << MoveTo(x, at.y) << "sleep" << "0.03";
    Xdotool(drag);
    Sleep(300);
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return Count(Log(), "CommitTrack") > 0; }, 10000)) << Log();
    Xdotool(MoveTo(x1, at.y + 250));
    Sleep(1500);
    const QImage laid = Grab();
    const std::vector<Blob> dots = Blobs(std::min(kViewRight, laid.width()), laid.height(), [&](int x, int y) {
        return y > kViewTop && DotColour(laid.pixel(x, y)) && !DotColour(before.pixel(x, y));
    });
    // the stroke lays its dots at even steps toward the pointer's points, not on
    // them, and on the ground there, so on a steep slope they may stand some
    // pixels off the line
    int counted = 0;
    for (const Blob& d : dots) {
        if (d.size < 4 || d.x < x0 + 50) // the train stands at the track's start
            continue;
        ++counted;
        EXPECT_NEAR(d.y, at.y, 24.0) << "a dot at " << d.x << "," << d.y;
    }
    EXPECT_GE(counted, 4) << "dots laid";
    Xdotool({"key", "--window", QString::fromStdString(m_win), "Escape"});
    m_process.waitForFinished(20000);
}

} // namespace
