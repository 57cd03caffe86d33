/*
 * Tests for CVersions. Print must add its prefix, cut long text, keep lines whole across threads
 * and obey EnableLog. Say speaks through a replaceable backend on a worker thread; it skips
 * repeated texts, reports a backend fault once and logs a text it drops from a full queue.
 * DrainSpeech is called after each Say so the test reads the results only once the worker has
 * finished. Further tests cover memory-region reports, version packing and the version text. Test
 * backends record into vectors guarded by a mutex the test shares, and SpeechBackendScope puts the
 * real backend back before those vectors go out of scope.
 */
#include "foundation/core/Versions.h"
#include "log_capture.h"
#include "platform/Speech.h"
#include "stderr_to_file.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Print returns the flag it was given. With a null format it sends nothing but still returns true.
// The 3000-character text is cut so the whole line, including the 11-character "CVersions::"
// prefix, is 11 + 2036 = 2047 characters.
TEST(CVersionsPrint, PrefixFormatCutAndReturnedFlag)
{
    LogCapture log;
    EXPECT_TRUE(CVersions::Print(true, "CSplineDot::KeyDown  Optimize size=%d", 12));
    EXPECT_FALSE(CVersions::Print(false, "CGLmeshObj::Load::lib3ds_file_new ERROR\n"));
    EXPECT_TRUE(CVersions::Print(true, nullptr));
    std::string big(3000, 'x');
    CVersions::Print(true, "%s", big.c_str());

    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u) << "a null format sends nothing";
    EXPECT_EQ(lines[0], "CVersions::CSplineDot::KeyDown  Optimize size=12");
    EXPECT_EQ(lines[1], "CVersions::CGLmeshObj::Load::lib3ds_file_new ERROR\n");
    EXPECT_EQ(lines[2], "CVersions::" + std::string(2036, 'x'));
}

// While the log is off Print still returns its flag. The log is switched back on before the check,
// so later tests can log again.
TEST(CVersionsPrint, DisabledLogSendsNothing)
{
    LogCapture log;
    CVersions::EnableLog(false);
    EXPECT_TRUE(CVersions::Print(true, "hidden %d", 1));
    CVersions::EnableLog(true);
    EXPECT_TRUE(log.Lines().empty());
}

// 8 threads write 200 lines each, 1600 lines in all. Each line is parsed for its thread number and
// must carry that thread's own run of 100 letters followed by the newline, so no line mixes text
// from two threads.
TEST(CVersionsPrint, LinesFromManyThreadsStayWhole)
{
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                CVersions::Print(true, "thread %d line %d %s\n", t, i, std::string(100, char('a' + t)).c_str());
        });
    for (auto& th : threads)
        th.join();
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1600u);
    for (const auto& l : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(l.c_str(), "CVersions::thread %d line %d", &t, &i), 2) << l;
        EXPECT_NE(l.find(std::string(100, char('a' + t)) + "\n"), std::string::npos) << l;
    }
}

// Installs a test's backend; when the test ends the program's own speech output
// is back, so no later text reaches a backend pointing into a finished test.
class SpeechBackendScope {
public:
    explicit SpeechBackendScope(std::unique_ptr<platform::SpeechBackend> backend)
    {
        CVersions::SetSpeechBackend(std::move(backend));
    }
    // Restores the real speech backend, so later texts never reach this test's backend.
    ~SpeechBackendScope() { CVersions::SetSpeechBackend(platform::MakeEspeakBackend()); }
    SpeechBackendScope(const SpeechBackendScope&) = delete;
    SpeechBackendScope& operator=(const SpeechBackendScope&) = delete;
};

class Recorder final : public platform::SpeechBackend {
public:
    explicit Recorder(std::vector<std::string>* out, std::mutex* m) : m_out(out), m_mutex(m) {}
    // Speak runs on the speech worker thread, so the append takes the mutex the test also locks
    // before reading the vector.
    void Speak(const std::string& text) override
    {
        std::lock_guard lock(*m_mutex);
        m_out->push_back(text);
    }

private:
    std::vector<std::string>* m_out;
    std::mutex* m_mutex;
};

// Only a text equal to the one spoken just before it is skipped: "A", "A", "B", "A" is spoken as
// "A", "B", "A".
TEST(CVersionsSay, SameTextTwiceSpeaksOnce)
{
    std::vector<std::string> spoken;
    std::mutex m;
    SpeechBackendScope backend(std::make_unique<Recorder>(&spoken, &m));
    EXPECT_TRUE(CVersions::Say(true, "%s", ""));  // empty while the last is empty: silent
    CVersions::DrainSpeech();
    for (const char* t : {"A", "A", "B", "A"}) {
        EXPECT_FALSE(CVersions::Say(false, "%s", t));
        CVersions::DrainSpeech();  // one at a time, as a script speaking slowly would
    }
    CVersions::Say(true, "Station %d", 4);
    CVersions::DrainSpeech();
    std::lock_guard lock(m);
    EXPECT_EQ(spoken, (std::vector<std::string>{"A", "B", "A", "Station 4"}));
}

class Mute final : public platform::SpeechBackend {
public:
    void Speak(const std::string&) override {}
    // A non-empty fault text marks the backend as unable to speak.
    std::string Fault() const override { return "no audio output"; }
};

// Three texts through a faulty backend must produce exactly one fault line.
TEST(CVersionsSay, ASpeechFaultIsLoggedOnce)
{
    LogCapture log;
    SpeechBackendScope backend(std::make_unique<Mute>());
    for (const char* t : {"A", "B", "C"}) {
        CVersions::Say(true, "%s", t);
        CVersions::DrainSpeech();
    }
    int faults = 0;
    for (const auto& l : log.Lines())
        faults += l.find("Say: no audio output, texts are not spoken") != std::string::npos;
    EXPECT_EQ(faults, 1);
}

// The sound library's output as the environment makes it: ALSA reads the
// configuration file named, and PulseAudio, tried first, finds no server.
class AudioEnvironment {
public:
    // Saves each variable's old value, or its absence, before overriding it, so the destructor can
    // restore or unset it.
    explicit AudioEnvironment(const std::string& alsaConfig)
    {
        for (const char* name : {"ALSA_CONFIG_PATH", "PULSE_SERVER"}) {
            const char* value = std::getenv(name);
            m_saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
        setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
    }
    ~AudioEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    AudioEnvironment(const AudioEnvironment&) = delete;
    AudioEnvironment& operator=(const AudioEnvironment&) = delete;

private:
    // The names point at string literals, which live for the whole program.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// The real speech output: where no audio output opens, one log line says so and
// the terminal gets nothing but the log's own lines; an output that opens (one
// that discards the sound) speaks without a word on either.
TEST(CVersionsSay, WithoutAnAudioOutputOneLogLineAndNothingOnTheTerminal)
{
    struct Case {
        const char* name;
        const char* alsaConfig;
        int logLines;
    };
    // An empty ALSA configuration gives no output device, while a "null" pcm opens an output that
    // discards the sound.
    const Case cases[] = {{"no output", "", 1}, {"an output", "pcm.!default { type null }\n", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder dir("speech");
        dir.Write("alsa.conf", c.alsaConfig);
        AudioEnvironment audio(dir.Path() + "/alsa.conf");
        LogCapture log;
        {
            // Captures everything written to stderr during speaking; each captured line must begin
            // with the log prefix.
            StderrToFile terminal(dir.Path() + "/stderr.txt");
            SpeechBackendScope backend(platform::MakeEspeakBackend());
            for (const char* text : {"Welcome to the railway", "All aboard"}) {
                CVersions::Say(true, "%s", text);
                CVersions::DrainSpeech();
            }
        }  // the output is closed here, still with the terminal redirected
        // The log count is read after the scope above ends, so it includes anything logged when
        // the output closed.
        EXPECT_EQ(log.Lines().size(), size_t(c.logLines));
        if (c.logLines) {
            EXPECT_TRUE(log.Contains("CVersions::Say: no audio output could be opened")) << log.Lines()[0];
        }
        std::istringstream terminal(dir.Read("stderr.txt"));
        for (std::string line; std::getline(terminal, line);)
            EXPECT_EQ(line.rfind("CVersions::", 0), 0u) << "not a line of the log: " << line;
    }
}

TEST(CVersionsSay, FormatCharactersInTheTextAreNotExpandedAgain)
{
    std::vector<std::string> spoken;
    std::mutex m;
    SpeechBackendScope backend(std::make_unique<Recorder>(&spoken, &m));
    CVersions::Say(true, "%s", "100%s done %d");
    CVersions::DrainSpeech();
    std::lock_guard lock(m);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0], "100%s done %d");
}

// Holds the worker in its first text until released, so later texts wait.
class HeldRecorder final : public platform::SpeechBackend {
public:
    HeldRecorder(std::vector<std::string>* out, std::mutex* m, std::condition_variable* cv, bool* release)
        : m_out(out), m_mutex(m), m_cv(cv), m_release(release)
    {
    }
    // Records the text and wakes the test before waiting, so the test knows the worker is busy.
    // The worker then stays inside Speak until the release flag is set under the same mutex.
    void Speak(const std::string& text) override
    {
        std::unique_lock lock(*m_mutex);
        m_out->push_back(text);
        m_cv->notify_all();
        m_cv->wait(lock, [&] { return *m_release; });
    }

private:
    std::vector<std::string>* m_out;
    std::mutex* m_mutex;
    std::condition_variable* m_cv;
    bool* m_release;
};

// With T0 held in the worker, T1 to T(bound) fill the queue. The next text drops the oldest
// waiting one, T1, and logs it. For a bound of 64, the backend then speaks 65 texts: T0, then T2
// to T65.
TEST(CVersionsSay, ATextDroppedAtTheQueueBoundIsLogged)
{
    std::vector<std::string> spoken;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    SpeechBackendScope backend(std::make_unique<HeldRecorder>(&spoken, &m, &cv, &release));
    CVersions::Say(true, "T0");
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return !spoken.empty(); }); // the worker is busy with T0
    }
    const int bound = int(platform::SpeechWorker::kDefaultQueue);
    LogCapture log;
    for (int i = 1; i <= bound; ++i)
        CVersions::Say(true, "T%d", i);
    EXPECT_TRUE(log.Lines().empty()); // up to the bound nothing is lost
    CVersions::Say(true, "T%d", bound + 1);
    EXPECT_TRUE(log.Contains("CVersions::Say: 64 texts waiting, not spoken: T1\r\n"));
    EXPECT_EQ(log.Lines().size(), 1u);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    CVersions::DrainSpeech();
    std::lock_guard lock(m);
    ASSERT_EQ(spoken.size(), size_t(bound) + 1);
    EXPECT_EQ(spoken[0], "T0");
    EXPECT_EQ(spoken[1], "T2");
    EXPECT_EQ(spoken.back(), "T" + std::to_string(bound + 1));
}

// A committed region is not logged. A default-constructed region counts as free and is logged as
// five lines, of which the first four are checked here.
TEST(CVersionsMemory, RegionsAreLoggedOnlyWhenFree)
{
    LogCapture log;
    CMemoryRegion used;
    used.baseAddress = 0x10000;
    used.regionSize = 0x2000;
    used.state = CMemoryRegion::kCommit;
    used.type = CMemoryRegion::kPrivate;
    CVersions::PrintRegion(used);
    EXPECT_TRUE(log.Lines().empty());

    CMemoryRegion gap;
    gap.baseAddress = 0x7f0000000000ULL;
    gap.regionSize = 0x123000;
    CVersions::PrintRegion(gap);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "CVersions::BaseAddress      : 0x00007F0000000000, 0x0000000000000000, 0x00000000\r\n");
    EXPECT_EQ(lines[1], "CVersions::RegionSize       : 0x00123000\r\n");
    EXPECT_EQ(lines[2], "CVersions::State            : Free");
    EXPECT_EQ(lines[3], "CVersions::Type             : Unknown (0)\r\n");

    // the report walks the real address space: the largest gap it names is one it logged
    log.Clear();
    uint64_t base = 0;
    // The true argument makes the walk log each free region it finds; the returned size must be
    // one of the logged RegionSize values, and no committed region may be logged.
    const uint64_t size = CVersions::GetLargestFreeRegion(&base, true);
    ASSERT_GT(size, 0u);
    char want[64];
    std::snprintf(want, sizeof want, "RegionSize       : 0x%8.8llX\r\n", static_cast<unsigned long long>(size));
    EXPECT_TRUE(log.Contains(want));
    EXPECT_FALSE(log.Contains("State            : Commit"));
    log.Clear();
    CVersions::PrintMemoryMap();
    EXPECT_TRUE(log.Contains("CVersions::Largest Free Region : "));
    EXPECT_TRUE(log.Contains("nProcess ID: "));
}

// Parts separated by dots or commas fill the bytes from the most significant down, with missing
// parts as 0. "0x10" reads as hex and "010" as octal, so "0x10.010.3" packs to 0x10080300. A fifth
// part is ignored, and a leading non-number gives 0.
TEST(CVersionsVersion, PackingAndVersionText)
{
    struct Case { const char* text; uint32_t packed; };
    const Case cases[] = {
        {"1.2.3.4", 0x01020304u}, {"1,2", 0x01020000u}, {"7", 0x07000000u},
        {"x.1", 0u}, {"0x10.010.3", 0x10080300u}, {"1.2.3.4.5", 0x01020304u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVersions::PackVersion(c.text), c.packed) << c.text;

    // A file that does not exist yields 0.
    EXPECT_EQ(CVersions::GetVersionInfo("/no/such/file", "FileVersion", nullptr, 0), 0);
    std::string v = CVersions::GetVersionString();
    EXPECT_EQ(v.front(), 'Q') << v;
    EXPECT_EQ(v.back(), ')') << v;
    EXPECT_GT(CVersions::GetWorkingSetSize(), 0.0f);
}

} // namespace
