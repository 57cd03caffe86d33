// The edited set saved soon after each change: the editing feed and the save
// stepped as the scene steps them, on a clock of the test's.
#include "app/scene/TrackAutoSave.h"
#include "app/scene/TrackEditFeed.h"
#include "log_capture.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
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
    explicit Scene(uint64_t frame = 10, CTrackAutoSave::Writer writer = nullptr, std::function<void()> wait = nullptr)
        : frameMs(frame), save([this] { return now.load(); }, std::move(writer)), waitWriter(std::move(wait))
    {
        set.m_Name = "Main";
    }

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
        if (waitWriter)
            waitWriter();
        else
            save.WaitIdle();
        if (buildMeshes)
            set.BuildDirtyMeshes();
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
        if (!checkFile || !fault.empty())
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
    std::atomic<uint64_t> now = 1000;
    CSplineDot set;
    CTrackEditFeed feed;
    CTrackAutoSave save;
    std::function<void()> waitWriter; // a writer of the test's: waits for it instead of WaitIdle
    bool buildMeshes = false;         // each frame builds the dirty hosts' meshes, as an edit-mode frame does
    bool checkFile = true;            // each frame checks what the file holds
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
// taken the file stays, and the edits go beside it; that is logged once in the run.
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
        LogCapture log;
        scene.set.LoadTrack("Main");
        scene.Stroke(9000);
        scene.Rest(2100);
        EXPECT_EQ(ReadBytes(kFile), bytes);
        Shapes onDisk;
        ASSERT_TRUE(ReadShapes(std::string(kFile) + ".unsaved", onDisk));
        EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));
        // and at close: the file still stays, and the reason is not logged again
        scene.Stroke(11000);
        scene.save.Stop();
        EXPECT_FALSE(scene.set.SaveTrack());
        EXPECT_EQ(ReadBytes(kFile), bytes);
        ASSERT_TRUE(ReadShapes(std::string(kFile) + ".unsaved", onDisk));
        EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));
        int cannot = 0;
        for (const std::string& line : log.Lines())
            cannot += line.find("cannot be kept") != std::string::npos;
        EXPECT_EQ(cannot, 1) << ::testing::PrintToString(log.Lines());
    }
}

// The test's writer: each job it takes waits until the test lets it through, so
// a write lasts as long as the test says (a slow disk, a thread held up on a busy
// machine). It notes when each write began and what it held.
class HeldWriter {
public:
    explicit HeldWriter(const std::atomic<uint64_t>& clock) : m_clock(clock) {}

    CTrackAutoSave::Writer Writer()
    {
        return [this](CTrackSaveTarget& target, const TrackSaveJob& job) {
            std::vector<TrackHost> hosts;
            ReadTrackSet(job.bytes.data(), job.bytes.size(), hosts);
            std::unique_lock lock(m_lock);
            const int mine = ++m_taken;
            m_mostAtOnce = std::max(m_mostAtOnce, mine - m_done);
            m_starts.emplace_back(m_clock.load(), ShapesOf(hosts));
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released >= mine; });
            lock.unlock();
            const CTrackSaveTarget::Outcome outcome = target.Write(job, CTrackSaveTarget::Kind::AfterChange);
            lock.lock();
            ++m_done;
            m_changed.notify_all();
            return outcome;
        };
    }
    // Waits until the writer has come to as many jobs as were taken.
    void WaitEntered(uint64_t taken)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return uint64_t(m_taken) >= taken; });
    }
    // True while a job waits to be let through.
    bool Holding()
    {
        std::lock_guard lock(m_lock);
        return m_taken > m_released;
    }
    // Lets the held job through and waits until its write has ended.
    void Release()
    {
        std::unique_lock lock(m_lock);
        m_released = m_taken;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_done >= m_released; });
    }
    std::vector<std::pair<uint64_t, Shapes>> Starts()
    {
        std::lock_guard lock(m_lock);
        return m_starts;
    }
    int MostAtOnce()
    {
        std::lock_guard lock(m_lock);
        return m_mostAtOnce;
    }

private:
    const std::atomic<uint64_t>& m_clock;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_taken = 0, m_released = 0, m_done = 0, m_mostAtOnce = 0;
    std::vector<std::pair<uint64_t, Shapes>> m_starts;
};

// A scene whose saves go through a held writer.
struct HeldScene {
    explicit HeldScene(uint64_t frameMs = 10)
        : writer(clock), scene(frameMs, writer.Writer(), [this] {
              // a job handed now is taken at once, and held; none is taken while one is held
              if (!writer.Holding())
                  writer.WaitEntered(scene.save.WaitTaken());
          })
    {
    }
    ~HeldScene()
    {
        if (writer.Holding())
            writer.Release();
    }
    // Lets the held job through and waits for the writer to be free again (the
    // next job is taken then); false when it took another meanwhile.
    bool Release()
    {
        writer.Release();
        return scene.save.WaitIdle(std::chrono::seconds(5));
    }
    // The scene's frames; the writer reads the time of the frame it is taken in.
    void Step(int x, int y, bool down)
    {
        clock = scene.now + scene.frameMs;
        scene.Step(x, y, down);
    }

    std::atomic<uint64_t> clock = 0;
    HeldWriter writer;
    Scene scene;
};

// The middle dot of the host whose first dot lies on row y.
CVec3 MiddleDotOfRow(const CSplineDot& set, int y)
{
    for (const TrackHost& h : set.m_Hosts)
        if (h.dots[0].y == float(y))
            return h.dots[h.dots.size() / 2];
    return {};
}

// A stroke in small steps along row y, its dots close enough to drag.
void FineStroke(HeldScene& s, int y)
{
    s.Step(1000, y, false);
    for (int x = 1000; x <= 2000; x += 50)
        s.Step(x, y, true);
    s.Step(2000, y, false);
}

// A save after a change whose writer is held up between taking its job and
// writing it (here: a save handed during a press, holding the set as the press
// found it, with the same change count as the set at close) never lands after
// the save at close: the file keeps what the close wrote.
TEST(TrackAutoSave, TheSaveAtCloseHasTheLastWord)
{
    WorkFolder work("autosave");
    HeldScene s;
    FineStroke(s, 1000); // handed at once, and let through
    ASSERT_TRUE(s.writer.Holding());
    ASSERT_TRUE(s.Release());
    FineStroke(s, 3000); // within the gap: not handed yet
    ASSERT_FALSE(s.writer.Holding());
    const CVec3 dot = MiddleDotOfRow(s.scene.set, 3000);
    ASSERT_NE(dot, CVec3());
    s.Step(int(dot.x), int(dot.y), false);
    // the button held on the dot, dragging it, until the press's save is handed
    for (int i = 0; !s.writer.Holding(); ++i) {
        ASSERT_LT(i, 200) << "nothing handed during the press";
        s.Step(int(dot.x), int(dot.y) + (i % 2 ? 60 : 30), true);
    }
    s.Step(int(dot.x), int(dot.y) + 90, true);
    const Shapes atClose = ShapesOf(s.scene.set.m_Hosts);
    ASSERT_NE(s.writer.Starts().back().second, atClose) << "the press moved nothing";

    // the close, as the scene makes it, while the writer is still held
    s.scene.save.Stop();
    s.scene.set.SaveTrack();
    Shapes onDisk;
    ASSERT_TRUE(ReadShapes(kFile, onDisk));
    ASSERT_EQ(onDisk, atClose);
    s.writer.Release();
    s.scene.save.WaitIdle();
    ASSERT_TRUE(ReadShapes(kFile, onDisk));
    EXPECT_EQ(onDisk, atClose) << "the save after the change was written after the save at close";
}

// Writes that take longer than a frame (1.5 s each, longer than the gap) while
// strokes keep coming: one write at a time, each begun at least the gap after the
// one before, each with the newest finished state as it begins; after the last
// one the newest state reaches the file.
TEST(TrackAutoSave, SlowWritesTakeTurnsAndWriteTheNewestState)
{
    for (const uint64_t kWriteMs : {1500, 100}) {
        SCOPED_TRACE(::testing::Message() << "writes of " << kWriteMs << " ms");
        WorkFolder work("autosave");
        HeldScene s(33);
        uint64_t heldSince = 0;
        bool wasHeld = false;
        auto frame = [&](int x, int y, bool down) {
            s.Step(x, y, down);
            const bool held = s.writer.Holding();
            if (held && !wasHeld)
                heldSince = s.clock;
            if (held && s.clock - heldSince >= kWriteMs) {
                ASSERT_TRUE(s.Release()) << "a job was handed while one was written";
                wasHeld = false;
                return;
            }
            wasHeld = held;
        };
        int row = 0;
        for (const uint64_t end = s.clock + 10000; s.clock < end;) {
            const uint64_t next = s.clock + 300;
            ++row;
            frame(1000, 1000 * row, false);
            frame(1000, 1000 * row, true);
            frame(2000, 1000 * row, true);
            frame(2000, 1000 * row, false);
            while (s.clock + 33 <= next)
                frame(2000, 1000 * row, false);
        }
        ASSERT_EQ(s.scene.set.GetHostCount(), row);
        for (const uint64_t end = s.clock + 4000; s.clock < end;)
            frame(2000, 1000 * row, false);

        EXPECT_EQ(s.writer.MostAtOnce(), 1);
        const auto starts = s.writer.Starts();
        ASSERT_GE(starts.size(), 5u);
        for (size_t i = 0; i < starts.size(); ++i) {
            if (i > 0)
                EXPECT_GE(starts[i].first - starts[i - 1].first, 1000u) << "write " << i;
            // the newest state finished by the time the write began
            const Shapes* newest = nullptr;
            for (const auto& [at, shapes] : s.scene.finished)
                if (at <= starts[i].first)
                    newest = &shapes;
            ASSERT_NE(newest, nullptr);
            EXPECT_EQ(starts[i].second, *newest) << "write " << i << " at " << starts[i].first;
        }
        Shapes onDisk;
        ASSERT_TRUE(ReadShapes(kFile, onDisk));
        EXPECT_EQ(onDisk, ShapesOf(s.scene.set.m_Hosts));
    }
}

// A save that wrote nothing (the set's folder cannot be made: a file stands at
// its name, so neither the file nor a copy beside it can be written) is tried
// again at each gap, without a new edit: once the folder can be made, the set is
// on disk within two seconds. The failure is logged once.
TEST(TrackAutoSave, ASaveThatWroteNothingIsTriedAgain)
{
    WorkFolder work("autosave");
    fs::create_directories("User");
    std::ofstream("User/Main") << "x";
    Scene scene;
    LogCapture log;
    scene.Stroke(1000);
    scene.Stroke(3000);
    scene.Rest(5000);
    EXPECT_FALSE(fs::exists(kFile));
    int lost = 0;
    for (const std::string& line : log.Lines())
        lost += line.find("the edits are lost") != std::string::npos;
    EXPECT_EQ(lost, 1) << ::testing::PrintToString(log.Lines());

    fs::remove("User/Main");
    const uint64_t room = scene.now;
    uint64_t saved = 0;
    for (const uint64_t end = scene.now + 5000; scene.now < end && !saved;) {
        scene.Step(scene.lastX, scene.lastY, false);
        Shapes onDisk;
        if (ReadShapes(kFile, onDisk) && onDisk == ShapesOf(scene.set.m_Hosts))
            saved = scene.now;
    }
    ASSERT_NE(saved, 0u) << "not saved after the folder could be made";
    EXPECT_LE(saved - room, CTrackAutoSave::kDelayMs);
    // saved: nothing more is written while nothing changes
    fs::remove(kFile);
    scene.Rest(3000);
    EXPECT_FALSE(fs::exists(kFile));
}

// A set file with a closed track and, for some hosts, a mesh refused for its size:
// a save handed during a press (as the press found the set) writes the track
// closed and the size marks as the save at close writes them.
TEST(TrackAutoSave, ASaveDuringAPressWritesWhatTheCloseWrites)
{
    WorkFolder work("autosave");
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "every mesh refused for its size" : "meshes built");
        fs::remove_all("User");
        CTrackMeshBudget budget(refused ? 1 : CSplineDotUtil::kMeshBudgetBytes);
        Scene scene;
        scene.buildMeshes = true;
        scene.set.SetMeshBudget(&budget);
        budget.Join(&scene.set);
        std::vector<TrackHost> ring(1);
        for (int i = 0; i < 8; ++i)
            ring[0].dots.emplace_back(5000.0f + 1500.0f * float(i % 4 == 1 || i % 4 == 2),
                                      5000.0f + 1500.0f * float(i >= 4), 0.0f);
        ring[0].closed = 1;
        const std::vector<uint8_t> bytes = WriteTrackSet(ring);
        ASSERT_TRUE(scene.set.LoadFromBytes(bytes.data(), bytes.size()));
        ASSERT_TRUE(scene.set.m_Hosts[0].closed);
        scene.Stroke(1000); // handed at once
        scene.Stroke(3000); // within the gap
        // the button held on the closed track's first dot past the gap
        const CVec3 dot = scene.set.m_Hosts[0].dots[0];
        scene.Step(int(dot.x), int(dot.y), false);
        for (int i = 0; i < 150; ++i)
            scene.Step(int(dot.x), int(dot.y), true);
        ASSERT_TRUE(scene.set.IsPressOpen());
        const std::vector<uint8_t> saved = ReadBytes(kFile);
        std::vector<TrackHost> hosts;
        ASSERT_TRUE(ReadTrackSet(saved.data(), saved.size(), hosts).ok);
        ASSERT_EQ(hosts.size(), 3u);
        EXPECT_TRUE(std::any_of(hosts.begin(), hosts.end(), [](const TrackHost& h) { return h.closed; }))
            << "the closed track was saved open";
        scene.Step(int(dot.x), int(dot.y), false);
        ASSERT_TRUE(scene.set.m_Hosts[0].oversized == refused);
        ASSERT_TRUE(scene.set.SaveTrack());
        EXPECT_EQ(ReadBytes(kFile), saved);
    }
}

// A damaged set file that cannot be read whole (too big to read, or one the user
// may not read): nothing replaces it, no kept copy is made, the edits go to the
// copy beside it; the "cannot be kept" line is logged once in the run.
TEST(TrackAutoSave, ADamagedSetFileThatCannotBeReadStays)
{
    const bool root = geteuid() == 0;
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "a file the user may not read" : "a file too big to read");
        if (unreadable && root)
            continue; // root reads it
        WorkFolder work("autosave");
        fs::create_directories("User/Main");
        std::vector<uint8_t> head(8, 0);
        head[0] = 1;
        {
            std::ofstream f(kFile, std::ios::binary);
            f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        }
        if (unreadable)
            fs::permissions(kFile, fs::perms::owner_write);
        else
            fs::resize_file(kFile, (uint64_t(300) << 20)); // beyond every read cap, sparse
        const auto size = fs::file_size(kFile);
        Scene scene;
        scene.checkFile = false; // the file is not the set's
        LogCapture log;
        scene.set.LoadTrack("Main");
        ASSERT_TRUE(scene.set.LoadFailed());
        scene.Stroke(1000);
        scene.Rest(2100);
        scene.Stroke(3000);
        scene.Rest(2100);
        scene.save.Stop();
        EXPECT_FALSE(scene.set.SaveTrack());
        EXPECT_EQ(fs::file_size(kFile), size);
        fs::permissions(kFile, fs::perms::owner_read | fs::perms::owner_write);
        std::ifstream f(kFile, std::ios::binary);
        std::vector<uint8_t> first(8);
        f.read(reinterpret_cast<char*>(first.data()), 8);
        EXPECT_EQ(first, head);
        EXPECT_FALSE(fs::exists(std::string(kFile) + ".damaged"));
        Shapes onDisk;
        ASSERT_TRUE(ReadShapes(std::string(kFile) + ".unsaved", onDisk));
        EXPECT_EQ(onDisk, ShapesOf(scene.set.m_Hosts));
        int cannot = 0;
        for (const std::string& line : log.Lines())
            cannot += line.find("cannot be kept") != std::string::npos;
        EXPECT_EQ(cannot, 1) << ::testing::PrintToString(log.Lines());
    }
}

} // namespace
