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
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool FlatPick(int x, int y, CVec3& p)
{
    p = CVec3(float(x), float(y), 0.0f);
    return true;
}

using Shapes = std::vector<std::vector<CVec3>>;

Shapes ShapesOf(const std::vector<TrackHost>& hosts)
{
    Shapes s;
    for (const TrackHost& h : hosts)
        s.push_back(h.dots);
    return s;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    if (!fs::is_regular_file(path))
        return {};
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The hosts a set file holds; false when there is no whole set in it.
bool ReadShapes(const std::string& path, Shapes& shapes)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::vector<TrackHost> hosts;
    if (bytes.empty() || !ReadTrackSet(bytes.data(), bytes.size(), hosts).ok)
        return false;
    shapes = ShapesOf(hosts);
    return true;
}

const char* const kFile = "User/Main/hostlist.bin";

// The scene's frames: the feed, then the save; the writer's work waited for, so a
// write takes no time on the test's clock. Every finished state (each change of
// the set's change count) is noted with its time, and after every frame the file
// is checked: it holds a finished state (never a half-made one), and none older
// than the last one finished kDelayMs plus one frame before.
struct Scene {
    explicit Scene(uint64_t frame = 10) : frameMs(frame) { set.m_Name = "Main"; }

    void Step(int x, int y, bool down)
    {
        Note();
        now += frameMs;
        TrackEditInput in;
        in.x = lastX = x;
        in.y = lastY = y;
        in.button = down ? CInputState::kButtonLeftDown : 0;
        TrackEditState state;
        state.editMode = true;
        feed.Step(set, in, state, CVec3(0.0f, 0.0f, 0.0f), FlatPick, nullptr);
        Note();
        save.Step(set);
        save.WaitIdle();
        Check();
    }
    // The pointer resting with the button up.
    void Rest(uint64_t ms)
    {
        for (const uint64_t end = now + ms; now < end;)
            Step(lastX, lastY, false);
    }
    // A short stroke along the row: the button down, a move, the button up.
    void Stroke(int y)
    {
        Step(1000, y, false);
        Step(1000, y, true);
        Step(2000, y, true);
        Step(2000, y, false);
    }

    void Note()
    {
        if (set.ChangeCount() == changes)
            return;
        changes = set.ChangeCount();
        finished.emplace_back(now, ShapesOf(set.m_Hosts));
    }
    void Check()
    {
        if (!fault.empty())
            return;
        Shapes onDisk;
        const bool there = ReadShapes(kFile, onDisk);
        int held = -1; // the newest finished state the file holds
        for (int i = int(finished.size()) - 1; there && i >= 0 && held < 0; --i)
            if (finished[size_t(i)].second == onDisk)
                held = i;
        int due = -1; // the last state finished kDelayMs and a frame ago
        for (size_t i = 0; i < finished.size(); ++i)
            if (finished[i].first + CTrackAutoSave::kDelayMs + frameMs <= now)
                due = int(i);
        std::ostringstream why;
        if (fs::exists(kFile) && held < 0)
            why << "holds a state never finished";
        else if (held < due)
            why << "holds state " << held << ", state " << due << " finished at " << finished[size_t(due)].first;
        if (!why.str().empty())
            fault = "at " + std::to_string(now) + " the file " + why.str();
    }

    uint64_t frameMs;
    uint64_t now = 1000;
    CSplineDot set;
    CTrackEditFeed feed;
    CTrackAutoSave save{[this] { return now; }};
    int lastX = 500, lastY = 500;
    uint64_t changes = 0;
    std::vector<std::pair<uint64_t, Shapes>> finished;
    std::string fault; // the first moment the file fell behind
};

// Strokes at steady intervals for 30 s, then a rest and an Undo; or a stroke, then
// the button held 10 s on one of its dots, dragging it: at every frame the file
// holds no state older than the one finished two seconds (and a frame) before,
// never the dot half dragged; nothing is written once nothing changes.
TEST(TrackAutoSave, TheFileKeepsUpWithEveryFinishedChange)
{
    const struct Case {
        uint64_t frameMs;
        uint64_t everyMs; // a stroke begins this often for 30 s
        bool press;       // then the button held on a dot, dragging it
    } cases[] = {
        {33, 500, false}, {33, 1000, false}, {33, 1500, false}, {33, 3000, false}, {10, 500, false},
        {1000, 3000, false}, {33, 1000, true}, {1000, 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frames of " << c.frameMs << " ms, a stroke every " << c.everyMs
                                          << " ms" << (c.press ? ", then a long press" : ""));
        WorkFolder work("autosave");
        Scene scene(c.frameMs);
        scene.Rest(3000);
        int row = 0;
        for (const uint64_t end = scene.now + 30000; scene.now < end;) {
            const uint64_t next = scene.now + c.everyMs;
            scene.Stroke(1000 * ++row);
            while (scene.now + c.frameMs <= next)
                scene.Step(scene.lastX, scene.lastY, false);
        }
        if (c.press) {
            // a stroke, then one in small steps (its dots close enough to drag)
            // and at once the button held on its middle dot: with frames of 33 ms
            // the press begins before the second stroke is handed to the writer
            scene.Rest(1000);
            scene.Stroke(1000 * ++row);
            scene.Step(1000, 1000 * ++row, false);
            for (int x = 1000; x <= 2000; x += 50)
                scene.Step(x, scene.lastY, true);
            scene.Step(2000, scene.lastY, false);
            CVec3 dot;
            for (const TrackHost& h : scene.set.m_Hosts)
                if (h.dots[0].y == float(scene.lastY))
                    dot = h.dots[h.dots.size() / 2];
            scene.Step(int(dot.x), int(dot.y), false);
            const Shapes before = ShapesOf(scene.set.m_Hosts);
            bool dragged = false;
            for (uint64_t end = scene.now + 10000, i = 0; scene.now < end; ++i) {
                scene.Step(int(dot.x), int(dot.y) + (i % 2 ? 60 : 0), true);
                dragged = dragged || ShapesOf(scene.set.m_Hosts) != before;
            }
            EXPECT_TRUE(dragged) << "the press moved nothing";
            scene.Step(int(dot.x), int(dot.y), false);
        }
        ASSERT_EQ(scene.set.GetHostCount(), row) << "a stroke laid no track of its own";
        scene.Rest(3000);
        scene.set.Undo();
        scene.Rest(3000);
        EXPECT_EQ(scene.fault, "");
        Shapes onDisk;
        ASSERT_TRUE(ReadShapes(kFile, onDisk));
        EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));
        fs::remove(kFile);
        scene.fault.clear();
        scene.Rest(5000);
        EXPECT_FALSE(fs::exists(kFile)) << "saved again without a change";
    }
}

// A save at the frame a stroke ends or an Undo or Redo is made, before the frame builds
// the meshes, writes the bytes the save at close writes once they are built: a
// run after a crash that changes nothing leaves the file as it is.
TEST(TrackAutoSave, ASaveBeforeTheMeshesAreBuiltWritesWhatTheCloseWrites)
{
    WorkFolder work("autosave");
    Scene scene;
    for (int row = 1; row <= 3; ++row) {
        scene.Rest(CTrackAutoSave::kGapMs);
        scene.Stroke(1000 * row); // saved at the frame it ends
        ASSERT_EQ(scene.set.GetHostCount(), row);
        ASSERT_TRUE(scene.set.m_Hosts.back().dirty) << "the stroke's mesh is built already";
        ASSERT_EQ(scene.fault, "");
        scene.set.BuildDirtyMeshes();
        EXPECT_EQ(ReadBytes(kFile), WriteTrackSet(scene.set.m_Hosts)) << "after stroke " << row;
    }
    for (const bool undo : {true, false}) {
        scene.Rest(CTrackAutoSave::kGapMs);
        undo ? scene.set.Undo() : scene.set.Redo();
        scene.Step(scene.lastX, scene.lastY, false);
        scene.set.BuildDirtyMeshes();
        EXPECT_EQ(ReadBytes(kFile), WriteTrackSet(scene.set.m_Hosts)) << (undo ? "after the Undo" : "after the Redo");
    }
}

// Lines of the log that name the set's file (a stroke logs lines of its own).
std::vector<std::string> SaveLines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
        if (line.find("hostlist.bin") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// A set whose file cannot be replaced (a folder at its name) goes to a copy beside
// it; the next save writes that copy again, not a new name, and logs nothing new
// for the same cause. A save that then succeeds, and the same failure after it,
// is logged again. The save at close writes the same copy.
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
    Shapes onDisk;
    ASSERT_TRUE(ReadShapes(copy, onDisk));
    EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));
    const std::vector<std::string> lines = SaveLines(log);
    EXPECT_GE(lines.size(), 1u);
    EXPECT_TRUE(log.Contains("hostlist.bin.unsaved"));

    for (int y : {3000, 5000}) {
        scene.Stroke(y);
        scene.Rest(2100);
        ASSERT_TRUE(ReadShapes(copy, onDisk));
        EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts)) << y;
    }
    EXPECT_EQ(SaveLines(log), lines);
    EXPECT_FALSE(fs::exists(std::string(kFile) + ".unsaved.1"));

    // the folder gone: saved and logged as saved; the folder back: the failure again
    fs::remove(kFile);
    scene.Stroke(7000);
    scene.Rest(2100);
    ASSERT_TRUE(ReadShapes(kFile, onDisk));
    EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));
    fs::remove(kFile);
    fs::create_directories(kFile);
    log.Clear();
    scene.Stroke(9000);
    scene.Rest(2100);
    EXPECT_EQ(SaveLines(log), lines) << "the same failure after a success is logged again";
    ASSERT_TRUE(ReadShapes(copy, onDisk));
    EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));

    scene.Stroke(11000);
    EXPECT_FALSE(scene.set.SaveTrack());
    ASSERT_TRUE(ReadShapes(copy, onDisk));
    EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));
    EXPECT_FALSE(fs::exists(std::string(kFile) + ".unsaved.1"));
}

// Set files read only in part (a second host cut short, a host count beyond the
// hosts): an edit, even one taken back, and the save keep the file's bytes as
// "<file>.damaged" before the edited set replaces it, with one line naming it; a
// second damaged start keeps its file as ".damaged.1". With every kept name
// taken the file stays, and the edits go beside it.
TEST(TrackAutoSave, ADamagedSetFileIsKeptBeforeItIsReplaced)
{
    auto host = [](std::vector<uint8_t>& b, float y, int dots, bool cut) {
        auto u64 = [&b](uint64_t v) {
            for (int i = 0; i < 8; ++i)
                b.push_back(uint8_t(v >> (8 * i)));
        };
        u64(uint64_t(dots));
        for (int i = 0; i < (cut ? dots - 1 : dots); ++i) {
            const float xyz[3] = {1000.0f + 192.0f * float(i), y, 0.0f};
            b.insert(b.end(), reinterpret_cast<const uint8_t*>(xyz), reinterpret_cast<const uint8_t*>(xyz) + 12);
        }
        if (!cut)
            b.insert(b.end(), {0, 0});
    };
    auto damaged = [&host](bool cutHost) {
        std::vector<uint8_t> b;
        for (int i = 0; i < 8; ++i)
            b.push_back(i == 0 ? (cutHost ? 2 : 9) : 0);
        host(b, 1000.0f, 6, false);
        host(b, 3000.0f, 6, cutHost);
        if (!cutHost)
            host(b, 3000.0f, 6, false);
        return b;
    };
    auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::string kept = std::string(kFile) + ".damaged";
    for (const bool cutHost : {true, false}) {
        SCOPED_TRACE(cutHost ? "a cut second host" : "a host count beyond the hosts");
        WorkFolder work("autosave");
        const std::vector<uint8_t> bytes = damaged(cutHost);
        // two starts over the same damage, the second taking its edit back
        for (int start = 0; start < 2; ++start) {
            write(kFile, bytes);
            Scene scene;
            scene.set.LoadTrack("Main");
            ASSERT_TRUE(scene.set.LoadFailed());
            LogCapture log;
            scene.Stroke(9000);
            if (start == 1)
                scene.set.Undo();
            scene.Rest(2100);
            scene.Stroke(11000);
            scene.Rest(2100);
            EXPECT_TRUE(scene.set.SaveTrack());
            EXPECT_EQ(ReadBytes(kept), bytes) << start;
            Shapes onDisk;
            ASSERT_TRUE(ReadShapes(kFile, onDisk)) << start;
            EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts)) << start;
            const std::string name = start ? kept + ".1" : kept;
            EXPECT_EQ(ReadBytes(name), bytes) << start;
            // one line, naming this start's copy (not followed by a further ".n")
            int naming = 0, namingThis = 0;
            for (const std::string& line : log.Lines()) {
                const size_t at = line.find(name);
                naming += line.find(".damaged") != std::string::npos;
                namingThis += at != std::string::npos && line.compare(at + name.size(), 1, ".") != 0;
            }
            EXPECT_EQ(naming, 1) << ::testing::PrintToString(log.Lines());
            EXPECT_EQ(namingThis, 1) << ::testing::PrintToString(log.Lines());
        }
        EXPECT_FALSE(fs::exists(kept + ".2"));

        // every name for a kept copy taken: the file stays, the edits go beside it
        for (int n = 2; n < 100; ++n)
            write(kept + "." + std::to_string(n), {1});
        write(kFile, bytes);
        Scene scene;
        scene.set.LoadTrack("Main");
        scene.Stroke(9000);
        scene.Rest(2100);
        EXPECT_EQ(ReadBytes(kFile), bytes);
        Shapes onDisk;
        ASSERT_TRUE(ReadShapes(std::string(kFile) + ".unsaved", onDisk));
        EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));
    }
}

} // namespace
