// The script editor window: assembly, shortcuts, files, find and close.
#include "editor/status/CCJStatusBar.h"
#include "editor/menu/SysMenu.h"
#include "editor/editctrl/widget/EditCtrlWidget.h"
#include "editor/window/LuaEditor.h"
#include "log_capture.h"
#include "platform/Profile.h"
#include "platform/WindowPlacement.h"
#include "work_folder.h"
#include "x_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QIcon>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <filesystem>
#include <fstream>
#include <functional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Scripted answers for the editor's dialogs; every question is recorded.
class FakeUi : public ILuaEditorUi {
public:
    std::string FileDialog(QWidget* owner, bool open, const std::string& title, const std::string&,
                           const std::string& filter, const std::string& name) override
    {
        EXPECT_NE(owner, nullptr);
        dialogs.push_back(std::string(open ? "open " : "save ") + title + " | " + filter + " | " + name);
        if (paths.empty())
            return std::string();
        std::string p = paths.front();
        paths.pop_front();
        return p;
    }
    int MessageBox(QWidget*, const std::string& text, Buttons b) override
    {
        boxes.push_back(text);
        buttons.push_back(b);
        if (onBox)
            onBox();
        if (answers.empty())
            return kOk;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void About(QWidget*, const std::string& title, const std::string& text, const QIcon&) override
    {
        boxes.push_back(title + ": " + text);
    }
    bool ShellRun(const std::string& target) override
    {
        runs.push_back(target);
        return runSucceeds;
    }

    std::deque<std::string> paths;
    std::deque<int> answers;
    std::vector<std::string> dialogs, boxes, runs;
    std::vector<Buttons> buttons;
    std::function<void()> onBox;  // runs while a box is open
    bool runSucceeds = true;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One editor with its events made as the script host makes them, in a fresh
// working folder and profile.
struct EditorFixture {
    WorkFolder folder{"luaedit"};
    bool madeLua = std::filesystem::create_directories(folder.Path() + "/Lua");
    platform::EventPtr run = platform::CreateNamedEvent("IDSTR-1-9", true, false);
    platform::EventPtr compile = platform::CreateNamedEvent("IDSTR-2-9", true, false);
    std::unique_ptr<CLuaEditor> editor;
    FakeUi* ui = nullptr;

    explicit EditorFixture(bool withSettings = true)
    {
        if (withSettings)
            std::filesystem::copy_file(QM_DATA_DIR "/Lua/luaedit.xml", folder.Path() + "/Lua/luaedit.xml",
                                       std::filesystem::copy_options::overwrite_existing);
        platform::profile::UseFile(folder.Path() + "/profile.ini");
        QGuiApplication::clipboard()->clear();
        CLuaEditor::ForgetLastSearch();  // shared by all editors
        editor = std::make_unique<CLuaEditor>("IDSTR-1-9", "IDSTR-3-9", "IDSTR-2-9");
        auto fake = std::make_unique<FakeUi>();
        ui = fake.get();
        editor->SetUi(std::move(fake));
        editor->m_strName = "IDSTR-1-9";
        EXPECT_TRUE(editor->Create());
        editor->resize(640, 480);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    ~EditorFixture()
    {
        editor.reset();
        platform::profile::UseFile("");
    }
    CEditCtrl& Edit() { return editor->Edit(); }
    void Type(const std::string& text)
    {
        Edit().InsertText(text);
        editor->UpdateTitle(false);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(editor->EditWindow(), Qt::Key(key), mods);
    }
    std::string Title() const { return editor->windowTitle().toStdString(); }
    // the menu item of the command, chosen
    void Menu(unsigned command)
    {
        for (QAction* bar : editor->MenuBar()->actions())
            for (QAction* item : bar->menu() ? bar->menu()->actions() : QList<QAction*>())
                if (item->property("qmCommand").toULongLong() == command) {
                    item->trigger();
                    return;
                }
        ADD_FAILURE() << "no menu item " << command;
    }
    std::pair<int, int> Selection()
    {
        int s = 0, e = 0;
        Edit().GetSelection(s, e);
        return {std::min(s, e), std::max(s, e)};
    }
    // Ctrl+H, the find and replace texts typed into the dialog, Replace All, the dialog closed
    void ReplaceAllThroughTheDialog(const char* find, const char* with)
    {
        Key(Qt::Key_H, Qt::ControlModifier);
        CFindReplaceDialog* dialog = editor->FindDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->FindEdit()->setText(find);
        dialog->ReplaceEdit()->setText(with);
        dialog->PressReplaceAll();
        dialog->reject();
        QApplication::processEvents();
    }
    // the desktop's own boxes, Lua/q.lua loaded and typed into (modified)
    void TypeIntoLoadedFile()
    {
        editor->SetUi(MakeDesktopLuaEditorUi());
        folder.Write("Lua/q.lua", "old = 1\n");
        ASSERT_TRUE(editor->LoadFile(Path("Lua/q.lua")));
        Type("new = 2\n");
    }
    std::string Path(const char* name) const { return folder.Path() + "/" + name; }
};

// While it lives, this thread is held to file permissions as any user is, also
// when it runs as root (which otherwise writes into a read-only folder).
class PermissionsHeld {
public:
    PermissionsHeld()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct held[2] = {m_saved[0], m_saved[1]};
        held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, held) == 0;
    }
    ~PermissionsHeld()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    bool Held() const { return ::geteuid() != 0 || m_dropped; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace

TEST(LuaEditorWindow, AssemblesInOrderWithCaptionInPaneZero)
{
    EditorFixture f;
    CLuaEditor& e = *f.editor;
    EXPECT_TRUE(f.run->IsSet());  // initialisation told the host the editor is ready
    EXPECT_EQ(e.windowTitle(), "LuaEdit");
    EXPECT_FALSE(e.windowIcon().isNull());
    ASSERT_NE(e.EditWindow(), nullptr);
    EXPECT_EQ(e.EditWindow()->objectName(), "1");
    EXPECT_TRUE(e.Edit().m_bShowLineNumbers);
    EXPECT_TRUE(e.Edit().m_bShowOutlineMargin);
    EXPECT_TRUE(e.Edit().m_bOutlining);
    EXPECT_FALSE(e.Edit().m_bHyperlinks);
    EXPECT_TRUE(e.Edit().m_bOutlineParse);  // the settings file was read
    EXPECT_FALSE(EditorFixture(false).Edit().m_bOutlineParse);
    EXPECT_TRUE(e.EditWindow()->EditFont().bold());
    EXPECT_EQ(e.EditWindow()->EditFont().pixelSize(), 16);

    std::vector<unsigned> ids;
    CCJStatusBarPane pane;
    for (int i = 0; e.StatusBar()->GetPane(i, pane); ++i)
        ids.push_back(pane.id);
    EXPECT_EQ(ids, (std::vector<unsigned>{0, 1, 0, 0}));

    QStringList menus;
    for (QAction* a : e.MenuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Debug", "Help"}));

    e.resize(900, 600);
    QApplication::processEvents();
    const QWidget* client = e.EditWindow()->parentWidget();
    EXPECT_EQ(e.StatusBar()->geometry(), QRect(0, client->height() - 28, client->width(), 28));
    EXPECT_EQ(e.EditWindow()->geometry(), QRect(0, 0, client->width(), client->height() - 28));
    EXPECT_EQ(e.Caption().parentWidget(), e.StatusBar());
    const Rect r = e.StatusBar()->GetItemRect(0);
    EXPECT_TRUE(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).contains(e.Caption().geometry()));
    EXPECT_GT(e.Caption().width(), 190);  // pane 0 stretches with the window
}

TEST(LuaEditorWindow, ConstructorLogsEventsItCannotOpen)
{
    LogCapture log;
    {
        CLuaEditor e("no-such-run", "", "no-such-compile");
        EXPECT_EQ(e.m_hRunEvent, nullptr);
        EXPECT_EQ(e.m_hCompileEvent, nullptr);
    }
    EXPECT_TRUE(log.Contains("CLuaEditor::CLuaEditor Open RunEvent Event Failed !"));
    EXPECT_TRUE(log.Contains("CLuaEditor::CLuaEditor Open CompEvent Event Failed !"));
}

TEST(LuaEditorWindow, ShortcutsReachTheirCommands)
{
    EditorFixture f;
    f.Type("alpha beta");
    f.editor->EditWindow()->setFocus();

    f.Key(Qt::Key_Z, Qt::ControlModifier);  // undo
    EXPECT_EQ(f.Edit().GetText(), "");
    f.Key(Qt::Key_Y, Qt::ControlModifier);  // redo
    EXPECT_EQ(f.Edit().GetText(), "alpha beta");
    f.Key(Qt::Key_Backspace, Qt::AltModifier);  // undo
    EXPECT_EQ(f.Edit().GetText(), "");
    f.Key(Qt::Key_Y, Qt::ControlModifier);

    f.Edit().SetSelection(0, 5);
    f.Key(Qt::Key_Insert, Qt::ControlModifier);  // copy
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha");
    f.Edit().SetSelection(6, 10);
    f.Key(Qt::Key_X, Qt::ControlModifier);  // cut
    EXPECT_EQ(f.Edit().GetText(), "alpha ");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "beta");
    f.Key(Qt::Key_Insert, Qt::ShiftModifier);  // paste
    EXPECT_EQ(f.Edit().GetText(), "alpha beta");

    f.Key(Qt::Key_F9);  // breakpoint on the caret line
    EXPECT_TRUE(f.Edit().HasMarkers(CEditMarker::kBreakpoint));
    EXPECT_FALSE(f.editor->m_hDebugEvent->IsSet());  // nothing stopped: no continue is kept for later
    f.Key(Qt::Key_F6);  // line trace with its check mark
    EXPECT_TRUE(f.editor->SingleStep());
    EXPECT_EQ(sysmenu::CheckMenuItem(f.editor->Menu().GetSafeHmenu(), CLuaEditor::kSingleStep, MF_CHECKED),
              int(MF_CHECKED));
    f.Key(Qt::Key_F6);
    EXPECT_FALSE(f.editor->SingleStep());

    f.Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(f.editor->FindDialog(), nullptr);
    EXPECT_FALSE(f.editor->FindDialog()->IsReplace());
    f.editor->FindDialog()->reject();
    QApplication::processEvents();
    f.Key(Qt::Key_H, Qt::ControlModifier);
    ASSERT_NE(f.editor->FindDialog(), nullptr);
    EXPECT_TRUE(f.editor->FindDialog()->IsReplace());
    f.editor->FindDialog()->reject();
    QApplication::processEvents();

    // Ctrl+A selects the whole text, which the next key replaces: one Ctrl+Z gives it back
    f.Edit().SetCaretOffset(3, true, false);
    const std::string text = f.Edit().GetText();
    f.Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.Selection(), std::pair(0, int(text.size())));
    EXPECT_EQ(f.Edit().GetText(), text);
    f.Key(Qt::Key_Q);
    EXPECT_EQ(f.Edit().GetText(), "q");
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.Edit().GetText(), text);
    EXPECT_TRUE(f.ui->dialogs.empty());
    EXPECT_TRUE(f.ui->boxes.empty());
}

// F3 finds the next hit of the last find, with its text, Match case and Whole
// word, Shift+F3 the one before, both wrapping; before any find both open the
// Find dialog. Once the text holds no hit they change nothing, as Find Next.
TEST(LuaEditorWindow, F3AndShiftF3RepeatTheLastFind)
{
    EditorFixture f;
    f.Type("beta Beta Betas Beta\nbeta Beta\n");
    f.Edit().SetCaretOffset(0, true, false);
    f.editor->EditWindow()->setFocus();
    for (const auto mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        f.Key(Qt::Key_F3, mods);
        ASSERT_NE(f.editor->FindDialog(), nullptr) << "no find yet: the Find dialog";
        EXPECT_FALSE(f.editor->FindDialog()->IsReplace());
        EXPECT_FALSE(f.Edit().HasSelection());
        f.editor->FindDialog()->reject();
        QApplication::processEvents();
    }

    f.Key(Qt::Key_F, Qt::ControlModifier);
    CFindReplaceDialog* find = f.editor->FindDialog();
    ASSERT_NE(find, nullptr);
    find->FindEdit()->setText("Beta");
    for (QCheckBox* box : find->findChildren<QCheckBox*>())
        box->setChecked(true);  // Match case, Match whole word only
    find->PressFindNext();
    EXPECT_EQ(f.Selection(), std::pair(5, 9));
    find->reject();
    QApplication::processEvents();
    f.editor->EditWindow()->setFocus();
    const struct {
        bool back;
        int hit;
    } steps[] = {{false, 16}, {false, 26}, {false, 5}, {true, 26}, {true, 16}, {true, 5}, {false, 16}};
    for (const auto& step : steps) {
        f.Key(Qt::Key_F3, step.back ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(f.Selection(), std::pair(step.hit, step.hit + 4)) << (step.back ? "Shift+F3 to " : "F3 to ") << step.hit;
    }
    EXPECT_EQ(f.editor->FindDialog(), nullptr);

    // no hit left: the selection and the caret stay, nothing is asked
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Key(Qt::Key_Delete);
    f.Type("beta betas BETA");
    f.Edit().SetSelection(1, 3);
    for (const auto mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        f.Key(Qt::Key_F3, mods);
        EXPECT_EQ(f.Selection(), std::pair(1, 3));
        EXPECT_EQ(f.Edit().GetCaret(), 3);
        EXPECT_EQ(f.editor->FindDialog(), nullptr);
    }
    EXPECT_EQ(f.Edit().GetText(), "beta betas BETA");
    EXPECT_TRUE(f.ui->boxes.empty());
    EXPECT_TRUE(f.ui->dialogs.empty());
}

// With the Find dialog holding the keys (real keys through the X server), F3,
// Shift+F3 and Ctrl+S act on the editor that opened it; its fields keep every
// other key. The last search is every editor's: F3 in another editor finds it.
TEST(LuaEditorWindow, F3ShiftF3AndCtrlSFromTheFindDialog)
{
    EditorFixture g;  // the other editor
    g.Type("a two b two");
    EditorFixture f;
    f.folder.Write("Lua/D.lua", "one two one two\nthree two\n");
    ASSERT_TRUE(f.editor->LoadFile(f.Path("Lua/D.lua")));
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_X);  // a change for Ctrl+S to save
    f.Key(Qt::Key_Home);
    f.Key(Qt::Key_F, Qt::ControlModifier);
    QPointer<CFindReplaceDialog> dialog = f.editor->FindDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->FindEdit()->setText("two");
    auto keys = [&](const QStringList& keys) {
        xinput::Keys(dialog, keys);
        QTest::qWait(300);
    };
    keys({"Return"});  // Find Next
    EXPECT_EQ(f.Selection(), std::pair(5, 8));
    ASSERT_TRUE(dialog && dialog->isActiveWindow());
    struct Step {
        const char* key;
        int hit;
    } steps[] = {{"F3", 13}, {"F3", 23}, {"shift+F3", 13}, {"shift+F3", 5}, {"shift+F3", 23}};
    for (const Step& step : steps) {
        keys({step.key});
        EXPECT_EQ(f.Selection(), std::pair(step.hit, step.hit + 3)) << step.key << " to " << step.hit;
    }
    EXPECT_TRUE(f.Title().ends_with("]*"));
    keys({"ctrl+s"});
    EXPECT_EQ(ReadFile(f.Path("Lua/D.lua")), "xone two one two\nthree two\n");
    EXPECT_FALSE(f.Edit().IsModified());
    EXPECT_TRUE(f.Title().ends_with("] "));
    // other keys stay the dialog's: Ctrl+A selects its field, not the script
    keys({"ctrl+a", "w"});
    EXPECT_EQ(dialog->FindEdit()->text(), "w");
    EXPECT_EQ(f.Selection(), std::pair(23, 26));
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(f.editor->FindDialog(), dialog.data());
    EXPECT_TRUE(f.ui->boxes.empty() && f.ui->dialogs.empty());
    dialog->reject();
    QApplication::processEvents();

    // the other editor: F3 finds the last search ("two"), Shift+F3 the one before
    g.Edit().SetCaretOffset(0, true, false);
    g.editor->EditWindow()->setFocus();
    g.Key(Qt::Key_F3);
    EXPECT_EQ(g.editor->FindDialog(), nullptr);
    EXPECT_EQ(g.Selection(), std::pair(2, 5));
    g.Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(g.Selection(), std::pair(8, 11));
}

// Ctrl+S does what File > Save does: with a path, without one (Save As, its
// dialog cancelled or answered), and while the scene is stopped at a
// breakpoint (the save lets it go on).
TEST(LuaEditorWindow, CtrlSSavesAsFileSaveDoes)
{
    struct Outcome {
        std::string file;
        std::vector<std::string> dialogs, boxes;
        std::string title;
        bool modified = false, compiled = false, released = false;
        bool operator==(const Outcome&) const = default;
    };
    struct Row {
        const char* name;
        bool loaded;           // else a new editor's text, no path
        const char* saveAsTo;  // the Save As dialog's answer ("" cancels)
        bool stopped;
    } rows[] = {
        {"with a path", true, "", false},
        {"without a path, Save As cancelled", false, "", false},
        {"without a path, Save As to a name", false, "new.lua", false},
        {"stopped at a breakpoint", true, "", true},
    };
    for (const Row& row : rows) {
        std::vector<Outcome> outcomes;
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (byKey ? ", Ctrl+S" : ", File > Save"));
            EditorFixture f;
            DebugLinkPtr link = CDebugLink::Make("IDSTR-1-9");
            link->SetPoster([](std::function<void()> fn) {
                return QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
            });
            ASSERT_TRUE(f.editor->AttachDebugLink(link));
            f.folder.Write("Lua/s.lua", "a = 1\nb = 2\n");
            if (row.loaded)
                ASSERT_TRUE(f.editor->LoadFile(f.Path("Lua/s.lua")));
            if (*row.saveAsTo)
                f.ui->paths.push_back(f.Path(row.saveAsTo));
            f.editor->EditWindow()->setFocus();
            f.Key(Qt::Key_End, Qt::ControlModifier);
            f.Key(Qt::Key_X);
            std::future<CDebugLink::StopResult> run;
            struct Closer {  // releases a stop the checks left waiting before `run` waits for it
                DebugLinkPtr link;
                ~Closer() { link->Close(); }
            } closer{link};
            if (row.stopped) {
                f.Key(Qt::Key_Up);
                f.Key(Qt::Key_F9);  // line 1
                ASSERT_TRUE(link->HasBreakpoint(1));
                run = std::async(std::launch::async, [link] { return link->ShowBreak(1, {}); });
                for (int i = 0; i < 500 && f.editor->Debugger().ShownStopLine() != 1; ++i)
                    QTest::qWait(10);
                ASSERT_EQ(f.editor->Debugger().ShownStopLine(), 1);
                f.editor->EditWindow()->setFocus();
            }
            if (byKey)
                f.Key(Qt::Key_S, Qt::ControlModifier);
            else
                f.Menu(CLuaEditor::kFileSave);
            Outcome o;
            const std::string path = f.editor->m_strPath;
            o.file = path.empty() ? "(no path)" : ReadFile(path);
            o.dialogs = f.ui->dialogs;
            for (std::string& d : o.dialogs)  // the folder differs between the two runs
                if (d.find(f.folder.Path()) != std::string::npos)
                    d.replace(d.find(f.folder.Path()), f.folder.Path().size(), "<folder>");
            o.boxes = f.ui->boxes;
            o.title = f.Title();
            if (const size_t at = o.title.find(f.folder.Path()); at != std::string::npos)
                o.title.replace(at, f.folder.Path().size(), "<folder>");
            o.modified = f.Edit().IsModified();
            o.compiled = f.compile->IsSet();
            o.released = run.valid() && run.wait_for(std::chrono::seconds(10)) == std::future_status::ready &&
                         run.get() == CDebugLink::StopResult::Continued;
            outcomes.push_back(o);
        }
        SCOPED_TRACE(row.name);
        ASSERT_EQ(outcomes.size(), 2u);
        const Outcome& key = outcomes[0];
        EXPECT_TRUE(key == outcomes[1]) << "Ctrl+S: " << key.file << " | " << key.title << "; File > Save: "
                                        << outcomes[1].file << " | " << outcomes[1].title;
        const bool saved = row.loaded || *row.saveAsTo;
        EXPECT_EQ(key.file, !saved ? "(no path)" : row.loaded ? "a = 1\nb = 2\nx" : "x");
        EXPECT_EQ(key.modified, !saved);
        EXPECT_EQ(key.compiled, saved);
        EXPECT_EQ(key.dialogs.size(), row.loaded ? 0u : 1u);
        EXPECT_TRUE(key.boxes.empty());
        EXPECT_EQ(key.released, row.stopped);
    }
}

TEST(LuaEditorWindow, SaveTable)
{
    // empty path: Save goes to Save As; cancelled changes nothing
    {
        EditorFixture f;
        f.Type("x = 1\n");
        f.editor->OnCommand(CLuaEditor::kFileSave);
        ASSERT_EQ(f.ui->dialogs.size(), 1u);
        EXPECT_EQ(f.ui->dialogs[0], "save Save Lua | Lua script (*.lua)|*.lua| | ");
        EXPECT_TRUE(f.Edit().IsModified());
        EXPECT_EQ(f.editor->m_strPath, "");
        EXPECT_FALSE(f.compile->IsSet());
    }
    // success: '*' cleared, compile event set
    {
        EditorFixture f;
        f.Type("x = 1\n");
        EXPECT_EQ(f.Title(), "LuaEdit []*");
        f.ui->paths.push_back(f.Path("new.lua"));
        f.editor->OnCommand(CLuaEditor::kFileSaveAs);
        EXPECT_EQ(ReadFile(f.Path("new.lua")), "x = 1\n");
        EXPECT_EQ(f.Title(), "LuaEdit [" + f.Path("new.lua") + "] ");
        EXPECT_FALSE(f.Edit().IsModified());
        EXPECT_TRUE(f.compile->IsSet());
        EXPECT_FALSE(f.editor->m_hDebugEvent->IsSet());  // nothing stopped: no continue is kept for later
        EXPECT_TRUE(f.ui->boxes.empty());
    }
    // an unwritable target: message, title and modified flag kept
    {
        EditorFixture f;
        f.Type("y = 2\n");
        f.editor->m_strPath = f.Path("missing/folder/y.lua");
        f.editor->UpdateTitle(true);
        f.editor->OnCommand(CLuaEditor::kFileSave);
        EXPECT_EQ(f.ui->boxes, (std::vector<std::string>{"Error Save File\n" + f.Path("missing/folder/y.lua") +
                                                         "\ncannot create the temporary file beside it (No such file "
                                                         "or directory)"}));
        EXPECT_EQ(f.Title(), "LuaEdit [" + f.Path("missing/folder/y.lua") + "]*");
        EXPECT_TRUE(f.Edit().IsModified());
        EXPECT_FALSE(f.compile->IsSet());
    }
    // a script its owner made read-only: message, and the file stays as it was
    {
        EditorFixture f;
        const std::string path = f.Path("Lua/Kept.lua");
        f.folder.Write("Lua/Kept.lua", "old = 1\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        ASSERT_TRUE(f.editor->LoadFile(path));
        f.Type("new = 2\n");
        f.editor->OnCommand(CLuaEditor::kFileSave);
        EXPECT_EQ(f.ui->boxes, (std::vector<std::string>{"Error Save File\n" + path + "\na write-protected file"}));
        EXPECT_EQ(ReadFile(path), "old = 1\n");
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0444));
        EXPECT_TRUE(f.Edit().IsModified());
    }
    // Save As writes the name the dialog returned, not a file whose name differs
    // only in case; a plain Save of a script path still finds the file in any case
    {
        EditorFixture f;
        f.folder.Write("Lua/Tracks.lua", "old = 1\n");
        f.Type("new = 2\n");
        f.ui->paths.push_back(f.Path("Lua/tracks.lua"));
        f.editor->OnCommand(CLuaEditor::kFileSaveAs);
        EXPECT_EQ(ReadFile(f.Path("Lua/Tracks.lua")), "old = 1\n");
        EXPECT_EQ(ReadFile(f.Path("Lua/tracks.lua")), "new = 2\n");
        f.Type("again = 3\n");
        f.editor->OnCommand(CLuaEditor::kFileSave);
        EXPECT_EQ(ReadFile(f.Path("Lua/Tracks.lua")), "old = 1\n");
        EXPECT_EQ(ReadFile(f.Path("Lua/tracks.lua")), f.Edit().GetText());
    }
    {
        EditorFixture g;
        g.folder.Write("Lua/Trains.lua", "old = 1\n");
        ASSERT_TRUE(g.editor->LoadFile(g.Path("Lua/TRAINS.lua")));
        g.Type("x = 1\n");
        g.editor->OnCommand(CLuaEditor::kFileSave);
        EXPECT_EQ(ReadFile(g.Path("Lua/Trains.lua")), g.Edit().GetText());
        EXPECT_NE(g.Edit().GetText(), "old = 1\n");
        EXPECT_FALSE(std::filesystem::exists(g.Path("Lua/TRAINS.lua")));
    }
    // an empty text empties the file: the old script does not run again
    {
        EditorFixture f;
        f.folder.Write("old.lua", "print('old')\n");
        ASSERT_TRUE(f.editor->LoadFile(f.Path("old.lua")));
        f.Edit().SetSelection(0, f.Edit().GetTextLength());
        f.Edit().DeleteSelection(true, false, false);
        f.editor->OnCommand(CLuaEditor::kFileSave);
        EXPECT_TRUE(f.ui->boxes.empty());
        EXPECT_EQ(std::filesystem::file_size(f.Path("old.lua")), 0u);
        EXPECT_TRUE(f.compile->IsSet());
    }
}

// A save the file system refuses (Ctrl+S): the box names the file and the
// reason the log gives, the text and its '*' stay; once the cause is mended the
// next Ctrl+S saves and clears them.
TEST(LuaEditorWindow, AFailedSaveSaysWhichFileAndWhy)
{
    namespace fs = std::filesystem;
    struct Row {
        const char* what;
        const char* file;
        std::function<void(EditorFixture&)> spoil, mend;
        const char* reason;
    } rows[] = {
        {"a read-only file", "Lua/R.lua",
         [](EditorFixture& f) { fs::permissions(f.Path("Lua/R.lua"), fs::perms(0444)); },
         [](EditorFixture& f) { fs::permissions(f.Path("Lua/R.lua"), fs::perms(0644)); }, "a write-protected file"},
        {"a read-only folder", "Lua/R.lua", [](EditorFixture& f) { fs::permissions(f.Path("Lua"), fs::perms(0555)); },
         [](EditorFixture& f) { fs::permissions(f.Path("Lua"), fs::perms(0755)); },
         "cannot create the temporary file beside it (Permission denied)"},
        {"a folder that is a file", "Plain/R.lua",
         [](EditorFixture& f) {
             f.folder.Write("Plain", "");
             f.editor->m_strPath = f.Path("Plain/R.lua");  // a script whose folder is gone
             f.editor->UpdateTitle(true);
         },
         [](EditorFixture& f) {
             fs::remove(f.Path("Plain"));
             fs::create_directory(f.Path("Plain"));
         },
         "a name that cannot be used (Not a directory)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EditorFixture f;
        const std::string path = f.Path(row.file);
        f.folder.Write("Lua/R.lua", "r = 1\n");
        ASSERT_TRUE(f.editor->LoadFile(f.Path("Lua/R.lua")));
        f.editor->EditWindow()->setFocus();
        f.Key(Qt::Key_X);
        const std::string text = f.Edit().GetText();
        LogCapture log;
        {
            PermissionsHeld held;
            if (!held.Held()) {
                ADD_FAILURE() << "root's override of file permissions could not be set aside";
                continue;
            }
            row.spoil(f);
            f.Key(Qt::Key_S, Qt::ControlModifier);
            row.mend(f);
        }
        EXPECT_EQ(f.ui->boxes, (std::vector<std::string>{"Error Save File\n" + path + "\n" + row.reason}));
        EXPECT_TRUE(log.Contains(std::string(row.reason) + ", not written: " + path));
        EXPECT_EQ(f.Edit().GetText(), text);
        EXPECT_TRUE(f.Edit().IsModified());
        EXPECT_EQ(f.Title(), "LuaEdit [" + path + "]*");
        EXPECT_FALSE(f.compile->IsSet());

        f.Key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(f.ui->boxes.size(), 1u);
        EXPECT_EQ(ReadFile(path), text);
        EXPECT_FALSE(f.Edit().IsModified());
        EXPECT_EQ(f.Title(), "LuaEdit [" + path + "] ");
        EXPECT_TRUE(f.compile->IsSet());
    }
}

TEST(LuaEditorWindow, LoadFromTheDialog)
{
    EditorFixture f;
    f.folder.Write("a.lua", "a = 1\r\nb = 2\r\n");
    f.folder.Write("empty.lua", "");
    f.ui->paths = {f.Path("empty.lua"), f.Path("a.lua")};
    f.editor->OnCommand(CLuaEditor::kFileLoad);  // an empty file is a failed load
    EXPECT_EQ(f.ui->dialogs.at(0), "open Load Lua | Lua script (*.lua)|*.lua| | default.lua");
    EXPECT_EQ(f.ui->boxes, (std::vector<std::string>{"Error Load File"}));
    EXPECT_EQ(f.editor->windowTitle(), "LuaEdit");
    EXPECT_FALSE(f.editor->m_hDebugEvent->IsSet());
    f.editor->OnCommand(CLuaEditor::kFileLoad);
    EXPECT_EQ(f.editor->m_strPath, f.Path("a.lua"));
    EXPECT_EQ(f.Title(), "LuaEdit [" + f.Path("a.lua") + "] ");
    EXPECT_EQ(f.Edit().GetLineCount(), 3);
    EXPECT_FALSE(f.editor->m_hDebugEvent->IsSet());  // nothing stopped: no continue is kept for later
}

// File > Load starts the new text without the old one's breakpoints, and the
// script no longer stops at their lines; a failed or cancelled Load keeps them.
TEST(LuaEditorWindow, LoadDropsTheOldTextsBreakpoints)
{
    EditorFixture f;
    DebugLinkPtr link = CDebugLink::Make("IDSTR-1-9");
    ASSERT_TRUE(f.editor->AttachDebugLink(link));
    f.folder.Write("Lua/six.lua", "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\n");
    f.folder.Write("Lua/two.lua", "x = 1\ny = 2\n");
    f.folder.Write("Lua/empty.lua", "");
    f.ui->paths = {f.Path("Lua/six.lua")};
    f.editor->OnCommand(CLuaEditor::kFileLoad);
    ASSERT_EQ(f.Edit().GetLineCount(), 7);
    // F9 on lines 3, 5 and 6
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_Home, Qt::ControlModifier);
    for (int down : {2, 2, 1}) {
        for (int i = 0; i < down; ++i)
            f.Key(Qt::Key_Down);
        f.Key(Qt::Key_F9);
    }
    const std::vector<int> lines{2, 4, 5};
    auto breakpoints = [&] {
        std::vector<int> at;
        for (int line = 0; line < 8; ++line)
            if (link->HasBreakpoint(line))
                at.push_back(line);
        return at;
    };
    ASSERT_EQ(breakpoints(), lines);
    ASSERT_EQ(f.Edit().Markers().size(), 3u);

    // a file too long for the editor to hold, with CR LF line ends
    std::string crlf;
    while (crlf.size() < 100)
        crlf += "x = 1\r\n";
    f.folder.Write("Lua/long.lua", crlf);
    for (const char* failed : {"Lua/empty.lua", "Lua/long.lua", ""}) {
        SCOPED_TRACE(*failed ? failed : "the dialog cancelled");
        if (*failed)
            f.ui->paths = {f.Path(failed)};
        f.ui->boxes.clear();
        f.Edit().m_nMaxTextLength = 60;
        f.editor->OnCommand(CLuaEditor::kFileLoad);
        f.Edit().m_nMaxTextLength = CEditCtrl::kMaxTextLength;
        EXPECT_EQ(f.ui->boxes, *failed ? std::vector<std::string>{"Error Load File"} : std::vector<std::string>{});
        EXPECT_EQ(f.Edit().GetText(), "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\n");
        EXPECT_EQ(f.editor->m_strPath, f.Path("Lua/six.lua"));
        EXPECT_EQ(f.Edit().Markers().size(), 3u);
        EXPECT_EQ(breakpoints(), lines);
        EXPECT_TRUE(link->IsDebugging());
    }
    // saved with the line ends of the file still loaded
    f.editor->OnCommand(CLuaEditor::kFileSave);
    EXPECT_EQ(ReadFile(f.Path("Lua/six.lua")), "a = 1\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\n");

    f.ui->paths = {f.Path("Lua/two.lua")};
    f.editor->OnCommand(CLuaEditor::kFileLoad);
    ASSERT_EQ(f.Edit().GetText(), "x = 1\ny = 2\n");
    EXPECT_TRUE(f.Edit().Markers().empty());
    EXPECT_EQ(breakpoints(), std::vector<int>{});
    EXPECT_FALSE(link->IsDebugging());
}

// File > Load over modified text asks first: Yes saves the old file, then the
// dialog; No goes to the dialog and the load drops the edits; Cancel keeps
// everything; a save that fails loads nothing; a cancelled dialog after Yes
// keeps the save. Unmodified text loads at once.
TEST(LuaEditorWindow, LoadAsksToSaveModifiedText)
{
    using UI = ILuaEditorUi;
    const std::string question = "Save changes ?";
    struct Row {
        const char* what;
        bool modify, readOnly, pick;
        std::deque<int> answers;
        std::vector<std::string> boxes;
        bool dialog, saved, loaded;
    } rows[] = {
        {"yes", true, false, true, {UI::kYes}, {question}, true, true, true},
        {"no", true, false, true, {UI::kNo}, {question}, true, false, true},
        {"cancel", true, false, true, {UI::kCancel}, {question}, false, false, false},
        {"yes, the old file read-only", true, true, true, {UI::kYes}, {question, "Error Save File"}, false, false, false},
        {"yes, the dialog cancelled", true, false, false, {UI::kYes}, {question}, true, true, false},
        {"unmodified", false, false, true, {}, {}, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EditorFixture f;
        const std::string old = f.Path("old.lua");
        f.folder.Write("old.lua", "old = 1\n");
        f.folder.Write("new.lua", "new = 2\n");
        if (row.readOnly)
            std::filesystem::permissions(old, std::filesystem::perms::owner_read);
        ASSERT_TRUE(f.editor->LoadFile(old));
        if (row.modify)
            f.Type("edit = 3\n");
        const std::string text = f.Edit().GetText();
        const std::string title = f.Title();
        if (row.pick)
            f.ui->paths = {f.Path("new.lua")};
        f.ui->answers = row.answers;
        std::vector<bool> asking;
        f.ui->onBox = [&] { asking.push_back(f.editor->IsAsking()); };
        f.editor->OnCommand(CLuaEditor::kFileLoad);

        std::vector<std::string> boxes = row.boxes;
        if (row.readOnly && boxes.size() == 2)
            boxes[1] += "\n" + old + "\na write-protected file";
        EXPECT_EQ(f.ui->boxes, boxes);
        std::vector<UI::Buttons> buttons;
        for (const std::string& box : row.boxes)
            buttons.push_back(box == question ? UI::kButtonsYesNoCancel : UI::kButtonsOk);
        EXPECT_EQ(f.ui->buttons, buttons);
        EXPECT_EQ(asking, std::vector<bool>(row.boxes.size(), true)) << "the host's close waits for the answer";
        EXPECT_FALSE(f.editor->IsAsking());
        EXPECT_EQ(f.ui->dialogs.size(), row.dialog ? 1u : 0u);
        EXPECT_EQ(ReadFile(old), row.saved ? text : "old = 1\n");
        if (row.loaded) {
            EXPECT_EQ(f.Edit().GetText(), "new = 2\n");
            EXPECT_EQ(f.Title(), "LuaEdit [" + f.Path("new.lua") + "] ");
        } else {
            EXPECT_EQ(f.Edit().GetText(), text);
            EXPECT_EQ(f.editor->m_strPath, old);
            EXPECT_EQ(f.Edit().IsModified(), row.modify && !row.saved);
            EXPECT_EQ(f.Title(), row.saved ? "LuaEdit [" + old + "] " : title);
        }
    }
}

// The load question answered with real keys and the question's close box: Esc
// and the close box cancel, and nothing is loaded.
TEST(LuaEditorWindow, LoadQuestionCancelsOnEscAndCloseBox)
{
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "close box");
        EditorFixture f;
        ASSERT_NO_FATAL_FAILURE(f.TypeIntoLoadedFile());
        const std::string text = f.Edit().GetText();
        xinput::Steps steps([] { xinput::Steps::RejectModals(); });
        QPointer<QDialog> box;
        steps.Add("the question", [&] { return (box = xinput::OpenBox("Save changes ?")) != nullptr; }, [&] {
            if (esc)
                xinput::Keys(box->winId(), {"Escape"});
            else
                xinput::CloseBox(box->winId());
        });
        steps.Add("the question answered", [&] { return !box || !box->isVisible(); }, [] {});
        steps.Add("a while later", xinput::After(500), [] {
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a dialog opened: the answer went on to the load";
            xinput::Steps::RejectModals();
        });
        bool loadReturned = false;
        QTimer::singleShot(0, [&] {
            f.editor->OnCommand(CLuaEditor::kFileLoad);
            loadReturned = true;
        });
        EXPECT_TRUE(steps.Run()) << steps.FailedStep();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loadReturned; }, 5000));
        EXPECT_EQ(f.Edit().GetText(), text);
        EXPECT_TRUE(f.Edit().IsModified());
        EXPECT_EQ(ReadFile(f.Path("Lua/q.lua")), "old = 1\n");
    }
}

// Files loaded one after another with File > Load into one editor and saved
// at once with File > Save: each is written back as it was, line ends included
// (the rule goes with the file loaded last), or as `saved` where the load drops
// something.
TEST(LuaEditorWindow, LoadAndSaveKeepTheBytes)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::string saved;  // empty: the bytes themselves
    };
    const std::string longLine = "s = \"" + std::string(100000 - 6, 'x') + "\"";
    const Row rows[] = {
        {"ascii", "x = 1\nprint(x)\n", ""},
        {"crlf", "x = 1\r\nprint(x)\r\n", ""},
        {"utf8", "-- Gr\u00fc\u00dfe \u20ac \u65e5\u672c \U0001F682\ns = \"\u00fc\"\n", ""},
        {"crlf utf8", "-- Gr\u00fc\u00dfe \u20ac\r\ns = 1\r\n", ""},
        {"latin1", "-- caf\xe9\nx = 1\n", ""},
        {"mixed", "-- caf\xe9 Gr\u00fc\u00dfe \x80 \u20ac \xc0\x80 \xe6\x97\n", ""},
        {"crlf, no end", "a = 1\r\nb = 2", ""},
        {"lf, no end", "a = 1\nb = 2", ""},
        {"one crlf", "a = 1\r\n", ""},
        {"long line", longLine + "\nx = 1\n", ""},
        {"crlf long line", longLine + "\r\n", ""},
        {"mixed line ends", "a = 1\r\nb = 2\nc = 3\r\n", "a = 1\nb = 2\nc = 3\n"},
        {"crlf, lone cr", "a = 1\rb = 2\r\nc = 3\r\n", "a = 1b = 2\r\nc = 3\r\n"},
        {"lf, lone cr", "a = 1\r\n\rb = 2\n", "a = 1\nb = 2\n"},
    };
    EditorFixture f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = f.Path("Lua/row.lua");
        f.folder.Write("Lua/row.lua", row.bytes);
        f.ui->paths.push_back(path);
        f.editor->OnCommand(CLuaEditor::kFileLoad);
        ASSERT_EQ(f.editor->m_strPath, path);
        f.editor->OnCommand(CLuaEditor::kFileSave);
        EXPECT_TRUE(f.ui->boxes.empty()) << f.ui->boxes.front();
        f.ui->boxes.clear();
        const std::string got = ReadFile(path);
        const std::string& want = row.saved.empty() ? row.bytes : row.saved;
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << (got.size() < 200 ? got : got.substr(0, 200) + "...");
    }
}

// Lines typed into a CR LF file are saved with CR LF; into a file with no line
// end, loaded next, with LF.
TEST(LuaEditorWindow, TypedLinesTakeTheLineEndsOfTheLoadedFile)
{
    EditorFixture f;
    f.folder.Write("crlf.lua", "a = 1\r\n");
    f.folder.Write("one.lua", "a = 1");
    ASSERT_TRUE(f.editor->LoadFile(f.Path("crlf.lua")));
    f.Edit().SetCaretOffset(f.Edit().GetTextLength(), true, false);
    f.Type("b = 2\nc = 3\n");
    f.editor->OnCommand(CLuaEditor::kFileSave);
    EXPECT_EQ(ReadFile(f.Path("crlf.lua")), "a = 1\r\nb = 2\r\nc = 3\r\n");

    ASSERT_TRUE(f.editor->LoadFile(f.Path("one.lua")));
    f.Edit().SetCaretOffset(f.Edit().GetTextLength(), true, false);
    f.Type("\nb = 2");
    f.editor->OnCommand(CLuaEditor::kFileSave);
    EXPECT_EQ(ReadFile(f.Path("one.lua")), "a = 1\nb = 2");
    EXPECT_TRUE(f.ui->boxes.empty());
}

// The title's '*' is the modified state the save questions go by: Undo back to
// the saved text clears it, Redo sets it, and after a save Undo sets it again.
TEST(LuaEditorWindow, StarFollowsTheModifiedState)
{
    EditorFixture f;
    f.folder.Write("s.lua", "s = 1\n");
    ASSERT_TRUE(f.editor->LoadFile(f.Path("s.lua")));
    f.editor->EditWindow()->setFocus();
    const struct {
        const char* step;
        int key;
        Qt::KeyboardModifiers mods;
        bool modified;
    } steps[] = {
        {"typed", Qt::Key_T, Qt::NoModifier, true},
        {"undone", Qt::Key_Z, Qt::ControlModifier, false},
        {"redone", Qt::Key_Y, Qt::ControlModifier, true},
        {"saved", Qt::Key_S, Qt::ControlModifier, false},
        {"undone after the save", Qt::Key_Z, Qt::ControlModifier, true},
        {"redone to the saved text", Qt::Key_Y, Qt::ControlModifier, false},
    };
    for (const auto& step : steps) {
        f.Key(step.key, step.mods);
        EXPECT_EQ(f.Edit().IsModified(), step.modified) << step.step;
        EXPECT_EQ(f.Title(), "LuaEdit [" + f.Path("s.lua") + "]" + (step.modified ? "*" : " ")) << step.step;
    }
    EXPECT_EQ(ReadFile(f.Path("s.lua")), "ts = 1\n");
    EXPECT_TRUE(f.ui->boxes.empty());
}

TEST(LuaEditorWindow, SecondFindDoesNothingUntilTheDialogCloses)
{
    EditorFixture f;
    f.Type("one two one two");
    QGuiApplication::clipboard()->setText("two");
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_F, Qt::ControlModifier);
    CFindReplaceDialog* first = f.editor->FindDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FindEdit()->text(), "two");  // no selection: the clipboard
    EXPECT_TRUE(first->Flags() & CFindReplaceDialog::kDown);
    f.Key(Qt::Key_F, Qt::ControlModifier);
    f.Key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(f.editor->FindDialog(), first);

    // searching runs down from the caret at the end: it wraps to the top
    first->PressFindNext();
    int s = 0, e = 0;
    f.Edit().GetSelection(s, e);
    EXPECT_EQ(s, 4);
    first->PressFindNext();
    f.Edit().GetSelection(s, e);
    EXPECT_EQ(s, 12);

    first->reject();
    QApplication::processEvents();
    EXPECT_EQ(f.editor->FindDialog(), nullptr);
    f.Edit().SetSelection(0, 3);
    f.Key(Qt::Key_H, Qt::ControlModifier);
    CFindReplaceDialog* second = f.editor->FindDialog();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->FindEdit()->text(), "one");      // the selection
    EXPECT_EQ(second->ReplaceEdit()->text(), "two");   // the clipboard
    second->PressReplaceAll();
    EXPECT_EQ(f.Edit().GetText(), "two two two two");
    EXPECT_EQ(f.Title().back(), '*');
}

// Ctrl+F, Ctrl+H and F3 before any search take a one-line selection of at most
// kMaxSearchDefault characters into the Find field and such a clipboard text
// into the Replace field; a longer text or one over several lines is left out
// (the whole of a 3.9 MB script, a 1 MB clipboard): the Find field then holds
// the last search's text, the Replace field stays empty.
TEST(LuaEditorWindow, LongOrManyLineTextsStayOutOfTheFindFields)
{
    const int most = CLuaEditor::kMaxSearchDefault;
    std::string u;  // "ü" as many times as a field takes
    for (int i = 0; i < most; ++i)
        u += "\xC3\xBC";
    const std::string small = "alpha beta gamma\n" + u + "\n" + u + "x\n";
    const int longLine = 17, tooLong = longLine + int(u.size()) + 1;
    const std::string big = [] {
        std::string s;
        for (int i = 0; i < 200000; ++i)
            s += "local v" + std::to_string(100000 + i) + (i % 2 ? " = 'Gr\xC3\xB6\xC3\x9F'\n" : " = 12\n");
        return s;
    }();
    ASSERT_GT(big.size(), 3900000u);
    const std::string megabyte(1 << 20, 'c');
    struct Row {
        const char* what;
        const std::string& text;
        int from, to;  // the selection (none when equal), or -1: Ctrl+A
        std::string clipboard;
        bool takesSelection, takesClipboard;
    } rows[] = {
        {"one word", small, 6, 10, "clip", true, true},
        {"a line of the most characters", small, longLine, longLine + int(u.size()), "clip", true, true},
        {"one character more", small, tooLong, tooLong + int(u.size()) + 1, "clip", false, true},
        {"two lines", small, 6, 19, "clip", false, true},
        {"the whole 3.9 MB script", big, -1, -1, "clip", false, true},
        {"no selection, a 1 MB clipboard", small, 0, 0, megabyte, false, false},
        {"no selection, a clipboard of two lines", small, 0, 0, "one\ntwo", false, false},
        {"no selection, a one-line clipboard", small, 0, 0, "gamma", true, true},
    };
    for (const Row& row : rows) {
        for (const char* last : {"", "alpha"}) {
            SCOPED_TRACE(std::string(row.what) + (*last ? ", after a search" : ", before any search"));
            EditorFixture f;
            f.folder.Write("Lua/F.lua", row.text);
            ASSERT_TRUE(f.editor->LoadFile(f.Path("Lua/F.lua")));
            f.editor->EditWindow()->setFocus();
            if (*last) {
                f.Key(Qt::Key_F, Qt::ControlModifier);
                ASSERT_NE(f.editor->FindDialog(), nullptr);
                f.editor->FindDialog()->FindEdit()->setText(last);
                f.editor->FindDialog()->PressFindNext();
                f.editor->FindDialog()->reject();
                QApplication::processEvents();
            }
            QGuiApplication::clipboard()->setText(QString::fromStdString(row.clipboard));
            if (row.from < 0)
                f.Key(Qt::Key_A, Qt::ControlModifier);
            else
                f.Edit().SetSelection(row.from, row.to);
            const std::string selected = row.to > row.from ? row.text.substr(row.from, row.to - row.from) : row.clipboard;
            const std::string find = row.takesSelection ? selected : last;
            const std::string replace = row.takesClipboard ? row.clipboard : "";
            for (const auto& [key, mods] : {std::pair(Qt::Key_F, Qt::ControlModifier), std::pair(Qt::Key_H, Qt::ControlModifier),
                                            std::pair(Qt::Key_F3, Qt::NoModifier)}) {
                if (key == Qt::Key_F3 && *last)
                    continue;  // F3 searches then
                SCOPED_TRACE(key == Qt::Key_F3 ? "F3" : key == Qt::Key_F ? "Ctrl+F" : "Ctrl+H");
                f.Key(key, mods);
                CFindReplaceDialog* dialog = f.editor->FindDialog();
                ASSERT_NE(dialog, nullptr);
                EXPECT_TRUE(dialog->FindEdit()->text().toUtf8().toStdString() == find)
                    << dialog->FindEdit()->text().size() << " characters";
                if (dialog->ReplaceEdit()) {
                    EXPECT_TRUE(dialog->ReplaceEdit()->text().toUtf8().toStdString() == replace)
                        << dialog->ReplaceEdit()->text().size() << " characters";
                }
                dialog->reject();
                QApplication::processEvents();
            }
        }
    }
}

// The Find field's limit counts characters, not bytes: 256 characters of three
// bytes (768 bytes) or of four (1 024 bytes: an emoji is one character) go into
// the fields, one more does not; a text with a lone CR is more than one line
// (the script's text never holds one: the clipboard's may).
TEST(LuaEditorWindow, FindFieldLimitCountsCharacters)
{
    auto times = [](const std::string& c, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += c;
        return s;
    };
    const std::string kana = "\xE3\x81\x82", emoji = "\xF0\x9F\x98\x80";
    const struct Row {
        const char* what;
        std::string text;
        bool taken;
    } rows[] = {
        {"256 characters of three bytes", times(kana, 256), true},
        {"257 characters of three bytes", times(kana, 257), false},
        {"256 emoji, 1 024 bytes", times(emoji, 256), true},
        {"255 emoji and one character of three bytes", times(emoji, 255) + kana, true},
        {"257 emoji", times(emoji, 257), false},
        {"a lone CR", "ab\rcd", false},
    };
    ASSERT_EQ(rows[2].text.size(), 1024u);
    for (const Row& row : rows) {
        const std::string taken = row.taken ? row.text : "";
        for (const bool selected : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (selected ? ", selected" : ", on the clipboard"));
            EditorFixture f;
            f.Type("x = 1\n" + row.text + "\ny = 2\n");
            f.editor->EditWindow()->setFocus();
            if (selected) {
                if (row.text.find('\r') != std::string::npos)
                    continue;  // a typed lone CR is dropped
                ASSERT_EQ(f.Edit().GetText().substr(6, row.text.size()), row.text);
                f.Edit().SetSelection(6, 6 + int(row.text.size()));
            } else {
                QGuiApplication::clipboard()->setText(QString::fromStdString(row.text));
                f.Edit().SetSelection(0, 0);
            }
            f.Key(Qt::Key_H, Qt::ControlModifier);
            CFindReplaceDialog* dialog = f.editor->FindDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->FindEdit()->text().toStdString() == taken);
            if (!selected) {
                EXPECT_TRUE(dialog->ReplaceEdit()->text().toStdString() == taken);
            }
            dialog->reject();
            QApplication::processEvents();
        }
    }
}

// Match case and Whole word set in one editor's dialog hold in the next Find
// or Replace dialog of any editor, as F3 uses them, until a dialog changes them.
TEST(LuaEditorWindow, NewDialogsOpenWithTheLastSearchsChoices)
{
    EditorFixture options;
    options.Type("marker Marker\n");
    EditorFixture tracks;
    tracks.Type("Marker markers marker\n");
    auto box = [](CFindReplaceDialog* dialog, const char* text) {
        for (QCheckBox* b : dialog->findChildren<QCheckBox*>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no box " << text;
        return static_cast<QCheckBox*>(nullptr);
    };
    auto click = [](QCheckBox* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); };
    auto open = [](EditorFixture& f, int key) {
        f.editor->EditWindow()->setFocus();
        f.Key(key, Qt::ControlModifier);
        CFindReplaceDialog* dialog = f.editor->FindDialog();
        EXPECT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));
        return dialog;
    };
    auto close = [](CFindReplaceDialog* dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        QApplication::processEvents();
    };

    CFindReplaceDialog* dialog = open(options, Qt::Key_F);
    ASSERT_NE(dialog, nullptr);
    dialog->FindEdit()->setText("marker");
    click(box(dialog, "Match &case"));
    click(box(dialog, "Match &whole word only"));
    ASSERT_TRUE(box(dialog, "Match &case")->isChecked());
    ASSERT_TRUE(box(dialog, "Match &whole word only")->isChecked());
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(options.Selection(), std::pair(0, 6));
    close(dialog);
    ASSERT_EQ(options.editor->FindDialog(), nullptr);

    tracks.Edit().SetSelection(0, 0);
    for (const int key : {Qt::Key_F, Qt::Key_H}) {
        dialog = open(tracks, key);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->FindEdit()->text(), "marker");
        EXPECT_TRUE(box(dialog, "Match &case")->isChecked());
        EXPECT_TRUE(box(dialog, "Match &whole word only")->isChecked());
        QTest::keyClick(dialog, Qt::Key_Return);
        EXPECT_EQ(tracks.Selection(), std::pair(15, 21)) << "not Marker, not markers";
        close(dialog);
        tracks.Edit().SetSelection(0, 0);
    }

    // changed in a dialog, the change holds: F3 and the next dialog ignore case
    dialog = open(tracks, Qt::Key_F);
    ASSERT_NE(dialog, nullptr);
    click(box(dialog, "Match &case"));
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(tracks.Selection(), std::pair(0, 6));
    close(dialog);
    options.Edit().SetSelection(1, 1);
    options.editor->EditWindow()->setFocus();
    options.Key(Qt::Key_F3);
    EXPECT_EQ(options.Selection(), std::pair(7, 13));
    dialog = open(options, Qt::Key_F);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(box(dialog, "Match &case")->isChecked());
    EXPECT_TRUE(box(dialog, "Match &whole word only")->isChecked());
    close(dialog);
}

// Ctrl+F and Ctrl+H take a selection made with Shift and the arrow keys in
// either direction as the text to find; only without one the clipboard's.
TEST(LuaEditorWindow, FindTakesTheSelectionInEitherDirection)
{
    struct Row {
        const char* what;
        int caret;     // where the caret is put before the keys
        int shiftKey;  // Shift+this four times, or 0
        const char* find;
    } rows[] = {
        {"right to left", 11, Qt::Key_Left, "1024"},
        {"left to right", 7, Qt::Key_Right, "1024"},
        {"no selection", 7, 0, "STALE"},
    };
    for (const Row& row : rows) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (replace ? ", Ctrl+H" : ", Ctrl+F"));
            EditorFixture f;
            f.Type("-- one 1024 two\nx = 1024\n-- STALE here\n");
            QGuiApplication::clipboard()->setText("STALE");
            f.editor->EditWindow()->setFocus();
            f.Edit().SetCaretOffset(row.caret, true, false);
            for (int i = 0; row.shiftKey && i < 4; ++i)
                f.Key(row.shiftKey, Qt::ShiftModifier);
            f.Key(replace ? Qt::Key_H : Qt::Key_F, Qt::ControlModifier);
            CFindReplaceDialog* dialog = f.editor->FindDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->FindEdit()->text().toStdString(), row.find);
            if (replace) {
                EXPECT_EQ(dialog->ReplaceEdit()->text().toStdString(), "STALE");
            }
            dialog->reject();
            QApplication::processEvents();
        }
    }
}

// Replace All of many hits in outlined code is one step for Ctrl+Z.
TEST(LuaEditorWindow, ReplaceAllUndoesWithOneCtrlZ)
{
    EditorFixture f;
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "function f" + std::to_string(i) + "(beta)\n\treturn beta\nend\n";
    f.Type(text);
    f.Edit().SetCaretOffset(0, true, false);
    f.editor->EditWindow()->setFocus();
    f.ReplaceAllThroughTheDialog("beta", "gamma\ndelta");
    std::string replaced = text;
    for (size_t at = replaced.find("beta"); at != std::string::npos; at = replaced.find("beta", at))
        replaced.replace(at, 4, "gamma\ndelta");
    EXPECT_EQ(f.Edit().GetText(), replaced);
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.Edit().GetText(), text);
    f.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f.Edit().GetText(), replaced);
}

// Ctrl+Z of a Replace All that took a breakpoint's whole line puts the
// breakpoint back for the running script too, also where it is the only
// marker change the Undo makes.
TEST(LuaEditorWindow, UndoOfAReplaceAllGivesTheScriptItsBreakpointsBack)
{
    EditorFixture f;
    DebugLinkPtr link = CDebugLink::Make("IDSTR-1-9");
    ASSERT_TRUE(f.editor->AttachDebugLink(link));
    const std::string text = "a = 1\nb = 2\nc = 3\n";
    f.Type(text);
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_Home, Qt::ControlModifier);
    f.Key(Qt::Key_F9);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_F9);
    ASSERT_TRUE(link->HasBreakpoint(0));
    ASSERT_TRUE(link->HasBreakpoint(1));
    f.ReplaceAllThroughTheDialog("b = 2\n", "");
    ASSERT_EQ(f.Edit().GetText(), "a = 1\nc = 3\n");
    EXPECT_TRUE(link->HasBreakpoint(0));
    EXPECT_FALSE(link->HasBreakpoint(1));
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(f.Edit().GetText(), text);
    EXPECT_TRUE(link->HasBreakpoint(0));
    EXPECT_TRUE(link->HasBreakpoint(1)) << "the script stops there again";
}

// A key or a Replace All that would make the text too long tells the user so,
// and nothing changes.
TEST(LuaEditorWindow, TooLongATextIsRefusedWithAMessage)
{
    EditorFixture f;
    f.Type("x = 1\n");
    f.Edit().m_nMaxTextLength = f.Edit().GetTextLength() + 1;
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_A);
    EXPECT_EQ(f.Edit().GetText(), "x = 1\na");
    EXPECT_TRUE(f.ui->boxes.empty());
    f.Key(Qt::Key_B);
    EXPECT_EQ(f.Edit().GetText(), "x = 1\na");
    ASSERT_EQ(f.ui->boxes.size(), 1u);
    EXPECT_EQ(f.ui->boxes[0], "The text would be too long. Nothing was changed.");
    EXPECT_EQ(f.ui->buttons[0], ILuaEditorUi::kButtonsOk);

    f.ReplaceAllThroughTheDialog("1", "22");
    EXPECT_EQ(f.Edit().GetText(), "x = 1\na");
    EXPECT_EQ(f.ui->boxes.size(), 2u);
}

// Find Next, Replace and Replace All through the dialog's own buttons and keys
// go down from the caret and wrap at the end.
TEST(LuaEditorWindow, FindAndReplaceGoDownFromTheCaret)
{
    EditorFixture f;
    const std::string text = "local a = beta\nbeta = 2\nprint(beta)\n";
    f.Type(text);
    std::vector<int> hits;
    for (size_t at = text.find("beta"); at != std::string::npos; at = text.find("beta", at + 1))
        hits.push_back(int(at));
    ASSERT_EQ(hits.size(), 3u);
    auto selection = [&] {
        int s = 0, e = 0;
        f.Edit().GetSelection(s, e);
        return std::pair{s, e};
    };

    f.Edit().SetCaretOffset(0, true, false);
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_F, Qt::ControlModifier);
    CFindReplaceDialog* find = f.editor->FindDialog();
    ASSERT_NE(find, nullptr);
    find->FindEdit()->setText("beta");
    for (int n : {0, 1, 2, 0}) {
        QTest::keyClick(find->FindEdit(), Qt::Key_Return);  // the default button, Find Next
        EXPECT_EQ(selection(), std::pair(hits[n], hits[n] + 4)) << "Find Next to hit " << n;
    }
    find->reject();
    QApplication::processEvents();

    f.Edit().SetCaretOffset(0, true, false);
    f.Key(Qt::Key_H, Qt::ControlModifier);
    CFindReplaceDialog* replace = f.editor->FindDialog();
    ASSERT_NE(replace, nullptr);
    // mnemonics: each label with an '&' has its line edit as buddy
    for (QLabel* label : replace->findChildren<QLabel*>())
        EXPECT_TRUE(!label->text().contains('&') || label->buddy()) << label->text().toStdString();
    replace->FindEdit()->setText("beta");
    replace->ReplaceEdit()->setText("b");
    auto button = [&](const QString& name) {
        for (QPushButton* b : replace->findChildren<QPushButton*>())
            if (b->text() == name)
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_NE(button("&Replace"), nullptr);
    QTest::mouseClick(button("&Replace"), Qt::LeftButton);
    EXPECT_EQ(f.Edit().GetText(), "local a = b\nbeta = 2\nprint(beta)\n");
    // Replace All from there: the hits below, the last one selected at the end
    QTest::mouseClick(button("Replace &All"), Qt::LeftButton);
    EXPECT_EQ(f.Edit().GetText(), "local a = b\nb = 2\nprint(b)\n");
    const int last = int(f.Edit().GetText().rfind('b'));
    EXPECT_EQ(selection(), std::pair(last, last + 1));
    replace->reject();
    QApplication::processEvents();
}

// A word of a Latin-1 script goes into the Find dialog as the characters it
// shows and comes back as UTF-8: it is found in both spellings, by a selection
// of it and typed, and replaced whole; a typed replacement goes in as UTF-8.
TEST(LuaEditorWindow, FindTakesTheCharactersTheScriptShows)
{
    EditorFixture f;
    f.Type("-- Gr\xF6\xDF" "e\n-- Größe\n");  // the Latin-1 word at 3..8, the UTF-8 one at 12..19
    auto selection = [&] {
        int s = 0, e = 0;
        f.Edit().GetSelection(s, e);
        return std::pair{s, e};
    };
    auto typeInto = [](QLineEdit* edit, const char* utf8) {  // key events carrying each character
        edit->clear();
        for (QChar c : QString::fromUtf8(utf8)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    };
    f.Edit().SetSelection(3, 8);
    f.editor->EditWindow()->setFocus();
    f.Key(Qt::Key_F, Qt::ControlModifier);
    CFindReplaceDialog* find = f.editor->FindDialog();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->FindEdit()->text(), QString::fromUtf8("Größe"));
    QTest::keyClick(find->FindEdit(), Qt::Key_Return);
    EXPECT_EQ(selection(), std::pair(12, 19));
    QTest::keyClick(find->FindEdit(), Qt::Key_Return);
    EXPECT_EQ(selection(), std::pair(3, 8));
    typeInto(find->FindEdit(), "größe");
    EXPECT_EQ(find->FindEdit()->text(), QString::fromUtf8("größe"));
    for (auto hit : {std::pair(12, 19), std::pair(3, 8)}) {
        QTest::keyClick(find->FindEdit(), Qt::Key_Return);
        EXPECT_EQ(selection(), hit);
    }
    find->reject();
    QApplication::processEvents();

    f.Key(Qt::Key_H, Qt::ControlModifier);  // the Latin-1 word still selected
    CFindReplaceDialog* replace = f.editor->FindDialog();
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->FindEdit()->text(), QString::fromUtf8("Größe"));
    replace->ReplaceEdit()->setText("Size");
    replace->PressReplaceAll();
    EXPECT_EQ(f.Edit().GetText(), "-- Size\n-- Size\n");

    f.Edit().SetWindowText("x caf\xE9");
    typeInto(replace->FindEdit(), "CAFÉ");
    typeInto(replace->ReplaceEdit(), "Maß");
    replace->PressReplace();
    EXPECT_EQ(f.Edit().GetText(), "x Maß");
    replace->reject();
    QApplication::processEvents();
}

TEST(LuaEditorWindow, YesWithCancelledSaveAsKeepsTheWindow)
{
    EditorFixture f;
    QSignalSpy finished(f.editor.get(), &CLuaEditor::Finished);
    f.Type("keep me\n");
    f.ui->answers = {ILuaEditorUi::kYes};
    f.editor->close();
    QApplication::processEvents();
    EXPECT_EQ(f.ui->boxes, (std::vector<std::string>{"Save changes ?"}));
    EXPECT_EQ(f.ui->dialogs.size(), 1u);  // Save As, cancelled
    EXPECT_TRUE(f.editor->WindowExists());
    EXPECT_TRUE(f.editor->isVisible());
    EXPECT_FALSE(f.editor->isMinimized());
    EXPECT_TRUE(f.run->IsSet());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(f.Edit().GetText(), "keep me\n");

    // No: the window shuts down, the host sees it gone, the placement is kept
    std::vector<uint8_t> record;
    EXPECT_FALSE(platform::profile::GetBinary("Ostravellum", "LuaEditSz-IDSTR-1-9", record));
    f.ui->answers = {ILuaEditorUi::kNo};
    EXPECT_TRUE(f.editor->OnClose());
    EXPECT_FALSE(f.editor->WindowExists());
    EXPECT_FALSE(f.editor->isVisible());
    EXPECT_FALSE(f.run->IsSet());
    EXPECT_EQ(f.editor->m_hRunEvent, nullptr);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_TRUE(platform::profile::GetBinary("Ostravellum", "LuaEditSz-IDSTR-1-9", record));
    EXPECT_EQ(record.size(), 44u);
}

// The save question, closed by the user through the editor's close box and
// answered with real keys: Esc and the question's own close box leave it up;
// No closes without saving, Yes saves, then the editor closes.
TEST(LuaEditorWindow, SaveQuestionWaitsForYesOrNo)
{
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        EditorFixture f;
        ASSERT_NO_FATAL_FAILURE(f.TypeIntoLoadedFile());
        const std::string text = f.Edit().GetText();
        QSignalSpy finished(f.editor.get(), &CLuaEditor::Finished);
        xinput::Steps steps([&] {
            xinput::Steps::RejectModals();
            f.Edit().SetModified(false);
        });
        const QString question = "Save changes ?";
        QPointer<QDialog> box;
        steps.Add("the editor's close box", [] { return true; }, [&] { xinput::CloseBox(f.editor->winId()); });
        steps.Add("the question", [&] { return (box = xinput::OpenBox(question)) != nullptr; },
                  [&] { xinput::Keys(box->winId(), {"Escape"}); });
        QElapsedTimer pause;
        steps.Add("after Esc", [&] { return !pause.isValid() ? (pause.start(), false) : pause.elapsed() > 500; },
                  [&] {
                      EXPECT_TRUE(box && box->isVisible()) << "Esc answered the question";
                      if (box)
                          xinput::CloseBox(box->winId());
                      pause.invalidate();
                  });
        steps.Add("after the close box", [&] { return !pause.isValid() ? (pause.start(), false) : pause.elapsed() > 500; },
                  [&] {
                      EXPECT_TRUE(box && box->isVisible()) << "the close box answered the question";
                      EXPECT_TRUE(f.editor->WindowExists());
                      if (box)
                          xinput::Keys(box->winId(), {answer});
                  });
        steps.Add("the editor closed", [&] { return finished.count() > 0; }, [] {});
        EXPECT_TRUE(steps.Run()) << steps.FailedStep();
        EXPECT_FALSE(f.editor->WindowExists());
        EXPECT_EQ(ReadFile(f.Path("Lua/q.lua")), std::string(answer) == "y" ? text : "old = 1\n");
    }
}

TEST(LuaEditorWindow, CloseDuringLineTraceShutsDownASecondLater)
{
    EditorFixture f;
    QSignalSpy finished(f.editor.get(), &CLuaEditor::Finished);
    f.editor->OnCommand(CLuaEditor::kSingleStep);
    ASSERT_TRUE(f.editor->SingleStep());
    f.editor->showMinimized();  // a minimised window's placement is not written
    EXPECT_TRUE(f.editor->OnClose());
    EXPECT_TRUE(f.editor->isMinimized());
    EXPECT_FALSE(f.run->IsSet());
    EXPECT_TRUE(f.editor->ShutdownPending());
    EXPECT_TRUE(f.editor->WindowExists());
    EXPECT_EQ(finished.count(), 0);
    std::vector<uint8_t> record;
    EXPECT_FALSE(platform::profile::GetBinary("Ostravellum", "LuaEditSz-IDSTR-1-9", record));
    EXPECT_TRUE(finished.wait(3000));
    EXPECT_FALSE(f.editor->isVisible());
    EXPECT_FALSE(f.editor->WindowExists());
    EXPECT_FALSE(f.editor->SingleStep());
}

TEST(LuaEditorWindow, PlacementIsRestoredPerScript)
{
    QRect placed;
    {
        EditorFixture f;
        f.editor->setGeometry(120, 90, 700, 520);
        QApplication::processEvents();
        placed = f.editor->geometry();
        f.ui->answers = {ILuaEditorUi::kNo};
        ASSERT_TRUE(f.editor->OnClose());
        // a second editor of the same script opens where the first was
        CLuaEditor again("IDSTR-1-9", "IDSTR-3-9", "IDSTR-2-9");
        again.m_strName = "IDSTR-1-9";
        ASSERT_TRUE(again.Create());
        EXPECT_EQ(again.geometry().size(), placed.size());
        EXPECT_EQ(again.geometry().topLeft(), placed.topLeft());
        // a record of another size is ignored: the editor opens as one without a record
        std::vector<uint8_t> record;
        ASSERT_TRUE(platform::profile::GetBinary("Ostravellum", "LuaEditSz-IDSTR-1-9", record));
        ASSERT_EQ(record.size(), 44u);
        platform::profile::WriteBinary("Ostravellum", "LuaEditSz-other", record.data(), 40);
        CLuaEditor fresh("IDSTR-1-9", "IDSTR-3-9", "IDSTR-2-9");
        fresh.m_strName = "fresh";
        ASSERT_TRUE(fresh.Create());
        CLuaEditor other("IDSTR-1-9", "IDSTR-3-9", "IDSTR-2-9");
        other.m_strName = "other";
        ASSERT_TRUE(other.Create());
        EXPECT_EQ(other.geometry(), fresh.geometry());
    }
}

// Closed while maximised (the window system reporting the new size before the
// state): the record keeps the rectangle from before, and the next editor of the
// script opens in its normal state there.
TEST(LuaEditorWindow, AMaximisedEditorRecordsItsNormalRectangle)
{
    EditorFixture f;
    f.editor->setGeometry(120, 90, 700, 520);
    QApplication::processEvents();
    const QRect placed = f.editor->geometry();
    f.editor->setGeometry(f.editor->screen()->availableGeometry());
    QApplication::processEvents();
    f.editor->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(f.editor->isMaximized());
    f.ui->answers = {ILuaEditorUi::kNo};
    ASSERT_TRUE(f.editor->OnClose());

    std::vector<uint8_t> record;
    ASSERT_TRUE(platform::profile::GetBinary("Ostravellum", "LuaEditSz-IDSTR-1-9", record));
    const platform::WindowPlacement p = platform::OverlayPlacement({}, record.data(), record.size());
    EXPECT_EQ(p.showCmd, platform::WindowPlacement::kShowMaximized);
    EXPECT_EQ(p.normal, (platform::Rect{placed.left(), placed.top(), placed.left() + placed.width(),
                                        placed.top() + placed.height()}));
    CLuaEditor again("IDSTR-1-9", "IDSTR-3-9", "IDSTR-2-9");
    again.m_strName = "IDSTR-1-9";
    ASSERT_TRUE(again.Create());
    EXPECT_EQ(again.geometry(), placed);
    EXPECT_FALSE(again.isMaximized());
}

TEST(LuaEditorWindow, DoubleClickAtLineStartTogglesBreakpoint)
{
    EditorFixture f;
    f.Type("a = 1\nb = 2\n");
    QWidget* pane = f.editor->EditWindow()->viewport();
    // the press of a double click places the caret; the double click follows
    auto doubleClick = [&](int offset, bool inMargin) {
        EcPoint p;
        EXPECT_TRUE(f.Edit().PointFromOffset(offset, p));
        const QPoint at(inMargin ? 3 : p.x + 1, p.y + 2);
        QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, at);
    };
    CEditMarker* m = nullptr;
    doubleClick(6, false);  // start of the second line
    EXPECT_NE(f.Edit().FindMarker(1, &m, CEditMarker::kBreakpoint), nullptr);
    doubleClick(9, false);  // inside a line: nothing
    EXPECT_NE(f.Edit().FindMarker(1, &m, CEditMarker::kBreakpoint), nullptr);
    EXPECT_EQ(f.Edit().Markers().size(), 1u);
    doubleClick(2, true);  // the left margin of the first line
    EXPECT_NE(f.Edit().FindMarker(0, &m, CEditMarker::kBreakpoint), nullptr);
    doubleClick(6, false);  // again: removed
    EXPECT_EQ(f.Edit().FindMarker(1, &m, CEditMarker::kBreakpoint), nullptr);
    EXPECT_EQ(f.Edit().Markers().size(), 1u);
}

// A double click toggles a breakpoint only in the text pane: on either scroll
// bar or in the corner between them it sets none, with the caret in column 0.
TEST(LuaEditorWindow, DoubleClickOnTheScrollBarsSetsNoBreakpoint)
{
    enum Place { kHorizontal, kVertical, kCorner, kText };
    const struct {
        const char* what;
        Place place;
        size_t markers;
    } rows[] = {
        {"horizontal scroll bar", kHorizontal, 0},
        {"vertical scroll bar", kVertical, 0},
        {"corner", kCorner, 0},
        {"text at column 0", kText, 1},
    };
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "s" + std::to_string(i) + " = \"" + std::string(300, 'x') + "\"\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EditorFixture f;
        f.Type(text);
        CEditCtrlWidget* edit = f.editor->EditWindow();
        QApplication::processEvents();
        const QScrollBar* h = edit->horizontalScrollBar();
        const QScrollBar* v = edit->verticalScrollBar();
        ASSERT_TRUE(h->isVisible());
        ASSERT_TRUE(v->isVisible());
        edit->setFocus();
        f.Key(Qt::Key_Home, Qt::ControlModifier);
        // a point in the edit widget, in a trough, the corner or at the first line's start
        const QPoint hTrough = h->mapTo(edit, QPoint(h->width() * 3 / 4, h->height() / 2));
        const QPoint vTrough = v->mapTo(edit, QPoint(v->width() / 2, v->height() * 3 / 4));
        EcPoint lineStart;
        ASSERT_TRUE(f.Edit().PointFromOffset(0, lineStart));
        const QPoint points[] = {hTrough, vTrough, QPoint(vTrough.x(), hTrough.y()),
                                 edit->viewport()->mapTo(edit, QPoint(lineStart.x + 1, lineStart.y + 2))};
        const QPoint point = points[row.place];
        // the click goes to the widget under the point, as the window system sends it
        QWidget* target = edit->childAt(point);
        if (!target)
            target = edit;
        ASSERT_EQ(target == edit->viewport(), row.place == kText);
        const QPoint at = target->mapFrom(edit, point);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(f.Edit().GetCaretColumn(), 0);
        QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(f.Edit().Markers().size(), row.markers);
    }
}

TEST(LuaEditorWindow, HelpAboutAndDebugView)
{
    EditorFixture f;
    f.editor->OnCommand(CLuaEditor::kLuaReference);
    f.editor->OnCommand(CLuaEditor::kDebugView);
    ASSERT_EQ(f.ui->runs.size(), 2u);
    EXPECT_NE(f.ui->runs[0].find("//manual//5.3//"), std::string::npos);
    EXPECT_EQ(f.ui->runs[1], f.Path("quillmont.log"));
    f.editor->OnCommand(CLuaEditor::kAbout);
    ASSERT_EQ(f.ui->boxes.size(), 1u);
    EXPECT_EQ(f.ui->boxes[0].rfind("Morvencast: ", 0), 0u);

    LogCapture log;
    f.ui->runSucceeds = false;
    f.editor->OnCommand(CLuaEditor::kDebugView);
    EXPECT_TRUE(log.Contains("quillmont.log"));
}

// The editor as a user sees it with a shipped script loaded; set
// QM_SCREENSHOT_DIR to keep the picture.
TEST(LuaEditorWindow, ShowsALoadedScript)
{
    EditorFixture f;
    ASSERT_TRUE(f.editor->LoadFile(QM_DATA_DIR "/Lua/Tracks.lua"));
    f.Edit().SetCaretOffset(0, true, true);
    f.editor->resize(760, 560);
    QApplication::processEvents();
    const QImage shot = f.editor->grab().toImage();
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
        shot.save(QString(dir) + "/lua_editor.png");
    // text is drawn in the edit control, the caption in the status bar
    const QRect edit(f.editor->EditWindow()->mapTo(f.editor.get(), QPoint(0, 0)), f.editor->EditWindow()->size());
    int ink = 0;
    for (int y = edit.top(); y < edit.bottom(); y += 2)
        for (int x = edit.left() + 70; x < edit.right(); x += 2)
            if (qGray(shot.pixel(x, y)) < 128)
                ++ink;
    EXPECT_GT(ink, 500);
    EXPECT_TRUE(f.editor->StatusBar()->isVisible());
    EXPECT_TRUE(f.editor->Caption().isVisible());
}

// The desktop's dialogs block only their editor: the main window and other
// editors stay usable.
TEST(LuaEditorWindow, DesktopDialogsAreModalToTheirEditorOnly)
{
    WorkFolder folder{"luaedit_modal"};
    platform::profile::UseFile(folder.Path() + "/profile.ini");
    QWidget editor;
    editor.show();
    auto ui = MakeDesktopLuaEditorUi();
    std::vector<Qt::WindowModality> seen;
    std::vector<QWidget*> owners;
    auto inspect = [&] {
        QTimer::singleShot(50, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            seen.push_back(modal->windowModality());
            owners.push_back(modal->parentWidget());
            ASSERT_NE(qobject_cast<QDialog*>(modal), nullptr);
            static_cast<QDialog*>(modal)->reject();  // the question ignores a close
        });
    };
    inspect();
    ui->MessageBox(&editor, "Save changes ?", ILuaEditorUi::kButtonsYesNo);
    inspect();
    EXPECT_EQ(ui->FileDialog(&editor, true, "Load Lua", "Script", "Lua script (*.lua)|*.lua|", "default.lua"), "");
    EXPECT_EQ(seen, (std::vector<Qt::WindowModality>{Qt::WindowModal, Qt::WindowModal}));
    EXPECT_EQ(owners, (std::vector<QWidget*>{&editor, &editor}));
    platform::profile::UseFile("");
}
