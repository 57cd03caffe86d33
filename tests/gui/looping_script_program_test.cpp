// The real program with Options.lua's OnImage caught in a loop that never
// returns, so the scene draws no more frames, driven with real keys (xdotool):
// F9 on the loop's line stops the call there and F5 lets one round through; with
// the breakpoint gone, F6 and a held left Ctrl + left Shift + C end the call, the
// frames come again, and Esc closes the program.
#include "program_session.h"

using namespace program_session;

namespace {

// The same lines before and after the rewrite; only gLoop changes. The loop logs
// its round once a second while it runs, so a stopped loop logs nothing.
std::string Options(bool loop, bool inCoroutine)
{
    return std::string("gSceneSz = 1024\n"                                  // 0
                       "gBoundBox = 0\n"                                    // 1
                       "gLoop = ") +
           (loop ? "true" : "false") + "\n" +                              // 2
           "local function Loop()\n"                                        // 3
           "  local n, last = 0, 0\n"                                       // 4
           "  while gLoop do\n"                                             // 5
           "    n = n + 1\n"                                                // 6
           "    if os.time() ~= last then last = os.time(); Print(\"LOOP \" .. n) end\n"  // 7
           "  end\n"                                                        // 8
           "end\n"                                                          // 9
           "function OnImage(a, b, index)\n" +                              // 10
           (inCoroutine ? "  coroutine.wrap(Loop)()\n" : "  Loop()\n") +   // 11
           "end\n";
}

struct Case {
    const char* name;
    bool inCoroutine;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LoopingScriptProgram : public ProgramSession, public ::testing::WithParamInterface<Case> {
protected:
    void Write(bool loop) const
    {
        std::ofstream(m_dir / "Lua" / "Options.lua", std::ios::binary | std::ios::trunc)
            << Options(loop, GetParam().inCoroutine);
    }
    // The rounds the loop has logged, and the last of them.
    size_t Rounds() const { return Count(Log(), "LOOP "); }
    long LastRound() const
    {
        const std::string log = Log();
        const size_t at = log.rfind("LOOP ");
        return at == std::string::npos ? -1 : std::atol(log.c_str() + at + 5);
    }
    // The loop's log once it stays put for two and a half seconds; 0 while it moves.
    size_t StoppedRounds() const
    {
        const size_t a = Rounds();
        Sleep(2500);
        return Rounds() == a ? a : 0;
    }
};

TEST_P(LoopingScriptProgram, BreakpointTraceAndCtrlShiftCReachTheLoop)
{
    Write(false);
    ASSERT_TRUE(Start()) << Log();
    const std::string main = Window("^Quillmont$");
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(OpenEditors(main)) << Log();
    const std::string options = Window("Options\\.lua", true);
    ASSERT_FALSE(options.empty());

    // the rewritten file runs within a second: the scene stops drawing
    Write(true);
    ASSERT_TRUE(WaitFor([&] { return Rounds() >= 2; }, 15000)) << Log();
    const int frames = Frames();
    Sleep(1500);
    ASSERT_EQ(Frames(), frames) << "the loop holds the scene";

    // F9 on the loop's line: the call stops there
    Keys(options, {"ctrl+Home", "Down", "Down", "Down", "Down", "Down", "Down", "F9"});
    size_t stopped = 0;
    for (int i = 0; i < 5 && stopped == 0; ++i)
        stopped = StoppedRounds();
    ASSERT_GT(stopped, 0u) << "the loop never stopped";
    Shot("qm_looping_stopped.png");
    // F5: one round, then the same line again (the stop lasted over a second: the round logs itself)
    Keys(options, {"F5"});
    ASSERT_TRUE(WaitFor([&] { return Rounds() > stopped; }, 10000));
    const long round = LastRound();
    ASSERT_EQ(StoppedRounds(), stopped + 1);
    Keys(options, {"F5"});
    ASSERT_TRUE(WaitFor([&] { return Rounds() > stopped + 1; }, 10000));
    EXPECT_EQ(LastRound(), round + 1);
    EXPECT_EQ(StoppedRounds(), stopped + 2);

    // F9 off lets it loop on; F6 traces it; the held keys end the call
    Keys(options, {"F9"});
    EXPECT_TRUE(WaitFor([&] { return Rounds() > stopped + 3; }, 15000)) << "the loop goes on";
    Keys(options, {"F6"});
    Xdotool({"keydown", "Control_L", "Shift_L", "c"});
    const bool ended = WaitFor([&] { return Log().find("USER PRESS CTRL+SHIFT+C") != std::string::npos; }, 15000);
    Xdotool({"keyup", "c", "Shift_L", "Control_L"});
    ASSERT_TRUE(ended) << Log().substr(Log().size() > 3000 ? Log().size() - 3000 : 0);
    EXPECT_TRUE(WaitFor([&] { return Frames() > frames + 10; }, 15000)) << "frames are drawn again";

    Keys(main, {"Escape"});
    EXPECT_TRUE(m_process.waitForFinished(20000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopingScriptProgram,
                         ::testing::Values(Case{"InTheEvent", false}, Case{"InACoroutine", true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
