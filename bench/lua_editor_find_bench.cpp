// The script editor's Find dialog under a display: Ctrl+F until the dialog is
// shown and painted, and the same with Esc closing it again, with one word
// selected and with the whole of a 200 000-line script (3.9 MiB) selected.
// The editor works in a temporary folder with its own profile and log.
#include <benchmark/benchmark.h>

#include "editor/editctrl/widget/EditCtrlWidget.h"
#include "editor/window/LuaEditor.h"
#include "platform/Event.h"
#include "platform/LogSink.h"
#include "platform/Profile.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string& BigScript()
{
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < 200000; ++i)
            s += "local v" + std::to_string(100000 + i) + (i % 2 ? " = 'Gr\xC3\xB6\xC3\x9F'\n" : " = 12\n");
        return s;
    }();
    return text;
}

void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(to, &press);
}

struct Editor {
    platform::EventPtr run = platform::CreateNamedEvent("bench-run", true, false);
    platform::EventPtr compile = platform::CreateNamedEvent("bench-compile", true, false);
    CLuaEditor editor{"bench-run", "bench-debug", "bench-compile"};

    // the script set with the selection: the whole text, or its first word
    explicit Editor(bool whole)
    {
        editor.Create();
        editor.resize(800, 600);
        editor.Edit().SetWindowText(BigScript());
        QApplication::processEvents();
        editor.EditWindow()->setFocus();
        if (whole)
            Key(editor.EditWindow(), Qt::Key_A, Qt::ControlModifier);
        else
            editor.Edit().SetSelection(0, 5);
    }
    // Ctrl+F until the dialog has shown and painted itself
    bool Open()
    {
        Key(editor.EditWindow(), Qt::Key_F, Qt::ControlModifier);
        QApplication::processEvents();
        CFindReplaceDialog* dialog = editor.FindDialog();
        if (!dialog || !dialog->isVisible())
            return false;
        dialog->repaint();
        return true;
    }
    void Close()
    {
        Key(editor.FindDialog(), Qt::Key_Escape);
        QApplication::processEvents();
    }
};

// the dialog opened, and closed again inside the timing or outside it
template <bool kCloseTimed>
void ShowFind(benchmark::State& state)
{
    Editor e(state.range(0) != 0);
    for (auto _ : state) {
        if (!e.Open()) {
            state.SkipWithError("no dialog");
            break;
        }
        if (!kCloseTimed)
            state.PauseTiming();
        e.Close();
        if (!kCloseTimed)
            state.ResumeTiming();
    }
}

BENCHMARK(ShowFind<false>)->Name("ShowFind/OneWord")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowFind<false>)->Name("ShowFind/WholeScript")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowFind<true>)->Name("ShowAndCloseFind/OneWord")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowFind<true>)->Name("ShowAndCloseFind/WholeScript")->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // a folder of its own: the profile, the log and the relative paths land there
    std::string dir = (std::filesystem::temp_directory_path() / "qm_findbench_XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return 1;
    std::filesystem::current_path(dir);
    platform::profile::UseFile(dir + "/profile.ini");
    platform::SetLogFile(dir + "/quillmont.log");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::profile::UseFile("");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
