// Selection, clipboard and dragging out of the edit control.
#include "editctrl_fixture.h"

namespace edtest {
namespace {

using Clip = EditFixture;

TEST_F(Clip, CopyNeedsASelectionUnlessTheWholeTextIsWanted)
{
    SetText("ab\ncd");
    clipboard.SetText("old", false);
    // No selection and m_bCopyWholeText unset: Copy refuses with errCopy and the clipboard keeps
    // "old".
    EXPECT_EQ(ctrl.Copy(), 0);
    EXPECT_EQ(ctrl.LastError(), CEditCtrl::errCopy);
    EXPECT_EQ(clipboard.text, "old");
    ctrl.m_bCopyWholeText = true;
    EXPECT_EQ(ctrl.Copy(), 1);
    // The whole text goes out with each "\n" turned into "\r\n".
    EXPECT_EQ(clipboard.text, "ab\r\ncd");
}

TEST_F(Clip, LineEndsAreCrLfOutAndLfIn)
{
    SetText("one\ntwo\nthree");
    // Offsets 0..7 cover "one\ntwo", 7 bytes, which go out as 8 bytes with "\r\n".
    ctrl.SelectRange(0, 7, true);
    ASSERT_EQ(ctrl.Copy(), 1);
    EXPECT_EQ(clipboard.text, "one\r\ntwo");
    // SelectRange(-1, 0) drops the selection, so the paste inserts at the caret instead of
    // replacing text.
    ctrl.SelectRange(-1, 0);
    ctrl.SetCaretOffset(ctrl.GetTextLength(), true, false);
    ctrl.Paste();
    EXPECT_EQ(Text(), "one\ntwo\nthreeone\ntwo");
    // The "\r\n" comes back as "\n", so the 7 pasted bytes leave the caret at the new text end.
    EXPECT_EQ(ctrl.GetCaret(), ctrl.GetTextLength());
}

// A paste over a selection is one undo step wherever the selection starts,
// the text start included.
TEST_F(Clip, PasteOverASelectionIsOneUndoStepWhereverItStarts)
{
    // from and to are selection offsets, clip holds CRLF clipboard text, and after is the expected
    // LF text.
    struct Case
    {
        int from, to;
        const char* clip;
        const char* after;
    } cases[] = {
        {0, 3, "NEW", "NEW def\nghi"},
        {0, 3, "N\r\nE\r\nW", "N\nE\nW def\nghi"},
        {0, 9, "x", "xhi"},
        {4, 7, "NEW", "abc NEW\nghi"},
        {4, 9, "N\r\nW\r\n", "abc N\nW\nhi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " " + c.clip);
        SetText("abc def\nghi");
        // ClearUndo makes UndoSteps count only the paste, and CanUndo being false after one Undo
        // proves it was a single step.
        ctrl.ClearUndo();
        clipboard.SetText(c.clip, false);
        ctrl.SelectRange(c.from, c.to, true);
        ASSERT_EQ(ctrl.Paste(), 1);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(ctrl.UndoSteps(), 1);
        ctrl.Undo();
        EXPECT_EQ(Text(), "abc def\nghi");
        EXPECT_FALSE(ctrl.CanUndo());
        ctrl.Redo();
        EXPECT_EQ(Text(), c.after);
        EXPECT_FALSE(ctrl.CanRedo());
        ctrl.Undo();
        EXPECT_EQ(Text(), "abc def\nghi");
    }
}

TEST_F(Clip, CutRefusesWhenTheClipboardFails)
{
    SetText("keep this");
    ctrl.SelectRange(0, 4, true);
    clipboard.fail = true;
    // Cut refuses before deleting anything: the text is unchanged and no undo record exists.
    EXPECT_EQ(ctrl.Cut(), 0);
    EXPECT_EQ(ctrl.LastError(), CEditCtrl::errCutClipboard);
    EXPECT_EQ(Text(), "keep this");
    EXPECT_FALSE(ctrl.CanUndo());
    // Copy fails too, because the clipboard's SetText returns false.
    EXPECT_EQ(ctrl.Copy(), 0);
    clipboard.fail = false;
    EXPECT_EQ(ctrl.Cut(), 1);
    EXPECT_EQ(Text(), " this");
    EXPECT_EQ(clipboard.text, "keep");
}

TEST_F(Clip, PasteRefusals)
{
    SetText("x");
    // A fresh fixture's clipboard has no text, so Paste refuses with errPasteNoText.
    EXPECT_EQ(ctrl.Paste(), 0);
    EXPECT_EQ(ctrl.LastError(), CEditCtrl::errPasteNoText);
    clipboard.SetText("y", false);
    // Read-only refuses even with text on the clipboard, and CanPaste agrees.
    ctrl.m_bReadOnly = true;
    EXPECT_EQ(ctrl.CanPaste(), 0);
    EXPECT_EQ(ctrl.Paste(), 0);
    EXPECT_EQ(ctrl.LastError(), CEditCtrl::errPasteReadOnly);
    EXPECT_EQ(Text(), "x");
}

TEST_F(Clip, ExtendSelectionKeepsTheAnchorAndRestoresOnRefusal)
{
    // Caret 7 sits inside "def"; the anchor stays at 7 while selLineStart lands on offset 2, the
    // first non-blank, so GetSelection gives the anchor first and the caret second.
    SetText("  abc def\nxyz", 7);
    ctrl.ExtendSelection(CEditCtrl::selLineEnd);
    ctrl.ExtendSelection(CEditCtrl::selLineStart);
    int s, e;
    ctrl.GetSelection(s, e);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(e, 2);

    SetText("abc", 3);
    ctrl.SelectRange(1, 3);
    // The caret is already at the text end, so selCharRight fails with errExtend and the selection
    // 1..3 is put back.
    EXPECT_EQ(ctrl.ExtendSelection(CEditCtrl::selCharRight), 0);
    EXPECT_EQ(ctrl.LastError(), CEditCtrl::errExtend);
    ctrl.GetSelection(s, e);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 3);

    SetText("abc", 0); // a refused movement without a selection leaves none
    EXPECT_EQ(ctrl.ExtendSelection(CEditCtrl::selCharLeft), 0);
    ctrl.GetSelection(s, e);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(e, -1);

    // selAll from caret 0 reports 3, 0: the anchor at the text end and the caret at the start.
    EXPECT_EQ(ctrl.ExtendSelection(CEditCtrl::selAll), 1);
    ctrl.GetSelection(s, e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 0);
    // 99 is not a movement code, so it is refused.
    EXPECT_EQ(ctrl.ExtendSelection(99), 0);
}

TEST_F(Clip, CancelAndSelectLine)
{
    SetText("abcdef\nsecond\nlast");
    ctrl.SelectRange(5, 2);
    // The caret lands at 2, the selection's second offset; a second call finds nothing to cancel
    // and returns 0.
    EXPECT_EQ(ctrl.CancelSelection(true, false, true), 1);
    EXPECT_EQ(ctrl.GetCaret(), 2);
    EXPECT_EQ(ctrl.CancelSelection(true, false, true), 0);
    ctrl.SelectLine(1);
    int s, e;
    ctrl.GetSelection(s, e);
    EXPECT_EQ(ctrl.GetSelectedText(), "second\n");
    EXPECT_EQ(ctrl.GetCaret(), 7);
    ctrl.SelectLine(2, true);
    EXPECT_EQ(ctrl.GetSelectedText(), "last");
    ctrl.SelectLine(3);
    EXPECT_EQ(ctrl.GetSelectedText(), "last");
}

class FakeDrag : public IEditDragSource
{
public:
    // Records the bytes offered, reports endAt as the drop point and returns the preset effect.
    int RunDrag(const std::string& bytes, EcPoint& end) override
    {
        dragged = bytes;
        end = endAt;
        return effect;
    }
    std::string dragged;
    int effect = 0;
    EcPoint endAt;
};

TEST_F(Clip, DraggingTheSelectionOut)
{
    FakeDrag drag;
    ctrl.SetDragSource(&drag);
    SetText("move me\nplease");
    ctrl.SelectRange(0, 10, true);
    drag.effect = 2; // moved into another window
    drag.endAt = {300, 200};
    // "move me\npl" leaves as "move me\r\npl" and, since it was moved, is deleted from the text;
    // one Undo restores it.
    ctrl.DragSelection(At(1, 0));
    EXPECT_EQ(drag.dragged, "move me\r\npl");
    EXPECT_EQ(Text(), "ease");
    ctrl.Undo();
    EXPECT_EQ(Text(), "move me\nplease");

    // a press and release in place is a click: the selection goes, the caret lands there
    ctrl.SelectRange(0, 4, true);
    drag.effect = 0;
    drag.endAt = At(2, 0);
    ctrl.DragSelection(At(2, 0));
    EXPECT_FALSE(ctrl.HasSelection());
    EXPECT_EQ(ctrl.GetCaret(), 2);
    EXPECT_EQ(Text(), "move me\nplease");
}

TEST_F(Clip, ColumnTextPastesOneLineBelowTheOther)
{
    SetText("abcd\nefgh\nij", 2);
    clipboard.SetText("X\r\nY\r\nZ\r\nW", true);
    ASSERT_EQ(ctrl.Paste(), 1);
    EXPECT_EQ(Text(), "abXcd\nefYgh\nijZ\nW");
    EXPECT_EQ(ctrl.GetLineCount(), 4);
    EXPECT_TRUE(ctrl.IsModified());
    ctrl.Undo(); // one step, and nothing else goes out of step with the history
    EXPECT_EQ(Text(), "abcd\nefgh\nij");
    ctrl.Redo();
    EXPECT_EQ(Text(), "abXcd\nefYgh\nijZ\nW");
    // With the target line "a" only one character long, the clip is pasted as plain text before
    // "a".
    SetText("a\nbcd", 0); // a target line of one character: plain text
    ctrl.Paste();
    EXPECT_EQ(Text(), "X\nY\nZ\nWa\nbcd");
}

TEST_F(Clip, DropRulesWithoutARegisteredTarget)
{
    SetText("abc def");
    ctrl.SelectRange(0, 3, true);
    // Column 1 lies inside the selection 0..3, so the drop is refused with errDrop; empty text is
    // refused as well.
    EXPECT_EQ(ctrl.OnDrop("xyz", false, 1, At(1, 0)), 0); // onto the selection
    EXPECT_EQ(ctrl.LastError(), CEditCtrl::errDrop);
    EXPECT_EQ(ctrl.OnDrop("", false, 1, At(5, 0)), 0); // no text offered
    // Modifier 8 (Ctrl) reports 1, a copy; no modifier reports 2, a move.
    EXPECT_EQ(ctrl.OnDragOver("xyz", 8, At(5, 0)), 1);  // Ctrl: copy
    EXPECT_EQ(ctrl.OnDragOver("xyz", 0, At(5, 0)), 2);
    // Effect 1 inserts "xyz" at offset 5 and keeps "abc", giving "abc dxyzef"; one Undo takes it
    // back.
    EXPECT_EQ(ctrl.OnDrop("xyz", false, 1, At(5, 0)), 1);
    EXPECT_EQ(Text(), "abc dxyzef");
    ctrl.Undo();
    EXPECT_EQ(Text(), "abc def");
}

} // namespace
} // namespace edtest
