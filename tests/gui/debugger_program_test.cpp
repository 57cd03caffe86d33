// The script debugger in the real program under the test display, driven with
// real keys (xdotool): F11 opens the editors, F9 stops the scene at a line of
// Tracks.lua's OnImage, F5 lets one frame through, F9 again lets it run, F6
// traces lines while frames go on, a save recompiles, F11 hides the editors,
// and the program closes while stopped at a breakpoint. A breakpoint whose
// line was joined to the one above comes back to its line with Ctrl+Z. Ctrl+S
// and F5 from a stop at a statement over two lines let the frame end. F9 on a
// comment stops at the statement below it and lights the comment's marker.
#include "program_session.h"

#include <QClipboard>
#include <QImage>

using namespace program_session;

namespace {

class DebuggerProgram : public ProgramSession {
protected:
    // Starts the program with this Tracks.lua and opens the editors (F11): the
    // main window and the Tracks editor.
    void StartWithEditors(const std::string& script, std::string& main, std::string& tracks)
    {
        std::ofstream(m_dir / "Lua" / "Tracks.lua", std::ios::binary | std::ios::trunc) << script;
        ASSERT_TRUE(Start()) << Log();
        main = Window("^Quillmont$");
        ASSERT_FALSE(main.empty());
        ASSERT_TRUE(OpenEditors(main)) << Log();
        tracks = Window("Tracks\\.lua", true);
        ASSERT_FALSE(tracks.empty());
    }
};

TEST_F(DebuggerProgram, BreakContinueTraceSaveHideAndCloseWhileStopped)
{
    ASSERT_TRUE(Start()) << Log();
    const std::string main = Window("^Quillmont$");
    ASSERT_FALSE(main.empty());

    // F11: the three editors, each with its script
    ASSERT_TRUE(OpenEditors(main)) << Log();
    const std::string tracks = Window("Tracks\\.lua", true);
    ASSERT_FALSE(tracks.empty());
    EXPECT_FALSE(Window("Trains\\.lua", true).empty());
    EXPECT_FALSE(Window("Options\\.lua", true).empty());

    // F9 on line 3 of OnImage: the scene stops there
    Keys(tracks, {"ctrl+Home", "Down", "Down", "Down", "F9"});
    int stopped = -1;
    ASSERT_TRUE(WaitFor([&] { return (stopped = StoppedFrames()) >= 0; }, 15000)) << "frames go on";
    Shot("qm_debugger_stopped.png");
    // the variable list at the stop: the tooltip over a local
    Xdotool({"mousemove", "--window", QString::fromStdString(tracks), "190", "69"});
    Sleep(1500);
    Shot("qm_debugger_tooltip.png");

    // F5: exactly one more frame, then the same breakpoint again
    Keys(tracks, {"F5"});
    int next = -1;
    ASSERT_TRUE(WaitFor([&] { return (next = StoppedFrames()) >= 0; }, 15000));
    EXPECT_EQ(next, stopped + 1);

    // F9 on the stopped line removes the breakpoint: frames come again
    Keys(tracks, {"F9"});
    EXPECT_TRUE(WaitFor([&] { return Frames() > next + 10; }, 15000)) << "frames resume";

    // F6: line trace shows the lines while the frames keep coming
    Keys(tracks, {"F6"});
    const int traced = Frames();
    EXPECT_TRUE(WaitFor([&] { return Frames() > traced + 10; }, 15000)) << "line trace does not stop frames";
    Shot("qm_debugger_trace.png");
    Keys(tracks, {"F6"});

    // an edit saved: the script compiles again (and starts counting anew)
    const size_t compiles = Count(Log(), "CLuaScript::Compile File Lua//Tracks.lua Succseed");
    Keys(tracks, {"ctrl+End", "minus", "minus", "space", "x"});
    MenuItem(tracks, 20, 2);  // File, Save
    EXPECT_TRUE(WaitFor([&] { return Count(Log(), "CLuaScript::Compile File Lua//Tracks.lua Succseed") > compiles; },
                        10000))
        << Log();

    // F11 hides the unmodified editors, and brings them back
    Keys(main, {"F11"});
    EXPECT_TRUE(WaitFor([&] { return WindowCount("^LuaEdit ") == 0; }, 10000));
    Keys(main, {"F11"});
    ASSERT_TRUE(WaitFor([&] { return WindowCount("^LuaEdit ") == 3; }, 10000));

    // stopped at a breakpoint again, then the program closes
    Keys(tracks, {"ctrl+Home", "Down", "Down", "Down", "F9"});
    ASSERT_TRUE(WaitFor([&] { return StoppedFrames() >= 0; }, 15000));
    Keys(main, {"Escape"});
    EXPECT_TRUE(m_process.waitForFinished(20000)) << "the program ends while a script was stopped";
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
}

// A breakpoint on the first line of a statement over two lines: the statement
// comes back to that line for its call, which is no second stop, so Ctrl+S and
// F5 each let exactly one more frame through.
TEST_F(DebuggerProgram, SaveAndContinueFromAStatementOverTwoLinesLetTheFrameEnd)
{
    std::string main, tracks;
    ASSERT_NO_FATAL_FAILURE(StartWithEditors("gFrames = 0\n"
                                             "function OnImage(a, b, index)\n"
                                             "  gFrames = gFrames + 1\n"
                                             "  Print(string.format(\"FRAME %d\",\n"
                                             "                      gFrames))\n"
                                             "end\n",
                                             main, tracks));

    Keys(tracks, {"ctrl+Home", "Down", "Down", "Down", "F9"});
    ASSERT_TRUE(WaitFor([&] { return StoppedFrames() >= 0; }, 15000)) << "frames go on";
    // each key: the stopped frame prints its line and the next one stops
    for (const char* key : {"ctrl+s", "F5", "F5"}) {
        const size_t printed = Count(Log(), "FRAME ");
        Keys(tracks, {key});
        EXPECT_TRUE(WaitFor([&] { return Count(Log(), "FRAME ") > printed && StoppedFrames() >= 0; }, 15000))
            << key << ": the frame stopped again at the same line";
        EXPECT_EQ(Count(Log(), "FRAME "), printed + 1) << key;
    }
}

// Backspace at the start of a breakpoint's line takes the breakpoint onto the
// line above with it; Ctrl+Z puts it back on its own line, and once the text is
// saved the scene stops there, not on the line above.
TEST_F(DebuggerProgram, UndoOfAJoinPutsTheBreakpointBackOnItsLine)
{
    const std::string script = "gFrames = 0\n"
                               "function OnImage(a, b, index)\n"
                               "  gFrames = gFrames + 1\n"
                               "  Print(\"FRAME \" .. gFrames)\n"
                               "  local here = gFrames\n"
                               "  local there = here\n"
                               "end\n";
    std::string main, tracks;
    ASSERT_NO_FATAL_FAILURE(StartWithEditors(script, main, tracks));

    // F9 on line 5 ("local there"): the scene stops there
    const QStringList line5 = {"ctrl+Home", "Down", "Down", "Down", "Down", "Down"};
    Keys(tracks, line5 + QStringList{"F9"});
    ASSERT_TRUE(WaitFor([&] { return StoppedFrames() >= 0; }, 15000)) << "frames go on";
    // a comment after the last line (so that there is something to save), the
    // join and its Undo, then File > Save
    const std::string compiled = "CLuaScript::Compile File Lua//Tracks.lua Succseed";
    const size_t compiles = Count(Log(), compiled);
    Keys(tracks, {"ctrl+End", "minus", "minus"});
    Keys(tracks, line5 + QStringList{"BackSpace", "ctrl+z"});
    MenuItem(tracks, 20, 2);
    EXPECT_TRUE(WaitFor([&] { return Read("Lua/Tracks.lua") == script + "--"; }, 10000));
    // The save lets the stopped frame go on; the saved text is compiled between
    // two frames, which may be after one more stop in the old text: F5 from such
    // a stop. The first stop in the saved text is the one checked (its frames
    // count from 1 again, so the frame numbers tell nothing here).
    bool stoppedInTheSavedText = false;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !stoppedInTheSavedText && std::chrono::steady_clock::now() < end;) {
        if (StoppedFrames() < 0)
            continue;
        if (Count(Log(), compiled) > compiles)
            stoppedInTheSavedText = true;
        else
            Keys(tracks, {"F5"});
    }
    ASSERT_TRUE(stoppedInTheSavedText) << "no stop in the saved text";

    // the line the scene stopped at is selected: it is the breakpoint's own
    QGuiApplication::clipboard()->clear();
    Keys(tracks, {"ctrl+c"});
    QString copied;
    EXPECT_TRUE(WaitFor([&] { return !(copied = QGuiApplication::clipboard()->text()).isEmpty(); }, 5000));
    EXPECT_TRUE(copied.contains("local there = here")) << copied.toStdString();
    Shot("qm_debugger_undone_join.png");
}

// F9 on a comment line: the scene stops at the statement below it, which is
// selected, and the comment's breakpoint marker is lit (its yellow centre).
TEST_F(DebuggerProgram, ABreakpointOnACommentStopsBelowItAndLightsItsMarker)
{
    std::string main, tracks;
    ASSERT_NO_FATAL_FAILURE(StartWithEditors("gFrames = 0\n"
                                             "function OnImage(a, b, index)\n"
                                             "  gFrames = gFrames + 1\n"
                                             "  -- print the frame\n"
                                             "  Print(\"FRAME \" .. gFrames)\n"
                                             "end\n",
                                             main, tracks));
    const auto litMarkerPixels = [&] {
        const std::filesystem::path shot = m_dir / "editor.png";
        RunTool("import", {"-window", QString::fromStdString(tracks), QString::fromStdString(shot.string())});
        const QImage image = QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
        int yellow = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < std::min(image.width(), 30); ++x)
                yellow += image.pixel(x, y) == qRgb(255, 255, 0);
        return yellow;
    };

    Keys(tracks, {"ctrl+Home", "Down", "Down", "Down", "F9"});
    ASSERT_TRUE(WaitFor([&] { return StoppedFrames() >= 0; }, 15000)) << "frames go on";
    Shot("qm_debugger_comment_stop.png");
    EXPECT_GT(litMarkerPixels(), 0) << "the comment's marker is not lit";
    QGuiApplication::clipboard()->clear();
    Keys(tracks, {"ctrl+c"});
    QString copied;
    EXPECT_TRUE(WaitFor([&] { return !(copied = QGuiApplication::clipboard()->text()).isEmpty(); }, 5000));
    EXPECT_TRUE(copied.contains("Print(")) << copied.toStdString();

    // F5 lets one frame through and stops there again; F9 takes the breakpoint away
    const int stopped = Frames();
    Keys(tracks, {"F5"});
    ASSERT_TRUE(WaitFor([&] { return Frames() > stopped && StoppedFrames() >= 0; }, 15000));
    Keys(tracks, {"ctrl+Home", "Down", "Down", "Down", "F9"});
    EXPECT_TRUE(WaitFor([&] { return Frames() > stopped + 10; }, 15000)) << "frames resume";
    EXPECT_EQ(litMarkerPixels(), 0);
}

} // namespace
