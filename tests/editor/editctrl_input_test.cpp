// Keys, double clicks, wheel and focus handed to the edit control.
#include "editctrl_fixture.h"

#include <gtest/gtest.h>

#include <string>

using edtest::EditFixture;

namespace {
// The key codes OnKeyDown receives in these tests. Their values are the Windows virtual-key codes
// of the same names.
enum : unsigned { kBack = 8, kTab = 9, kReturn = 13, kEscape = 27, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39 };
} // namespace

TEST_F(EditFixture, ShiftEndThenShiftHomeKeepsTheAnchor)
{
    // Offsets 0 to 3 are blanks and "abc" stands at 4 to 6, so the caret starts just before "c".
    SetText("    abc def", 6);
    ctrl.OnKeyDown(kEnd, true, false);
    // Shift+End has extended the selection from the anchor 6 to the line end 11. Shift+Home then
    // moves only the caret, to 4, so the selection flips to 4..6 instead of closing around its old
    // start. The test uses min and max because it does not check which end GetSelection reports
    // first.
    ctrl.OnKeyDown(kHome, true, false);
    int a, b;
    ctrl.GetSelection(a, b);
    EXPECT_EQ(std::min(a, b), 4); // the line's first non-blank
    EXPECT_EQ(std::max(a, b), 6); // where selecting began
    EXPECT_EQ(ctrl.GetCaret(), 4);
}

TEST_F(EditFixture, ArrowsWithASelection)
{
    SetText("abc\ndefgh\nij", 5);
    ctrl.SelectRange(5, 8);
    ctrl.OnKeyDown(kLeft, false, false);
    EXPECT_EQ(ctrl.GetCaret(), 5); // to the start, no further
    EXPECT_FALSE(ctrl.HasSelection());

    ctrl.SelectRange(5, 8);
    ctrl.OnKeyDown(kRight, false, false);
    EXPECT_EQ(ctrl.GetCaret(), 8);

    ctrl.SelectRange(5, 8);
    ctrl.OnKeyDown(kUp, false, false);
    EXPECT_EQ(ctrl.GetCaretLine(), 0); // to the start, then a line up
    EXPECT_FALSE(ctrl.HasSelection());
}

TEST_F(EditFixture, BackspaceAtStartWithSelectionDeletesIt)
{
    SetText("abcdef", 0);
    // With the caret at 0 alone, Backspace would do nothing. With 0..3 selected it deletes "abc"
    // instead.
    ctrl.SelectRange(0, 3, true);
    ctrl.OnKeyDown(kBack, false, false);
    EXPECT_EQ(Text(), "def");
    EXPECT_EQ(ctrl.GetCaret(), 0);
    EXPECT_FALSE(ctrl.HasSelection());
    // Undo must succeed and bring the whole text back in a single step.
    EXPECT_TRUE(ctrl.Undo());
    EXPECT_EQ(Text(), "abcdef"); // one step
    // at 0 without a selection nothing happens
    SetText("xy", 0);
    ctrl.OnKeyDown(kBack, false, false);
    EXPECT_EQ(Text(), "xy");
    EXPECT_EQ(ctrl.GetCaret(), 0);
    // an ordinary backspace
    SetText("xy", 2);
    ctrl.OnKeyDown(kBack, false, false);
    EXPECT_EQ(Text(), "x");
    EXPECT_EQ(ctrl.GetCaret(), 1);
}

TEST_F(EditFixture, TabEnterEscAndTypedCharacters)
{
    SetText("ab", 1);
    // Tab inserts a tab character at the caret, not blanks.
    ctrl.OnKeyDown(kTab, false, false);
    EXPECT_EQ(Text(), "a\tb");
    // Return inserts a bare "\n" right after the tab just typed.
    ctrl.OnKeyDown(kReturn, false, false);
    EXPECT_EQ(Text(), "a\t\nb");
    ctrl.OnChar('x');
    ctrl.OnChar(0x01); // Ctrl+A's control character is ignored
    ctrl.OnChar(0xE9); // a character past ASCII is typed as UTF-8
    // The literal is split after "\xA9" so that "b" is not read as part of that hex escape. The
    // 0xE9 typed above arrived as the two bytes C3 A9.
    EXPECT_EQ(Text(), "a\t\nx\xC3\xA9" "b");
    ctrl.SelectRange(0, 2);
    ctrl.OnKeyDown(kEscape, false, false);
    EXPECT_FALSE(ctrl.HasSelection());
    // typing over a selection replaces it
    ctrl.SelectRange(0, 1);
    ctrl.OnChar('Z');
    // Only offset 0 was selected, so "a" becomes "Z" and the tab after it stays.
    EXPECT_EQ(Text().substr(0, 2), "Z\t");
}

TEST_F(EditFixture, InsertKeyThenTypingOverASelectionReplacesOnlyTheSelection)
{
    enum : unsigned { kInsert = 45 };
    // In "hello world\nnext", "hello" is offsets 0 to 4, 11 is the "\n" and 12 is the "n" of
    // "next". For example, the line-break case replaces "rld\nn" at 8..13 with one "Z", leaving
    // "hello woZext" and the caret after the Z at 9.
    struct Case {
        const char* name;
        int selFrom, selTo; // equal: no selection, the caret there
        const char* after;
        int caret;
    } cases[] = {
        {"selection", 0, 5, "Z world\nnext", 1},
        {"selection made backwards", 5, 0, "Z world\nnext", 1},
        {"selection inside", 1, 4, "hZo world\nnext", 2},
        {"selection to the line end", 6, 11, "hello Z\nnext", 7},
        {"selection over a line break", 8, 13, "hello woZext", 9},
        {"no selection", 0, 0, "Zello world\nnext", 1},
        {"no selection at the line end", 11, 11, "hello worldZ\nnext", 12},
    };
    for (const Case& c : cases) {
        // SetText puts the caret at selFrom, so each no-selection case overwrites from there.
        SetText("hello world\nnext", c.selFrom);
        // Clearing the history makes the single Undo below cover only this keystroke, so restoring
        // the original text proves the replacement is one undo step.
        ctrl.ClearUndo();
        ctrl.OnKeyDown(kInsert, false, false);
        ASSERT_TRUE(ctrl.IsOverwrite());
        if (c.selFrom != c.selTo)
            ctrl.SelectRange(c.selFrom, c.selTo, true);
        ctrl.OnChar('Z');
        EXPECT_EQ(Text(), c.after) << c.name;
        EXPECT_EQ(ctrl.GetCaret(), c.caret) << c.name;
        EXPECT_TRUE(ctrl.Undo()) << c.name;
        EXPECT_EQ(Text(), "hello world\nnext") << c.name; // one step
        // Insert again leaves overwrite mode, so the next case starts in insert mode.
        ctrl.OnKeyDown(kInsert, false, false);
        ASSERT_FALSE(ctrl.IsOverwrite());
    }
}

TEST_F(EditFixture, ReadOnlyArrowsScrollWithoutMovingTheCaret)
{
    SetText(std::string(200, 'x'), 0);
    ctrl.m_bReadOnly = true;
    // In read-only mode Right scrolls the view one column instead of moving the caret. The
    // 200-character line leaves room to scroll.
    ctrl.OnKeyDown(kRight, false, false);
    EXPECT_EQ(ctrl.GetFirstColumn(), 1);
    EXPECT_EQ(ctrl.GetCaret(), 0);
    ctrl.OnKeyDown(kLeft, false, false);
    EXPECT_EQ(ctrl.GetFirstColumn(), 0);
    // Typed characters are ignored while the control is read-only.
    ctrl.OnChar('a');
    EXPECT_EQ(Text(), std::string(200, 'x'));
}

TEST_F(EditFixture, DoubleClickSelectsBlanksOrWord)
{
    // "ab  cd" has blanks at 2 and 3, and a click on either selects both, 2..4. The single blank
    // of "ab cd" at 2 selects the following word "cd", 3..5.
    struct Case {
        const char* text;
        int column;
        int start, end;
    } cases[] = {
        {"ab  cd", 2, 2, 4}, // either of two blanks: both
        {"ab  cd", 3, 2, 4},
        {"ab cd", 2, 3, 5},  // a single blank: the next word
        {"ab cd", 0, 0, 2},
        {"ab cd", 4, 3, 5},
    };
    for (const Case& c : cases) {
        SetText(c.text);
        ctrl.SelectWordAt(At(c.column, 0, 2));
        int a, b;
        ctrl.GetSelection(a, b);
        EXPECT_EQ(a, c.start) << c.text << " @" << c.column;
        EXPECT_EQ(b, c.end) << c.text << " @" << c.column;
        // In every case the caret ends at the selection's end.
        EXPECT_EQ(ctrl.GetCaret(), c.end);
    }
}

TEST_F(EditFixture, WheelMovesLinesOnlyWhenTextIsLongerThanAPage)
{
    SetText("a\nb\nc");
    // Three lines fit in one page, so the wheel does not scroll, returns false and leaves the
    // first line at 0.
    EXPECT_FALSE(ctrl.WheelLines(3));
    EXPECT_EQ(ctrl.GetFirstLine(), 0);
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line\n";
    SetText(text);
    EXPECT_TRUE(ctrl.WheelLines(3));
    EXPECT_EQ(ctrl.GetFirstLine(), 3);
    // A negative count scrolls back up: 3 - 1 gives 2.
    ctrl.WheelLines(-1);
    EXPECT_EQ(ctrl.GetFirstLine(), 2);
}

TEST_F(EditFixture, DragSelectionBelowTheTextScrolls)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line\n";
    SetText(text, 0);
    // x is ten pixels into the text and y is 30 pixels past the top of row 20. Each drag to this
    // point scrolls the view down.
    const EcPoint below{edtest::kLeft + 10, 20 * edtest::kLineH + 30};
    for (int i = 0; i < 3; ++i)
        ctrl.DragSelectTo(below);
    EXPECT_GE(ctrl.GetFirstLine(), 1);
    int a, b;
    ctrl.GetSelection(a, b);
    EXPECT_EQ(a, 0);
    // Each "line\n" is five characters, so an end past 100 lies beyond the first 20 lines and can
    // only be reached by scrolling.
    EXPECT_GT(b, 20 * 5);
    EXPECT_EQ(ctrl.GetCaret(), b);
}
