#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "temp_data_folder.h"
#include "log_capture.h"
#include "platform/AtomicFile.h"
#include "tracks/SplineDot.h"
#include "tracks/TrackFile.h"
#include "track_test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace tracktest;

// Bytes of a track set file, built field by field.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& F(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(u >> (8 * i)));
        return *this;
    }
    Bytes& Dot(float x, float y, float z) { return F(x).F(y).F(z); }
    Bytes& U8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Bytes& Host(std::initializer_list<CVec3> dots, uint8_t closed = 0, uint8_t dirty = 0)
    {
        U64(dots.size());
        for (const CVec3& d : dots)
            Dot(d.x, d.y, d.z);
        return U8(closed).U8(dirty);
    }
};

// A step of WriteNewFile that fails with `error`.
platform::NewNameStep Failing(int error)
{
    return [error](const std::string&, const std::string&) { return error; };
}

// WriteNewFile's rename and link stood in for while it lives (null: the system's own).
struct NewNameStandIn {
    NewNameStandIn(platform::NewNameStep rename, platform::NewNameStep link)
    {
        platform::SetNewNameSteps(std::move(rename), std::move(link));
    }
    ~NewNameStandIn() { platform::SetNewNameSteps(nullptr, nullptr); }
};

// Runs each test in an empty working folder of its own.
class TrackFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Dir = NewTempFolder("tracks");
        m_Old = fs::current_path();
        fs::current_path(m_Dir);
    }
    void TearDown() override
    {
        fs::current_path(m_Old);
        fs::remove_all(m_Dir);
    }
    static std::string PathOf(const std::string& name) { return "User/" + name + "/hostlist.bin"; }

    fs::path m_Dir, m_Old;
};

TEST_F(TrackFileTest, EmptySetSavesEightZeroBytesAndLoadsAsNothing)
{
    CSplineDot set;
    EXPECT_EQ(set.LoadTrack("Yard"), 0);
    ASSERT_TRUE(set.SaveTrack());
    EXPECT_EQ(ReadFile(PathOf("Yard")), std::vector<uint8_t>(8, 0));

    LogCapture log;
    CSplineDot again;
    EXPECT_EQ(again.LoadTrack("Yard"), 0);
    EXPECT_FALSE(again.LoadFailed());
    EXPECT_TRUE(log.Contains("CSplineDot::LoadTrack ")) << "statistics line";
    EXPECT_TRUE(log.Contains(" Hst=0 Dots=0 avg=0.0 min=0 max=0 VBO[V=0 I=0 MB=0.00]"));
}

TEST_F(TrackFileTest, RoundTripKeepsDotsAndClosedAndRebuildsDirtyMeshes)
{
    CSplineDot set;
    set.LoadTrack("Main");
    const std::vector<CVec3> open = {{1000, 1000, 5}, {1200, 1000, 6}, {1400, 1100, 7}, {1600, 1300, 8}};
    const std::vector<CVec3> ring = {{9000, 9000, 0}, {9600, 9000, 0}, {9600, 9600, 0}, {9300, 9800, 0},
                                     {9000, 9600, 0}};
    set.m_Hosts.push_back(MakeHost(open, 0, 1));
    set.m_Hosts.push_back(MakeHost(ring, 1, 1));
    ASSERT_TRUE(set.SaveTrack());

    const std::vector<uint8_t> expected =
        Bytes().U64(2).Host({open[0], open[1], open[2], open[3]}, 0, 1)
            .Host({ring[0], ring[1], ring[2], ring[3], ring[4]}, 1, 1).b;
    EXPECT_EQ(ReadFile(PathOf("Main")), expected);

    LogCapture log;
    CSplineDot loaded;
    ASSERT_EQ(loaded.LoadTrack("Main"), 2);
    EXPECT_TRUE(log.Contains(" Hst=2 Dots=9 avg=4.5 min=4 max=5 VBO[V="));
    ASSERT_EQ(loaded.GetHostCount(), 2);
    EXPECT_EQ(loaded.m_Hosts[0].dots, open);
    EXPECT_EQ(loaded.m_Hosts[1].dots, ring);
    EXPECT_EQ(loaded.m_Hosts[0].closed, 0);
    EXPECT_EQ(loaded.m_Hosts[1].closed, 1);
    for (const TrackHost& h : loaded.m_Hosts) {
        EXPECT_EQ(h.dirty, 0);
        EXPECT_GT(h.mesh.GetIndexCount(), 0);
        EXPECT_TRUE(h.mesh.NeedsUpload());
    }
    // the ring's mesh follows the closed curve, back from the last dot to the first
    TrackHost closedRing = MakeHost(ring, 1), openRing = MakeHost(ring, 0);
    CSplineDotUtil::BuildHostMesh(closedRing);
    CSplineDotUtil::BuildHostMesh(openRing);
    EXPECT_EQ(loaded.m_Hosts[1].mesh.m_Indices, closedRing.mesh.m_Indices);
    EXPECT_GT(closedRing.mesh.GetIndexCount(), openRing.mesh.GetIndexCount());
    EXPECT_EQ(loaded.m_Hosts[1].mesh.m_Number, 1) << "left out of the chain: its old index";
    EXPECT_EQ(loaded.m_Hosts[0].mesh.m_Number, 31) << "curve points";
}

TEST_F(TrackFileTest, MissingFileKeepsHostsAndTakesTheName)
{
    CSplineDot set;
    set.m_Hosts.push_back(MakeHost({{100, 100, 0}, {300, 100, 0}}));
    LogCapture log;
    EXPECT_EQ(set.LoadTrack("Branch"), 0);
    EXPECT_EQ(set.GetHostCount(), 1);
    EXPECT_EQ(set.m_Name, "Branch");
    EXPECT_FALSE(set.LoadFailed());
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_TRUE(set.SaveTrack());
    CSplineDot again;
    EXPECT_EQ(again.LoadTrack("Branch"), 1);
}

TEST_F(TrackFileTest, DamagedFilesLoadTheCompleteHostsOnly)
{
    const CVec3 a(100, 100, 0), b(400, 100, 0), c(400, 500, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int hosts;
        bool fault;
    } cases[] = {
        {"no host count", Bytes().U64(0).b, 0, false},
        {"short host count", {1, 0, 0, 0, 0}, 0, true},
        {"empty file", {}, 0, true},
        {"dots cut off", [&] {
             Bytes x;
             x.U64(2).Host({a, b});
             x.U64(3).Dot(1, 2, 3);
             return x.b;
         }(), 1, true},
        {"dot count beyond the file", Bytes().U64(1).U64(uint64_t(1) << 62).Dot(1, 2, 3).U8(0).U8(0).b, 0, true},
        {"largest counts", Bytes().U64(~uint64_t(0)).U64(~uint64_t(0)).b, 0, true},
        {"host count beyond the file", Bytes().U64(~uint64_t(0)).Host({a, b}).b, 1, true},
        {"flag bytes missing", Bytes().U64(1).U64(1).Dot(1, 2, 3).U8(1).b, 0, true},
        {"host without dots is dropped", Bytes().U64(3).Host({}).Host({a, b, c}).Host({}, 1, 1).b, 1, false},
        {"not a number", Bytes().U64(2).Host({a, b}).Host({a, CVec3(nan, 0, 0)}).b, 1, true},
        {"infinite", Bytes().U64(1).Host({a, CVec3(0, INFINITY, 0)}).b, 0, true},
        {"absurd coordinate", Bytes().U64(1).Host({a, CVec3(0, 0, 1e30f)}).b, 0, true},
        {"bytes after the last host", [&] {
             Bytes x;
             x.U64(1).Host({a, b, c}).U8(7).U8(7);
             return x.b;
         }(), 1, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        WriteFile(PathOf("Bad"), tc.bytes);
        CSplineDot set;
        set.m_Hosts.push_back(MakeHost({{7, 7, 7}, {8, 8, 8}})); // replaced by what the file holds
        LogCapture log;
        EXPECT_EQ(set.LoadTrack("Bad"), tc.hosts);
        EXPECT_EQ(set.GetHostCount(), tc.hosts);
        EXPECT_EQ(set.LoadFailed(), tc.fault);
        EXPECT_EQ(log.Contains("CSplineDot::LoadTrack error: Bad:"), tc.fault);
        EXPECT_TRUE(log.Contains("CSplineDot::LoadTrack ") && log.Contains(" Hst="));
        for (const TrackHost& h : set.m_Hosts) {
            EXPECT_FALSE(h.dots.empty());
            EXPECT_GT(h.mesh.GetIndexCount(), 0);
        }
    }
}

TEST_F(TrackFileTest, DamagedFileIsOverwrittenOnlyAfterAnEdit)
{
    Bytes x;
    x.U64(2).Host({{100, 100, 0}, {400, 100, 0}});
    x.U64(5);
    WriteFile(PathOf("Old"), x.b);

    CSplineDot set;
    ASSERT_EQ(set.LoadTrack("Old"), 1);
    ASSERT_TRUE(set.LoadFailed());
    LogCapture log;
    EXPECT_FALSE(set.SaveTrack());
    EXPECT_TRUE(log.Contains("CSplineDot::SaveTrack"));
    EXPECT_EQ(ReadFile(PathOf("Old")), x.b);

    set.m_PickedHost = 0;
    set.KeyDown(CSplineDot::kKeyBack); // the user removes the host
    EXPECT_TRUE(set.IsModified());
    EXPECT_TRUE(set.SaveTrack());
    EXPECT_EQ(ReadFile(PathOf("Old")), std::vector<uint8_t>(8, 0));
}

// A set file that is there but cannot be read (a link to itself, a FIFO, a
// folder) is named when loading and kept at the save on exit: it is not taken
// for a missing set and replaced by an empty one.
TEST_F(TrackFileTest, UnreadableSetFileIsNamedAndKept)
{
    const std::string file = PathOf("Loop");
    const std::function<void()> makers[] = {
        [&] { fs::create_symlink("hostlist.bin", file); },
        [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); },
        [&] { fs::create_directory(file); },
    };
    for (size_t i = 0; i < std::size(makers); ++i) {
        fs::remove_all("User");
        fs::create_directories("User/Loop");
        makers[i]();
        struct stat before;
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        LogCapture log;
        CSplineDot set;
        EXPECT_EQ(set.LoadTrack("Loop"), 0) << i;
        EXPECT_TRUE(set.LoadFailed()) << i;
        ASSERT_EQ(log.Lines().size(), 1u) << i;
        EXPECT_NE(log.Lines()[0].find("CSplineDot::LoadTrack error: cannot read " + file), std::string::npos)
            << log.Lines()[0];

        EXPECT_FALSE(set.SaveTrack()) << i;
        EXPECT_TRUE(log.Contains("CSplineDot::SaveTrack " + file + " kept")) << i;
        struct stat after;
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << i;
        EXPECT_EQ(after.st_mode, before.st_mode) << i;
    }
}

// A set edited by the user whose file cannot be written (a link to a device, a
// FIFO, a folder, a link to a drive not mounted, a link to itself) is saved as
// a new file beside it that replaced nothing, and written there again by the
// next save; one line names both; also
// where the file system has neither the no-replace rename nor hard links.
TEST_F(TrackFileTest, EditedSetWhoseFileCannotBeWrittenIsSavedBeside)
{
    const std::string file = PathOf("Odd");
    const struct {
        const char* kind;
        std::function<void()> make;
    } cases[] = {
        {"link to a device", [&] { fs::create_symlink("/dev/null", file); }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        {"folder", [&] { fs::create_directory(file); }},
        {"dangling link", [&] { fs::create_symlink("/nonexistent-drive/User/Odd/hostlist.bin", file); }},
        {"link to itself", [&] { fs::create_symlink("hostlist.bin", file); }},
    };
    // on a usual file system, and on one without the no-replace rename or hard links
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "without the no-replace rename or links" : "usual file system");
        NewNameStandIn standIn(plain ? Failing(EINVAL) : nullptr, plain ? Failing(EPERM) : nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.kind);
            fs::remove_all("User");
            fs::create_directories("User/Odd");
            c.make();
            struct stat before;
            ASSERT_EQ(::lstat(file.c_str(), &before), 0);

            CSplineDot set;
            set.LoadTrack("Odd");
            DrawStroke(set, CVec3(1000, 1000, 0), CVec3(4000, 1000, 0));
            ASSERT_EQ(set.GetHostCount(), 1);
            ASSERT_TRUE(set.IsModified());

            // a first save, then one after a further stroke: the second writes the
            // copy the first made again, and a dangling link at the next name is
            // neither replaced nor followed
            const std::string beside[] = {file + ".unsaved", file + ".unsaved"};
            std::vector<uint8_t> written[2];
            for (int round = 0; round < 2; ++round) {
                if (round == 1) {
                    fs::create_symlink("lost", file + ".unsaved.1");
                    DrawStroke(set, CVec3(1000, 5000, 0), CVec3(4000, 5000, 0));
                }
                LogCapture log;
                EXPECT_FALSE(set.SaveTrack());
                int naming = 0;
                for (const std::string& line : log.Lines())
                    naming += line.find(file + " ") != std::string::npos && line.find(beside[round]) != std::string::npos;
                EXPECT_EQ(naming, 1) << "round " << round;
                written[round] = ReadFile(beside[round]);
                std::vector<TrackHost> hosts;
                ASSERT_TRUE(ReadTrackSet(written[round].data(), written[round].size(), hosts).ok) << round;
                ASSERT_EQ(hosts.size(), set.m_Hosts.size()) << round;
                for (size_t h = 0; h < hosts.size(); ++h)
                    EXPECT_EQ(hosts[h].dots, set.m_Hosts[h].dots) << round;
            }
            EXPECT_NE(written[1], written[0]) << "the copy holds the later set";
            EXPECT_FALSE(fs::exists(file + ".unsaved.2"));
            EXPECT_TRUE(fs::is_symlink(file + ".unsaved.1"));
            EXPECT_FALSE(fs::exists("User/Odd/lost"));
            struct stat after;
            ASSERT_EQ(::lstat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
    }
}

// Edits that cannot be saved at all are reported with the cause: every name
// beside the set taken, or the error of the last try.
TEST_F(TrackFileTest, EditsThatCannotBeSavedAnywhereAreReportedWithTheCause)
{
    const std::string file = PathOf("Odd");
    const struct {
        const char* kind;
        int renameError;  // 0: the system's own
        std::string cause;
    } cases[] = {
        {"every name taken", 0, "every name beside it is taken"},
        {"a failing disk", EIO, std::strerror(EIO)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all("User");
        fs::create_directories(file);  // a folder at the set's name: not written
        if (c.renameError == 0)
            for (int n = 0; n < 100; ++n)
                WriteFile(file + ".unsaved" + (n ? "." + std::to_string(n) : std::string()), {1});
        NewNameStandIn standIn(c.renameError ? Failing(c.renameError) : nullptr, nullptr);
        CSplineDot set;
        set.LoadTrack("Odd");
        DrawStroke(set, CVec3(1000, 1000, 0), CVec3(4000, 1000, 0));
        LogCapture log;
        EXPECT_FALSE(set.SaveTrack());
        int naming = 0;
        for (const std::string& line : log.Lines())
            naming += line.find(file + " ") != std::string::npos && line.find("the edits are lost") != std::string::npos &&
                      line.find(c.cause) != std::string::npos;
        EXPECT_EQ(naming, 1) << ::testing::PrintToString(log.Lines());
    }
}

TEST_F(TrackFileTest, FailingSaveLeavesTheOldFileIntact)
{
    CSplineDot set;
    set.LoadTrack("Keep");
    set.m_Hosts.push_back(MakeHost({{100, 100, 0}, {400, 100, 0}}));
    ASSERT_TRUE(set.SaveTrack());
    const std::vector<uint8_t> before = ReadFile(PathOf("Keep"));

    set.m_Hosts.push_back(MakeHost({{900, 100, 0}, {1400, 100, 0}}));
    // the save is refused: its owner made the set's file read-only
    fs::permissions(PathOf("Keep"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    LogCapture log;
    EXPECT_FALSE(set.SaveTrack());
    EXPECT_TRUE(log.Contains("CSplineDot::SaveTrack error: cannot write"));
    EXPECT_EQ(ReadFile(PathOf("Keep")), before);

    // and a set without a usable name writes nothing
    CSplineDot unnamed;
    EXPECT_FALSE(unnamed.SaveTrack());
    EXPECT_FALSE(fs::exists("User/hostlist.bin"));
}

// Saves of one set written out of order (a save after a change still being
// written when a later one comes): an older one never replaces a newer one; the
// same change written again (the save at close) is written, and nothing after it.
TEST_F(TrackFileTest, AnOlderSaveNeverReplacesANewerOne)
{
    CSplineDot set;
    set.LoadTrack("Order");
    set.m_Hosts.push_back(MakeHost({{100, 100, 0}, {400, 100, 0}}));
    TrackSaveJob third = set.MakeSaveJob();
    third.change = 3;
    set.m_Hosts.push_back(MakeHost({{900, 100, 0}, {1400, 100, 0}}));
    TrackSaveJob fifth = set.MakeSaveJob();
    fifth.change = 5;
    ASSERT_NE(third.bytes, fifth.bytes);
    CTrackSaveTarget& target = *set.SaveTarget();
    using Kind = CTrackSaveTarget::Kind;
    using Outcome = CTrackSaveTarget::Outcome;
    EXPECT_EQ(target.Write(fifth, Kind::AfterChange), Outcome::File);
    EXPECT_EQ(target.Write(third, Kind::AfterChange), Outcome::File);
    EXPECT_EQ(ReadFile(PathOf("Order")), fifth.bytes);

    set.m_Hosts.pop_back();
    TrackSaveJob again = set.MakeSaveJob();
    again.change = 5;
    EXPECT_EQ(target.Write(again, Kind::AtClose), Outcome::File);
    EXPECT_EQ(ReadFile(PathOf("Order")), third.bytes);

    // once the close has written, no save after a change writes, however new
    fifth.change = 6;
    EXPECT_EQ(target.Write(fifth, Kind::AfterChange), Outcome::Nothing);
    EXPECT_EQ(ReadFile(PathOf("Order")), third.bytes);
}

// A start and a close without an edit: the set's file read, chained, and written
// back. Returns the bytes written.
std::vector<uint8_t> StartAndClose(const std::string& name)
{
    CSplineDot set;
    set.LoadTrack(name);
    EXPECT_TRUE(set.SaveTrack());
    return ReadFile("User/" + name + "/hostlist.bin");
}

// A set this program saved loads as it was saved: its tracks in the same order
// and direction, so the next start and close leave the file byte for byte. Two
// tracks whose ends are 500 apart, the second turned round by the first start;
// then random sets of open and closed tracks laid end near end in any direction.
TEST_F(TrackFileTest, ASavedSetLoadsAsItWasSaved)
{
    std::vector<std::vector<TrackHost>> sets;
    // the first start turns b round to join a's end; b's turned start lies left of a's
    sets.emplace_back();
    sets.back().push_back(MakeHost(Line(1000, 0, 90, 11, 200)));
    sets.back().push_back(MakeHost(Line(5000, 2400, 180, 22, 195.238f)));
    std::mt19937 rng(83);
    for (int n = 0; n < 60; ++n)
        sets.push_back(TracksEndNearEnd(rng, CVec3(0, 0, 0), 20000.0f, 11));
    int unstable = 0;
    for (size_t n = 0; n < sets.size(); ++n) {
        const std::string name = "S" + std::to_string(n);
        WriteFile(PathOf(name), WriteTrackSet(sets[n]));
        const std::vector<uint8_t> first = StartAndClose(name);
        const std::vector<uint8_t> second = StartAndClose(name);
        const bool same = first == second;
        unstable += !same;
        EXPECT_TRUE(same) << "set " << n << " changed at its second start";
        if (same)
            EXPECT_EQ(StartAndClose(name), first) << "set " << n;
    }
    EXPECT_EQ(unstable, 0) << "of " << sets.size();
}

TEST_F(TrackFileTest, MeshesAreBuiltAfterChainingMovesTheHosts)
{
    // B is stored backwards and 100 units off A's end: chaining reverses it and
    // snapping moves it onto A's end, and its mesh must be where it now lies
    const std::vector<CVec3> a = {{1000, 1000, 0}, {1400, 1000, 0}, {1800, 1000, 0}, {2000, 1000, 0}};
    const std::vector<CVec3> b = {{3000, 1100, 0}, {2600, 1100, 0}, {2300, 1100, 0}, {2000, 1100, 0}};
    WriteFile(PathOf("Snap"), Bytes().U64(2).Host({b[0], b[1], b[2], b[3]}, 0, 1)
                                  .Host({a[0], a[1], a[2], a[3]}).b);
    CSplineDot set;
    ASSERT_EQ(set.LoadTrack("Snap"), 2);
    EXPECT_EQ(set.m_Hosts[0].dots, a);
    const TrackHost& moved = set.m_Hosts[1];
    ASSERT_EQ(moved.dots.size(), 4u);
    EXPECT_EQ(moved.dots.front(), a.back());
    EXPECT_EQ(moved.dots.back(), CVec3(3000, 1000, 0));
    EXPECT_EQ(moved.dirty, 0);
    EXPECT_LT(moved.mesh.m_BoxMax.y, 1000 + 120);
    EXPECT_GT(moved.mesh.m_BoxMin.y, 1000 - 120);
    EXPECT_NEAR(moved.mesh.m_BoxMax.x, 3000, 1.0);
}

TEST(TrackFileFormat, WriterAndReaderAgree)
{
    std::vector<TrackHost> hosts;
    hosts.push_back(MakeHost({{1.5f, -2.25f, 1e7f}}, 1, 0));
    hosts.push_back(MakeHost({{-3, 4, 5}, {6, 7, 8}}, 0, 1));
    const std::vector<uint8_t> bytes = WriteTrackSet(hosts);
    EXPECT_EQ(bytes.size(), 8u + (8 + 12 + 2) + (8 + 24 + 2));
    std::vector<TrackHost> back;
    const TrackFileReadResult r = ReadTrackSet(bytes.data(), bytes.size(), back);
    ASSERT_TRUE(r.ok) << r.fault;
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].dots, hosts[i].dots);
        EXPECT_EQ(back[i].closed, hosts[i].closed);
        EXPECT_EQ(back[i].dirty, hosts[i].dirty);
    }
}

} // namespace

namespace {

// The sample set under data/User/Main: an open line laid as two strokes, a branch
// and a closed loop, committed and chained by the editing rules.
std::vector<CVec3> Wave(CVec3 from, float heading, int count, float spacing, float amplitude)
{
    std::vector<CVec3> d;
    const float c = std::cos(heading), s = std::sin(heading);
    for (int i = 0; i < count; ++i) {
        const float along = float(i) * spacing, side = amplitude * std::sin(float(i) * 0.08f);
        d.push_back(from + CVec3(along * c - side * s, along * s + side * c, 0.0f));
    }
    return d;
}

void LaySampleSet(CSplineDot& set)
{
    auto stroke = [&set](std::vector<CVec3> dots, CVec3 cursor) {
        set.m_LiveDots = std::move(dots);
        set.m_Cursor = cursor;
        set.OnMouseUp(false);
    };
    const CVec3 z(0.0f, 0.0f, 75.0f);
    std::vector<CVec3> a = Wave(CVec3(-20000, -3000, 0) + z, 0.0f, 60, 170.0f, 600.0f);
    const CVec3 aEnd = a.back();
    stroke(a, aEnd);
    stroke(Wave(aEnd + CVec3(60, 40, 0), 0.1f, 70, 170.0f, 400.0f), CVec3(0, 0, 0));
    stroke(Wave(CVec3(2000, -9000, 0) + z, 1.2f, 50, 160.0f, 300.0f), CVec3(0, 0, 0));
    std::vector<CVec3> ring;
    for (int i = 0; i < 126; ++i) {
        const float t = float(i) * 6.2831853f / 126.0f;
        ring.push_back(CVec3(8000 + 3000 * std::cos(t), 4000 + 3000 * std::sin(t), 75.0f));
    }
    stroke(ring, ring.front() + CVec3(30, 0, 0));
}

TEST(TrackSampleSet, LoadsCleanly)
{
    TempDataFolder folder{"User"};
    ASSERT_TRUE(folder.Ok());
    CSplineDot set;
    EXPECT_EQ(set.LoadTrack("Main"), 4);
    EXPECT_FALSE(set.LoadFailed());
    int closed = 0;
    for (const TrackHost& h : set.m_Hosts) {
        closed += h.closed;
        EXPECT_GT(h.mesh.GetIndexCount(), 0);
    }
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(set.m_Hosts.back().closed, 1);
    // laid by the editing rules: chaining it again changes nothing
    const std::vector<CVec3> first = set.m_Hosts[1].dots;
    set.ChainHosts();
    EXPECT_EQ(set.m_Hosts[1].dots, first);
}

// Writes the sample set into the source tree; run by hand with
// --gtest_also_run_disabled_tests --gtest_filter=TrackSampleSet.DISABLED_Write
TEST(TrackSampleSet, DISABLED_Write)
{
    const fs::path old = fs::current_path();
    fs::current_path(QM_DATA_DIR);
    CSplineDot set;
    set.m_Name = "Main";
    LaySampleSet(set);
    EXPECT_TRUE(set.SaveTrack());
    fs::current_path(old);
}

} // namespace
