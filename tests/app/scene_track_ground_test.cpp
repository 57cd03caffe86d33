// Tracks laid over the noise terrain the program makes, as the scene's feed gives
// the pointer to the set: after every stroke, 'O', drag, merge, closed loop and
// snap, each dot lies on the ground + 75 (higher where the ground rises beside
// it) and the bed under the curve stands on the ground: its top 0 to 155 over
// the highest ground under it.
// Headless: the scene's terrain and view without GL.
#include "app/scene/GLscene.h"
#include "curve_over_ground.h"
#include "edit_input.h"
#include "foundation/core/InputState.h"
#include "foundation/math/Tables.h"
#include "noise_ground.h"
#include "start_view.h"
#include "temp_data_folder.h"
#include "platform/Paths.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1032, kHeight = 668;

class SceneTrackGround : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitTrigTables();
        s_scene = new CGLscene;
        ASSERT_TRUE(MakeNoiseGround(*s_scene));
        // the highest peak
        const CVec3* v = static_cast<const CGLterrain&>(*s_scene).GetVertices();
        s_peak = v[0];
        for (int64_t i = 0; i < s_scene->GetVertexCount(); ++i)
            if (v[i].z > s_peak.z)
                s_peak = v[i];
    }
    static void TearDownTestSuite()
    {
        delete s_scene;
        s_scene = nullptr;
    }
    void SetUp() override
    {
        ResetEditInput();
        Edited().ClearAll();
        Edited().ClearLiveEdit();
        s_scene->Resize(kWidth, kHeight);
        View().SetClipPlanes(6.0f, 1600000.0f);
        g_InputState.SetEditMode(true);
        // the whole run starts from the button up at a still pointer
        Step(0, 0, false);
    }
    void TearDown() override { ResetEditInput(); }
    static CGLcamera& View() { return s_scene->GetView(0); }
    static CSplineDot& Edited() { return s_scene->GetTrackSets().GetEdited(); }
    static float Ground(const CVec3& p) { return s_scene->GetHeightAt(p); }

    // Looking at the peak from `heading` degrees round it, `pitch` degrees down.
    static void Look(float heading, float pitch, float distance)
    {
        const float a = heading * float(M_PI) / 180.0f;
        const float down = pitch * float(M_PI) / 180.0f;
        const CVec3 eye(s_peak.x - distance * std::sin(a) * std::cos(down),
                        s_peak.y - distance * std::cos(a) * std::cos(down), s_peak.z + distance * std::sin(down));
        View().SetPosition(eye);
        View().SetRotation(CVec3(90.0f - pitch, 0.0f, -heading));
        View().GetModelView().LoadIdentity();
        View().Update();
        double px = 0, py = 0;
        ASSERT_TRUE(Drawn(s_peak, px, py)) << "the peak is out of sight";
    }
    // One 10 ms step of the feed with the pointer at (x, y).
    static void Step(int x, int y, bool down)
    {
        g_InputState.SetMousePos(x, y);
        g_InputState.SetButton(down ? CInputState::kButtonLeftDown : CInputState::kButtonNone);
        s_scene->EditTracks(&View());
    }
    // The pointer pressed at a, moved in steps of about `step` pixels to b, let go.
    static void Drag(double ax, double ay, double bx, double by, double step = 6.0)
    {
        Step(int(ax), int(ay), false);
        Step(int(ax), int(ay), true);
        const int n = std::max(1, int(std::hypot(bx - ax, by - ay) / step));
        for (int i = 1; i <= n; ++i)
            Step(int(ax + (bx - ax) * i / n), int(ay + (by - ay) * i / n), true);
        Step(int(bx), int(by), false);
    }
    // Where p is drawn (window pixels from the top).
    static bool Drawn(const CVec3& p, double& x, double& y)
    {
        PickView drawn(kWidth, kHeight);
        drawn.Place(*View().GetPosition(), *View().GetRotation());
        return drawn.Project(p, x, y) && x >= 0 && y >= 0 && x < kWidth && y < kHeight;
    }
    // The pointer brought to (x, y) with the button up.
    static void Hover(double x, double y)
    {
        Step(int(x) + 3, int(y), false);
        Step(int(x), int(y), false);
    }
    // A key press through the input controller, fed at the pointer (x, y).
    static void Press(int code, int x, int y)
    {
        g_InputState.SetKey(code, code);
        Step(x, y, false);
        g_InputState.SetKey(0);
        Step(x, y, false);
    }

    static float GroundXY(float x, float y) { return Ground(CVec3(x, y, 0.0f)); }
    // Every dot of the set at its height over the ground, every bed 0 to 155 over
    // the highest ground under it.
    static void ExpectOnGround(const std::string& what)
    {
        const CSplineDot& set = Edited();
        for (size_t i = 0; i < set.m_Hosts.size(); ++i) {
            const TrackHost& h = set.m_Hosts[i];
            int off = 0;
            float worst = 0.0f;
            for (const CVec3& d : h.dots) {
                float expected = 0.0f;
                off += !DotAtItsHeight(d, GroundXY, &expected);
                worst = std::max(worst, std::fabs(d.z - expected));
            }
            EXPECT_EQ(off, 0) << what << ": host " << i << " of " << h.dots.size() << " dots, worst " << worst;
            const CurveOverGround c = MeasureBedOverGround(h, GroundXY);
            EXPECT_GE(c.lowest, 0.0f) << what << ": host " << i;
            EXPECT_LE(c.highest, 155.0f) << what << ": host " << i;
            s_highest = std::max(s_highest, c.highest);
            s_lowest = std::min(s_lowest, c.lowest);
        }
        for (const CVec3& d : set.m_LiveDots)
            EXPECT_TRUE(DotAtItsHeight(d, GroundXY)) << what << ": a live dot";
    }
    // Every host of the list at its height over the ground, its bed in the band.
    static void ExpectHostsOnGround(const std::vector<TrackHost>& hosts, const std::string& what)
    {
        for (const TrackHost& h : hosts) {
            for (const CVec3& d : h.dots)
                ASSERT_TRUE(DotAtItsHeight(d, GroundXY)) << what;
            const CurveOverGround c = MeasureBedOverGround(h, GroundXY);
            EXPECT_GE(c.lowest, 0.0f) << what;
            EXPECT_LE(c.highest, 155.0f) << what;
        }
    }
    // Every loaded set at its height over the ground, every bed in the band.
    static void ExpectSetsOnGround(int count)
    {
        for (int k = 0; k < count; ++k) {
            const CSplineDot& set = s_scene->GetTrackSets().GetSet(k);
            ExpectHostsOnGround(set.m_Hosts, set.m_Name);
        }
    }
    // The pointer pressed at the path's start, moved along it `perStep` pixels a
    // step (a frame: a hand at about 600 pixels a second gives 60 at 10 frames a
    // second, 600 at one), let go at its end.
    static void Gesture(const std::vector<std::pair<double, double>>& path, double perStep)
    {
        Step(int(path[0].first), int(path[0].second), false);
        Step(int(path[0].first), int(path[0].second), true);
        for (size_t k = 1; k < path.size(); ++k) {
            const auto [ax, ay] = path[k - 1];
            const auto [bx, by] = path[k];
            const int n = std::max(1, int(std::hypot(bx - ax, by - ay) / perStep));
            for (int i = 1; i <= n; ++i)
                Step(int(ax + (bx - ax) * i / n), int(ay + (by - ay) * i / n), true);
        }
        Step(int(path.back().first), int(path.back().second), false);
    }
    // A sharp zigzag across the view from a random point.
    static std::vector<std::pair<double, double>> Zigzag(std::mt19937& rng)
    {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double a = 2.0 * M_PI * u(rng);
        const double dx = std::cos(a), dy = std::sin(a);
        double x = kWidth / 2 - dx * 300 + (u(rng) - 0.5) * 300, y = kHeight / 2 - dy * 200 + (u(rng) - 0.5) * 200;
        std::vector<std::pair<double, double>> path;
        for (int k = 0; k < 7; ++k) {
            const double side = (k % 2 ? 1.0 : -1.0) * (60.0 + 140.0 * u(rng));
            path.emplace_back(std::clamp(x - dy * side, 30.0, kWidth - 30.0), std::clamp(y + dx * side, 30.0, kHeight - 30.0));
            x += dx * (50.0 + 100.0 * u(rng));
            y += dy * (50.0 + 100.0 * u(rng));
        }
        return path;
    }
    // Rows that go from the slope below the peak to the ground far behind it and
    // back, across its outline.
    static std::vector<std::pair<double, double>> AcrossTheOutline(std::mt19937& rng)
    {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        double px = 0, py = 0;
        Drawn(s_peak, px, py);
        std::vector<std::pair<double, double>> path;
        for (int k = 0; k < 6; ++k)
            path.emplace_back(std::clamp(px - 150.0 + 60.0 * k + 20.0 * u(rng), 30.0, kWidth - 30.0),
                              std::clamp(k % 2 ? py - 20.0 - 60.0 * u(rng) : py + 40.0 + 80.0 * u(rng), 30.0,
                                         kHeight - 30.0));
        return path;
    }
    // A drawn point of host h's dot i, when it is on the screen.
    static bool DotOnScreen(size_t host, size_t i, double& x, double& y)
    {
        const auto& d = Edited().m_Hosts[host].dots;
        return i < d.size() && Drawn(d[i], x, y) && x > 20 && y > 20 && x < kWidth - 20 && y < kHeight - 20;
    }

    static CGLscene* s_scene;
    static CVec3 s_peak;
    static float s_highest;
    static float s_lowest;
};

CGLscene* SceneTrackGround::s_scene = nullptr;
CVec3 SceneTrackGround::s_peak;
float SceneTrackGround::s_highest = -1e30f;
float SceneTrackGround::s_lowest = 1e30f;

TEST_F(SceneTrackGround, RandomStrokesOverThePeakLieOnTheGround)
{
    int strokes = 0, smoothed = 0, dragged = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> x(40, kWidth - 40), y(40, kHeight - 40);
        Look(float(seed * 60 % 360), 22.0f + float(seed % 3) * 8.0f, 9000.0f);
        Edited().ClearAll();
        for (int k = 0; k < 5; ++k) {
            Drag(x(rng), y(rng), x(rng), y(rng));
            ++strokes;
            ExpectOnGround("seed " + std::to_string(seed) + " stroke " + std::to_string(k));
        }
        // 'O' over a dot of each host on the screen
        for (size_t h = 0; h < Edited().m_Hosts.size(); ++h) {
            double px = 0, py = 0;
            if (!DotOnScreen(h, 1, px, py))
                continue;
            Hover(px, py);
            if (Edited().m_PickedHost < 0)
                continue;
            Press('O', int(px), int(py));
            ++smoothed;
            ExpectOnGround("seed " + std::to_string(seed) + " 'O'");
        }
        // a middle dot dragged across its track
        for (size_t h = 0; h < Edited().m_Hosts.size(); ++h) {
            const size_t mid = Edited().m_Hosts[h].dots.size() / 2;
            double px = 0, py = 0, ax = 0, ay = 0, bx = 0, by = 0;
            if (mid < 2 || !DotOnScreen(h, mid, px, py) || !DotOnScreen(h, mid - 1, ax, ay) ||
                !DotOnScreen(h, mid + 1, bx, by))
                continue;
            Hover(px, py);
            const CVec3 before = Edited().m_PickedDot; // the first dot near the pointer
            if (Edited().m_PickedHost != int(h))
                continue;
            const double len = std::max(1.0, std::hypot(bx - ax, by - ay));
            Drag(px, py, px - 14.0 * (by - ay) / len, py + 14.0 * (bx - ax) / len, 2.0);
            ExpectOnGround("seed " + std::to_string(seed) + " drag");
            const auto& d = Edited().m_Hosts[h].dots;
            dragged += std::find(d.begin(), d.end(), before) == d.end();
        }
    }
    EXPECT_GE(smoothed, 6);
    EXPECT_GE(dragged, 3);
    EXPECT_EQ(strokes, 30);
    RecordProperty("highest_curve_over_ground", std::to_string(s_highest));
    std::printf("curve over the ground: lowest %.1f, highest %.1f\n", double(s_lowest), double(s_highest));
}

// Straight drags through the summit, seen from high over the highest peak, at 10
// and at 1 frame a second (60 and 600 pixels a step): the ground's rise and fall
// is no bend, so each track ends within one dot spacing of the ground under the
// pointer where it was let go.
TEST_F(SceneTrackGround, StraightDragsOverTheSummitReachThePointer)
{
    int drags = 0;
    for (const double perStep : {60.0, 600.0}) {
        for (const float heading : {0.0f, 70.0f, 150.0f, 230.0f, 310.0f}) {
            SCOPED_TRACE(::testing::Message() << "heading " << heading << ", " << perStep << " pixels a step");
            Look(heading, 70.0f, 16000.0f);
            Edited().ClearAll();
            double px = 0, py = 0;
            ASSERT_TRUE(Drawn(s_peak, px, py));
            const double a = heading * M_PI / 180.0, dx = std::cos(a), dy = std::sin(a);
            const double ax = std::clamp(px - 120.0 * dx, 20.0, kWidth - 20.0);
            const double ay = std::clamp(py - 120.0 * dy, 20.0, kHeight - 20.0);
            const double bx = std::clamp(px + 120.0 * dx, 20.0, kWidth - 20.0);
            const double by = std::clamp(py + 120.0 * dy, 20.0, kHeight - 20.0);
            Gesture({{ax, ay}, {bx, by}}, perStep);
            ASSERT_EQ(Edited().GetHostCount(), 1);
            const CVec3 pointer = Edited().m_Cursor; // the ground under the pointer at the release
            float left = 1e30f;
            for (const CVec3& d : Edited().m_Hosts[0].dots)
                left = std::min(left, std::hypot(d.x - pointer.x, d.y - pointer.y));
            EXPECT_LE(left, CSplineDotUtil::kSpacingFar) << "the track stopped short of the pointer";
            ++drags;
        }
    }
    EXPECT_EQ(drags, 10);
}

// Sharp zigzags and rows across the peak's outline, at 10 and at 1 frame a
// second (the pointer far from where it was at each step); then 'O', a drag, a
// Delete, Undo and Redo on the hosts: every curve keeps within the band.
TEST_F(SceneTrackGround, ZigzagsAndJumpsAcrossTheOutlineAtSlowFramesKeepTheBand)
{
    int gestures = 0, deleted = 0, undone = 0;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed + 100);
        if (seed == 4) { // high over the range, pitched 60 down
            View().SetPosition(CVec3(-32000.0f, -21000.0f, 4500.0f));
            View().SetRotation(CVec3(30.0f, 0.0f, 0.0f));
            View().GetModelView().LoadIdentity();
            View().Update();
        } else
            Look(float(seed * 95 % 360), 18.0f + float(seed) * 5.0f, 9000.0f);
        Edited().ClearAll();
        for (double perStep : {60.0, 600.0}) {
            for (int k = 0; k < 3; ++k) {
                Gesture(k == 1 ? AcrossTheOutline(rng) : Zigzag(rng), perStep);
                ++gestures;
                ExpectOnGround("seed " + std::to_string(seed) + " gesture " + std::to_string(k) + " at " +
                               std::to_string(int(perStep)) + " px a frame");
            }
        }
        for (size_t h = 0; h < Edited().m_Hosts.size(); ++h) {
            double px = 0, py = 0;
            // 'O', then a middle dot dragged, then a dot deleted, each taken back and made again
            const size_t mid = Edited().m_Hosts[h].dots.size() / 2;
            if (!DotOnScreen(h, mid, px, py))
                continue;
            Hover(px, py);
            if (Edited().m_PickedHost < 0)
                continue;
            Press('O', int(px), int(py));
            ExpectOnGround("seed " + std::to_string(seed) + " 'O'");
            if (!DotOnScreen(h, Edited().m_Hosts[h].dots.size() / 2, px, py))
                continue;
            Drag(px, py, px + 9.0, py + 7.0, 2.0);
            ExpectOnGround("seed " + std::to_string(seed) + " drag");
            if (!DotOnScreen(h, Edited().m_Hosts[h].dots.size() / 2, px, py))
                continue;
            Hover(px, py);
            if (Edited().m_PickedHost < 0)
                continue;
            const std::vector<uint8_t> before = WriteTrackSet(Edited().m_Hosts);
            Press(CSplineDot::kKeyDelete, int(px), int(py));
            deleted += WriteTrackSet(Edited().m_Hosts) != before;
            ExpectOnGround("seed " + std::to_string(seed) + " Delete");
            Press(CSplineDot::kKeyUndo, int(px), int(py));
            undone += WriteTrackSet(Edited().m_Hosts) == before;
            ExpectOnGround("seed " + std::to_string(seed) + " Undo");
            Press(CSplineDot::kKeyRedo, int(px), int(py));
            ExpectOnGround("seed " + std::to_string(seed) + " Redo");
        }
    }
    EXPECT_EQ(gestures, 24);
    EXPECT_GE(deleted, 4);
    EXPECT_EQ(undone, deleted) << "Undo gave back another set";
    std::printf("curve over the ground: lowest %.1f, highest %.1f\n", double(s_lowest), double(s_highest));
}

// High over the range, pitched 60 down, turned every way: zigzags and rows
// across the outlines at about 3 and 1 frames a second. Some of them (seed 150)
// jump from a crest to the ground far behind it and left a span high in the air.
TEST_F(SceneTrackGround, JumpsSeenFromHighOverTheRangeKeepTheBand)
{
    for (unsigned seed = 141; seed <= 160; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        View().SetPosition(CVec3(-32000.0f + 8000.0f * (u(rng) - 0.5f), -21000.0f + 8000.0f * (u(rng) - 0.5f), 4500.0f));
        View().SetRotation(CVec3(30.0f, 0.0f, 360.0f * u(rng)));
        View().GetModelView().LoadIdentity();
        View().Update();
        Edited().ClearAll();
        for (int k = 0; k < 3; ++k) {
            Gesture(k == 1 ? AcrossTheOutline(rng) : Zigzag(rng), seed % 2 ? 600.0 : 200.0);
            ExpectOnGround("seed " + std::to_string(seed) + " gesture " + std::to_string(k));
        }
    }
}

TEST_F(SceneTrackGround, MergesLoopsAndSnapsLieOnTheGround)
{
    Look(30.0f, 30.0f, 9000.0f);
    // a loop closed at its start
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i <= 48; ++i) {
        const double a = 2.0 * M_PI * i / 48.0;
        ring.emplace_back(516 + 220 * std::cos(a), 334 + 140 * std::sin(a));
    }
    Step(int(ring[0].first), int(ring[0].second), false);
    Step(int(ring[0].first), int(ring[0].second), true);
    for (const auto& [px, py] : ring)
        Step(int(px), int(py), true);
    Step(int(ring.back().first), int(ring.back().second), false);
    ASSERT_EQ(Edited().GetHostCount(), 1);
    EXPECT_TRUE(Edited().m_Hosts[0].closed) << "the loop did not close";
    ExpectOnGround("loop");

    // two strokes on one line: the second starts just past the first's end and is
    // snapped to it
    Edited().ClearAll();
    Drag(150, 560, 500, 520);
    const CVec3 end = Edited().m_Hosts[0].dots.back();
    double ex = 0, ey = 0;
    ASSERT_TRUE(Drawn(end, ex, ey));
    Drag(ex + 25, ey - 3, ex + 360, ey - 45);
    ASSERT_EQ(Edited().GetHostCount(), 2);
    EXPECT_EQ(Edited().m_Hosts[1].dots.front(), Edited().m_Hosts[0].dots.back()) << "not snapped";
    ExpectOnGround("snap");

    // a third stroke ending on the first's open start merges into it
    const CVec3 start = Edited().m_Hosts[0].dots.front();
    double sx = 0, sy = 0;
    ASSERT_TRUE(Drawn(start, sx, sy));
    Drag(sx - 60, sy - 250, sx, sy, 4.0);
    EXPECT_EQ(Edited().GetHostCount(), 2) << "the stroke did not merge";
    ExpectOnGround("merge");
}

// The sets that ship lie on the ground the program makes (1024 a side): loaded,
// they are on it, the one the model runs on at start included, and loading
// them changes nothing, so a run without edits saves them as they were.
TEST_F(SceneTrackGround, TheShippedSetsLieOnTheGround)
{
    TempDataFolder folder{"User"};
    ASSERT_TRUE(folder.Ok());
    const int count = s_scene->GetTrackSets().Load();
    ASSERT_EQ(count, 2);
    int hosts = 0;
    for (int k = 0; k < count; ++k) {
        const CSplineDot& set = s_scene->GetTrackSets().GetSet(k);
        hosts += set.GetHostCount();
        std::vector<uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(platform::ReadWholeFile(CSplineDot::TrackFilePath(set.m_Name), bytes, kMaxTrackFileSize, &why));
        EXPECT_EQ(WriteTrackSet(set.m_Hosts), bytes) << set.m_Name << " changed when loaded";
    }
    EXPECT_GT(hosts, 4);
    ExpectSetsOnGround(count);
}

// The shipped sets' files, as they are in the repository, lie in the band.
TEST_F(SceneTrackGround, TheShippedFilesAreInTheBand)
{
    int sets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QM_DATA_DIR) / "User")) {
        const std::filesystem::path file = entry.path() / "hostlist.bin";
        if (!std::filesystem::exists(file))
            continue;
        std::vector<uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(platform::ReadWholeFile(file.string(), bytes, kMaxTrackFileSize, &why)) << why;
        std::vector<TrackHost> hosts;
        ASSERT_TRUE(ReadTrackSet(bytes.data(), bytes.size(), hosts).ok) << file;
        ExpectHostsOnGround(hosts, file.string());
        ++sets;
    }
    EXPECT_EQ(sets, 2);
}

// Puts the shipped sets on the ground, in the source tree; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=SceneTrackGround.DISABLED_WriteShippedSets
TEST_F(SceneTrackGround, DISABLED_WriteShippedSets)
{
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(QM_DATA_DIR);
    const int count = s_scene->GetTrackSets().Load();
    for (int k = 0; k < count; ++k)
        EXPECT_TRUE(s_scene->GetTrackSets().GetSet(k).SaveTrack());
    std::filesystem::current_path(old);
}

} // namespace
