// Replace All beyond the text: the view it leaves, the markers it moves and
// what its Undo and Redo do with both.
#include "editctrl_fixture.h"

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
