// Breakpoints through Undo and Redo: Undo gives the breakpoints of before a
// step, Redo those of after it, whatever the edit did to them (moved, removed,
// put two on one line); what the user changed in between is kept.
#include "editctrl_fixture.h"

#include "platform/VirtualKeys.h"

#include <functional>
#include <map>

namespace edtest {
namespace {

namespace vk = platform::vk; // a bare kLeft is the fixture's margin

using Marks = std::map<uint64_t, int>; // each breakpoint's own data, and its line

const std::string kText = "zero\none\ntwo\nthree\nfour\nfive\nsix\nseven\n";

class UndoMarkers : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        ctrl.SetMarkersChangedHandler([this] { ++notices; });
    }
    void Key(unsigned vk, bool shift = false, bool control = false) { ctrl.OnKeyDown(vk, shift, control); }
    void Char(char c)
    {
        ctrl.NoteKeyDown(c >= 'a' && c <= 'z' ? unsigned(c - 'a' + 'A') : unsigned(c));
        ctrl.OnChar(char32_t(c));
    }
    // the text, the breakpoints (data k on line lines[k - 1]) and the caret
    void Start(const std::vector<int>& lines, int caret = 0)
    {
        SetText(kText, caret);
        ctrl.ClearUndo();
        ctrl.RemoveAllMarkers();
        uint64_t data = 0;
        for (int line : lines)
            ctrl.ToggleMarker(line, CEditMarker::kBreakpoint, ++data);
        notices = 0;
    }
    int Offset(int line, int column = 0) const
    {
        size_t at = 0;
        for (int k = 0; k < line; ++k)
            at = Text().find('\n', at) + 1;
        return int(at) + column;
    }
    void Select(int line, int column, int toLine, int toColumn)
    {
        ctrl.SelectRange(Offset(line, column), Offset(toLine, toColumn));
    }
    Marks Breakpoints() const
    {
        Marks out;
        for (const auto& m : ctrl.Markers())
            out[m->m_nData] = m->m_nLine;
        return out;
    }
    // one Undo or Redo through the Edit menu: the text and breakpoints it
    // must give, and a notice exactly when the breakpoints changed
    void Step(bool undo, const std::string& text, const Marks& marks)
    {
        const Marks now = Breakpoints();
        notices = 0;
        undo ? ctrl.Undo(true, true) : ctrl.Redo(true, true);
        EXPECT_EQ(Text(), text);
        EXPECT_EQ(Breakpoints(), marks);
        EXPECT_EQ(notices, now == marks ? 0 : 1);
    }

    int notices = 0;
};

struct EditCase
{
    const char* name;
    std::vector<int> lines; // breakpoints before
    std::function<void()> act;
    std::function<void()> prepare = {}; // a step of its own before
};

// Every kind of edit that takes out, or puts in, line breaks: Undo gives the
// lines of before, Redo those of after, Undo again those of before.
TEST_F(UndoMarkers, UndoAndRedoGiveTheBreakpointsOfBeforeAndAfterEachEdit)
{
    auto paste = [&](const char* text) {
        clipboard.SetText(text, false);
        ctrl.Paste();
    };
    auto caret = [&](int line, int column = 0) { ctrl.SetCaretOffset(Offset(line, column), true, false); };
    const EditCase cases[] = {
        {"Backspace at a line start", {1, 2, 3}, [&]() { caret(2); Key(vk::kBack); }},
        {"Ctrl+Backspace at a line start", {2, 5}, [&]() { caret(2); Key(vk::kBack, false, true); }},
        {"Delete at a line end", {1, 2, 6}, [&]() { caret(1, 3); Key(vk::kDelete); }},
        {"Paste of a line above an empty line", {2, 3}, [&]() { caret(2); paste("p\n"); },
         [&]() {
             caret(2);
             Key(vk::kReturn);
             ctrl.ToggleMarker(2, CEditMarker::kBreakpoint, 9); // on the empty line
         }},
        {"Delete of whole lines", {0, 1, 2, 3, 4}, [&]() { Select(1, 0, 4, 0); Key(vk::kDelete); }},
        {"Backspace over lines from a line's middle", {1, 2, 3, 5},
         [&]() { Select(1, 2, 3, 2); Key(vk::kBack); }},
        {"Cut across lines", {1, 2, 3, 6}, [&]() { Select(1, 1, 4, 0); ctrl.Cut(); }},
        {"typing over lines", {1, 2, 3, 7}, [&]() { Select(1, 1, 3, 1); Char('x'); }},
        {"Paste over lines", {2, 3, 4, 6}, [&]() { Select(2, 0, 5, 2); paste("p\nq"); }},
        {"Enter over lines", {1, 2, 3}, [&]() { Select(1, 3, 3, 0); Key(vk::kReturn); }},
        {"Replace across a line break", {1, 2, 4},
         [&]() {
             const std::string with = "+";
             caret(1);
             ctrl.Replace("ne\ntw", &with, true, true, false);
         }},
        {"Replace All across line breaks", {0, 1, 2, 3, 6},
         [&]() {
             const std::string with = "-";
             ctrl.ReplaceAll("e\n", &with, true, true, false);
         }},
        {"Enter in a line's middle", {1, 2, 3}, [&]() { caret(2, 1); Key(vk::kReturn); }},
        {"Enter at a line start", {1, 2, 3}, [&]() { caret(2); Key(vk::kReturn); }},
        {"Paste of lines", {0, 1, 5}, [&]() { caret(1); paste("a\nb\n"); }},
        // over a selection from the text start
        {"Paste over lines from the start", {0, 1, 2, 4}, [&]() { Select(0, 0, 2, 1); paste("p\nq"); }},
        {"typing over lines from the start", {0, 1, 2, 3}, [&]() { Select(0, 0, 2, 0); Char('x'); }},
        {"Enter over lines from the start", {0, 1, 3}, [&]() { Select(0, 0, 1, 2); Key(vk::kReturn); }},
        {"Replace of lines at the start", {0, 1, 2},
         [&]() {
             const std::string with = "+";
             caret(0);
             ctrl.Replace("zero\none\n", &with, true, true, false);
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.lines);
        if (c.prepare)
            c.prepare();
        const std::string original = Text();
        const Marks before = Breakpoints();
        const int steps = ctrl.UndoSteps();
        c.act();
        const std::string edited = Text();
        const Marks after = Breakpoints();
        ASSERT_NE(edited, original);
        ASSERT_EQ(ctrl.UndoSteps(), steps + 1) << "one step";
        Step(true, original, before);
        Step(false, edited, after);
        Step(true, original, before);
        Step(false, edited, after);
    }
}

// Edits that add or take out lines below every breakpoint move none: neither
// they nor their Undo and Redo send a notice.
TEST_F(UndoMarkers, EditsBelowEveryBreakpointSendNoNotice)
{
    auto caret = [&](int line, int column = 0) { ctrl.SetCaretOffset(Offset(line, column), true, false); };
    const EditCase cases[] = {
        {"Enter at the end of a breakpoint's line", {0, 2}, [&]() { caret(2, 3); Key(vk::kReturn); }},
        {"Enter below", {0, 2}, [&]() { caret(5, 1); Key(vk::kReturn); }},
        {"Backspace joining lines below", {1}, [&]() { caret(4); Key(vk::kBack); }},
        {"Delete of whole lines below", {0, 1}, [&]() { Select(3, 0, 6, 0); Key(vk::kDelete); }},
        {"Paste of lines below", {2},
         [&]() {
             caret(6);
             clipboard.SetText("a\nb\n", false);
             ctrl.Paste();
         }},
        {"Replace All taking line breaks below", {0, 3},
         [&]() {
             const std::string with = "-";
             ctrl.ReplaceAll("e\ns", &with, true, true, false);
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.lines);
        const Marks before = Breakpoints();
        const std::string original = Text();
        c.act();
        ASSERT_NE(Text(), original);
        EXPECT_EQ(notices, 0);
        EXPECT_EQ(Breakpoints(), before);
        const std::string edited = Text();
        Step(true, original, before);
        Step(false, edited, before);
    }
}

// An Undo the control's insert or delete hook refuses leaves the text, and
// with it every breakpoint, as it was.
TEST_F(UndoMarkers, ARefusedUndoMovesNoBreakpoint)
{
    struct Case
    {
        const char* name;
        std::vector<int> lines;
        std::function<void()> act;
        bool refuseInserts; // else deletions
    } cases[] = {
        {"Enter (its Undo deletes)", {1, 3, 5},
         [&]() {
             ctrl.SetCaretOffset(Offset(2), true, false);
             Key(vk::kReturn);
         },
         false},
        {"a join (its Undo inserts)", {1, 3, 5},
         [&]() {
             ctrl.SetCaretOffset(Offset(3), true, false);
             Key(vk::kBack);
         },
         true},
        {"whole lines deleted (their Undo inserts)", {1, 3, 5}, [&]() { Select(2, 0, 4, 0); Key(vk::kDelete); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.lines);
        const Marks before = Breakpoints();
        c.act();
        const std::string edited = Text();
        const Marks after = Breakpoints();
        ASSERT_NE(after, before);
        ctrl.refuseInserts = c.refuseInserts;
        ctrl.refuseDeletes = !c.refuseInserts;
        Step(true, edited, after);
        ctrl.refuseInserts = ctrl.refuseDeletes = false;
    }
}

// What the user does to the breakpoints between an edit and its Undo is kept:
// a breakpoint removed since stays removed, one set since moves with its text.
TEST_F(UndoMarkers, BreakpointsTheUserChangedInBetweenAreKept)
{
    // a join: 2 goes onto line 1 with 1; the user then removes both there and sets one on line 4
    Start({1, 2, 5});
    ctrl.SetCaretOffset(Offset(2), true, false);
    Key(vk::kBack);
    ASSERT_EQ(Breakpoints(), (Marks{{1, 1}, {2, 1}, {3, 4}}));
    ctrl.ToggleMarker(1, CEditMarker::kBreakpoint); // removes both
    ctrl.ToggleMarker(3, CEditMarker::kBreakpoint, 9);
    Step(true, kText, Marks{{3, 5}, {9, 4}}); // the one set on line 3 ("four" after the join) moves with it
    Step(false, "zero\nonetwo\nthree\nfour\nfive\nsix\nseven\n", Marks{{3, 4}, {9, 3}});

    // whole lines deleted: the removed breakpoint comes back, one set since moves with its text
    Start({0, 2, 5});
    Select(1, 0, 4, 0);
    Key(vk::kDelete);
    ASSERT_EQ(Breakpoints(), (Marks{{1, 0}, {3, 2}}));
    ctrl.ToggleMarker(1, CEditMarker::kBreakpoint, 7); // on "four", now line 1
    ctrl.ToggleMarker(2, CEditMarker::kBreakpoint);    // the user removes 3 ("five")
    Step(true, kText, Marks{{1, 0}, {2, 2}, {7, 4}});
    Step(false, "zero\nfour\nfive\nsix\nseven\n", Marks{{1, 0}, {7, 1}});
    Step(true, kText, Marks{{1, 0}, {2, 2}, {7, 4}});
}

// Several steps, one of them chained (typing over a selection), undone and
// redone one at a time and all at once.
TEST_F(UndoMarkers, StepsInARowUndoAndRedoOneByOne)
{
    Start({1, 2, 3, 4, 5, 6});
    std::vector<std::pair<std::string, Marks>> states{{Text(), Breakpoints()}};
    auto done = [&] { states.emplace_back(Text(), Breakpoints()); };
    ctrl.SetCaretOffset(Offset(2), true, false);
    Key(vk::kBack); // join 2 into 1
    done();
    Select(2, 2, 4, 0); // from the middle of "three" to the start of "five"
    Char('X');
    done();
    ctrl.SetCaretOffset(Offset(1), true, false);
    Key(vk::kReturn);
    done();
    Select(0, 0, 2, 0);
    ctrl.Cut();
    done();
    for (size_t i = states.size() - 1; i > 0; --i)
        Step(true, states[i - 1].first, states[i - 1].second);
    for (size_t i = 1; i < states.size(); ++i)
        Step(false, states[i].first, states[i].second);
    while (ctrl.CanUndo())
        ctrl.Undo(true, true);
    EXPECT_EQ(Breakpoints(), states.front().second);
    while (ctrl.CanRedo())
        ctrl.Redo(true, true);
    EXPECT_EQ(Breakpoints(), states.back().second);
}

// Records the undo limit drops, and those a new edit after Undo drops, take
// the breakpoints they kept with them; what is left still undoes right.
TEST_F(UndoMarkers, DroppedRecordsTakeTheirBreakpoints)
{
    Start({1, 2, 3, 4, 5, 6});
    ctrl.m_nUndoLimit = 3;
    Select(1, 0, 3, 0);
    Key(vk::kDelete); // removes 1 and 2
    for (int i = 0; i < 4; ++i) {
        ctrl.SetCaretOffset(Offset(1), true, false);
        Key(vk::kBack); // a join each time
    }
    const Marks now = Breakpoints();
    ctrl.Undo(true, true);
    ctrl.SetCaretOffset(0, true, false);
    Key(vk::kReturn); // drops the undone join
    while (ctrl.CanUndo())
        ctrl.Undo(true, true);
    // the deletion and a join were dropped: nothing brings their breakpoints back
    EXPECT_EQ(Breakpoints().count(1), 0u);
    EXPECT_EQ(Breakpoints().size(), now.size());
}

} // namespace
} // namespace edtest
