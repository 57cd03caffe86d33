/*
 * Supplies fakes for the control's measurer, sink and clipboard, a control subclass that records
 * refusal codes and exposes internal counters, and a gtest fixture that wires them together. SetUp
 * creates the control over the fixed measurer and the recording sink, then attaches the clipboard.
 * Tests set text through SetText, which also clears the recorded errors, so LastError reflects
 * only the calls made after it. Geometry comes from kCharW, kLineH and kLeft, and At turns a
 * column and a line into a client point.
 */
#pragma once
// A window-free edit control for tests: fixed-pitch font (8 x 15 px, line
// height 16), a 20 px marker margin and a text area of 80 columns x 20 lines.

#include "editor/editctrl/CodePage.h"
#include "editor/editctrl/EditCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace edtest {

constexpr int kCharW = 8;
constexpr int kLineH = 16;
constexpr int kLeft = 20; // marker margin

class FixedMeasurer : public IEditMeasurer
{
public:
    int FontHeight() const override { return 15; }
    int MaxCharWidth() const override { return kCharW; }
    int AveCharWidth() const override { return kCharW; }
    // Every character is kCharW wide, so column n starts at kLeft + n * 8 px in the text area.
    int CharWidth(char32_t) const override { return kCharW; }
};

class RecordingSink : public IEditSink
{
public:
    // Keeps each rectangle so a test can tell whether the whole text rect was repainted or only
    // strips about one line high.
    void Invalidate(const EcRect& r) override
    {
        ++invalidations;
        rects.push_back(r);
    }
    // The arrays are indexed by bar and hold two bars, so bar must be 0 or 1; tests read barMax[0]
    // - barPage[0] as the last horizontal scroll position.
    void SetScrollBar(int bar, int max, int page, int pos) override
    {
        barMax[bar] = max;
        barPage[bar] = page;
        barPos[bar] = pos;
    }
    void SetScrollPos(int bar, int pos) override { barPos[bar] = pos; }
    // Only the width is kept; the overwrite test reads it to see the caret widen to kCharW.
    void CreateCaret(int w, int, bool) override { caretWidth = w; }
    void DestroyCaret() override {}
    void ShowCaret(bool) override {}
    void SetCaretPos(EcPoint p) override { caret = p; }
    void EditChanged() override { ++changes; }

    int invalidations = 0;
    std::vector<EcRect> rects; // every repaint request, in order
    int changes = 0;
    int barMax[2] = {0, 0};
    int barPage[2] = {0, 0};
    int barPos[2] = {0, 0};
    int caretWidth = 0;
    EcPoint caret;
};

class FakeClipboard : public IEditClipboard
{
public:
    // With fail set, SetText returns false and leaves the previous contents, which lets Cut and
    // Copy refusals be tested.
    bool SetText(const std::string& bytes, bool column) override
    {
        if (fail)
            return false;
        text = bytes;
        columnFormat = column;
        has = true;
        return true;
    }
    bool HasText() const override { return has; }
    bool GetText(std::string& bytes, bool& column) const override
    {
        // Reports no text until the first successful SetText, so a fresh fixture's Paste finds
        // nothing to paste.
        if (!has)
            return false;
        bytes = text;
        column = columnFormat;
        return true;
    }
    std::string text;
    bool has = false;
    bool columnFormat = false;
    bool fail = false;
};

// Records every refusal code.
class TestCtrl : public CEditCtrl
{
public:
    void OnError(unsigned code) override { errors.push_back(code); }
    // The refuse flags let a test veto a change before the base class's own check runs.
    int CanInsert(const std::string& text, int offset) override
    {
        return refuseInserts ? 0 : CEditCtrl::CanInsert(text, offset);
    }
    int CanDelete(int offset, const std::string& text) override
    {
        return refuseDeletes ? 0 : CEditCtrl::CanDelete(offset, text);
    }
    unsigned LastError() const { return errors.empty() ? 0u : errors.back(); }
    int FirstLineOffset() const { return m_nFirstLineOffset; }
    int LineCountMember() const { return m_nLineCount; }
    // the steps one Undo at a time would take back: runs of chained records
    int UndoSteps() const
    {
        // Counts records below m_posUndo that are unchained, plus the top one; chain flags true,
        // true, false give 1 step, and false, true give 2.
        int steps = 0;
        for (int i = 0; i < m_posUndo; ++i)
            if (!m_lstUndo[size_t(i)]->chain || i == m_posUndo - 1)
                ++steps;
        return steps;
    }
    std::vector<unsigned> errors;
    bool refuseInserts = false;
    bool refuseDeletes = false;
};

class EditFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctrl.SetOverwrite(false);
        // The text area is 80 columns wide after the 20 px margin and 20 lines tall.
        ctrl.Create(&sink, &measurer, EcRect{0, 0, kLeft + 80 * kCharW, 20 * kLineH});
        ctrl.SetClipboard(&clipboard);
    }
    void TearDown() override { ctrl.SetOverwrite(false); }

    void SetText(const std::string& text, int caret = 0)
    {
        ctrl.SetWindowText(text);
        // SetWantedColumn after placing the caret makes vertical moves start from that column.
        ctrl.SetCaretOffset(caret, true, false);
        ctrl.SetWantedColumn();
        ctrl.errors.clear();
    }
    // types text as the keyboard would: a key down (virtual-key code), then the character
    void Type(const std::string& text)
    {
        for (char c : text) {
            // Lower-case letters become upper-case virtual keys, '\n' becomes 13 and ';' becomes
            // 186; any other byte is its own code.
            unsigned vk = static_cast<unsigned char>(c);
            if (c >= 'a' && c <= 'z')
                vk = unsigned(c - 'a' + 'A');
            else if (c == '\n')
                vk = 13;
            else if (c == ';')
                vk = 186;
            ctrl.NoteKeyDown(vk);
            ctrl.InsertChar(c);
        }
    }
    const std::string& Text() const { return ctrl.GetText(); }
    // Used against LineCountMember, which should always equal the number of "\n" bytes.
    static int NewlineCount(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }
    // client point of a column on a visible line
    static EcPoint At(int column, int line, int dx = 0) { return {kLeft + column * kCharW + dx, line * kLineH + 5}; }

    FixedMeasurer measurer;
    RecordingSink sink;
    FakeClipboard clipboard;
    TestCtrl ctrl;
};

} // namespace edtest
