// Text model of the edit control: line and column queries, whole text.
#include "editctrl_fixture.h"

#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace edtest {
namespace {

using Model = EditFixture;

TEST_F(Model, EmptyTextQueries)
{
    SetText("");
    // Empty text still has one line, starting at 0.
    EXPECT_EQ(ctrl.GetLineCount(), 1);
    EXPECT_EQ(ctrl.LineStartOf(0), 0);
    // The end of an empty last line is one before its start, as in the "ab\ncd\n" case below.
    EXPECT_EQ(ctrl.LineEndOf(0), -1);
    EXPECT_EQ(ctrl.GetCaretLineEnd(), 0);
    // A negative offset is clamped to 0.
    EXPECT_EQ(ctrl.SkipWhitespace(-1), 0);
    EXPECT_EQ(ctrl.LineFromOffset(0), 0);
    EXPECT_EQ(ctrl.ColumnFromOffset(0), 0);
    // Reading past the text gives a zero character.
    EXPECT_EQ(ctrl.CharAt(0), '\0');
    // barMax[1] is the vertical scroll range, and an empty text has none.
    EXPECT_EQ(sink.barMax[1], 0);
}

TEST_F(Model, LineQueriesAtTheEnds)
{
    // end is the offset of the line's last character, which is its "\n" where it has one: "ab" has
    // its "\n" at 2, and the unterminated "cd" at 3 to 4 ends at 4. caretEnd is one past the last
    // character of an unterminated line.
    struct Case
    {
        const char* text;
        int offset, start, end, caretEnd, line;
    } cases[] = {
        {"ab\ncd", 0, 0, 2, 2, 0},
        {"ab\ncd", 2, 0, 2, 2, 0},   // on the "\n"
        {"ab\ncd", 3, 3, 4, 5, 1},   // last line without "\n": end is the last character
        {"ab\ncd", 5, 3, 4, 5, 1},   // at the end of the text
        {"ab\ncd\n", 6, 6, 5, 6, 2}, // the empty line after a final "\n"
        {"\n\n", 1, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SetText(c.text, c.offset);
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.offset));
        EXPECT_EQ(ctrl.LineStartOf(c.offset), c.start);
        EXPECT_EQ(ctrl.LineEndOf(c.offset), c.end);
        EXPECT_EQ(ctrl.GetCaretLineEnd(), c.caretEnd);
        EXPECT_EQ(ctrl.LineFromOffset(c.offset), c.line);
    }
}

// The range counts lines holding text. A final "\n" adds no line, so "a\n" gives 1 and "a\nb"
// gives 2.
TEST_F(Model, VerticalScrollRangeCountsAnUnterminatedLastLine)
{
    struct Case
    {
        const char* text;
        int max;
    } cases[] = {{"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\nb\n", 2}};
    for (const auto& c : cases) {
        SetText(c.text);
        EXPECT_EQ(sink.barMax[1], c.max) << c.text;
    }
}

TEST_F(Model, TabsToColumnsAndBack)
{
    // "ab\tc" is offsets 0 to 3 with its "\n" at 4, "\t\tx" is 5 to 7, and "  \t y" starts at 9.
    // Tab stops fall every four columns.
    SetText("ab\tc\n\t\tx\n  \t y");
    EXPECT_EQ(ctrl.ColumnFromOffset(2), 2); // the tab starts in column 2
    EXPECT_EQ(ctrl.ColumnFromOffset(3), 4); // and spans 2 and 3
    // Two tabs put the "x" at offset 7 in column 8.
    EXPECT_EQ(ctrl.ColumnFromOffset(7), 8);
    // The two blanks take columns 0 and 1, the tab 2 and 3 and the blank 4, so "y" at 13 is in
    // column 5.
    EXPECT_EQ(ctrl.ColumnFromOffset(13), 5);
    struct Case
    {
        // Against "ab\tc": columns 2 and 3 both fall in the tab at offset 2, and column 4 is "c"
        // at 3. Any column past the line's end gives its end, 4.
        int column, offset;
    } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {99, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(ctrl.OffsetFromColumn(c.column, 1), c.offset) << "column " << c.column;
    EXPECT_EQ(ctrl.CountCharInRange(0, ctrl.GetTextLength(), '\t'), 4);
    EXPECT_EQ(ctrl.CountCharInRange(0, ctrl.GetTextLength(), '\n'), 2);
}

TEST_F(Model, SkipWhitespaceStopsAtTheLineEnd)
{
    SetText("  \t x\n   \nz");
    // The blanks and tab at 0 to 3 are skipped, stopping at "x" at 4.
    EXPECT_EQ(ctrl.SkipWhitespace(0), 4);
    // From 6 the three blanks are skipped, stopping at the "\n" at 9 instead of running on to "z".
    EXPECT_EQ(ctrl.SkipWhitespace(6), 9); // a blank line: its "\n"
    // An offset past the text is clamped to its length, 11.
    EXPECT_EQ(ctrl.SkipWhitespace(99), ctrl.GetTextLength());
}

TEST_F(Model, SetTextStripsCarriageReturns)
{
    SetText("a\r\nb\r\n");
    EXPECT_EQ(Text(), "a\nb\n");
    // Two "\n" remain, so there are three lines, the last one empty.
    EXPECT_EQ(ctrl.GetLineCount(), 3);
    // Setting the text leaves nothing to undo.
    EXPECT_FALSE(ctrl.CanUndo());
}

TEST_F(Model, GetWindowTextCopiesWithinTheBuffer)
{
    SetText("hello");
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // A size of 0 writes nothing. The count returned is the characters copied, without the
    // terminating zero.
    EXPECT_EQ(ctrl.GetWindowText(buf, 0), 0);
    EXPECT_EQ(buf[0], '#'); // nothing copied, not even the zero
    // Size 3 keeps room for the zero, so two characters are copied.
    EXPECT_EQ(ctrl.GetWindowText(buf, 3), 2);
    EXPECT_STREQ(buf, "he");
    EXPECT_EQ(ctrl.GetWindowText(buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
}

TEST_F(Model, TextReadsAsUtf8WithOtherBytesAsWindows1252)
{
    // Valid UTF-8 decodes to its characters. A byte that does not start a valid sequence is read
    // alone as Windows-1252, and an undefined Windows-1252 byte keeps its Latin-1 value. Overlong
    // forms, encoded surrogates and values past U+10FFFF count as invalid. Only well-formed cases
    // must encode back to the same bytes.
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string shown;
        bool wellFormed; // the characters give the bytes back
    } cases[] = {
        {"ASCII", "ab", u"ab", true},
        {"two bytes", "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe", true},
        {"three bytes", "\xE2\x82\xAC\xE6\x97\xA5", u"\u20AC\u65E5", true},
        {"four bytes", "\xF0\x9F\x9A\x82", u"\U0001F682", true},
        {"Latin-1 byte", "caf\xE9", u"caf\u00E9", false},
        {"Windows-1252 byte", "\x80\x81", u"\u20AC\u0081", false}, // a hole stays Latin-1
        {"sequence cut short", "\xE2\x82x", u"\u00E2\u201Ax", false},
        {"overlong", "\xC0\x80", u"\u00C0\u20AC", false},
        {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editctrl::BytesToUtf16(c.bytes), c.shown) << c.name;
        if (c.wellFormed)
            EXPECT_EQ(editctrl::Utf16ToBytes(c.shown), c.bytes) << c.name;
    }
    // characters never become "?"
    EXPECT_EQ(editctrl::Utf16ToBytes(u"caf\u00E9 \u4E2D"), "caf\xC3\xA9 \xE4\xB8\xAD");
    // A lone surrogate is written as U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(editctrl::Utf16ToBytes(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD"); // a lone surrogate
}

TEST_F(Model, FilesRoundTripByteForByte)
{
    namespace fs = std::filesystem;
    // The folder name includes the process id.
    const fs::path dir = fs::temp_directory_path() / ("editctrl_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "t.lua").string();
    const std::string bytes = "x = \"\xE9\x80\x81\"\nprint(x)";
    SetText(bytes);
    // Typing "-" at the caret, offset 0, marks the text modified.
    Type("-");
    ASSERT_TRUE(ctrl.IsModified());
    ASSERT_TRUE(ctrl.SaveFile(path));
    EXPECT_FALSE(ctrl.IsModified());
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // Saving writes "\r\n" line ends and the other bytes as they were, and clears the modified
    // flag.
    EXPECT_EQ(all.str(), "-x = \"\xE9\x80\x81\"\r\nprint(x)");
    SetText("other");
    ASSERT_TRUE(ctrl.LoadFile(path));
    // Loading strips the "\r" again.
    EXPECT_EQ(Text(), "-" + bytes);
    // A missing file fails and leaves the text unchanged.
    EXPECT_FALSE(ctrl.LoadFile((dir / "missing.lua").string()));
    EXPECT_EQ(Text(), "-" + bytes);
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(ctrl.SaveFile((dir / "no" / "such" / "dir.lua").string()));
    fs::remove_all(dir);
}

} // namespace
} // namespace edtest
