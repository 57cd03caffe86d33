// The script editor in the real program under the test display, driven with
// real keys (xdotool): Options.lua with CR LF line ends, a UTF-8 comment and a
// long string literal is saved unchanged, typed UTF-8 text is saved as UTF-8
// and compiles, Find Next selects the first hit below the caret, F3 the next
// one, Ctrl+S saves, Ctrl+A selects the whole text, and a File > Load
// cancelled at its save question keeps the typed text.
#include "program_session.h"

using namespace program_session;

namespace {

class ScriptEditorProgram : public ProgramSession {
protected:
    // The shipped Options.lua with CR LF line ends, a UTF-8 comment line first
    // and a 3000-character string literal and a comment added at its end.
    static std::string CrLfOptions()
    {
        std::ifstream in(QM_DATA_DIR "/Lua/Options.lua", std::ios::binary);
        std::string shipped((std::istreambuf_iterator<char>(in)), {});
        shipped += "-- mark\ngLong = \"" + std::string(3000, 'x') + "\"\n";
        std::string out = "-- mark: Gr\u00fc\u00dfe \u20ac \u65e5\u672c \U0001F682\r\n";
        for (char c : shipped) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    }
    size_t Compiles() const { return Count(Log(), "CLuaScript::Compile File Lua//Options.lua Succseed"); }
    size_t Errors() const { return Count(Log(), "CLuaScript::LuaErr"); }
    // The start of each error line of the log.
    std::string ErrorLines() const
    {
        const std::string log = Log();
        std::string out;
        for (size_t at = log.find("CLuaScript::LuaErr"); at != std::string::npos; at = log.find("CLuaScript::LuaErr", at + 1))
            out += log.substr(at, 160) + "\n";
        return out;
    }
    // File > Save in the editor, then waits for the compile it starts.
    bool SaveAndCompile(const std::string& editor)
    {
        const size_t before = Compiles() + Errors();
        MenuItem(editor, 20, 2);
        return WaitFor([&] { return Compiles() + Errors() > before; }, 10000);
    }
    // Where the file differs from `want`, with a little of each around it.
    std::string Differs(const std::string& want) const
    {
        const std::string got = Read("Lua/Options.lua");
        if (got == want)
            return {};
        size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at])
            ++at;
        const size_t from = at < 20 ? 0 : at - 20;
        return "differs at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (want " +
               std::to_string(want.size()) + "): \"" + got.substr(from, 50) + "\" for \"" + want.substr(from, 50) + "\"";
    }
    static void TypeText(const std::string& win, const QString& text)
    {
        Keys(win, {});
        Xdotool({"type", "--delay", "120", text});
        Sleep(300);
    }
};

TEST_F(ScriptEditorProgram, SavesWhatItLoadedAndTypedAndFindsDown)
{
    const std::string original = CrLfOptions();
    std::ofstream(m_dir / "Lua" / "Options.lua", std::ios::binary | std::ios::trunc) << original;
    ASSERT_TRUE(Start()) << Log();
    ASSERT_EQ(Errors(), 0u) << ErrorLines();
    const std::string main = Window("^Quillmont$");
    ASSERT_TRUE(OpenEditors(main)) << Log();
    const std::string options = Window("Options\\.lua", true);
    ASSERT_FALSE(options.empty());

    // saved with nothing changed: the same bytes, and it compiles
    EXPECT_TRUE(SaveAndCompile(options)) << "no compile after the save";
    EXPECT_EQ(Differs(original), "");
    EXPECT_EQ(Errors(), 0u) << ErrorLines();

    // typed UTF-8 at the end is saved as UTF-8 and compiles
    std::string expected = Read("Lua/Options.lua");
    size_t errors = Errors();
    const std::string typed = "s = \"Gr\u00fc\u00dfe \u20ac \u65e5\u672c\"";
    Keys(options, {"ctrl+End"});
    TypeText(options, QString::fromStdString(typed));
    EXPECT_TRUE(SaveAndCompile(options));
    EXPECT_EQ(Differs(expected + typed), "");
    EXPECT_EQ(Errors(), errors) << ErrorLines();

    // Find from the second line: Enter selects the "mark" below, which typing replaces
    expected = Read("Lua/Options.lua");
    errors = Errors();
    Keys(options, {"ctrl+Home", "Down", "ctrl+f"});
    ASSERT_TRUE(WaitFor([&] { return Visible("^Find$"); }, 5000));
    Keys(Window("^Find$", true), {"ctrl+a"});
    Xdotool({"type", "--delay", "120", "mark"});
    Type({"Return", "Escape"});
    ASSERT_TRUE(WaitFor([&] { return !Visible("^Find$"); }, 5000));
    TypeText(options, "MARK");
    EXPECT_TRUE(SaveAndCompile(options));
    expected.replace(expected.find("mark", expected.find('\n')), 4, "MARK");
    EXPECT_EQ(Differs(expected), "");
    EXPECT_EQ(Errors(), errors) << ErrorLines();

    Keys(main, {"Escape"});
    EXPECT_TRUE(m_process.waitForFinished(20000));
}

// Find, then F3 to the next hit, typed over and saved with Ctrl+S: the file
// has what was typed. Ctrl+A then a key replaces the whole text.
TEST_F(ScriptEditorProgram, F3FindsTheNextHitCtrlSSavesCtrlASelectsAll)
{
    ASSERT_TRUE(Start()) << Log();
    const std::string main = Window("^Quillmont$");
    ASSERT_TRUE(OpenEditors(main)) << Log();
    const std::string tracks = Window("Tracks\\.lua", true);
    ASSERT_FALSE(tracks.empty());

    // Find Next from the top selects the "gFrames" of line 0, F3 the one of line 2
    Keys(tracks, {"ctrl+Home", "ctrl+f"});
    ASSERT_TRUE(WaitFor([&] { return Visible("^Find$"); }, 5000));
    Keys(Window("^Find$", true), {"ctrl+a"});
    Xdotool({"type", "--delay", "120", "gFrames"});
    Type({"Return", "Escape"});
    ASSERT_TRUE(WaitFor([&] { return !Visible("^Find$"); }, 5000));
    Keys(tracks, {"F3"});
    TypeText(tracks, "(gFrames)");
    Keys(tracks, {"ctrl+s"});
    std::string expected = kTracks;
    expected.replace(expected.find("gFrames", expected.find("before")), 7, "(gFrames)");
    EXPECT_TRUE(WaitFor([&] { return Read("Lua/Tracks.lua") == expected; }, 10000)) << Read("Lua/Tracks.lua");

    // Ctrl+A: the first "-" replaces everything, the second follows it
    Keys(tracks, {"ctrl+a", "minus", "minus", "ctrl+s"});
    EXPECT_TRUE(WaitFor([&] { return Read("Lua/Tracks.lua") == "--"; }, 10000)) << Read("Lua/Tracks.lua");

    Keys(main, {"Escape"});
    EXPECT_TRUE(m_process.waitForFinished(20000));
}

// File > Load over typed text asks first; Esc on the question keeps the text,
// loads nothing, and File > Save then saves it.
TEST_F(ScriptEditorProgram, LoadCancelledKeepsTheTypedText)
{
    ASSERT_TRUE(Start()) << Log();
    const std::string main = Window("^Quillmont$");
    ASSERT_TRUE(OpenEditors(main)) << Log();
    const std::string options = Window("Options\\.lua", true);
    ASSERT_FALSE(options.empty());
    const std::string expected = Read("Lua/Options.lua") + "gKeep = 1";
    const size_t errors = Errors();
    Keys(options, {"ctrl+End"});
    TypeText(options, "gKeep = 1");

    // the question has the editor's title: a second window of that name
    MenuItem(options, 20, 1);
    ASSERT_TRUE(WaitFor([&] { return WindowCount("Options\\.lua") == 2; }, 10000)) << "no question";
    std::istringstream found(Xdotool({"search", "--onlyvisible", "--name", "Options\\.lua"}));
    std::string box;
    while (std::getline(found, box) && box == options) {
    }
    ASSERT_NE(box, options);
    Keys(box, {"Escape"});
    ASSERT_TRUE(WaitFor([&] { return WindowCount("Options\\.lua") == 1; }, 10000)) << "the question stays";
    Sleep(1000);
    EXPECT_FALSE(Visible("^Load Lua$")) << "the file dialog opened";
    EXPECT_TRUE(Visible("Options\\.lua\\]\\*$")) << "the editor's text is no longer modified";

    EXPECT_TRUE(SaveAndCompile(options));
    EXPECT_EQ(Differs(expected), "");
    EXPECT_EQ(Errors(), errors) << ErrorLines();

    Keys(main, {"Escape"});
    EXPECT_TRUE(m_process.waitForFinished(20000));
}

} // namespace
