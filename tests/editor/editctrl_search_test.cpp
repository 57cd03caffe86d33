// Find and replace in the edit control.
#include "editctrl_fixture.h"

#include <array>
#include <cstring>

namespace edtest {
namespace {

using Search = EditFixture;

TEST_F(Search, FindInBothDirectionsWithTheOptions)
{
    struct Case
    {
        const char* text;
        int caret;
        const char* what;
        bool down, matchCase, wholeWord;
        int found; // -1: none
    } cases[] = {
        {"abc xabc abc", 1, "abc", true, true, false, 5},    // after the caret
        {"abc xabc abc", 10, "abc", true, true, false, 0},   // wrapped
        {"abc xabc abc", 1, "abc", true, true, true, 9},     // not inside a longer word
        {"abc xab", 0, "ab", true, true, true, -1},          // the longer word ends the text
        {"ab c", 2, "ab", true, true, true, 0},              // at the very start
        {"c ab", 0, "ab", true, true, true, 2},              // at the very end
        {"x ABC", 0, "abc", true, false, false, 2},          // ignoring case
        {"x ABC", 0, "abc", true, true, false, -1},
        {"ab ab ab", 8, "ab", false, true, false, 6},        // up: a hit that ends the text
        {"ab ab ab", 4, "ab", false, true, false, 0},        // up from inside the second
        {"ab ab ab", 1, "ab", false, true, false, 6},        // up, wrapped
        {"ab ab ab", 0, "ab", false, false, false, 6},       // up from the very start
        {"text", 2, "", true, true, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.what + " @" + std::to_string(c.caret));
        SetText(c.text, c.caret);
        const int r = ctrl.Find(c.what, c.down, c.matchCase, c.wholeWord);
        EXPECT_EQ(r, c.found >= 0 ? 1 : 0);
        if (c.found >= 0) {
            int s, e;
            ctrl.GetSelection(s, e);
            EXPECT_EQ(s, c.found);
            EXPECT_EQ(e, c.found + int(std::string(c.what).size()));
            EXPECT_EQ(ctrl.GetCaret(), e);
        }
    }
}

TEST_F(Search, FindNextMovesOnFromTheSelectedHit)
{
    SetText("yay");
    ASSERT_EQ(ctrl.Find("y", true, true, false), 1);
    ASSERT_EQ(ctrl.GetCaret(), 1);
    ctrl.Find("y", true, true, false);
    EXPECT_EQ(ctrl.GetCaret(), 3); // the one-character hit at the end
    ctrl.Find("y", true, true, false);
    EXPECT_EQ(ctrl.GetCaret(), 1); // and on, wrapping
    // up from a selected hit finds the one before, not itself; a selection
    // that is no hit counts as the caret alone
    struct Case
    {
        int selStart, selEnd;
        const char* what;
        bool matchCase;
        int found;
    } cases[] = {
        {3, 5, "ab", true, 0},
        {3, 5, "AB", false, 0},
        {4, 5, "ab", true, 3},
        {1, 5, "ab", true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selStart) + "-" + std::to_string(c.selEnd) + " / " + c.what);
        SetText("ab ab ab");
        ctrl.SetSelection(c.selStart, c.selEnd);
        ASSERT_EQ(ctrl.GetCaret(), c.selEnd);
        ASSERT_EQ(ctrl.Find(c.what, false, c.matchCase, false), 1);
        int s, e;
        ctrl.GetSelection(s, e);
        EXPECT_EQ(s, c.found);
    }
}

TEST_F(Search, ReplaceOneHit)
{
    SetText("one two one", 1);
    const std::string r = "1";
    EXPECT_EQ(ctrl.Replace("one", &r, true, true, false), 1);
    EXPECT_EQ(Text(), "one two 1");
    EXPECT_EQ(ctrl.GetSelectedText(), "1");
    ctrl.Undo();
    EXPECT_EQ(Text(), "one two one");
    EXPECT_EQ(ctrl.Replace("one", nullptr, true, true, false), 0);
    EXPECT_EQ(ctrl.Replace("zzz", &r, true, true, false), 0);
    SetText("one two", 0); // a hit at the text start: one undo step too
    ctrl.ClearUndo();
    ASSERT_EQ(ctrl.Replace("one", &r, true, true, false), 1);
    ctrl.Undo();
    EXPECT_EQ(Text(), "one two");
    EXPECT_FALSE(ctrl.CanUndo());
    ctrl.Redo();
    EXPECT_EQ(Text(), "1 two");
}

TEST_F(Search, ReplaceTakesTheHitFindNextSelected)
{
    SetText("one two one three one", 0);
    const std::string r = "1";
    ASSERT_EQ(ctrl.Find("one", true, true, false), 1);
    ASSERT_EQ(ctrl.Replace("one", &r, true, true, false), 1);
    EXPECT_EQ(Text(), "1 two one three one");
    ASSERT_EQ(ctrl.Replace("one", &r, true, true, false), 1); // the replacement is selected: on to the next hit
    EXPECT_EQ(Text(), "1 two 1 three one");
    ctrl.SetSelection(8, 13); // a selection that is no hit: the next hit after it
    ASSERT_EQ(ctrl.Replace("one", &r, true, true, false), 1);
    EXPECT_EQ(Text(), "1 two 1 three 1");
}

TEST_F(Search, ReplaceAllIsOneUndoStep)
{
    struct Case
    {
        const char* text;
        int caret;
        const char* what;
        const char* with;
        bool down, matchCase, wholeWord;
        int count;
        const char* result;
        int selStart, selEnd; // the last replacement
    } cases[] = {
        {"x a b a b a", 0, "a", "yy", true, true, false, 3, "x yy b yy b yy", 12, 14},
        {"aaa", 0, "a", "", true, true, false, 3, "", -1, -1},                  // every hit, not just the first
        {"ab ab", 0, "ab", "abab", true, true, false, 2, "abab abab", 5, 9},    // the replacement holds the search text
        {"foo", 0, "o", "oo", true, true, false, 2, "foooo", 3, 5},
        {"aaaa", 0, "aa", "b", true, true, false, 2, "bb", 1, 2},               // non-overlapping hits
        {"b a b a", 4, "a", "c", true, true, false, 2, "b c b c", 2, 3},        // from the caret, wrapping
        {"b a b a", 4, "a", "c", false, true, false, 2, "b c b c", 6, 7},       // up: the hit after the caret last
        {"cat catalog cat", 3, "cat", "dog", true, true, true, 2, "dog catalog dog", 0, 3},
        {"one\ntwo one\n\none", 0, "one", "1\n", true, true, false, 3, "1\n\ntwo 1\n\n\n1\n", 11, 13},
        {"a\nxa\nxa", 0, "a\nx", "", true, true, false, 2, "a", -1, -1},        // the hits hold line breaks
        {"ONE one", 0, "one", "1", true, false, false, 2, "1 1", 2, 3},
        // letters beyond ASCII in either case, and a stray byte, each hit replaced whole
        {"GRÜßE grüße Grüsse", 0, "grüße", "hi", true, false, false, 2, "hi hi Grüsse", 3, 5},
        {"Zürich caf\xE9 ZÜRICH", 0, "zürich", "Zü", true, false, false, 2, "Zü caf\xE9 Zü", 9, 12},
        {"caf\xE9 CAFÉ", 0, "café", "x", true, false, false, 2, "x x", 2, 3},
        {"caf\xE9 CAFÉ", 0, "café", "x", true, true, false, 1, "x CAFÉ", 0, 1},
        {"none", 0, "zz", "y", true, true, false, 0, "none", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.what + (c.down ? " down" : " up"));
        SetText(c.text, c.caret);
        const std::string with = c.with;
        EXPECT_EQ(ctrl.ReplaceAll(c.what, &with, c.down, c.matchCase, c.wholeWord), c.count);
        EXPECT_EQ(Text(), c.result);
        int s, e;
        ctrl.GetSelection(s, e);
        if (c.selStart >= 0) {
            EXPECT_EQ(s, c.selStart);
            EXPECT_EQ(e, c.selEnd);
            EXPECT_EQ(ctrl.GetCaret(), c.selEnd);
        } else {
            EXPECT_FALSE(ctrl.HasSelection());
        }
        if (!c.count) {
            EXPECT_FALSE(ctrl.CanUndo());
            continue;
        }
        EXPECT_TRUE(ctrl.IsModified());
        ctrl.Undo();
        EXPECT_EQ(Text(), c.text);
        EXPECT_FALSE(ctrl.CanUndo());
        EXPECT_FALSE(ctrl.HasSelection());
        ctrl.Redo();
        EXPECT_EQ(Text(), c.result);
        EXPECT_FALSE(ctrl.CanRedo());
    }
    SetText("abc");
    EXPECT_EQ(ctrl.ReplaceAll("b", nullptr, true, true, false), 0);
}

// more hits than the history holds records, on one line and on many
TEST_F(Search, ReplaceAllOfManyHitsUndoesInOneStep)
{
    struct Case
    {
        int hits;
        const char* piece;
    } cases[] = {{1000, "abc "}, {1000, "abc\n"}, {100000, "abc "}, {100000, "abc\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hits) + " x " + c.piece);
        std::string text = "--";
        for (int i = 0; i < c.hits; ++i)
            text += c.piece;
        SetText(text, 0);
        Type("x"); // an earlier step, which the Replace All must not take back
        const std::string before = Text();
        const std::string with = "\xC3\x84" "BC";
        ASSERT_EQ(ctrl.ReplaceAll("abc", &with, true, true, false), c.hits);
        std::string after = before;
        for (size_t at = after.find("abc"); at != std::string::npos; at = after.find("abc", at + with.size()))
            after.replace(at, 3, with);
        EXPECT_EQ(Text(), after);
        ctrl.Undo();
        EXPECT_EQ(Text(), before);
        ctrl.Redo();
        EXPECT_EQ(Text(), after);
        ctrl.Undo();
        ctrl.Undo();
        EXPECT_EQ(Text(), text);
    }
}

// breakpoints and other markers on lines after the hits stay with their text
// when the replacements add or take away line breaks, through Undo and Redo
TEST_F(Search, ReplaceAllMovesMarkersWithTheirLines)
{
    struct Case
    {
        const char* what;
        const char* with;
        int line, type;  // the marker, on "end"
        int lineAfter;
    } cases[] = {
        {"a", "x\ny", 4, CEditMarker::kBreakpoint, 6},
        {"a", "x\ny\n", 4, 2, 8},
        {"a\n", "z", 4, CEditMarker::kBreakpoint, 2},
        {"b", "c", 4, CEditMarker::kBreakpoint, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " -> " + c.with);
        SetText("a\nb\na\nb\nend\n", 0);
        ctrl.RemoveAllMarkers();
        ctrl.ToggleMarker(c.line, c.type);
        const std::string with = c.with;
        ASSERT_EQ(ctrl.ReplaceAll(c.what, &with, true, true, false), 2);
        auto markerLine = [&] {
            for (const auto& m : ctrl.Markers())
                if (m->m_nType == c.type)
                    return m->m_nLine;
            return -1;
        };
        EXPECT_EQ(markerLine(), c.lineAfter);
        EXPECT_EQ(ctrl.LineFromOffset(int(Text().find("end"))), c.lineAfter);
        ctrl.Undo();
        EXPECT_EQ(markerLine(), c.line);
        ctrl.Redo();
        EXPECT_EQ(markerLine(), c.lineAfter);
    }
}

// the horizontal range reaches a line that Replace All, its Undo or its Redo
// made longer: End puts the caret inside the text area
TEST_F(Search, ReplaceAllWidensTheHorizontalRange)
{
    SetText("x\nshort", 0);
    const std::string with(300, 'w');
    ASSERT_EQ(ctrl.ReplaceAll("x", &with, true, true, false), 1);
    ASSERT_EQ(Text(), with + "\nshort");
    auto endInView = [&] {
        ctrl.SelectRange(-1, -1);
        ctrl.SetCaretOffset(0, true, false);
        ctrl.MoveLineEnd();
        EXPECT_EQ(ctrl.GetCaret(), 300);
        EXPECT_LE(ctrl.GetCaretPoint().x, ctrl.GetTextRect().right);
        EXPECT_GE(ctrl.GetCaretPoint().x, ctrl.GetTextRect().left);
    };
    endInView();
    ctrl.Undo();
    ctrl.Redo();
    endInView();
    SetText(std::string(300, 'w') + "\nshort", 0);
    const std::string x = "x";
    ASSERT_EQ(ctrl.ReplaceAll(with, &x, true, true, false), 1);
    ctrl.Undo();
    endInView();
}

// Outline regions end where a deletion and an insertion per hit put them, and
// where undoing those edits puts them again.
TEST_F(Search, ReplaceAllMovesOutlineRegionsAsEditsDo)
{
    struct Case
    {
        const char* text;
        int start, end, header; // the region
        const char* what;
        const char* with;
    } cases[] = {
        {"a {a\na} a\n", 2, 7, 0, "a", "bb"},       // hits before, inside and after
        {"f(a) a\nend a", 4, 10, 4, "a", ""},         // in its header
        {"x {a} y {a}", 2, 4, 0, "{a}", "z"},         // a hit holds the whole region
        {"ab{c}\nab{c}", 2, 4, 0, "b{", "Q\n"},       // a hit cuts its start
        {"a{cb}a{cb}", 1, 4, 0, "b}", "_"},           // and its end
    };
    auto regions = [](const CEditCtrl& c) {
        std::vector<std::array<int, 3>> out;
        for (const auto& n : c.m_OutlineRoot.Children())
            out.push_back({n->m_nStart, n->m_nEnd, n->m_nHeaderLength});
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.what);
        const std::string with = c.with;
        SetText(c.text, 0);
        ctrl.m_bOutlining = true;
        ctrl.DeleteAllRegions();
        ctrl.AddOutlineRegion(c.start, c.end, c.header, true, "...");
        // the same edits one by one, last hit first
        TestCtrl edits;
        edits.Create(&sink, &measurer, EcRect{0, 0, kLeft + 80 * kCharW, 20 * kLineH});
        edits.SetWindowText(c.text);
        edits.m_bOutlining = true;
        edits.AddOutlineRegion(c.start, c.end, c.header, true, "...");
        std::vector<int> hits;
        for (size_t at = std::string(c.text).find(c.what); at != std::string::npos;
             at = std::string(c.text).find(c.what, at + std::strlen(c.what)))
            hits.push_back(int(at));
        for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
            edits.DeleteRange(*it, *it + int(std::strlen(c.what)), false);
            edits.InsertText(with, *it, false);
        }
        ASSERT_EQ(ctrl.ReplaceAll(c.what, &with, true, true, false), int(hits.size()));
        ASSERT_EQ(Text(), edits.GetText());
        EXPECT_EQ(regions(ctrl), regions(edits));
        EXPECT_EQ(ctrl.CountHiddenLines(), edits.CountHiddenLines());
        ctrl.Undo();
        for (size_t i = 0; i < 2 * hits.size(); ++i)
            edits.Undo();
        ASSERT_EQ(Text(), c.text);
        EXPECT_EQ(regions(ctrl), regions(edits));
        ctrl.Redo();
        for (size_t i = 0; i < 2 * hits.size(); ++i)
            edits.Redo();
        ASSERT_EQ(Text(), edits.GetText());
        EXPECT_EQ(regions(ctrl), regions(edits));
    }
}

} // namespace
} // namespace edtest
