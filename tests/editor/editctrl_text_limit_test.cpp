// The longest text the control holds: every path that adds text asks first,
// and a refused edit changes nothing.
#include "editctrl_fixture.h"

#include <functional>

using namespace edtest;

namespace {

// One edit under the limit test: the text and selection to start from, how many bytes the edit
// adds, and the edit itself, which returns its result as an int.
struct Case
{
    const char* name;
    const char* text;
    int selStart, selEnd; // the caret at selEnd
    // Negative when the edit takes away more bytes than it adds, as when one typed character
    // replaces a two-byte selection (grows -1).
    int grows;            // bytes the edit adds
    std::function<int(TestCtrl&, FakeClipboard&)> edit;
};

// Turns the bool from OnKeyDown into the 1 or 0 that every edit in the table returns.
int Key(TestCtrl& c, unsigned vk)
{
    return c.OnKeyDown(vk, false, false) ? 1 : 0;
}

// Loads the fake clipboard first, so each Paste reads exactly `text`, in columns or in lines as
// `column` says.
int Paste(TestCtrl& c, FakeClipboard& clip, const char* text, bool column)
{
    clip.SetText(text, column);
    return c.Paste();
}

const std::string kEuro = "\xE2\x82\xAC";

} // namespace

class TextLimit : public EditFixture
{
protected:
    // Counts the errTextTooLong entries that the control has recorded in `errors`.
    long TooLong() const { return std::count(ctrl.errors.begin(), ctrl.errors.end(), CEditCtrl::errTextTooLong); }
    // Sets up one case under `limit`; the same control is reused across cases, so each setting
    // that some edit changes is put back here.
    void Prepare(const Case& c, int limit)
    {
        // The limit is lifted while the starting text is loaded, so that loading it is never
        // refused; only then is the case's limit applied.
        ctrl.m_nMaxTextLength = CEditCtrl::kMaxTextLength;
        ctrl.m_nIndentWidth = 4;
        ctrl.SetOverwrite(false);
        SetText(c.text, c.selEnd);
        ctrl.m_nMaxTextLength = limit;
        ctrl.RemoveAllMarkers();
        ctrl.ToggleMarker(1, CEditMarker::kBreakpoint);
        if (c.selStart != c.selEnd)
            ctrl.SelectRange(c.selStart, c.selEnd);
    }
};

TEST_F(TextLimit, EveryPathThatAddsTextAsksFirst)
{
    // Worked example: "typing" puts the three-byte euro sign into the eight-byte "abc\ndef\n", so
    // grows is 3; "typing over a selection" replaces one byte with those three, so grows is 2.
    const Case cases[] = {
        {"typing", "abc\ndef\n", 3, 3, 3, [](TestCtrl& c, FakeClipboard&) { c.OnChar(U'€'); return 1; }},
        {"typing over a selection", "abc\ndef\n", 0, 1, 2,
         [](TestCtrl& c, FakeClipboard&) { c.OnChar(U'€'); return 1; }},
        {"typing over in overwrite mode", "abc\ndef\n", 0, 0, 2,
         [](TestCtrl& c, FakeClipboard&) {
             c.SetOverwrite(true);
             c.OnChar(U'€');
             return 1;
         }},
        {"Enter on an indented line", "    x\ndef\n", 5, 5, 5, [](TestCtrl& c, FakeClipboard&) { return Key(c, 13); }},
        {"Enter over a selection", "  ab\ndef\n", 3, 4, 2, [](TestCtrl& c, FakeClipboard&) { return Key(c, 13); }},
        {"Tab", "abc\ndef\n", 1, 1, 1, [](TestCtrl& c, FakeClipboard&) { return Key(c, 9); }},
        {"Tab over a selection in a line", "abc\ndef\n", 1, 2, 1,
         [](TestCtrl& c, FakeClipboard&) {
             // Inside the loop that wraps these edits, the `edit` lambda runs after Prepare has
             // set the indent width to 4, so this wider width holds for this case alone.
             c.m_nIndentWidth = 8; // two tabs
             return Key(c, 9);
         }},
        {"typing over a longer selection", "abc\ndef\n", 0, 2, -1,
         [](TestCtrl& c, FakeClipboard&) { c.OnChar(U'x'); return 1; }},
        {"Tab over selected lines", "abc\ndef\nghi\n", 0, 8, 2,
         [](TestCtrl& c, FakeClipboard&) { return Key(c, 9); }},
        {"paste", "abc\ndef\n", 1, 1, 3, [](TestCtrl& c, FakeClipboard& p) { return Paste(c, p, "xyz", false); }},
        {"paste over a selection", "abc\ndef\n", 1, 2, 2,
         [](TestCtrl& c, FakeClipboard& p) { return Paste(c, p, "xyz", false); }},
        {"column paste", "abc\ndef\n", 1, 1, 2, [](TestCtrl& c, FakeClipboard& p) { return Paste(c, p, "x\ny", true); }},
        {"column paste past the last line", "abc\ndef", 5, 5, 5,
         [](TestCtrl& c, FakeClipboard& p) { return Paste(c, p, "x\ny\nz", true); }},
        {"drop", "abc\ndef\n", 0, 0, 3, [](TestCtrl& c, FakeClipboard&) { return c.OnDrop("xyz", false, 1, At(1, 1)); }},
        {"Replace", "abc\nabc\n", 0, 0, 2,
         [](TestCtrl& c, FakeClipboard&) {
             const std::string with = "xyz";
             return c.Replace("b", &with, true, true, false);
         }},
        {"Replace All", "abc\nabc\n", 0, 0, 4,
         [](TestCtrl& c, FakeClipboard&) {
             const std::string with = "xyz";
             return c.ReplaceAll("b", &with, true, true, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int length = int(std::string(c.text).size());
        // The limit is set one byte below the text it already holds: an edit that shrinks the text
        // must still go through.
        if (c.grows < 0) { // takes away more than it brings: never refused, even past the limit
            Prepare(c, length - 1);
            c.edit(ctrl, clipboard);
            EXPECT_EQ(TooLong(), 0);
            EXPECT_NE(Text(), c.text);
            continue;
        }
        // One byte too few: for "typing", 8 + 3 - 1 = 10 is the limit, and the 11-byte result is
        // refused.
        Prepare(c, length + c.grows - 1);
        const int undoCount = ctrl.GetUndoCount();
        const int result = c.edit(ctrl, clipboard);
        // Names are compared as strings here, since comparing the two char pointers would compare
        // addresses.
        if (c.name == std::string("drop")) {
            EXPECT_EQ(result, 0); // the source of a move stays
        }
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(ctrl.LastError(), CEditCtrl::errTextTooLong);
        // A refused edit pushes no undo record, sets no modified flag and moves no marker.
        EXPECT_EQ(ctrl.GetUndoCount(), undoCount);
        EXPECT_FALSE(ctrl.IsModified());
        ASSERT_EQ(ctrl.Markers().size(), 1u);
        EXPECT_EQ(ctrl.Markers().front()->m_nLine, 1);

        // The limit counts inclusively: a result of exactly length + grows bytes is allowed.
        Prepare(c, length + c.grows); // just room for it
        c.edit(ctrl, clipboard);
        EXPECT_EQ(ctrl.GetTextLength(), length + c.grows);
        EXPECT_EQ(TooLong(), 0);
        EXPECT_TRUE(ctrl.IsModified());
    }
}

// Undo and Redo go back to texts the control held before, whatever its limit now.
TEST_F(TextLimit, UndoAndRedoAreNotRefused)
{
    SetText("abc\n", 4);
    Type("defgh");
    ctrl.DeleteRange(0, 4, false);
    // The limit of 2 is below every text in the history, yet each step back and forth must still
    // succeed.
    ctrl.m_nMaxTextLength = 2;
    ASSERT_TRUE(ctrl.Undo());
    EXPECT_EQ(Text(), "abc\ndefgh");
    ASSERT_TRUE(ctrl.Undo());
    EXPECT_EQ(Text(), "abc\n");
    ASSERT_TRUE(ctrl.Redo());
    EXPECT_EQ(Text(), "abc\ndefgh");
    EXPECT_EQ(TooLong(), 0);
}

// A whole text too long to hold is refused, and the text shown stays.
TEST_F(TextLimit, AWholeTextTooLongLeavesTheTextAsItWas)
{
    SetText("old\n", 0);
    // Seven bytes is one byte over the limit and is refused; the six-byte text after it fits
    // exactly.
    ctrl.m_nMaxTextLength = 6;
    ctrl.SetWindowText("1234567");
    EXPECT_EQ(Text(), "old\n");
    EXPECT_EQ(ctrl.LastError(), CEditCtrl::errTextTooLong);
    ctrl.SetWindowText("123456");
    EXPECT_EQ(Text(), "123456");
}

// A Paste refused as too long says so in its result and leaves the modified
// flag as it was, with or without a selection, in lines or in columns.
TEST_F(TextLimit, ARefusedPasteFailsAndLeavesTheModifiedFlag)
{
    for (const bool column : {false, true})
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(std::string(column ? "column" : "plain") + (selected ? ", over a selection" : ""));
            ctrl.m_nMaxTextLength = CEditCtrl::kMaxTextLength;
            SetText("abc\ndef\n", 1);
            Type("x"); // an edit the user saved
            ctrl.SetModified(false);
            // With the limit at the current length, any paste that adds even one byte is refused;
            // over the one-byte selection, "yz" still adds one byte.
            ctrl.m_nMaxTextLength = ctrl.GetTextLength();
            if (selected)
                ctrl.SelectRange(1, 2);
            clipboard.SetText("yz", column);
            // Paste reports the refusal in its result as 0.
            EXPECT_EQ(ctrl.Paste(), 0);
            EXPECT_EQ(Text(), "axbc\ndef\n");
            EXPECT_FALSE(ctrl.IsModified());
            EXPECT_EQ(ctrl.LastError(), CEditCtrl::errTextTooLong);
        }
}
