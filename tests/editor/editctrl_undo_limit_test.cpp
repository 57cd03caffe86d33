// The undo limit: when the history holds more records than the limit, the
// oldest whole edit goes, never part of one, so that Undo all the way back
// ends on a text that existed.
#include "editctrl_fixture.h"

#include "platform/VirtualKeys.h"

#include <functional>

namespace edtest {
namespace {

namespace vk = platform::vk; // a bare kLeft is the fixture's margin

using UndoLimit = EditFixture;

// A first edit as the user makes it over the selected "a" or "b" of "abc",
// then one-record edits (Enter at the end) until the history holds one record
// over the limit, the text saved after the first of them; then Undo until
// nothing is left and Redo all the way.
TEST_F(UndoLimit, DropsTheOldestEditWhole)
{
    auto key = [&](unsigned code, bool control = false) { ctrl.OnKeyDown(code, false, control); };
    auto typeX = [&] {
        ctrl.NoteKeyDown('X');
        ctrl.OnChar(U'X');
    };
    struct Case
    {
        const char* name;
        std::function<void()> first;
        const char* with;     // what takes the selection's place
        bool over = true;     // false: put in at the selection's start, the selection kept
    } cases[] = {
        {"typing over a selection", typeX, "X"},
        {"Paste over a selection",
         [&] {
             clipboard.SetText("PQ", false);
             ctrl.Paste();
         },
         "PQ"},
        {"Paste of lines over a selection",
         [&] {
             clipboard.SetText("P\r\nQ\r\n", false);
             ctrl.Paste();
         },
         "P\nQ\n"},
        {"Enter over a selection", [&] { key(vk::kReturn); }, "\n"},
        {"Tab over a selection", [&] { key(vk::kTab); }, "\t"},
        {"Replace",
         [&] {
             const std::string with = "R";
             ctrl.Replace(ctrl.GetSelectedText(), &with, true, true, false);
         },
         "R"},
        {"typing without a selection (one record)",
         [&] {
             key(vk::kLeft);
             typeX();
         },
         "X", false},
    };
    // a row stops at its first fault, the others still run
    auto run = [&](const Case& c, int from, int limit) {
        ctrl.m_nUndoLimit = limit;
        ctrl.m_nIndentWidth = ctrl.m_nTabWidth = 4;
        SetText("abc", 0);
        ctrl.SelectRange(from, from + 1, true);
        c.first();
        ASSERT_EQ(Text(), std::string("abc").replace(size_t(from), c.over ? 1 : 0, c.with));
        std::vector<std::string> texts{Text()}; // after the first edit, then after each Enter
        const int enters = limit + 1 - ctrl.GetUndoCount();
        const int saved = 1; // after the first Enter
        for (int i = 1; i <= enters; ++i) {
            key(vk::kEnd, true);
            key(vk::kReturn);
            texts.push_back(Text());
            if (i == saved)
                ctrl.MarkSaved();
        }
        EXPECT_LE(ctrl.GetUndoCount(), limit);
        // one whole edit per Undo, back to the text after the first edit
        int at = int(texts.size()) - 1;
        while (ctrl.CanUndo()) {
            ASSERT_EQ(ctrl.Undo(), 1);
            --at;
            ASSERT_GE(at, 0) << "Undo went past the first edit, to " << testing::PrintToString(Text());
            ASSERT_EQ(Text(), texts[size_t(at)]) << "a text that never existed";
            EXPECT_EQ(ctrl.IsModified(), at != saved) << at;
        }
        EXPECT_EQ(at, 0) << "the first edit goes whole, the Enters stay";
        EXPECT_TRUE(ctrl.IsModified()) << "the text as loaded is out of reach";
        while (ctrl.CanRedo())
            ASSERT_EQ(ctrl.Redo(), 1);
        EXPECT_EQ(Text(), texts.back());
        EXPECT_TRUE(ctrl.IsModified());
    };
    for (const int from : {0, 1}) {
        for (const int limit : {4, CEditCtrl::kUndoLimit}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(from) + ", limit " + std::to_string(limit));
                run(c, from, limit);
            }
        }
        // a limit of 1 keeps the newest edit whole
        ctrl.m_nUndoLimit = 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(from) + ", limit 1");
            SetText("abc", 0);
            ctrl.SelectRange(from, from + 1, true);
            c.first();
            ctrl.Undo();
            EXPECT_EQ(Text(), "abc");
            EXPECT_FALSE(ctrl.IsModified());
            ctrl.Redo();
            EXPECT_EQ(Text(), std::string("abc").replace(size_t(from), c.over ? 1 : 0, c.with));
        }
    }
}

// Saved right after a step the limit then drops: Undo all the way back ends
// on the saved text, which is unmodified there and only there.
TEST_F(UndoLimit, TheSavedPointAfterADroppedStepStays)
{
    ctrl.m_nUndoLimit = 2;
    SetText("", 0);
    auto enter = [&] { ctrl.OnKeyDown(vk::kReturn, false, false); };
    enter();
    ctrl.MarkSaved(); // as File > Save
    ctrl.SetModified(false);
    enter();
    enter(); // the first Enter goes
    EXPECT_TRUE(ctrl.IsModified());
    ctrl.Undo();
    EXPECT_EQ(Text(), "\n\n");
    EXPECT_TRUE(ctrl.IsModified());
    ctrl.Undo();
    EXPECT_EQ(Text(), "\n");
    EXPECT_FALSE(ctrl.CanUndo());
    EXPECT_FALSE(ctrl.IsModified()) << "the saved text";
    ctrl.Redo();
    EXPECT_TRUE(ctrl.IsModified());
    ctrl.Undo();
    EXPECT_FALSE(ctrl.IsModified());
}

} // namespace
} // namespace edtest
