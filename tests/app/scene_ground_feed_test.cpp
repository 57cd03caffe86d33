// The scene's editing feed as the user reaches it: edit mode on, the pointer over
// a hill, a click and a drag, the view moved or resized under a still pointer, and
// the pointer over the sky. Headless: the scene's terrain and view without GL.
#include "app/scene/GLscene.h"
#include "edit_input.h"
#include "foundation/core/InputState.h"
#include "foundation/math/Tables.h"
#include "start_view.h"
#include "tracks/SplineDot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

class SceneGroundFeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitTrigTables();
        ResetEditInput();
        // a round hill 1500 high on a 64 x 64 grid, cell 100
        m_scene.SetGrid(64, 64);
        ASSERT_TRUE(m_scene.AllocArrays());
        m_scene.BuildGrid();
        CVec3* v = m_scene.GetVertices();
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j)
                v[i * 64 + j].z = 1500.0f * std::exp(-float((i - 32) * (i - 32) + (j - 32) * (j - 32)) / 128.0f);
        m_scene.Resize(1032, 668);
        View().SetClipPlanes(6.0f, 1600000.0f);
        // south of the hill, looking north and 25 degrees down at its slope
        Place(CVec3(0.0f, -2500.0f, 1600.0f));
        g_InputState.SetEditMode(true);
    }
    void TearDown() override { ResetEditInput(); }
    CGLcamera& View() { return m_scene.GetView(0); }
    // The view's pose as a frame builds it; by default 25 degrees down.
    void Place(const CVec3& position, float pitch = 65.0f)
    {
        View().SetPosition(position);
        View().SetRotation(CVec3(pitch, 0.0f, 0.0f));
        View().GetModelView().LoadIdentity();
        View().Update();
    }
    // One 10 ms step of the feed with the pointer at (x, y).
    void Step(int x, int y, bool down)
    {
        g_InputState.SetMousePos(x, y);
        g_InputState.SetButton(down ? CInputState::kButtonLeftDown : CInputState::kButtonNone);
        m_scene.EditTracks(&View());
    }
    // One step with a press of Delete, Backspace or 'O' made since the last one.
    void Press(int code, int x, int y, bool down)
    {
        if (code == CSplineDot::kKeyOptimize)
            g_InputState.SetKey(code, code);
        else
            g_InputState.SetModifier(code, code == CSplineDot::kKeyBack, code);
        Step(x, y, down);
        g_InputState.SetKey(0);
        g_InputState.SetModifier(0);
        Step(x, y, down);
    }
    // Where p is drawn in the current view (window pixels from the top).
    bool Drawn(const CVec3& p, double& px, double& py)
    {
        const int* viewport = View().GetViewport();
        PickView drawn(viewport[2], viewport[3]);
        drawn.Place(*View().GetPosition(), *View().GetRotation());
        return drawn.Project(p, px, py);
    }
    // How far from (x, y) p is drawn, in pixels.
    double Off(const CVec3& p, double x, double y)
    {
        double px = 0, py = 0;
        return Drawn(p, px, py) ? std::hypot(px - x, py - y) : 1e9;
    }
    CSplineDot& Edited() { return m_scene.GetTrackSets().GetEdited(); }

    CGLscene m_scene;
};

TEST_F(SceneGroundFeed, TheMarkerAndADragsDotsLieUnderThePointerOnTheHill)
{
    for (const int y : {250, 334, 450, 600}) {
        Step(516, y, false);
        EXPECT_GT(Edited().m_Cursor.z, 150.0f) << "on the hill";
        EXPECT_LE(Off(Edited().m_Cursor, 516, y), 1.0) << y;
    }

    // a straight drag across the slope, from left to right along one row
    const int row = 300;
    Step(200, row, false);
    Step(200, row, true);
    for (int x = 205; x <= 840; x += 5) {
        Step(x, row, true);
        EXPECT_LE(Off(Edited().m_Cursor, x, row), 1.0) << x;
    }
    // the stroke lays its dots at even steps toward the pointer's points, not on
    // them, and on the ground there: on this steep hill a step's straight line
    // can run well up the slope from the drag line
    std::vector<CVec3> live = Edited().m_LiveDots;
    Step(840, row, false);
    ASSERT_EQ(Edited().GetHostCount(), 1);
    ASSERT_GE(live.size(), 4u);
    for (const CVec3& d : live) {
        double px = 0, py = 0;
        ASSERT_TRUE(Drawn(d, px, py));
        EXPECT_NEAR(d.z, m_scene.GetHeightAt(d) + 75.0f, 0.5f) << "a dot drawn at " << px << "," << py;
    }
}

TEST_F(SceneGroundFeed, TheMarkerFollowsAMovingViewOnlyWithTheButtonUp)
{
    Step(516, 334, false);
    const CVec3 before = Edited().m_Cursor;
    Place(CVec3(300.0f, -2300.0f, 1500.0f));
    Step(516, 334, false);
    EXPECT_GT(before.Distance(Edited().m_Cursor), 100.0f) << "the marker stayed behind";
    EXPECT_LE(Off(Edited().m_Cursor, 516, 334), 1.0);

    // with the button held the view's flight lays nothing
    Step(400, 334, true);
    Step(420, 334, true);
    Step(440, 334, true);
    const std::vector<CVec3> live = Edited().m_LiveDots;
    const CVec3 cursor = Edited().m_Cursor;
    for (int i = 1; i <= 5; ++i) {
        Place(CVec3(300.0f + 100.0f * float(i), -2300.0f, 1500.0f));
        Step(440, 334, true);
    }
    EXPECT_EQ(Edited().m_LiveDots, live);
    EXPECT_EQ(Edited().m_Cursor, cursor);
    // let go: the marker comes to the ground under the pointer again
    Step(440, 334, false);
    Step(440, 334, false);
    EXPECT_LE(Off(Edited().m_Cursor, 440, 334), 1.0);
}

TEST_F(SceneGroundFeed, ThePickGivesTheGroundLiftedBy75AndFollowsAResizeWithTheButtonUp)
{
    // the hill's foot, its slope and its top
    for (const int y : {250, 334, 450, 600}) {
        Step(516, y, false);
        const CVec3 c = Edited().m_Cursor;
        EXPECT_NEAR(c.z, m_scene.GetHeightAt(c) + 75.0f, 0.01f) << y;
    }

    // the window resized under the still pointer: the next frame's pose in the new
    // viewport, then the feed
    Step(400, 300, false);
    const CVec3 before = Edited().m_Cursor;
    for (const auto& [w, h] : {std::pair{800, 500}, {1280, 1000}, {1032, 420}}) {
        m_scene.Resize(w, h);
        Place(*View().GetPosition());
        Step(400, 300, false);
        EXPECT_LE(Off(Edited().m_Cursor, 400, 300), 1.0) << w << "x" << h;
    }
    EXPECT_GT(before.Distance(Edited().m_Cursor), 100.0f) << "the marker stayed behind";
}

// A level view from over the hill's foot: the sky above the middle row, the
// hill's side below it.
constexpr int kSkyY = 150, kGroundY = 600;
const CVec3 kLevelEye(3200.0f, 200.0f, 1600.0f);

TEST_F(SceneGroundFeed, OverTheSkyNothingStaysPickedKeysDoNothingAndAPressLaysNothing)
{
    Place(kLevelEye, 90.0f);
    Step(300, kGroundY, false);
    Step(300, kGroundY, true);
    for (int x = 305; x <= 700; x += 5)
        Step(x, kGroundY, true);
    Step(700, kGroundY, false);
    ASSERT_EQ(Edited().GetHostCount(), 1);
    const std::vector<CVec3> laid = Edited().m_Hosts[0].dots;
    ASSERT_GE(laid.size(), 3u);

    // over a dot of the track, then over the sky: nothing stays picked
    double px = 0, py = 0;
    ASSERT_TRUE(Drawn(laid[1], px, py));
    Step(int(std::lround(px)), int(std::lround(py)), false);
    ASSERT_EQ(Edited().m_PickedHost, 0) << "the dot under the pointer is picked";
    Step(516, kSkyY, false);
    EXPECT_EQ(Edited().m_PickedHost, -1);
    EXPECT_EQ(Edited().m_PickedDot, CVec3());
    for (const int code : {CSplineDot::kKeyDelete, CSplineDot::kKeyOptimize, CSplineDot::kKeyBack})
        Press(code, 516, kSkyY, false);
    ASSERT_EQ(Edited().GetHostCount(), 1) << "a key over the sky removed the track";
    EXPECT_EQ(Edited().m_Hosts[0].dots, laid) << "a key over the sky changed the track";

    // a click over the sky, and a press there dragged down onto the ground
    Step(516, kSkyY, true);
    EXPECT_TRUE(Edited().m_LiveDots.empty());
    Step(516, kSkyY, false);
    Step(400, kSkyY, true);
    for (int y = kSkyY; y <= kGroundY + 40; y += 10) {
        Step(400, y, true);
        EXPECT_TRUE(Edited().m_LiveDots.empty()) << y;
    }
    Step(400, kGroundY + 40, false);
    EXPECT_EQ(Edited().GetHostCount(), 1);
    EXPECT_EQ(Edited().m_Hosts[0].dots, laid);
    // the pointer still met the ground under it
    EXPECT_LE(Off(Edited().m_Cursor, 400, kGroundY + 40), 1.0);

    // a dot taken with the button, carried into the sky: Delete there leaves it
    const CVec3 middle = laid[laid.size() / 2];
    ASSERT_TRUE(Drawn(middle, px, py));
    Step(int(std::lround(px)), int(std::lround(py)), false);
    Step(int(std::lround(px)), int(std::lround(py)), true);
    ASSERT_EQ(Edited().m_PickedDot, middle);
    Step(516, kSkyY, true);
    Press(CSplineDot::kKeyDelete, 516, kSkyY, true);
    Step(516, kSkyY, false);
    ASSERT_EQ(Edited().GetHostCount(), 1);
    EXPECT_EQ(Edited().m_Hosts[0].dots.size(), laid.size()) << "Delete over the sky removed a dot";
}

TEST_F(SceneGroundFeed, ADragIntoTheSkyKeepsItsGroundPartAndTheMarkerComesBack)
{
    Place(kLevelEye, 90.0f);
    Step(300, kGroundY, false);
    Step(300, kGroundY, true);
    for (int x = 305; x <= 700; x += 5)
        Step(x, kGroundY, true);
    const std::vector<CVec3> live = Edited().m_LiveDots;
    ASSERT_GE(live.size(), 3u);
    for (int x = 700; x >= 300; x -= 50) {
        Step(x, kSkyY, true);
        EXPECT_EQ(Edited().m_LiveDots, live) << x;
    }
    Step(300, kSkyY, false);
    ASSERT_EQ(Edited().GetHostCount(), 1) << "the ground part was lost";
    // all of it on the hill's side along the drag, none toward the sky
    for (const CVec3& d : Edited().m_Hosts[0].dots) {
        double px = 0, py = 0;
        ASSERT_TRUE(Drawn(d, px, py));
        EXPECT_GT(py, kGroundY - 40.0) << "a dot drawn at " << px << "," << py;
        EXPECT_GT(px, 280.0) << "a dot drawn at " << px << "," << py;
        EXPECT_LT(px, 720.0) << "a dot drawn at " << px << "," << py;
    }
    Step(450, kGroundY + 20, false);
    EXPECT_LE(Off(Edited().m_Cursor, 450, kGroundY + 20), 1.0);
}

} // namespace
