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

// A first edit as the user makes it over the selected "b" of "abc", then
// one-record edits (Enter at the end) until the history holds one record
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
        const char* after;
    } cases[] = {
        {"typing over a selection", typeX, "aXc"},
        {"Paste over a selection",
         [&] {
             clipboard.SetText("PQ", false);
             ctrl.Paste();
         },
         "aPQc"},
        {"Enter over a selection", [&] { key(vk::kReturn); }, "a\nc"},
        {"Tab over a selection", [&] { key(vk::kTab); }, "a\tc"},
        {"Replace away from the start",
         [&] {
             const std::string with = "R";
             ctrl.Replace("b", &with, true, true, false);
         },
         "aRc"},
        {"typing without a selection (one record)",
         [&] {
             key(vk::kLeft);
             typeX();
         },
         "aXbc"},
    };
    // a row stops at its first fault, the others still run
    auto run = [&](const Case& c, int limit) {
        ctrl.m_nUndoLimit = limit;
        ctrl.m_nIndentWidth = ctrl.m_nTabWidth = 4;
        SetText("abc", 0);
        ctrl.SelectRange(1, 2, true);
        c.first();
        ASSERT_EQ(Text(), c.after);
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
    for (const int limit : {4, CEditCtrl::kUndoLimit}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", limit " + std::to_string(limit));
            run(c, limit);
        }
    }
    // a limit of 1 keeps the newest edit whole
    ctrl.m_nUndoLimit = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", limit 1");
        SetText("abc", 0);
        ctrl.SelectRange(1, 2, true);
        c.first();
        ctrl.Undo();
        EXPECT_EQ(Text(), "abc");
        EXPECT_FALSE(ctrl.IsModified());
        ctrl.Redo();
        EXPECT_EQ(Text(), c.after);
    }
}

} // namespace
} // namespace edtest
