// The edited set saved soon after each change: the editing feed and the save
// stepped as the scene steps them, on a clock of the test's.
#include "app/scene/TrackAutoSave.h"
#include "app/scene/TrackEditFeed.h"
#include "log_capture.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool FlatPick(int x, int y, CVec3& p)
{
    p = CVec3(float(x), float(y), 0.0f);
    return true;
}

// The scene's 10 ms step: the feed, then the save.
struct Scene {
    uint64_t now = 1000;
    CSplineDot set;
    CTrackEditFeed feed;
    CTrackAutoSave save{[this] { return now; }};

    Scene() { set.m_Name = "Main"; }
    void Step(int x, int y, bool down)
    {
        now += 10;
        TrackEditInput in;
        in.x = x;
        in.y = y;
        in.button = down ? CInputState::kButtonLeftDown : 0;
        TrackEditState state;
        state.editMode = true;
        feed.Step(set, in, state, CVec3(0.0f, 0.0f, 0.0f), FlatPick, nullptr);
        save.Step(set);
    }
    // The pointer resting for `ms`; the writer's work waited for.
    void Rest(uint64_t ms)
    {
        for (uint64_t t = 0; t < ms; t += 10)
            Step(lastX, lastY, false);
        save.WaitIdle();
    }
    void Stroke(int y)
    {
        for (int x = 1000; x <= 4000; x += 100)
            Step(lastX = x, lastY = y, x > 1000);
        Step(lastX, lastY, false);
    }
    int lastX = 500, lastY = 500;
};

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The file holds the set's hosts as they are now.
::testing::AssertionResult Holds(const std::string& path, const CSplineDot& set)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::vector<TrackHost> hosts;
    if (bytes.empty() || !ReadTrackSet(bytes.data(), bytes.size(), hosts).ok)
        return ::testing::AssertionFailure() << path << " holds no set";
    if (hosts.size() != set.m_Hosts.size())
        return ::testing::AssertionFailure() << path << " holds " << hosts.size() << " hosts, the set "
                                             << set.m_Hosts.size();
    for (size_t i = 0; i < hosts.size(); ++i)
        if (hosts[i].dots != set.m_Hosts[i].dots)
            return ::testing::AssertionFailure() << path << ": host " << i << " differs";
    return ::testing::AssertionSuccess();
}

const char* const kFile = "User/Main/hostlist.bin";

// A stroke is on disk two seconds after the release, not before; nothing is
// written while nothing changes; changes coming faster than two seconds apart
// put the save off until the set rests; Undo is a change like any other.
TEST(TrackAutoSave, AChangeIsOnDiskTwoSecondsAfterItAndNothingIsWrittenWithoutOne)
{
    WorkFolder work("autosave");
    Scene scene;
    scene.Rest(3000);
    EXPECT_FALSE(fs::exists("User")) << "saved without a change";

    scene.Stroke(1000);
    ASSERT_EQ(scene.set.GetHostCount(), 1);
    scene.Rest(1900);
    EXPECT_FALSE(fs::exists(kFile)) << "saved before two seconds";
    scene.Rest(200);
    EXPECT_TRUE(Holds(kFile, scene.set));

    fs::remove(kFile);
    scene.Rest(5000);
    EXPECT_FALSE(fs::exists(kFile)) << "saved again without a change";

    // strokes 1.2 s apart: no save until the last has rested two seconds
    for (int y : {3000, 5000, 7000}) {
        scene.Stroke(y);
        scene.Rest(1200);
        EXPECT_FALSE(fs::exists(kFile)) << "saved while changes kept coming";
    }
    scene.Rest(900);
    EXPECT_TRUE(Holds(kFile, scene.set));

    scene.set.Undo();
    scene.Rest(2100);
    EXPECT_TRUE(Holds(kFile, scene.set));
    EXPECT_EQ(scene.set.GetHostCount(), 3);
}

// A set whose file cannot be replaced (a folder at its name) goes to a copy beside
// it; the next save writes that copy again, not a new name, and logs nothing new
// for the same cause. The save at close writes the same copy.
TEST(TrackAutoSave, AFailingSaveLogsOnceAndRewritesItsCopy)
{
    WorkFolder work("autosave");
    fs::create_directories(kFile);
    const std::string copy = fs::absolute(std::string(kFile) + ".unsaved").string();
    Scene scene;
    scene.set.LoadTrack("Main");
    LogCapture log;
    scene.Stroke(1000);
    scene.Rest(2100);
    ASSERT_TRUE(Holds(copy, scene.set));
    // the lines naming the set's file (a stroke logs lines of its own)
    auto saveLines = [&log] {
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines())
            if (line.find("hostlist.bin") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> lines = saveLines();
    EXPECT_GE(lines.size(), 1u);
    EXPECT_TRUE(log.Contains("hostlist.bin.unsaved"));

    for (int y : {3000, 5000}) {
        scene.Stroke(y);
        scene.Rest(2100);
        EXPECT_TRUE(Holds(copy, scene.set)) << y;
    }
    EXPECT_EQ(saveLines(), lines);
    EXPECT_FALSE(fs::exists(std::string(kFile) + ".unsaved.1"));

    scene.Stroke(9000);
    EXPECT_FALSE(scene.set.SaveTrack());
    EXPECT_TRUE(Holds(copy, scene.set));
    EXPECT_FALSE(fs::exists(std::string(kFile) + ".unsaved.1"));
}

// The button held keeps the save off: a Delete made during a stroke is saved only
// once the button is up and two seconds have passed.
TEST(TrackAutoSave, NoSaveWhileTheButtonIsHeld)
{
    WorkFolder work("autosave");
    Scene scene;
    scene.Stroke(1000);
    scene.Rest(2100);
    ASSERT_TRUE(Holds(kFile, scene.set));
    fs::remove(kFile);
    const CVec3 dot = scene.set.m_Hosts[0].dots[3];
    scene.Step(int(dot.x), int(dot.y), false);
    scene.Step(int(dot.x), int(dot.y), true); // pressed on the dot
    scene.set.KeyDown(CSplineDot::kKeyDelete);
    for (int i = 0; i < 300; ++i)
        scene.Step(int(dot.x), int(dot.y), true);
    scene.save.WaitIdle();
    EXPECT_FALSE(fs::exists(kFile)) << "saved with the button held";
    scene.Step(int(dot.x), int(dot.y), false);
    scene.Rest(2100);
    EXPECT_TRUE(Holds(kFile, scene.set));
}

} // namespace
