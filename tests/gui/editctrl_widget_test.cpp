// The edit control's window under a display: keys, mouse, wheel, painting,
// printing and the clipboard.
#include "editor/editctrl/EditCtrl.h"
#include "editor/editctrl/widget/EditCtrlWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <set>
#include <vector>
#include <string>

namespace {

// Each test gets its own CEditCtrl and a window laid out with a QLineEdit above the edit widget,
// so the window holds a second widget that can take the focus.
class WidgetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Typing starts in insert mode; the UTF-8 typing test toggles overwrite with the Insert
        // key from this state.
        ctrl.SetOverwrite(false);
        window = std::make_unique<QWidget>();
        // The layout, the line edit and the edit widget are all children of the window, so
        // resetting the window deletes them; other and widget are borrowed pointers, not owners.
        auto* layout = new QVBoxLayout(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(other);
        widget = new CEditCtrlWidget(ctrl, window.get());
        layout->addWidget(widget);
        // A fixed monospace font at 13 px keeps character width and line height the same from run
        // to run, which the pixel positions in the tests depend on.
        QFont font("DejaVu Sans Mono");
        font.setPixelSize(13);
        widget->SetEditFont(font);
        // Black text on white lets the pixel tests tell ink from background with plain thresholds
        // such as qRed below 250 or qGray below 160.
        ctrl.m_crText = 0x000000;
        ctrl.m_crBack = 0xFFFFFF;
        window->resize(480, 360);
        window->show();
        // An ASSERT in SetUp ends SetUp only; gtest then skips the test body because a fatal
        // failure was recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        widget->setFocus();
        QApplication::processEvents();
    }
    // The window and its widget, which refers to ctrl, go first; ctrl is declared before window,
    // so member destruction would keep this order even without TearDown.
    void TearDown() override { window.reset(); }

    // Replaces the text, puts the caret at the given byte offset, then sets the wanted column from
    // that caret, so each test starts from a known caret.
    void SetText(const std::string& text, int caret = 0)
    {
        ctrl.SetWindowText(text);
        ctrl.SetCaretOffset(caret, true, true);
        ctrl.SetWantedColumn();
    }
    QImage Grab()
    {
        // Repaints synchronously before grabbing so the image shows the core's current state; the
        // RGB32 conversion makes pixel() and whole-image comparisons independent of the grab's
        // format.
        widget->viewport()->repaint();
        return widget->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QPoint CharPoint(int column, int line) const
    {
        return {ctrl.GetTextRect().left + column * ctrl.GetCharWidth() + 2,
                line * ctrl.GetLineHeight() + ctrl.GetLineHeight() / 2};
    }
    static std::string Lines(int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    }
    // a left press on the first line, then the mouse below the window: the
    // selection follows it by auto-scrolling
    QPoint StartDragBelow()
    {
        // The widget asks this function for the held buttons, so auto-scroll ticks see the left
        // button as still down after the press.
        widget->SetMouseButtons([] { return Qt::MouseButtons(Qt::LeftButton); });
        QTest::mousePress(widget->viewport(), Qt::LeftButton, Qt::NoModifier, CharPoint(0, 0));
        // A point 20 px below the viewport; the cursor function reports it to each auto-scroll
        // tick, since no real mouse moves.
        const QPoint below(60, widget->viewport()->height() + 20);
        widget->SetCursorPosition([below] { return below; });
        QMouseEvent move(QEvent::MouseMove, below, widget->viewport()->mapToGlobal(below), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &move);
        // EXPECT rather than ASSERT, because an ASSERT would only return from this helper and the
        // caller would still go on.
        EXPECT_TRUE(widget->AutoScrolling());
        return below;
    }
    void Wheel(int delta)
    {
        const QPointF at(50, 50);
        // A pure vertical angle delta in eighths of a degree: 120 is one notch, negative scrolls
        // down.
        QWheelEvent e(at, widget->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget->viewport(), &e);
    }

    CEditCtrl ctrl;
    std::unique_ptr<QWidget> window;
    QLineEdit* other = nullptr;
    CEditCtrlWidget* widget = nullptr;
};

} // namespace

TEST_F(WidgetFixture, KeysThroughTheKeyTable)
{
    // From caret 6, Shift+End extends to offset 11 and Shift+Home then goes to the first
    // non-blank, offset 4, with the anchor still at 6, so the selection is 4 to 6.
    SetText("    abc def", 6);
    QTest::keyClick(widget, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(widget, Qt::Key_Home, Qt::ShiftModifier);
    int a, b;
    ctrl.GetSelection(a, b);
    EXPECT_EQ(std::min(a, b), 4);
    EXPECT_EQ(std::max(a, b), 6);

    SetText("abc\ndefgh\nij", 5);
    ctrl.SelectRange(5, 8);
    QTest::keyClick(widget, Qt::Key_Left);
    EXPECT_EQ(ctrl.GetCaret(), 5);
    ctrl.SelectRange(5, 8);
    QTest::keyClick(widget, Qt::Key_Up);
    EXPECT_EQ(ctrl.GetCaretLine(), 0);

    // keypad Enter is Return
    SetText("", 0);
    // The keypad's Enter key must insert the same newline as Return.
    QTest::keyClicks(widget, "ab");
    QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(ctrl.GetText(), "ab\n");
}

TEST_F(WidgetFixture, TypedCharactersArriveAsUtf8InInsertAndOverwrite)
{
    struct Case {
        const char* name;
        QString typed;
        std::string bytes;
    } cases[] = {
        {"u umlaut", QString::fromUtf8("\xC3\xBC"), "\xC3\xBC"},
        {"euro", QString::fromUtf8("\xE2\x82\xAC"), "\xE2\x82\xAC"},
        {"CJK", QString::fromUtf8("\xE6\x97\xA5"), "\xE6\x97\xA5"},
        {"emoji", QString::fromUtf8("\xF0\x9F\x9A\x82"), "\xF0\x9F\x9A\x82"},
    };
    for (const Case& c : cases) {
        for (const bool overwrite : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (overwrite ? " overwrite" : " insert"));
            // typed over a character of each kind, and before the line end
            SetText("a\xE6\x9C\xAC" "b\xE9", 1);
            // Turned on for this case and off again after it, so the next case starts in insert
            // mode once more.
            if (overwrite)
                QTest::keyClick(widget, Qt::Key_Insert);
            // A key event with no key code, only text, as a layout delivers a character with no
            // key of its own; the same event is sent three times.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c.typed);
            QApplication::sendEvent(widget, &press);
            QTest::keyClick(widget, Qt::Key_Right);
            QApplication::sendEvent(widget, &press);
            QApplication::sendEvent(widget, &press);
            if (overwrite)
                QTest::keyClick(widget, Qt::Key_Insert);
            // Insert mode: the character goes in before the multi-byte character, Right steps over
            // that whole character, and two more go in before "b". Overwrite mode: the first
            // replaces the whole multi-byte character, Right steps over "b", the second replaces
            // the single byte after it and the third is added at the line end.
            EXPECT_EQ(ctrl.GetText(), overwrite ? "a" + c.bytes + "b" + c.bytes + c.bytes
                                                : "a" + c.bytes + "\xE6\x9C\xAC" + c.bytes + c.bytes + "b\xE9");
        }
    }
}

TEST_F(WidgetFixture, AUtf8CharacterShowsAsTheSameLatin1ByteDoes)
{
    // The two texts differ only where the first holds UTF-8 sequences and the second single bytes;
    // equal images mean each sequence takes one cell and draws what the byte draws.
    SetText("x\xC3\xA9y \xE2\x82\xAC=\x80");
    const QImage utf8 = Grab();
    SetText("x\xE9y \x80=\x80");
    EXPECT_EQ(Grab(), utf8); // one cell each, the same glyph
}

TEST_F(WidgetFixture, TabAndEscStayInTheControl)
{
    SetText("ab", 1);
    ctrl.SelectRange(0, 1);
    // Escape drops the selection and the focus stays in the widget.
    QTest::keyClick(widget, Qt::Key_Escape);
    EXPECT_EQ(window->focusWidget(), widget);
    EXPECT_FALSE(ctrl.HasSelection());
    // The selection is gone, so Tab inserts a tab at caret 1, giving "a\tb", and does not move the
    // focus to the next widget.
    QTest::keyClick(widget, Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), widget);
    EXPECT_EQ(ctrl.GetText(), "a\tb");
    // With the caret at 2 after the tab, Shift+Tab moves it back to 1 instead of moving the focus
    // backwards.
    QTest::keyClick(widget, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window->focusWidget(), widget);
    EXPECT_EQ(ctrl.GetCaret(), 1); // Shift+Tab steps back over the tab
}

TEST_F(WidgetFixture, BackspaceAtStartWithSelection)
{
    SetText("abcdef", 0);
    ctrl.SelectRange(0, 3, true);
    // Backspace at offset 0 has nothing before it to delete, yet with a selection it removes the
    // three selected bytes.
    QTest::keyClick(widget, Qt::Key_Backspace);
    EXPECT_EQ(ctrl.GetText(), "def");
    EXPECT_EQ(ctrl.GetCaret(), 0);
}

TEST_F(WidgetFixture, WheelScrollsLinesOnlyWhenNeeded)
{
    SetText("one\ntwo");
    // Three notches down on two lines, which fit in the view, leave the first line at 0; on 200
    // lines the same wheel moves it by 3, one line per notch here.
    Wheel(-360);
    EXPECT_EQ(ctrl.GetFirstLine(), 0);
    SetText(Lines(200));
    Wheel(-360);
    EXPECT_EQ(ctrl.GetFirstLine(), 3);
    // touchpad steps add up
    Wheel(-60);
    EXPECT_EQ(ctrl.GetFirstLine(), 3);
    Wheel(-60);
    EXPECT_EQ(ctrl.GetFirstLine(), 4);
    Wheel(120);
    EXPECT_EQ(ctrl.GetFirstLine(), 3);
    EXPECT_EQ(widget->verticalScrollBar()->value(), 3);
}

TEST_F(WidgetFixture, ScrollBarsFollowTheCoreAndDriveIt)
{
    SetText("short");
    // The vertical bar is off while the text fits and always on once it does not.
    EXPECT_EQ(widget->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    SetText(Lines(200));
    EXPECT_EQ(widget->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(widget->verticalScrollBar()->maximum(), 199);
    // Moving the bar scrolls the core: the bar's value is the core's first line.
    widget->verticalScrollBar()->setValue(50);
    EXPECT_EQ(ctrl.GetFirstLine(), 50);
}

TEST_F(WidgetFixture, DoubleClickOnTwoBlanksSelectsBoth)
{
    SetText("ab  cd");
    // Column 3 is the second of the two blanks; a double-click there selects the run of both
    // blanks, offsets 2 to 4.
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, CharPoint(3, 0));
    int a, b;
    ctrl.GetSelection(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
}

TEST_F(WidgetFixture, ClickPlacesCaretAndDragBelowAutoScrolls)
{
    SetText(Lines(200));
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, CharPoint(2, 1));
    EXPECT_EQ(ctrl.GetCaret(), int(Lines(1).size()) + 2);

    SetText(Lines(200), 0);
    const QPoint below = StartDragBelow();
    // Auto-scroll advances about one line per tick, so waiting for two lines, at most 5 s, shows
    // that the timer is running.
    const int first = ctrl.GetFirstLine();
    // a line a tick (about every 100 ms)
    EXPECT_TRUE(QTest::qWaitFor([&] { return ctrl.GetFirstLine() >= first + 2; }, 5000));
    // Releasing the button stops the timer; the selection stays anchored at the press offset 0 and
    // ends at the caret the scrolling moved.
    QTest::mouseRelease(widget->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_FALSE(widget->AutoScrolling());
    int a, b;
    ctrl.GetSelection(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, ctrl.GetCaret());
    EXPECT_GT(b, 0);
}

TEST_F(WidgetFixture, ALostReleaseOrTheFocusGoingEndsTheDragSelect)
{
    // Once for each way a drag can end without a release reaching the widget: the focus leaving,
    // or the button function reporting no button held.
    for (bool focusGoes : {false, true}) {
        SCOPED_TRACE(focusGoes ? "focus goes" : "release lost");
        SetText(Lines(200), 0);
        widget->setFocus();
        StartDragBelow();
        const int first = ctrl.GetFirstLine();
        // ASSERT because without scrolling the check that it stops proves nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.GetFirstLine() > first; }, 5000));
        if (focusGoes) {
            // a modal box or another window takes the keyboard (sent as the
            // window system delivers it: other programs on the display may
            // hold the activation, so asking for the focus is not certain)
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            // A FocusOut sent straight to the widget must end the auto-scroll.
            QApplication::sendEvent(widget, &out);
        } else {
            // the button came up while another window held the grab
            widget->SetMouseButtons([] { return Qt::MouseButtons(Qt::NoButton); });
        }
        // A tick that sees no button held must end the auto-scroll.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !widget->AutoScrolling(); }, 5000));
        // no tick and no move extends the selection any more
        const int top = ctrl.GetFirstLine(), caret = ctrl.GetCaret();
        // Waiting three timer intervals gives any tick still running time to move the first line
        // or the caret.
        QTest::qWait(3 * int(ctrl.m_nAutoScrollInterval));
        const QPoint back = CharPoint(1, 2);
        // In the focus case the move still reports the left button held; the drag has ended, so it
        // must not extend the selection either.
        QMouseEvent move(QEvent::MouseMove, back, widget->viewport()->mapToGlobal(back), Qt::NoButton,
                         focusGoes ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget->viewport(), &move);
        EXPECT_EQ(ctrl.GetFirstLine(), top);
        EXPECT_EQ(ctrl.GetCaret(), caret);
        // The release-lost case left the function reporting no button, so the next iteration's
        // drag needs it back.
        widget->SetMouseButtons([] { return Qt::MouseButtons(Qt::LeftButton); });
    }
}

TEST_F(WidgetFixture, BreakpointIsRedAndYellowWhenActive)
{
    SetText("a\nb\nc");
    ctrl.ToggleMarker(1, CEditMarker::kBreakpoint);
    const int lh = ctrl.GetLineHeight();
    const QPoint centre(ctrl.m_nMarkerMarginWidth / 2, lh + lh / 2);
    EXPECT_EQ(QColor(Grab().pixel(centre)), QColor(255, 0, 0));
    CEditMarker* marker = nullptr;
    ctrl.FindMarker(1, &marker, CEditMarker::kBreakpoint);
    ASSERT_NE(marker, nullptr);
    // Marking the breakpoint active changes its fill from red to yellow.
    marker->SetActive(1);
    EXPECT_EQ(QColor(Grab().pixel(centre)), QColor(255, 255, 0));
    EXPECT_EQ(QColor(Grab().pixel(centre.x(), lh / 2)), QColor(Grab().pixel(2, lh / 2))); // no marker on line 0
}

TEST_F(WidgetFixture, LineNumbersOfAnyLengthAreDrawn)
{
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(16); // five digits do not fit in 45 px
    widget->SetEditFont(font);
    const QFontMetrics fm(widget->EditFont());
    for (const int lines : {9, 9999, 10000, 1000000}) {
        SCOPED_TRACE(lines);
        // lines - 1 newlines make exactly lines lines, so the last line's number has as many
        // digits as lines.
        SetText(std::string(size_t(lines - 1), '\n'));
        // 45 px is asked for; at 16 px five digits are wider, so for 10000 lines and up the margin
        // must grow past 45 to fit the number with 3 px to spare.
        ctrl.ShowLineNumbers(true, 45);
        // The caret goes to the last line so its number is on screen and the row scanned below is
        // that line.
        ctrl.MoveDocumentEnd();
        const int margin = ctrl.m_nLineNumberWidth;
        EXPECT_GE(margin, 45);
        EXPECT_GE(margin - 3, fm.horizontalAdvance(QString::number(lines)));
        EXPECT_EQ(ctrl.GetTextRect().left, ctrl.m_nMarkerMarginWidth + margin);
        // the last line's number is drawn in the margin, the text area clear of it
        const QImage img = Grab();
        const int lh = ctrl.GetLineHeight(), row = ctrl.GetCaretPoint().y;
        int leftmost = -1;
        // Scans the number margin column by column, up to 3 px before the text, for the first
        // pixel that is not white in the last line's row.
        for (int x = ctrl.m_nMarkerMarginWidth; x < ctrl.GetTextRect().left - 3 && leftmost < 0; ++x)
            for (int y = row; y < row + lh; ++y)
                if (qRed(img.pixel(x, y)) < 250) {
                    leftmost = x;
                    break;
                }
        ASSERT_GE(leftmost, 0) << "no number drawn";
        // The number is right-aligned, so its leftmost ink must start no further left than where
        // the whole number begins, with half a digit's width allowed for the glyph's side bearing.
        EXPECT_LE(leftmost, ctrl.GetTextRect().left - 3 - fm.horizontalAdvance(QString::number(lines)) + fm.horizontalAdvance(QChar(0x30)) / 2);
    }
}

// The horizontal bar pages right until the longest line's end shows, no further.
TEST_F(WidgetFixture, PagingRightStopsWhereTheLongestLineEnds)
{
    // A 300-character line followed by a short one, so only the first decides how far the view can
    // scroll right.
    SetText(std::string(300, 'w') + "\nx");
    QScrollBar* bar = widget->horizontalScrollBar();
    // Far more page steps than needed; processing events between them lets the core answer each
    // one before the next.
    for (int i = 0; i < 100; ++i) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QApplication::processEvents();
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    // The longest line's end in view pixels: its extent minus the pixels scrolled off, first
    // column times character width; it must lie within the text area.
    const int end = ctrl.GetTabbedTextExtent(ctrl.GetText().data(), 300) - ctrl.GetFirstColumn() * ctrl.GetCharWidth();
    EXPECT_GE(end, 0);
    EXPECT_LE(end, ctrl.GetTextRect().Width());
}

// Ctrl+Z takes back a typed word whole, whatever its first letter: a key with
// no code of its own (a letter beyond ASCII) or an input method's text.
TEST_F(WidgetFixture, ATypedWordUndoesWholeWhateverItsLetters)
{
    // Sends both press and release, as a real key does.
    auto key = [&](int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &release);
    };
    // Delivers text the way an input method commits it, with no key event at all.
    auto commit = [&](const QString& text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(widget, &e);
    };
    const QString ue = QString::fromUtf8("\xC3\xBC");
    struct Case {
        const char* name;
        std::function<void()> typeU; // the word's first letter
        std::string word;
    } cases[] = {
        {"u", [&] { key(Qt::Key_U, "u"); }, "uber"},
        {"u umlaut, unknown key", [&] { key(Qt::Key_unknown, ue); }, "\xC3\xBC" "ber"},
        {"u umlaut, no key", [&] { key(0, ue); }, "\xC3\xBC" "ber"},
        {"u umlaut, input method", [&] { commit(ue); }, "\xC3\xBC" "ber"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetText("", 0);
        key(Qt::Key_A, "a");
        key(Qt::Key_Space, " ");
        c.typeU();
        key(Qt::Key_B, "b");
        key(Qt::Key_E, "e");
        key(Qt::Key_R, "r");
        EXPECT_EQ(ctrl.GetText(), "a " + c.word);
        // One Undo must take back the whole word however its first letter arrived; the blank
        // before it comes off as a step of its own with the second Undo.
        ctrl.Undo(); // what Ctrl+Z does
        EXPECT_EQ(ctrl.GetText(), "a ");
        ctrl.Undo();
        EXPECT_EQ(ctrl.GetText(), "a");
    }
    // a word committed by an input method at once undoes as typed keys do
    SetText("", 0);
    key(Qt::Key_A, "a");
    // The whole " ...ber" string arrives in one commit; one Undo leaving "a " shows it is grouped
    // at the blank as typed keys are.
    commit(QString::fromUtf8(" \xC3\xBC" "ber"));
    ctrl.Undo();
    EXPECT_EQ(ctrl.GetText(), "a ");
}

TEST_F(WidgetFixture, LuaSettingsColourAKeyword)
{
    // Loads the Lua colouring settings from the data directory; the text and background colours
    // are set again afterwards so the background stays white for the pixel counts.
    ASSERT_TRUE(ctrl.LoadSettings(std::string(QM_DATA_DIR) + "/Lua/luaedit.xml"));
    ctrl.m_crText = 0x000000;
    ctrl.m_crBack = 0xFFFFFF;
    SetText("while x");
    const QImage img = Grab();
    const int lh = ctrl.GetLineHeight();
    // Counts pixels on the first line between x0 and x1 that pass pred.
    auto count = [&](int x0, int x1, auto pred) {
        int n = 0;
        for (int y = 0; y < lh; ++y)
            for (int x = x0; x < x1; ++x)
                if (pred(QColor(img.pixel(x, y))))
                    ++n;
        return n;
    };
    const int cw = ctrl.GetCharWidth(), left = ctrl.GetTextRect().left + 1;
    auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 80 && c.green() < 80; };
    // "while" covers five cells from the text's left edge and must hold blue ink; "x", at column 6
    // past the blank, must hold none.
    EXPECT_GT(count(left, left + 5 * cw, blue), 5);          // "while" in the keyword colour
    EXPECT_EQ(count(left + 6 * cw, left + 7 * cw, blue), 0); // "x" is not
}

TEST_F(WidgetFixture, PartialRepaintDrawsTextWhereAFullOneDoes)
{
    SetText("local value = 12 -- note\nreturn value");
    const QSize size = widget->viewport()->size();
    QImage full(size, QImage::Format_RGB32), part(size, QImage::Format_RGB32);
    full.fill(Qt::white);
    part.fill(Qt::white);
    // Both paints use the widget's font, so the only difference between the two images is the
    // rectangle painted.
    EditPaintFonts fonts{widget->EditFont(), widget->EditFont(), QFontMetrics(widget->EditFont()).ascent(), {}};
    {
        QPainter p(&full);
        PaintEditCtrl(ctrl, p, QRect(QPoint(0, 0), size), fonts);
    }
    // A 100 px wide rectangle starting 50 px into the text over both lines, cutting through
    // characters; it must come out exactly as in the full paint.
    const QRect right(ctrl.GetTextRect().left + 50, 0, 100, ctrl.GetLineHeight() * 2);
    {
        QPainter p(&part);
        PaintEditCtrl(ctrl, p, right, fonts);
    }
    EXPECT_EQ(full.copy(right), part.copy(right));
}

TEST_F(WidgetFixture, ShortTextPrintsOnePdfPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Prints text to a PDF in the temporary directory, each call overwriting the same file, and
    // returns the page count PrintTo gives back.
    auto pages = [&](const std::string& text) {
        SetText(text);
        const QString path = dir.filePath("out.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        const int printed = widget->PrintTo(printer);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_GT(f.size(), 0);
        return printed;
    };
    const int top = ctrl.GetFirstLine();
    EXPECT_EQ(pages("print me\nsecond line"), 1);
    // 400 lines cannot fit on one page.
    EXPECT_GT(pages(Lines(400)), 1);
    // the screen layout is back
    EXPECT_EQ(ctrl.GetFirstLine(), top);
    // Printing lays the control out for the page; afterwards the first line and the text area's
    // right edge must match the screen again.
    EXPECT_EQ(ctrl.GetTextRect().right, widget->viewport()->width());
}

namespace {

// A printer whose painter calls are recorded: the baselines of the text drawn
// on each page.
class TextRecorder : public QPaintEngine {
public:
    // A paint engine that draws nothing; each text item's baseline y, rounded, goes into the
    // current page's set.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem&) override { pages.back().insert(qRound(p.y())); }
    Type type() const override { return QPaintEngine::User; }
    // Starts with one page; a set keeps one entry per baseline, so each printed line counts once
    // however many text items it takes.
    std::vector<std::set<int>> pages{1};
};

class RecordingPrinter : public QPrinter {
public:
    RecordingPrinter() : QPrinter(QPrinter::HighResolution) {}
    // Returns the recorder so all painting on this printer is recorded; the member is mutable
    // because this override is const.
    QPaintEngine* paintEngine() const override { return &recorder; }
    bool newPage() override
    {
        // Each new page gets an empty set of baselines.
        recorder.pages.emplace_back();
        return true;
    }
    mutable TextRecorder recorder;
};

} // namespace

TEST_F(WidgetFixture, APrintedPageHoldsWholeLinesOnly)
{
    const int lines = 150;
    SetText(Lines(lines));
    // Three page heights, 595 points wide, so the page foot falls at different points within a
    // line.
    for (int height : {800, 813, 829}) { // page heights in points: page breaks at different slices of a line
        SCOPED_TRACE(height);
        RecordingPrinter printer;
        printer.setPageSize(QPageSize(QSizeF(595, height), QPageSize::Point));
        const int printed = widget->PrintTo(printer);
        ASSERT_GT(printed, 1);
        ASSERT_EQ(int(printer.recorder.pages.size()), printed);
        // every line on one page only: a page's last line is not drawn again,
        // cut, at the foot of the page before
        size_t drawn = 0;
        // 150 baselines in total means no line was drawn on two pages, such as cut at one page's
        // foot and drawn again at the next page's top.
        for (const auto& page : printer.recorder.pages)
            drawn += page.size();
        EXPECT_EQ(drawn, size_t(lines));
        // Every page but the last holds as many lines as the first.
        for (size_t i = 0; i + 1 < printer.recorder.pages.size(); ++i)
            EXPECT_EQ(printer.recorder.pages[i].size(), printer.recorder.pages[0].size()) << "page " << i + 1;
    }
}

TEST_F(WidgetFixture, ClipboardRoundTripKeepsANonAsciiByte)
{
    SetText("caf\xE9 ok");
    ctrl.SelectRange(0, 4);
    // Copy puts the byte on the clipboard as the UTF-8 text the test expects.
    ASSERT_TRUE(ctrl.Copy());
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("caf\xC3\xA9"));
    // The caret moves to the end and the selection is dropped, so Paste appends rather than
    // replacing the copied range.
    ctrl.SetCaretOffset(ctrl.GetTextLength(), false, false);
    ctrl.CancelSelection(false, true, false);
    ASSERT_TRUE(ctrl.Paste());
    EXPECT_EQ(ctrl.GetText(), "caf\xE9 ok" "caf\xE9");
}

TEST_F(WidgetFixture, ClipboardCutAndPasteKeepsStrayBytesAndOtherProgramsGetCharacters)
{
    const std::string text = "caf\xE9 \xE2\x82 \xC0\x80 \xED\xA0\x80 Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x9A\x82\nend";
    SetText(text);
    ctrl.SelectRange(0, ctrl.GetTextLength());
    // Cut leaves clipboard text that other programs can read, with the newline as "\r\n"; Paste
    // must then give back the original bytes, including ones that are not valid UTF-8.
    ASSERT_TRUE(ctrl.Cut());
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8("caf\xC3\xA9 \xC3\xA2\xE2\x80\x9A \xC3\x80\xE2\x82\xAC \xC3\xAD\xC2\xA0\xE2\x82\xAC "
                                "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x9A\x82\r\nend"));
    ASSERT_TRUE(ctrl.Paste());
    EXPECT_EQ(ctrl.GetText(), text);

    // text another program put there arrives as UTF-8
    QApplication::clipboard()->setText(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC"));
    // Text another program placed is pasted as its UTF-8 bytes unchanged.
    SetText("");
    ASSERT_TRUE(ctrl.Paste());
    EXPECT_EQ(ctrl.GetText(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC");
}

TEST_F(WidgetFixture, FocusPlacesTheCaretOnItsOffset)
{
    SetText("abc\ndef", 5);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(widget, &out);
    // Losing the focus clears m_bHasFocus, which selects the unfocused selection colours.
    EXPECT_FALSE(ctrl.m_bHasFocus); // the unfocused selection colours
    // The caret moves while the widget has no focus; regaining it must keep offset 2 and draw the
    // caret at that offset's point.
    ctrl.SetCaretOffset(2, false, false);
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(widget, &in);
    EXPECT_TRUE(ctrl.m_bHasFocus);
    EXPECT_EQ(ctrl.GetCaret(), 2); // not the offset kept when the focus went
    EcPoint expected;
    ctrl.PointFromOffset(2, expected);
    EXPECT_EQ(ctrl.GetCaretPoint(), expected);
}

TEST_F(WidgetFixture, ClickOnSelectionWithoutDragDropsIt)
{
    SetText("abcdef ghi");
    ctrl.SelectRange(0, 6);
    // A click inside the selection with no drag drops the selection and puts the caret at the
    // click, offset 2.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, CharPoint(2, 0));
    EXPECT_FALSE(ctrl.HasSelection());
    EXPECT_EQ(ctrl.GetCaret(), 2);
}

TEST_F(WidgetFixture, ToolTipShowsTheWordOrVariable)
{
    SetText("count + other");
    widget->ActivateToolTip(true);
    // A variable list entry "count=3 number" shows in the tip as "count = 3 number".
    ctrl.SetVariableList({"count=3 number"});
    // Sends a tool-tip help event at a point and returns the visible tip's text, or an empty
    // string if none shows.
    auto tipAt = [&](QPoint p) {
        QHelpEvent help(QEvent::ToolTip, p, widget->viewport()->mapToGlobal(p));
        QApplication::sendEvent(widget->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(tipAt(CharPoint(1, 0)).contains("count = 3 number"));
    EXPECT_TRUE(tipAt(CharPoint(9, 0)).contains("other"));
    // Waits up to 3 s for the tip to disappear.
    auto hidden = [] { return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000); };
    tipAt(CharPoint(5, 0)); // a blank: no tip
    EXPECT_TRUE(hidden());
    widget->ActivateToolTip(false);
    tipAt(CharPoint(1, 0));
    EXPECT_TRUE(hidden());
}

namespace {
// Records the link and start offset OpenHyperlink is called with, in place of opening it.
class LinkRecorder : public CEditCtrl {
public:
    void OpenHyperlink(int start, const std::string& link) override
    {
        opened = link;
        openedAt = start;
    }
    std::string opened;
    int openedAt = -1;
};
} // namespace

TEST(EditCtrlWidgetLinks, CtrlClickOpensTheLinkUnderTheMouse)
{
    LinkRecorder ctrl;
    CEditCtrlWidget widget(ctrl);
    widget.resize(400, 200);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ctrl.m_bHyperlinks = true;
    // The link starts at offset 4 and must stop before the final full stop; links are found by
    // painting.
    ctrl.SetWindowText("see http://a.b/c.");
    widget.viewport()->repaint(); // a paint finds the links
    ASSERT_EQ(ctrl.Links().size(), 1u);
    // The centre of column 6, inside the link.
    const QPoint onLink(ctrl.GetTextRect().left + 6 * ctrl.GetCharWidth() + 2, ctrl.GetLineHeight() / 2);
    // The mouse moves onto the link before each click so the widget sees the pointer over it.
    QTest::mouseMove(widget.viewport(), onLink);
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, onLink);
    EXPECT_TRUE(ctrl.opened.empty()); // a plain click places the caret
    QTest::mouseMove(widget.viewport(), onLink);
    // Only Ctrl+click opens the link, with its text and start offset 4.
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::ControlModifier, onLink);
    EXPECT_EQ(ctrl.opened, "http://a.b/c");
    EXPECT_EQ(ctrl.openedAt, 4);
}

TEST(EditCtrlWidgetLife, ControlOutlivesItsWindow)
{
    CEditCtrl ctrl;
    {
        // The widget is destroyed at the end of this scope while ctrl lives on.
        CEditCtrlWidget widget(ctrl);
        widget.show();
        ctrl.SetWindowText("abc");
    }
    // The control knows its window is gone; later edits change the text only.
    EXPECT_FALSE(ctrl.HasWindow());
    ctrl.SetWindowText("after\nthe window"); // nothing reaches the gone window
    ctrl.SetCaretOffset(3, true, true);
    EXPECT_EQ(ctrl.GetText(), "after\nthe window");
}

// Characters sit in the cells the caret and the mouse use, whether the line is
// drawn as one run or cut into coloured runs.
TEST_F(WidgetFixture, CharactersStayInTheirCellsAcrossColourRuns)
{
    // Lines with strings, keywords and tabs, so colouring splits them into several runs, some
    // holding tabs.
    const std::string lines[] = {
        "s = \"open the gate and wait for it\" then y",
        "if every then y",
        "t = \"a\tb\" .. every\ty",
    };
    const int lh = ctrl.GetLineHeight(), cw = ctrl.GetCharWidth();
    // the leftmost inked column in the cell before and the cell of the offset
    auto leftInk = [&](const QImage& img, int cellLeft) {
        // Returns the first column, scanning from one cell before the offset's cell to its right
        // edge, that holds dark ink, or -1 if none does.
        for (int x = cellLeft - cw; x < cellLeft + cw; ++x)
            for (int y = 0; y < lh; ++y)
                if (qGray(img.pixel(x, y)) < 160)
                    return x;
        return -1;
    };
    for (const std::string& line : lines) {
        // The offset of the final "y" on the line.
        const int last = int(line.size()) - 1; // the final "y"
        // With no settings the line is drawn as a single run.
        ctrl.ClearSettings(); // no colouring: the line is one run
        SetText(line);
        EcPoint at;
        ASSERT_TRUE(ctrl.PointFromOffset(last, at));
        const int plain = leftInk(Grab(), at.x);
        ASSERT_TRUE(ctrl.LoadSettings(std::string(QM_DATA_DIR) + "/Lua/luaedit.xml"));
        ctrl.m_crText = 0x000000;
        ctrl.m_crBack = 0xFFFFFF;
        SetText(line);
        ASSERT_TRUE(ctrl.PointFromOffset(last, at));
        const int coloured = leftInk(Grab(), at.x);
        // The plain drawing must put the "y" inside its own cell, and the coloured drawing must
        // put it at the very same column.
        EXPECT_GE(plain, at.x) << line;
        EXPECT_LT(plain, at.x + cw) << line;
        EXPECT_EQ(coloured, plain) << line;
    }
}
