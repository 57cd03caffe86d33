// The control keeps the bytes it is given: lines of any length, and UTF-8
// characters (stray bytes among them) that every caret move and edit takes
// whole.
#include "tests/editor/editctrl_fixture.h"

#include "platform/VirtualKeys.h"

#include <functional>
#include <random>

using edtest::EditFixture;
using edtest::kCharW;
using edtest::kLeft;

namespace {

namespace vk = platform::vk; // a bare kLeft is the fixture's margin

class Utf8Text : public EditFixture
{
protected:
    void Key(unsigned vk, bool shift = false, bool control = false) { ctrl.OnKeyDown(vk, shift, control); }
    // a letter's key, else the key code the widget gives a character without one
    void Char(char32_t c)
    {
        ctrl.NoteKeyDown(c < 0x80 && c >= 'a' && c <= 'z' ? unsigned(c - 'a' + 'A') : unsigned(vk::kProcessKey));
        ctrl.OnChar(c);
    }
    void UndoAll()
    {
        while (ctrl.CanUndo())
            ctrl.Undo();
    }
};

} // namespace

TEST_F(Utf8Text, LinesOfAnyLengthStayWhole)
{
    for (const int n : {2047, 2048, 5000, 100000}) {
        SCOPED_TRACE(n);
        std::string line;
        for (int i = 0; line.size() < size_t(n); ++i)
            line += char('a' + i % 26);
        const std::string loaded = line + "\n" + line;
        SetText(loaded);
        ASSERT_EQ(Text(), loaded) << "loading breaks no line";
        ASSERT_EQ(ctrl.GetLineCount(), 2);

        // typed in the middle and at the end, a tab, then Delete joins the lines
        ctrl.SetCaretOffset(n / 2, true, false);
        Char('z');
        Key(vk::kEnd);
        Char(U'\u20AC');
        Key(vk::kTab);
        Key(vk::kDelete);
        const std::string edited =
            line.substr(0, size_t(n / 2)) + "z" + line.substr(size_t(n / 2)) + "\xE2\x82\xAC\t" + line;
        EXPECT_EQ(Text(), edited);
        EXPECT_TRUE(ctrl.errors.empty()) << "refused: " << ctrl.LastError();
        // the end of the joined line is in reach of the scroll range
        Key(vk::kEnd);
        EXPECT_EQ(ctrl.GetCaret(), ctrl.GetTextLength());
        EXPECT_TRUE(ctrl.GetTextRect().Contains(ctrl.GetCaretPoint()));
        EXPECT_GE(sink.barMax[0], 2 * n);
        UndoAll();
        EXPECT_EQ(Text(), loaded);

        // pasted and inserted text arrive as they are, less their CRs
        SetText("ab");
        clipboard.SetText("1\r\n" + line + "\r\n", false);
        ctrl.SetCaretOffset(1, true, false);
        ctrl.Paste();
        EXPECT_EQ(Text(), "a1\n" + line + "\nb");
        ctrl.errors.clear(); // Paste reports that no selection was there to replace
        ctrl.SetCaretOffset(3 + n / 3, true, false);
        ctrl.InsertText("<ins>");
        EXPECT_EQ(Text(), "a1\n" + line.substr(0, size_t(n / 3)) + "<ins>" + line.substr(size_t(n / 3)) + "\nb");
        EXPECT_TRUE(ctrl.errors.empty()) << "refused: " << std::hex << ctrl.LastError();
    }
}

// The characters of each case: one UTF-8 sequence, or bytes that stand alone.
TEST_F(Utf8Text, CaretAndEditsTakeWholeCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> lengths; // of its characters, in bytes
    } cases[] = {
        {"one byte", "q", {1}},
        {"two bytes", "\xC3\xBC", {2}},
        {"three bytes", "\xE2\x82\xAC", {3}},
        {"CJK", "\xE6\x97\xA5", {3}},
        {"four bytes", "\xF0\x9F\x9A\x82", {4}},
        {"Latin-1 byte", "\xE9", {1}},
        {"sequence cut short", "\xE2\x82", {1, 1}},
        {"overlong", "\xC0\x80", {1, 1}},
        {"encoded surrogate", "\xED\xA0\x80", {1, 1, 1}},
        {"two characters", "\xC3\xA9\xF0\x9F\x9A\x82", {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "a" + c.bytes + "b";
        std::vector<int> bounds{0, 1};
        for (int l : c.lengths)
            bounds.push_back(bounds.back() + l);
        bounds.push_back(bounds.back() + 1);
        const int chars = int(bounds.size()) - 1;

        // Right and Left stop at every character, and only there
        SetText(text, 0);
        for (int k = 1; k <= chars; ++k) {
            Key(vk::kRight);
            EXPECT_EQ(ctrl.GetCaret(), bounds[size_t(k)]);
            EXPECT_EQ(ctrl.ColumnFromOffset(bounds[size_t(k)]), k);
            EcPoint p;
            ctrl.PointFromOffset(bounds[size_t(k)], p);
            EXPECT_EQ(p.x, kLeft + k * kCharW);
            EXPECT_EQ(ctrl.OffsetFromPoint(At(k, 0, 2), true, false), bounds[size_t(k)]);
            if (k < chars) // the last character of a line keeps the caret before it
                EXPECT_EQ(ctrl.OffsetFromPoint(At(k - 1, 0, kCharW - 2), true, false), bounds[size_t(k)]);
        }
        for (int k = chars - 1; k >= 0; --k) {
            Key(vk::kLeft);
            EXPECT_EQ(ctrl.GetCaret(), bounds[size_t(k)]);
        }
        // a caret placed inside a sequence goes to its start
        ctrl.SetCaretOffset(2, true, false);
        EXPECT_EQ(ctrl.GetCaret(), c.lengths[0] > 1 ? 1 : 2);

        // Shift+Right selects the first character whole
        SetText(text, 1);
        Key(vk::kRight, true);
        EXPECT_EQ(ctrl.GetSelectedText(), c.bytes.substr(0, size_t(c.lengths[0])));

        // Delete, Backspace and typing over take whole characters; undo and
        // redo give the bytes back
        const std::string rest = c.bytes.substr(size_t(c.lengths[0]));
        struct Edit {
            const char* name;
            int caret;
            std::function<void()> act;
            std::string after;
        } edits[] = {
            {"Delete", 1, [&] { Key(vk::kDelete); }, "a" + rest + "b"},
            {"Backspace", bounds[2], [&] { Key(vk::kBack); }, "a" + rest + "b"},
            {"overwrite with one byte", 1, [&] { Key(vk::kInsert); Char('Z'); Key(vk::kInsert); }, "aZ" + rest + "b"},
            {"overwrite with four bytes", 1, [&] { Key(vk::kInsert); Char(U'\U0001F682'); Key(vk::kInsert); },
             "a\xF0\x9F\x9A\x82" + rest + "b"},
            {"typed before", 1, [&] { Char(U'\u65E5'); }, "a\xE6\x97\xA5" + c.bytes + "b"},
        };
        for (Edit& e : edits) {
            SCOPED_TRACE(e.name);
            SetText(text, e.caret);
            e.act();
            EXPECT_EQ(Text(), e.after);
            const int caret = ctrl.GetCaret();
            ctrl.Undo();
            EXPECT_EQ(Text(), text);
            ctrl.Redo();
            EXPECT_EQ(Text(), e.after);
            EXPECT_EQ(ctrl.GetCaret(), caret);
            ctrl.Undo();
            EXPECT_EQ(Text(), text);
        }

        // words hold their characters: moves and a double click stop at delimiters
        const std::string words = "ab" + c.bytes + "cd ef";
        const int second = int(words.size()) - 2;
        SetText(words, 0);
        Key(vk::kRight, false, true);
        EXPECT_EQ(ctrl.GetCaret(), second);
        Key(vk::kLeft, false, true);
        EXPECT_EQ(ctrl.GetCaret(), 0);
        ctrl.SelectWordAt(At(2, 0, 2));
        int a = 0, b = 0;
        ctrl.GetSelection(a, b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, second - 1);
    }
}

// Every edit that puts bytes in a selection's place puts them exactly where
// the selection's bytes were, even where taking them out joins the bytes on
// either side into one character ("\xC3" and "\xBC" read as "\xC3\xBC").
TEST_F(Utf8Text, AnEditOverASelectionLandsWhereTheSelectionWas)
{
    struct Case {
        const char* name;
        std::string before, after; // the bytes around the selected "x"
        std::function<void()> act;
        std::string added;
        bool caretAtStart = false; // a column paste leaves the caret where it went in
    };
    const std::string lead = "  \xC3", trail = "\xBC z\n";
    auto paste = [&](const char* text, bool column) {
        clipboard.SetText(text, column);
        ctrl.Paste();
    };
    const Case cases[] = {
        {"typing", lead, trail, [&] { Char('A'); }, "A"},
        {"typing a multi-byte letter", lead, trail, [&] { Char(U'\u20AC'); }, "\xE2\x82\xAC"},
        {"typing in overwrite mode", lead, trail, [&] { Key(vk::kInsert); Char('A'); Key(vk::kInsert); }, "A"},
        {"Paste", lead, trail, [&] { paste("Ab", false); }, "Ab"},
        {"column Paste", lead, trail, [&] { paste("Ab", true); }, "Ab", true},
        {"Enter with its indent", lead, trail, [&] { Key(vk::kReturn); }, "\n  "},
        {"Tab", lead, trail, [&] { Key(vk::kTab); }, "\t"},
        {"Replace", lead, trail,
         [&] {
             const std::string with = "A";
             ctrl.Replace("x", &with, true, true, false);
         },
         "A"},
        {"Replace with nothing", lead, trail,
         [&] {
             const std::string with;
             ctrl.Replace("x", &with, true, true, false);
         },
         ""},
        {"Paste of nothing", lead, trail, [&] { paste("", false); }, ""},
        {"typing between ASCII", "  a", " b z\n", [&] { Char('A'); }, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrl.m_nIndentWidth = 4;
        ctrl.m_nTabWidth = 4;
        const std::string text = c.before + "x" + c.after, edited = c.before + c.added + c.after;
        const int at = int(c.before.size());
        SetText(text, 0);
        ctrl.SelectRange(at, at + 1);
        c.act();
        EXPECT_EQ(Text(), edited);
        // after the new bytes; where there are none, on the start of the character there
        const int caret = at + (c.caretAtStart ? 0 : int(c.added.size()));
        EXPECT_EQ(ctrl.GetCaret(), int(editctrl::CharStartAt(edited, size_t(caret))));
        int a, b;
        ctrl.GetSelection(a, b);
        if (ctrl.HasSelection()) { // the replacement
            EXPECT_EQ(std::min(a, b), at);
            EXPECT_EQ(std::max(a, b), caret);
        }
        EXPECT_FALSE(ctrl.IsOverwrite());
        ctrl.Undo();
        EXPECT_EQ(Text(), text) << "one undo step";
        ctrl.Redo();
        EXPECT_EQ(Text(), edited);
    }
}

// An insertion refused over a selection still takes the selection out; the
// bytes either side then read as one character, and the caret goes to its start.
TEST_F(Utf8Text, ARefusedInsertionOverASelectionLeavesTheCaretOnACharacterStart)
{
    const std::string lead = "  \xC3", trail = "\xBC z\n", text = lead + "x" + trail;
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"typing", [&] { Char('A'); }},
        {"Enter", [&] { Key(vk::kReturn); }},
        {"Tab", [&] { Key(vk::kTab); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(text, 0);
        ctrl.SelectRange(3, 4);
        ctrl.refuseInserts = true;
        c.act();
        ctrl.refuseInserts = false;
        EXPECT_EQ(Text(), lead + trail);
        EXPECT_EQ(ctrl.GetCaret(), 2); // the start of "\xC3\xBC"
        EXPECT_FALSE(ctrl.HasSelection());
        ctrl.Undo();
        EXPECT_EQ(Text(), text);
    }
}

TEST_F(Utf8Text, ColumnsCountCharacters)
{
    // the wanted column and tab stops count characters, not bytes
    SetText("x\xE2\x82\xACy\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n\xC3\xBC\tb", 4);
    EXPECT_EQ(ctrl.GetCaretColumn(), 2);
    Key(vk::kDown);
    EXPECT_EQ(ctrl.GetCaret(), 6 + 6);
    Key(vk::kDown);
    EXPECT_EQ(ctrl.GetCaret(), 16 + 2); // column 2 lies in the tab: before it
    EXPECT_EQ(ctrl.ColumnFromOffset(16 + 3), 4);
    EXPECT_EQ(ctrl.OffsetFromColumn(4, 16), 16 + 3);
    Key(vk::kUp);
    EXPECT_EQ(ctrl.GetCaret(), 6 + 6);
    Key(vk::kHome);
    Key(vk::kDown);
    EXPECT_EQ(ctrl.GetCaret(), 16);
}

TEST_F(Utf8Text, TypedTextUndoesAsOneStepAndCutPasteKeepsStrayBytes)
{
    SetText("x", 0);
    for (char32_t c : std::u32string(U"Gr\u00FC\u00DFe"))
        Char(c);
    EXPECT_EQ(Text(), "Gr\xC3\xBC\xC3\x9F" "ex");
    ctrl.Undo();
    EXPECT_EQ(Text(), "x");

    const std::string stray = "caf\xE9 \xE2\x82 \xC0\x80 \xED\xA0\x80 \xE2\x82\xAC\nend";
    SetText(stray, 0);
    ctrl.SelectRange(0, ctrl.GetTextLength(), true);
    ASSERT_EQ(ctrl.Cut(), 1);
    EXPECT_EQ(Text(), "");
    ctrl.Paste();
    EXPECT_EQ(Text(), stray);
}

TEST_F(Utf8Text, ADelimiterPastAsciiSplitsNoCharacter)
{
    // a language file may list a UTF-8 character among the word delimiters:
    // its bytes never end a word inside another character ("\xC3\xA7" shares 0xA7)
    ctrl.m_strWordDelimiters += "\xC2\xA7";
    SetText("a\xC3\xA7" "b cd", 0);
    Key(vk::kRight, false, true);
    EXPECT_EQ(ctrl.GetCaret(), 5);
}

TEST(Utf8Bytes, BackwardStepsMeetTheForwardCharacters)
{
    // random mixes of leads, continuations and ASCII: stepping back from each
    // character boundary, or from inside a character, meets the forward walk
    const unsigned char alphabet[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                      0xC2, 0xC3, 0xE0, 0xE2, 0xED, 0xF0, 0xF4, 0xF5};
    std::mt19937 rng(12345);
    for (int round = 0; round < 5000; ++round) {
        std::string s;
        for (int n = int(rng() % 12); n > 0; --n)
            s.push_back(char(alphabet[rng() % sizeof alphabet]));
        std::vector<size_t> starts;
        for (size_t i = 0; i < s.size(); i += size_t(editctrl::CharLength(s, i)))
            starts.push_back(i);
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
            ASSERT_EQ(editctrl::PrevCharStart(s, end), starts[k]) << testing::PrintToString(s);
            for (size_t p = starts[k]; p < end; ++p)
                ASSERT_EQ(editctrl::CharStartAt(s, p), starts[k]) << testing::PrintToString(s) << " at " << p;
        }
    }
}
