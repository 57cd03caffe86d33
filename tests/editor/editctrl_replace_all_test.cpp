// Replace All beyond the text: the view it leaves, the markers it moves and
// what its Undo and Redo do with both.
#include "editctrl_fixture.h"

#include <functional>
#include <tuple>

using namespace edtest;

namespace {

class ReplaceAll : public EditFixture
{
protected:
    // every marker as (line, type, extra lines), in list order
    using Place = std::tuple<int, int, int>;
    std::vector<Place> Places() const
    {
        std::vector<Place> out;
        for (const auto& m : ctrl.Markers()) {
            const auto* colour = dynamic_cast<const CLineColorMarker*>(m.get());
            out.emplace_back(m->m_nLine, m->m_nType, colour ? colour->m_nExtraLines : 0);
        }
        return out;
    }
    std::vector<int> BreakpointLines() const
    {
        std::vector<int> lines;
        for (const auto& m : ctrl.Markers())
            if (m->m_nType == CEditMarker::kBreakpoint)
                lines.push_back(m->m_nLine);
        return lines;
    }
    int LineOfText(const std::string& what, size_t from = 0) const
    {
        return ctrl.LineFromOffset(int(Text().find(what, from)));
    }
    int Replace(const std::string& what, const std::string& with)
    {
        return ctrl.ReplaceAll(what, &with, true, true, false);
    }
    // the top line's number and offset agree, and each row a click reaches is the row drawn there
    void ExpectViewAgrees(const char* when)
    {
        SCOPED_TRACE(when);
        const int top = ctrl.GetFirstLineOffset();
        EXPECT_EQ(ctrl.LineStartOf(top, false), top) << "the top offset starts a line";
        EXPECT_EQ(ctrl.LineFromOffset(top), ctrl.GetFirstLine());
        std::vector<EcPaintLine> drawn;
        ctrl.BuildPaintLines(0, 9, false, drawn);
        ASSERT_FALSE(drawn.empty());
        for (int row = 0; row < int(drawn.size()); ++row) {
            const int clicked = ctrl.OffsetFromPoint(At(0, row), true, true);
            EXPECT_EQ(ctrl.LineFromOffset(clicked), drawn[size_t(row)].line) << "row " << row;
            EXPECT_EQ(drawn[size_t(row)].line, ctrl.GetFirstLine() + row) << "row " << row;
        }
    }
};

std::string Lines(const std::string& stem, int count, bool numbered)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += stem + (numbered ? std::to_string(i) : "") + "\n";
    return s;
}

} // namespace

// Hits above the top line that take line breaks away, or bring them without
// moving the top's offset, leave the view's line number and offset in step.
TEST_F(ReplaceAll, TheViewStaysTrueThroughUndoAndRedo)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* what;
        const char* with;
    } cases[] = {
        {"line breaks taken away above the top", Lines("x1", 40, false) + Lines("tail", 40, true) + "z1\n" +
                                                      Lines("more", 10, false),
         "1\n", "__"},
        // Redo's caret lands on the tenth line: on screen from line 0
        {"line breaks taken away above the top, the last hit near the start",
         Lines("x1", 40, false) + Lines("tail", 10, true) + "z1\n" + Lines("more", 10, false), "1\n", "__"},
        // the last hit is on screen, so selecting it does not scroll
        {"line breaks brought above the top", Lines("ab", 10, false) + Lines("cd", 25, false) + "ab\n" +
                                                   Lines("cd", 30, false),
         "b", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(c.text, 0);
        // each step starts with line 30 on top, where the text reaches that far
        auto top30 = [&] {
            ctrl.Scroll(1, 4, 30);
            if (ctrl.GetLineCount() >= 50) {
                ASSERT_EQ(ctrl.GetFirstLine(), 30);
            }
        };
        top30();
        ASSERT_GT(Replace(c.what, c.with), 0);
        ExpectViewAgrees("after Replace All");
        top30();
        ctrl.Undo();
        EXPECT_EQ(Text(), c.text);
        ExpectViewAgrees("after Undo");
        top30();
        ctrl.Redo();
        ExpectViewAgrees("after Redo");
    }
}

// A marker goes with its line's first character (one inside a hit with what
// is left of its line); Undo puts every marker back on its old line, Redo does
// the Replace All's moves again.
TEST_F(ReplaceAll, MarkersGoWithTheirLinesAndComeBack)
{
    struct Case
    {
        const char* text;
        std::vector<int> marked;
        const char* what;
        const char* with;
        std::vector<int> after;
    } cases[] = {
        {"a\nb\nc\nd\n", {1, 3}, "\n", "\n\n", {2, 6}},
        {"ab\ncd\nef\n", {1, 2}, "b\nc", "X\nY\nZ", {2, 3}}, // "d" goes on behind "Z"
        {"x\n\n\ny\n", {1, 2, 3}, "\n\n", "\n", {1, 2}},      // an empty line taken whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + ": " + c.what + " -> " + c.with);
        SetText(c.text, 0);
        ctrl.RemoveAllMarkers();
        for (int line : c.marked)
            ctrl.ToggleMarker(line, CEditMarker::kBreakpoint);
        ASSERT_GT(Replace(c.what, c.with), 0);
        EXPECT_EQ(BreakpointLines(), c.after);
        ctrl.Undo();
        EXPECT_EQ(BreakpointLines(), c.marked);
        ctrl.Redo();
        EXPECT_EQ(BreakpointLines(), c.after);
    }
}

// Lines joined behind their neighbours: each breakpoint stays with its text,
// a line-colour marker keeps only the lines that are left; Undo brings every
// marker back as it was, Redo again as the Replace All left them.
TEST_F(ReplaceAll, JoinedLinesKeepTheirMarkers)
{
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += i % 5 == 0 ? "m" + std::to_string(i) + "\n" : "b\n";
    SetText(text, 0);
    std::vector<std::string> marked;
    for (int line = 0; line < 600; line += 5) {
        ctrl.ToggleMarker(line, CEditMarker::kBreakpoint);
        marked.push_back("m" + std::to_string(line) + "\n");
    }
    ctrl.AddLineColorMarker(10, 0x0000FF, 0xFFFFFF, true, 2);
    const auto before = Places();
    ASSERT_EQ(Replace("b\n", "bb"), 480);
    const auto after = Places();
    ASSERT_EQ(after.size(), before.size());
    std::vector<int> expected;
    for (const auto& m : marked)
        expected.push_back(LineOfText(m));
    EXPECT_EQ(BreakpointLines(), expected);
    for (const auto& [line, type, extra] : after)
        if (type == CEditMarker::kLineColor) {
            EXPECT_EQ(line, LineOfText("m10\n"));
            EXPECT_EQ(extra, 0); // its two "b" lines went into hits
        }
    ctrl.Undo();
    EXPECT_EQ(Text(), text);
    EXPECT_EQ(Places(), before);
    ctrl.Redo();
    EXPECT_EQ(Places(), after);
}

// A hit that takes a whole marked line removes its marker; Undo brings it back.
TEST_F(ReplaceAll, AMarkedLineTakenWholeComesBackWithUndo)
{
    SetText("keep\ngone\nkeep\ngone\nend\n", 0);
    ctrl.ToggleMarker(1, CEditMarker::kBreakpoint, 7);
    ctrl.ToggleMarker(4, CEditMarker::kBreakpoint);
    int notices = 0;
    ctrl.SetMarkersChangedHandler([&] { ++notices; });
    ASSERT_EQ(Replace("gone\n", ""), 2);
    EXPECT_EQ(Text(), "keep\nkeep\nend\n");
    EXPECT_EQ(BreakpointLines(), (std::vector<int>{2}));
    EXPECT_EQ(notices, 1);
    ctrl.Undo();
    EXPECT_EQ(BreakpointLines(), (std::vector<int>{1, 4}));
    ASSERT_NE(ctrl.FindMarkerByData(7), nullptr);
    EXPECT_EQ(ctrl.FindMarkerByData(7)->m_nLine, 1);
    EXPECT_EQ(notices, 2);
    ctrl.Redo();
    EXPECT_EQ(BreakpointLines(), (std::vector<int>{2}));
    EXPECT_EQ(notices, 3);
}

// Breakpoints set or removed between the Replace All and its Undo follow the
// ordinary rules: a new one moves with its text, a removed one stays away.
TEST_F(ReplaceAll, BreakpointsToggledBeforeUndoFollowTheirText)
{
    SetText("a\nb\nc\nd\n", 0);
    ctrl.ToggleMarker(1, CEditMarker::kBreakpoint);
    ctrl.ToggleMarker(3, CEditMarker::kBreakpoint);
    ASSERT_EQ(Replace("\n", "\n\n"), 4);
    ASSERT_EQ(BreakpointLines(), (std::vector<int>{2, 6}));
    ctrl.ToggleMarker(LineOfText("c"), CEditMarker::kBreakpoint); // set
    ctrl.ToggleMarker(LineOfText("d"), CEditMarker::kBreakpoint); // removed
    ASSERT_EQ(BreakpointLines(), (std::vector<int>{2, 4}));
    ctrl.Undo();
    EXPECT_EQ(Text(), "a\nb\nc\nd\n");
    EXPECT_EQ(BreakpointLines(), (std::vector<int>{1, 2}));
    ctrl.Redo();
    EXPECT_EQ(BreakpointLines(), (std::vector<int>{2, 4}));
}

// A control that refuses to move or remove markers keeps them where they are.
TEST_F(ReplaceAll, MarkersStayWhereTheHooksKeepThem)
{
    class Keeping : public TestCtrl
    {
    public:
        int CanMoveMarker(CEditMarker*) override { return 0; }
        int CanRemoveMarker(CEditMarker*) override { return 0; }
    } keeping;
    keeping.Create(&sink, &measurer, EcRect{0, 0, kLeft + 80 * kCharW, 20 * kLineH});
    keeping.SetWindowText("a\ngone\nb\nc\n");
    keeping.ToggleMarker(1, CEditMarker::kBreakpoint);
    keeping.ToggleMarker(3, CEditMarker::kBreakpoint);
    const std::string nothing;
    ASSERT_EQ(keeping.ReplaceAll("gone\n", &nothing, true, true, false), 1);
    std::vector<int> lines;
    for (const auto& m : keeping.Markers())
        lines.push_back(m->m_nLine);
    EXPECT_EQ(lines, (std::vector<int>{1, 3}));
}

// One Undo of a word typed after a Replace All takes back the word alone.
TEST_F(ReplaceAll, AWordTypedAfterwardsUndoesAlone)
{
    SetText("one two one\n", 12);
    ASSERT_EQ(Replace("one", "three"), 2);
    const std::string replaced = Text();
    ctrl.SetCaretOffset(ctrl.GetTextLength(), true, false);
    Type("word");
    ctrl.Undo();
    EXPECT_EQ(Text(), replaced);
    ctrl.Undo();
    EXPECT_EQ(Text(), "one two one\n");
}

// After a Replace All, its Undo and its Redo the caret and the selection lie
// in the text on character starts; one that empties the text leaves the caret
// at 0, so a key typed after it undoes alone and the next Undo gives the text back.
TEST_F(ReplaceAll, TheCaretStaysInTheTextOnACharacterStart)
{
    struct Case
    {
        const char* name;
        std::string text;
        int caret;
        const char* what;
        std::string with;
    } cases[] = {
        {"the whole text taken", "abc", 3, "abc", ""},
        {"a hit between stray bytes taken", "\xC3x\xBC", 3, "x", ""},
        {"a stray byte put between stray bytes", "\xC3x\xBC", 0, "x", "\xA9"},
        {"a stray byte put before one", "x\xBC", 2, "x", "\xC3"},
    };
    auto expectOnCharacters = [&](const char* when) {
        SCOPED_TRACE(when);
        const int caret = ctrl.GetCaret();
        EXPECT_LE(caret, ctrl.GetTextLength());
        EXPECT_EQ(ctrl.CharStartAt(caret), caret);
        int a, b;
        ctrl.GetSelection(a, b);
        if (ctrl.HasSelection()) {
            EXPECT_EQ(std::max(a, b), caret);
            EXPECT_EQ(ctrl.CharStartAt(std::min(a, b)), std::min(a, b));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(c.text, c.caret);
        ASSERT_EQ(Replace(c.what, c.with), 1);
        const std::string replaced = Text();
        expectOnCharacters("after Replace All");
        ctrl.Undo();
        ASSERT_EQ(Text(), c.text);
        expectOnCharacters("after Undo");
        ctrl.Redo();
        ASSERT_EQ(Text(), replaced);
        expectOnCharacters("after Redo");
    }

    SetText("abc", 3);
    ASSERT_EQ(Replace("abc", ""), 1);
    EXPECT_EQ(ctrl.GetCaret(), 0);
    EXPECT_FALSE(ctrl.HasSelection());
    ctrl.NoteKeyDown('X');
    ctrl.OnChar(U'x');
    EXPECT_EQ(Text(), "x");
    ctrl.Undo();
    EXPECT_EQ(Text(), "");
    ctrl.Undo();
    EXPECT_EQ(Text(), "abc");
}

// Undo knows the Replace All's markers by an identity of their own: a
// breakpoint set after it, in the place of one removed, follows the rule for
// new markers wherever the allocator puts it.
TEST_F(ReplaceAll, ABreakpointSetAgainFollowsTheRuleForNewOnes)
{
    SetText("a\nb\n", 0);
    ctrl.ToggleMarker(0, CEditMarker::kBreakpoint);
    ctrl.ToggleMarker(1, CEditMarker::kBreakpoint);
    ASSERT_EQ(Replace("\n", ""), 2);
    ASSERT_EQ(Text(), "ab");
    ASSERT_EQ(BreakpointLines(), (std::vector<int>{0, 0}));
    ctrl.ToggleMarker(0, CEditMarker::kBreakpoint); // both go
    ASSERT_EQ(BreakpointLines(), std::vector<int>{});
    ctrl.ToggleMarker(0, CEditMarker::kBreakpoint); // a new one on "ab"
    ctrl.Undo();
    EXPECT_EQ(Text(), "a\nb\n");
    EXPECT_EQ(BreakpointLines(), std::vector<int>{0});
}

// Markers through a Replace All and its Undo where removed markers come back,
// the top line starts inside a hit, the last line has no line break, or the
// user moved a marker in between; each step tells of its marker changes once.
TEST_F(ReplaceAll, MarkersAndTheTopThroughUndo)
{
    std::string tall;
    for (int i = 0; i < 60; ++i)
        tall += i == 29 ? "qa\n" : i == 30 ? "bq\n" : "n" + std::to_string(i) + "\n";
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<int> marked;
        const char* what;
        const char* with;
        std::vector<int> after;
        std::function<void()> between; // after the Replace All, before its Undo
        std::vector<int> undone;
        int top = -1; // the top line after the Replace All; -1: the view is not scrolled
    } cases[] = {
        {"only removed breakpoints come back", "keep\ngone\nend\n", {0, 1}, "gone\n", "", {0}, nullptr, {0, 1}},
        {"every marker removed", "gone\ngone\nkeep\n", {0, 1}, "gone\n", "", {}, nullptr, {0, 1}},
        {"no line break replaced", "a\nx\nb\n", {0, 1, 2}, "x", "yy", {0, 1, 2}, nullptr, {0, 1, 2}},
        {"a last line without a line break wholly inside a hit", "a\nbc", {0, 1}, "\nbc", "", {0}, nullptr, {0, 1}},
        {"a marker the user moved", "a\nb\nc\nd\n", {1, 3}, "\n", "\n\n", {2, 6},
         [&] { // from "d" to "c"
             for (const auto& m : ctrl.Markers())
                 if (m->m_nLine == 6)
                     m->m_nLine = 4;
         },
         {1, 2}},
        // the hit "a\nb" holds the top line's first character: the top goes to the replacement's first line
        {"the top line's start inside a hit", tall, {30}, "a\nb", "X\nY", {30}, nullptr, {30}, 29},
    };
    int notices = 0;
    ctrl.SetMarkersChangedHandler([&] { ++notices; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(c.text, 0);
        ctrl.RemoveAllMarkers();
        for (int line : c.marked)
            ctrl.ToggleMarker(line, CEditMarker::kBreakpoint);
        if (c.top >= 0)
            ctrl.Scroll(1, 4, c.top + 1);
        const bool moves = BreakpointLines() != c.after;
        notices = 0;
        ASSERT_GT(Replace(c.what, c.with), 0);
        EXPECT_EQ(BreakpointLines(), c.after);
        EXPECT_EQ(notices, moves ? 1 : 0) << "the debugger hears of the markers Replace All changed";
        if (c.top >= 0) {
            EXPECT_EQ(ctrl.GetFirstLine(), c.top);
            EXPECT_EQ(ctrl.GetFirstLineOffset(), ctrl.LineStartOf(int(Text().find("qX"))));
        }
        if (c.between)
            c.between();
        const bool changes = BreakpointLines() != c.undone;
        notices = 0;
        ctrl.Undo();
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(BreakpointLines(), c.undone);
        EXPECT_EQ(notices, changes ? 1 : 0) << "the debugger hears of the markers Undo changed";
    }
}
