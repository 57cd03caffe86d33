// The horizontal scroll range and the caret's scrolling: both measure a line
// by the measurer's widths, so the caret stays in view on a line of wide
// characters and every edit that lengthens a line widens the range.
#include "tests/editor/editctrl_fixture.h"

#include "platform/VirtualKeys.h"

#include <functional>

namespace edtest {
namespace {

namespace vk = platform::vk;

// An 8 px font whose CJK characters come out `wide` px wide.
class WideMeasurer : public FixedMeasurer
{
public:
    explicit WideMeasurer(int wide) : wide(wide) {}
    int CharWidth(char32_t c) const override { return c >= 0x2E80 ? wide : kCharW; }
    int wide;
};

struct WideView {
    explicit WideView(int wide) : measurer(wide)
    {
        ctrl.SetOverwrite(false);
        ctrl.Create(&sink, &measurer, EcRect{0, 0, kLeft + 80 * kCharW, 20 * kLineH});
    }
    bool CaretInView() const
    {
        return ctrl.GetTextRect().Contains(ctrl.GetCaretPoint()) && sink.caret == ctrl.GetCaretPoint();
    }
    WideMeasurer measurer;
    RecordingSink sink;
    TestCtrl ctrl;
};

std::string WideLine(int n)
{
    std::string s = "-- ";
    for (int i = 0; i < n; ++i)
        s += "\xE6\x97\xA5"; // U+65E5
    return s + " END";
}

TEST(WideCharacters, CaretAndScrollRangeReachTheLineEnd)
{
    for (const int wide : {16, 12, 20}) {
        for (const int n : {100, 1000, 100000}) {
            SCOPED_TRACE("wide " + std::to_string(wide) + " px, " + std::to_string(n) + " characters");
            WideView v(wide);
            const std::string line = WideLine(n);
            const std::string text = "x\n" + line;
            v.ctrl.SetWindowText(text);
            const int start = 2, end = int(text.size());

            v.ctrl.SetCaretOffset(start, true, false);
            v.ctrl.OnKeyDown(vk::kEnd, false, false);
            EXPECT_EQ(v.ctrl.GetCaret(), end);
            EXPECT_TRUE(v.CaretInView()) << "End: x " << v.ctrl.GetCaretPoint().x;

            v.ctrl.OnKeyDown(vk::kHome, false, true);
            ASSERT_EQ(v.ctrl.Find("END", true, true, true), 1);
            EXPECT_EQ(v.ctrl.GetSelectedText(), "END");
            EXPECT_TRUE(v.CaretInView()) << "Find: x " << v.ctrl.GetCaretPoint().x;

            v.ctrl.OnKeyDown(vk::kEnd, false, false);
            v.ctrl.OnChar('Q');
            v.ctrl.OnChar('Q');
            EXPECT_EQ(v.ctrl.GetText(), text + "QQ");
            EXPECT_TRUE(v.CaretInView()) << "typed: x " << v.ctrl.GetCaretPoint().x;

            v.ctrl.OnKeyDown(vk::kHome, false, true);
            v.ctrl.OnKeyDown(vk::kEnd, false, true);
            EXPECT_EQ(v.ctrl.GetCaret(), end + 2);
            EXPECT_TRUE(v.CaretInView()) << "Ctrl+End: x " << v.ctrl.GetCaretPoint().x;

            // the scroll bar's last page shows the line's end
            v.ctrl.Scroll(0, 4, v.sink.barMax[0] - v.sink.barPage[0]);
            const int lineEnd = v.ctrl.GetTabbedTextExtent(v.ctrl.GetText().data() + start, end + 2 - start);
            const int x = lineEnd - v.ctrl.GetFirstColumn() * kCharW;
            EXPECT_GE(x, 0);
            EXPECT_LE(x, v.ctrl.GetTextRect().Width());
        }
    }
}

// Lines measured again as wider characters come in: typed over narrower ones
// of as many bytes, in a new font, or fewer bytes wider than a longer ASCII line.
TEST(WideCharacters, LinesGrowWiderWithoutGrowingLonger)
{
    const std::string euro = "\xE2\x82\xAC"; // narrow, three bytes as U+65E5
    struct Row {
        const char* name;
        int wide;
        std::function<void(WideView&)> edit;
    } rows[] = {
        {"typed over", 16, [&](WideView& v) {
             std::string line;
             for (int i = 0; i < 300; ++i)
                 line += euro;
             v.ctrl.SetWindowText("x\n" + line);
             v.ctrl.SetCaretOffset(2, true, false);
             v.ctrl.SetOverwrite(true);
             for (int i = 0; i < 300; ++i)
                 v.ctrl.OnChar(U'\u65E5');
             v.ctrl.SetOverwrite(false);
         }},
        {"new font", 16, [&](WideView& v) {
             v.ctrl.SetWindowText("x\n" + WideLine(300));
             v.measurer.wide = 24;
             v.ctrl.RecalcFontMetrics();
         }},
        {"typed after a longer ASCII line", 30, [&](WideView& v) {
             v.ctrl.SetWindowText(std::string(1000, 'w') + "\n");
             v.ctrl.SetCaretOffset(1001, true, false);
             for (int i = 0; i < 300; ++i) // 900 bytes, 9000 px
                 v.ctrl.OnChar(U'\u65E5');
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WideView v(row.wide);
        row.edit(v);
        v.ctrl.SetCaretOffset(v.ctrl.GetTextLength(), true, false);
        v.ctrl.OnKeyDown(vk::kHome, false, false);
        v.ctrl.OnKeyDown(vk::kEnd, false, false);
        EXPECT_EQ(v.ctrl.GetCaret(), v.ctrl.GetTextLength());
        EXPECT_TRUE(v.CaretInView()) << "x " << v.ctrl.GetCaretPoint().x;
    }
}

// A line of 300 characters made by each edit: End on it puts the caret in view.
TEST_F(EditFixture, EveryEditThatLengthensALineWidensTheRange)
{
    const std::string longer(300, 'w');
    struct Row {
        const char* name;
        std::function<void()> edit;
    } rows[] = {
        {"typing", [&] { for (char c : longer) ctrl.OnChar(c); }},
        {"paste", [&] { clipboard.SetText(longer, false); ctrl.Paste(); }},
        {"column paste", [&] { clipboard.SetText(longer + "\n" + longer, true); ctrl.Paste(); }},
        {"drop", [&] { ctrl.OnDrop(longer, false, 1, At(2, 0)); }},
        {"column drop", [&] { ctrl.OnDrop(longer + "\n" + longer, true, 1, At(1, 0)); }},
        {"replace", [&] { ctrl.Replace("ab", &longer, true, true, false); }},
        // the range is measured again for a new font, so the undone or redone
        // line is the only long one
        {"undo", [&] {
             ctrl.SetWindowText(longer + "\ncd");
             ctrl.SelectRange(0, 300);
             ctrl.DeleteSelection(true, false, false);
             ctrl.RecalcFontMetrics();
             ctrl.Undo();
         }},
        {"redo", [&] {
             clipboard.SetText(longer, false);
             ctrl.Paste();
             ctrl.Undo();
             ctrl.RecalcFontMetrics();
             ctrl.Redo();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetText("ab\ncd", 2);
        row.edit();
        ASSERT_GE(ctrl.LineEndOf(0), 300);
        ctrl.SetCaretOffset(0, true, false);
        ctrl.OnKeyDown(vk::kEnd, false, false);
        EXPECT_EQ(ctrl.GetCaret(), ctrl.LineEndOf(0));
        EXPECT_TRUE(ctrl.GetTextRect().Contains(ctrl.GetCaretPoint())) << "x " << ctrl.GetCaretPoint().x;
    }
}

// The margin holds the last line's number (never less than asked) and the
// text moves with it as lines come and go.
TEST_F(EditFixture, LineNumberMarginHoldsTheLastNumber)
{
    ctrl.ShowLineNumbers(true, 45);
    auto digits = [](int n) { return int(std::to_string(n).size()); };
    auto holds = [&](int lines) {
        SCOPED_TRACE(lines);
        EXPECT_EQ(ctrl.GetLineCount(), lines);
        EXPECT_GE(ctrl.m_nLineNumberWidth, 45);
        EXPECT_GE(ctrl.m_nLineNumberWidth - 3, digits(lines) * kCharW);
        EXPECT_LE(ctrl.m_nLineNumberWidth, std::max(45, digits(lines) * kCharW + 8));
        EXPECT_EQ(ctrl.GetTextRect().left, kLeft + ctrl.m_nLineNumberWidth);
    };
    for (const int lines : {9999, 10000, 1000000}) {
        SetText(std::string(size_t(lines - 1), '\n'));
        holds(lines);
    }
    // the digits change by typing, deleting, Undo and Redo
    SetText(std::string(99998, '\n'), 99998);
    holds(99999);
    ctrl.OnKeyDown(vk::kReturn, false, false);
    holds(100000);
    ctrl.OnKeyDown(vk::kBack, false, false);
    holds(99999);
    ctrl.Undo();
    holds(100000);
    ctrl.Undo();
    holds(99999);
    ctrl.Redo();
    holds(100000);
    ctrl.SelectRange(0, ctrl.GetTextLength());
    ctrl.DeleteSelection(true, false, false);
    holds(1);
}

// Digits of 10 px: from 10 000 lines on the number needs more than the 45 px
// asked, one more digit's width for each tenfold.
TEST(LineNumberMargin, GrowsWithWideDigits)
{
    struct WideDigits : FixedMeasurer
    {
        int CharWidth(char32_t c) const override { return c >= U'0' && c <= U'9' ? 10 : kCharW; }
    } measurer;
    RecordingSink sink;
    TestCtrl ctrl;
    ctrl.Create(&sink, &measurer, EcRect{0, 0, kLeft + 80 * kCharW, 20 * kLineH});
    ctrl.ShowLineNumbers(true, 45);
    for (const int lines : {9999, 10000, 100000}) {
        SCOPED_TRACE(lines);
        ctrl.SetWindowText(std::string(size_t(lines - 1), '\n'));
        const int digits = int(std::to_string(lines).size());
        EXPECT_GE(ctrl.m_nLineNumberWidth - 3, digits * 10);
        EXPECT_LE(ctrl.m_nLineNumberWidth, std::max(45, digits * 10 + 8));
        EXPECT_EQ(ctrl.GetTextRect().left, kLeft + ctrl.m_nLineNumberWidth);
    }
}

} // namespace
} // namespace edtest
