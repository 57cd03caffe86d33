// The cursor marker in the scene's frames, with edit mode on: drawn under the
// pointer read for that very frame, and not at all while the pointer is over the
// sky.
#include "app/scene/GLscene.h"
#include "foundation/core/InputState.h"
#include "foundation/math/Tables.h"
#include "gl_fixture.h"
#include "platform/Clock.h"
#include "temp_data_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 640, kH = 400;
constexpr int kEdge = 12, kTop = 50; // the edit frame and the status bar

// A pixel of the marker: greener than the same pixel drawn without it.
bool Greener(QRgb a, QRgb b) { return (qGreen(a) - qRed(a)) - (qGreen(b) - qRed(b)) > 25; }

struct Spot {
    int x = 0, y = 0;
};

class MarkerFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitTrigTables();
        ASSERT_TRUE(m_gl.Init(kW, kH));
        ResetInput();
        m_scene = std::make_unique<CGLscene>();
        m_scene->Resize(kW, kH);
        ASSERT_TRUE(m_scene->Create());
        m_scene->SetFrameRate(1000000); // no gate between the test's frames
        // above every hill, looking north 15 degrees down: sky over the top rows
        CGLcamera& view = m_scene->GetView(0);
        const float size = float(m_scene->GetWidth()) * m_scene->GetCellSize();
        view.SetPosition(CVec3(size * 0.5f, size * 0.3f, m_scene->GetMaxHeight() + 2000.0f));
        view.SetRotation(CVec3(75.0f, 0.0f, 0.0f));
        Frame();
        m_plain = m_gl.Grab(); // no marker: edit mode is off
        g_InputState.SetEditMode(true);
    }
    void TearDown() override
    {
        ResetInput();
        if (m_scene)
            m_scene->Free();
    }
    static void ResetInput()
    {
        g_InputState.SetEditMode(false);
        g_InputState.SetButton(CInputState::kButtonNone);
        g_InputState.SetMousePos(0, 0);
    }
    // One frame 11 ms after the last, so the radar and the editing feed run.
    void Frame()
    {
        m_now += 11;
        m_scene->RenderFrame(m_now);
    }
    // One frame with the pointer at s; its picture.
    QImage FrameAt(const Spot& s)
    {
        g_InputState.SetMousePos(s.x, s.y);
        Frame();
        return m_gl.Grab();
    }
    // The marker's pixels in a picture, outside the edit frame and the status bar.
    std::vector<Spot> Marker(const QImage& shot) const
    {
        std::vector<Spot> marker;
        for (int y = kTop; y < kH - kEdge; ++y)
            for (int x = kEdge; x < kW - kEdge; ++x)
                if (Greener(shot.pixel(x, y), m_plain.pixel(x, y)))
                    marker.push_back({x, y});
        return marker;
    }
    // The marker's pixel nearest to s, in pixels; -1 with no marker.
    double Nearest(const std::vector<Spot>& marker, const Spot& s) const
    {
        double best = -1.0;
        for (const Spot& p : marker) {
            const double d = std::hypot(p.x - s.x, p.y - s.y);
            if (best < 0.0 || d < best)
                best = d;
        }
        return best;
    }

    TempDataFolder m_folder{"Shader", "Map"};
    GLTestContext m_gl;
    std::unique_ptr<CGLscene> m_scene;
    QImage m_plain;
    unsigned m_now = platform::TickCount();
};

TEST_F(MarkerFrame, TheMarkerIsDrawnUnderThePointerReadForThatFrame)
{
    const Spot a{420, 300}, b{580, 340};
    ASSERT_NEAR(Nearest(Marker(FrameAt(a)), a), 0.0, 3.0) << "no marker under the pointer";
    // the pointer moved: the very next frame draws the marker there, and no
    // longer where it was
    const std::vector<Spot> marker = Marker(FrameAt(b));
    EXPECT_NEAR(Nearest(marker, b), 0.0, 3.0);
    EXPECT_GT(Nearest(marker, a), 40.0) << "the marker drawn a frame late";
}

TEST_F(MarkerFrame, OverTheSkyNoMarkerIsDrawnAndItComesBackOnTheGround)
{
    const Spot ground{420, 300}, sky{500, 20};
    ASSERT_NEAR(Nearest(Marker(FrameAt(ground)), ground), 0.0, 3.0);
    FrameAt(sky);
    EXPECT_EQ(Marker(FrameAt(sky)).size(), 0u) << "a marker over the sky";
    FrameAt(ground);
    EXPECT_NEAR(Nearest(Marker(FrameAt(ground)), ground), 0.0, 3.0) << "the marker did not come back";
}

} // namespace
