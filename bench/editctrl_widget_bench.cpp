// The edit control's window shown under a display, on a 100 000-line Lua text
// with a UTF-8 comment on every tenth line: setting the text with its first
// paint, a keystroke in the middle with its repaint, and scrolling one page;
// and on one line of 100 000 characters (ASCII with a UTF-8 character every 50):
// setting it with its paint, a keystroke at its end with the repaint, and End
// then Home. With QScintilla installed, the same steps on a QsciScintilla with
// its Lua lexer, in the same run.
#include <benchmark/benchmark.h>

#include "editor/editctrl/EditCtrl.h"
#include "editor/editctrl/widget/EditCtrlWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#ifdef QM_HAVE_QSCINTILLA
#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>
#endif

#include <memory>
#include <string>

namespace {

constexpr int kLines = 100000;
constexpr int kLongLine = 100000;

const std::string& BigLua()
{
    static const std::string text = [] {
        std::string s;
        s.reserve(size_t(kLines) * 36);
        int line = 0;
        auto add = [&](const std::string& l) {
            s += l;
            if (line++ % 10 == 0)
                s += " -- Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";
            s += "\n";
        };
        for (int i = 0; i < kLines / 8; ++i) {
            add("-- step " + std::to_string(i));
            add("local function step" + std::to_string(i) + "(a, b)");
            add("\tlocal sum = a + b -- the running sum");
            add("\tif sum > 10 then");
            add("\t\tPrint(\"value\", sum, 'x')");
            add("\tend");
            add("\treturn sum");
            add("end");
        }
        return s;
    }();
    return text;
}

// one line: a string literal of ASCII with an "é" every 50 characters
const std::string& LongLine()
{
    static const std::string text = [] {
        std::string s = "s = \"";
        for (int i = 0; i < kLongLine; ++i)
            s += i % 50 == 49 ? std::string("\xC3\xA9") : std::string(1, char('a' + i % 26));
        return s + "\"";
    }();
    return text;
}

// Replace All: "abc" -> "\xC3\x84" "BC" on one line with a hit every 9
// characters, and on lines that each hold one
constexpr int kReplaceLineHits = 111111;
constexpr int kReplaceLines = 200000;

const std::string& ReplaceLongLine()
{
    static const std::string text = [] {
        std::string s;
        s.reserve(size_t(kReplaceLineHits) * 9 + 1);
        for (int i = 0; i < kReplaceLineHits; ++i)
            s += "x = abc; ";
        return s + "x";
    }();
    return text;
}

const std::string& ReplaceManyLines()
{
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < kReplaceLines; ++i)
            s += "local abc" + std::to_string(i) + " = 1\n";
        return s;
    }();
    return text;
}

const std::string kFind = "abc";
const std::string kReplacement = "\xC3\x84" "BC";

QFont BenchFont()
{
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(13);
    return f;
}

struct Ours {
    CEditCtrl ctrl;
    std::unique_ptr<CEditCtrlWidget> widget;
    Ours()
    {
        widget = std::make_unique<CEditCtrlWidget>(ctrl);
        widget->SetEditFont(BenchFont());
        ctrl.LoadSettings(std::string(QM_DATA_DIR) + "/Lua/luaedit.xml");
        widget->resize(800, 600);
        widget->show();
        QApplication::processEvents();
    }
    void SetText(const std::string& t) { ctrl.SetWindowText(t); }
    QWidget* Viewport() { return widget->viewport(); }
    QWidget* Focus() { return widget.get(); }
    QScrollBar* VBar() { return widget->verticalScrollBar(); }
    void CaretToMiddle()
    {
        ctrl.SetCaretOffset(ctrl.LineStartOf(int(BigLua().size() / 2)) + 1, true, true);
        ctrl.SetWantedColumn();
    }
    void CaretToEnd() { ctrl.SetCaretOffset(ctrl.GetTextLength(), true, true); }
    int ReplaceAll() { return ctrl.ReplaceAll(kFind, &kReplacement, true, true, false); }
};

#ifdef QM_HAVE_QSCINTILLA
struct Scintilla {
    std::unique_ptr<QsciScintilla> widget;
    QsciLexerLua lexer;
    Scintilla()
    {
        widget = std::make_unique<QsciScintilla>();
        lexer.setDefaultFont(BenchFont());
        widget->setUtf8(true);
        widget->setLexer(&lexer);
        widget->resize(800, 600);
        widget->show();
        QApplication::processEvents();
    }
    void SetText(const std::string& t) { widget->setText(QString::fromUtf8(t.data(), qsizetype(t.size()))); }
    QWidget* Viewport() { return widget->viewport(); }
    QWidget* Focus() { return widget.get(); }
    QScrollBar* VBar() { return widget->verticalScrollBar(); }
    void CaretToMiddle()
    {
        widget->setCursorPosition(kLines / 2, 1);
        widget->ensureCursorVisible();
    }
    void CaretToEnd()
    {
        const int last = widget->lines() - 1;
        widget->setCursorPosition(last, widget->text(last).size());
        widget->ensureCursorVisible();
    }
    // every hit replaced by target search and replace, in one undo action
    int ReplaceAll()
    {
        QsciScintilla& w = *widget;
        // no modification notice per replacement (the usual setting for bulk edits)
        const long mask = long(w.SendScintilla(QsciScintilla::SCI_GETMODEVENTMASK));
        w.SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, 0);
        w.SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
        w.SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, QsciScintilla::SCFIND_MATCHCASE);
        long from = 0;
        int count = 0;
        for (;;) {
            w.SendScintilla(QsciScintilla::SCI_SETTARGETSTART, from);
            w.SendScintilla(QsciScintilla::SCI_SETTARGETEND, w.SendScintilla(QsciScintilla::SCI_GETLENGTH));
            if (long(w.SendScintilla(QsciScintilla::SCI_SEARCHINTARGET, kFind.size(), kFind.c_str())) < 0)
                break;
            w.SendScintilla(QsciScintilla::SCI_REPLACETARGET, kReplacement.size(), kReplacement.c_str());
            from = long(w.SendScintilla(QsciScintilla::SCI_GETTARGETEND));
            ++count;
        }
        w.SendScintilla(QsciScintilla::SCI_ENDUNDOACTION);
        w.SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, mask);
        return count;
    }
};
#endif

template <class W, const std::string& (*Text)()>
void SetTextAndPaint(benchmark::State& state)
{
    W w;
    for (auto _ : state) {
        w.SetText(Text());
        w.Viewport()->repaint();
    }
}

void Key(QWidget* to, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
}

// a typed "x" with its repaint, the caret placed by `Caret` first
template <class W, const std::string& (*Text)(), void (W::*Caret)()>
void Keystroke(benchmark::State& state)
{
    W w;
    w.SetText(Text());
    w.Focus()->setFocus();
    (w.*Caret)();
    w.Viewport()->repaint();
    for (auto _ : state) {
        Key(w.Focus(), Qt::Key_X, "x");
        w.Viewport()->repaint();
    }
}

template <class W>
void ScrollOnePage(benchmark::State& state)
{
    W w;
    w.SetText(BigLua());
    w.Viewport()->repaint();
    // the layouts settle: QScintilla shows its vertical bar (and sets its page
    // step) only from the event loop, and a bar left hidden is never painted
    QApplication::processEvents();
    QScrollBar* bar = w.VBar();
    int step = bar->pageStep();
    bar->setValue(kLines / 2);
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() - step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        w.Viewport()->repaint();
    }
}

template <class W>
void LongLineEndThenHome(benchmark::State& state)
{
    W w;
    w.SetText(LongLine());
    w.Focus()->setFocus();
    w.Viewport()->repaint();
    for (auto _ : state) {
        Key(w.Focus(), Qt::Key_End);
        w.Viewport()->repaint();
        Key(w.Focus(), Qt::Key_Home);
        w.Viewport()->repaint();
    }
}

// the text set outside the timing, then Replace All with its repaint
template <class W, const std::string& (*Text)(), int Hits>
void ReplaceAll(benchmark::State& state)
{
    W w;
    for (auto _ : state) {
        state.PauseTiming();
        w.SetText(Text());
        w.Viewport()->repaint();
        state.ResumeTiming();
        if (w.ReplaceAll() != Hits)
            state.SkipWithError("wrong hit count");
        w.Viewport()->repaint();
    }
}

BENCHMARK(SetTextAndPaint<Ours, BigLua>)->Name("SetTextAndPaint/EditCtrl")->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke<Ours, BigLua, &Ours::CaretToMiddle>)->Name("KeystrokeInTheMiddle/EditCtrl")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollOnePage<Ours>)->Name("ScrollOnePage/EditCtrl")->Unit(benchmark::kMicrosecond);
BENCHMARK(SetTextAndPaint<Ours, LongLine>)->Name("LongLineSetTextAndPaint/EditCtrl")->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke<Ours, LongLine, &Ours::CaretToEnd>)->Name("LongLineKeystrokeAtTheEnd/EditCtrl")->Unit(benchmark::kMicrosecond);
BENCHMARK(LongLineEndThenHome<Ours>)->Name("LongLineEndThenHome/EditCtrl")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReplaceAll<Ours, ReplaceLongLine, kReplaceLineHits>)->Name("ReplaceAllLongLine/EditCtrl")->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAll<Ours, ReplaceManyLines, kReplaceLines>)->Name("ReplaceAllManyLines/EditCtrl")->Unit(benchmark::kMillisecond);
#ifdef QM_HAVE_QSCINTILLA
BENCHMARK(SetTextAndPaint<Scintilla, BigLua>)->Name("SetTextAndPaint/QScintilla")->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke<Scintilla, BigLua, &Scintilla::CaretToMiddle>)->Name("KeystrokeInTheMiddle/QScintilla")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollOnePage<Scintilla>)->Name("ScrollOnePage/QScintilla")->Unit(benchmark::kMicrosecond);
BENCHMARK(SetTextAndPaint<Scintilla, LongLine>)->Name("LongLineSetTextAndPaint/QScintilla")->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke<Scintilla, LongLine, &Scintilla::CaretToEnd>)->Name("LongLineKeystrokeAtTheEnd/QScintilla")->Unit(benchmark::kMicrosecond);
BENCHMARK(LongLineEndThenHome<Scintilla>)->Name("LongLineEndThenHome/QScintilla")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReplaceAll<Scintilla, ReplaceLongLine, kReplaceLineHits>)->Name("ReplaceAllLongLine/QScintilla")->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAll<Scintilla, ReplaceManyLines, kReplaceLines>)->Name("ReplaceAllManyLines/QScintilla")->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
