// The editor host: F11's requests open, hide and show an editor on the GUI
// thread; a missing script opens an empty editor that keeps its path.
#include "editor/window/LuaEditHost.h"
#include "editor/window/LuaEditor.h"
#include "log_capture.h"
#include "platform/Profile.h"
#include "work_folder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Members are set up in declaration order: the work folder first, then the run and compile events,
// then the link under the run event's name, then the Lua folder. The constructor points the
// profile at the folder's file and installs the host; the destructor undoes both.
struct HostFixture {
    WorkFolder folder{"edithost"};
    platform::EventPtr run = platform::CreateNamedEvent("IDSTR-1-8", true, false);
    platform::EventPtr compile = platform::CreateNamedEvent("IDSTR-2-8", true, false);
    DebugLinkPtr link = CDebugLink::Make("IDSTR-1-8");
    // The initializer creates the Lua folder, which needs `folder` to exist first and so must stay
    // declared after it.
    bool madeLua = std::filesystem::create_directories(folder.Path() + "/Lua");

    HostFixture()
    {
        platform::profile::UseFile(folder.Path() + "/profile.ini");
        CLuaEditHost::Install();
    }
    ~HostFixture()
    {
        // Editors are closed and their queued events run while the editor handler is still set;
        // only then is it cleared and the profile reset.
        CLuaEditHost::CloseAll();
        QApplication::processEvents();
        CDebugLink::SetEditorHandler(nullptr);
        platform::profile::UseFile("");
    }
    // A request with full file details: the script path and the three event names the editor
    // opens, so `run` and `compile` above are the events it sets.
    CDebugLink::EditorRequest Toggle(const std::string& path)
    {
        CDebugLink::EditorRequest r;
        r.path = path;
        r.runEvent = "IDSTR-1-8";
        r.debugEvent = "IDSTR-3-8";
        r.compileEvent = "IDSTR-2-8";
        return r;
    }
};

TEST(LuaEditHost, AMissingScriptOpensAnEmptyEditorThatSaveCreates)
{
    HostFixture f;
    const std::string path = f.folder.Path() + "/Lua/New.lua";
    LogCapture log;
    CLuaEditHost::OnRequest(f.link, f.Toggle(path));
    // The host is looked up by its run event's name, the same name the link was made with.
    CLuaEditHost* host = CLuaEditHost::Find("IDSTR-1-8");
    ASSERT_NE(host, nullptr);
    CLuaEditor* editor = host->m_pEditor;
    EXPECT_TRUE(log.Contains("CLuaEditHost::InitInstance can't open " + path));
    EXPECT_TRUE(editor->WindowExists());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Edit().GetText(), "");
    EXPECT_EQ(editor->m_strPath, path);
    EXPECT_EQ(editor->windowTitle().toStdString(), "LuaEdit [" + path + "] ");  // the file a save writes
    EXPECT_TRUE(f.run->IsSet()) << "the editor is ready";
    EXPECT_TRUE(f.link->IsEditorOpen());

    editor->Edit().InsertText("x = 1\n");
    ASSERT_TRUE(editor->OnFileSave());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x = 1\n");
    EXPECT_TRUE(f.compile->IsSet());
}

TEST(LuaEditHost, ToggleHidesAnUnchangedEditorAndShowsAChangedOne)
{
    HostFixture f;
    f.folder.Write("Lua/T.lua", "t = 1\n");
    const std::string path = f.folder.Path() + "/Lua/T.lua";
    CLuaEditHost::OnRequest(f.link, f.Toggle(path));
    CLuaEditor* editor = CLuaEditHost::Find("IDSTR-1-8")->m_pEditor;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    EXPECT_EQ(editor->Edit().GetText(), "t = 1\n");

    // Sent twice with `topmost` set: the first hides the unchanged editor, the second shows it
    // again above other windows.
    CDebugLink::EditorRequest toggle;  // an open editor needs no file details
    toggle.topmost = true;
    CLuaEditHost::OnRequest(f.link, toggle);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(f.link->IsEditorVisible());
    CLuaEditHost::OnRequest(f.link, toggle);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->windowFlags() & Qt::WindowStaysOnTopHint) << "full screen: above the others";
    EXPECT_EQ(CLuaEditHost::Find("IDSTR-1-8")->m_pEditor, editor) << "the same editor, not a new one";

    editor->Edit().InsertText("-- changed\n");
    toggle.topmost = false;
    CLuaEditHost::OnRequest(f.link, toggle);
    EXPECT_TRUE(editor->isVisible()) << "unsaved changes: brought to the front, not hidden";
    EXPECT_FALSE(editor->windowFlags() & Qt::WindowStaysOnTopHint);
    editor->Edit().SetModified(false);

    // closed by the user: the link is closed for the editor, the next toggle opens a new one
    editor->close();
    EXPECT_FALSE(f.link->IsEditorOpen());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(CLuaEditHost::Find("IDSTR-1-8"), nullptr);
    CLuaEditHost::OnRequest(f.link, f.Toggle(path));
    ASSERT_NE(CLuaEditHost::Find("IDSTR-1-8"), nullptr);
    EXPECT_TRUE(f.link->IsEditorOpen());
}

// An editor ended while a dialog of its own is open (its About box): by its own
// close once line trace's second has passed, or by F11 during that second,
// which makes a new editor. The dialog is rejected and the old editor goes
// once its command has returned.
TEST(LuaEditHost, AnEditorEndedUnderItsOwnDialogGoesOnceTheDialogReturns)
{
    // Each pass builds a fresh fixture, so the two cases share no editor, host or events.
    for (const bool f11 : {false, true}) {
        SCOPED_TRACE(f11 ? "F11 during the second" : "its own close");
        HostFixture f;
        f.folder.Write("Lua/T.lua", "t = 1\n");
        const std::string path = f.folder.Path() + "/Lua/T.lua";
        CLuaEditHost::OnRequest(f.link, f.Toggle(path));
        QPointer<CLuaEditor> editor = CLuaEditHost::Find("IDSTR-1-8")->m_pEditor;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        // Line trace turns on, so the close below only marks the editor for shutdown one second
        // later.
        editor->OnCommand(CLuaEditor::kSingleStep);
        ASSERT_TRUE(editor->SingleStep());
        editor->close();
        ASSERT_TRUE(editor->ShutdownPending()) << "line trace: the editor ends a second later";
        editor->showNormal();  // restored by the user within that second

        bool seen = false, rescued = false;
        int result = -1;
        // This fires while the About box's modal loop inside `OnCommand` is running. It records
        // each visible box and catches its result; in the F11 case it also sends a fresh toggle,
        // which makes a new editor.
        QTimer::singleShot(100, [&] {
            for (QMessageBox* box : editor->findChildren<QMessageBox*>()) {
                if (!box->isVisible())
                    continue;
                seen = true;
                QObject::connect(box, &QDialog::finished, [&result](int r) { result = r; });
            }
            if (f11)
                CLuaEditHost::OnRequest(f.link, f.Toggle(path));
        });
        // If nothing else rejects the box, this accepts it after four seconds so `OnCommand`
        // returns; `rescued` then fails the check below.
        QTimer rescue;  // a box nothing rejects is closed here, late
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            rescued = true;
            for (QMessageBox* box : editor->findChildren<QMessageBox*>())
                box->accept();
        });
        rescue.start(4000);
        // Blocks in the dialog until it closes; every check after it runs once the command has
        // returned.
        editor->OnCommand(CLuaEditor::kAbout);
        EXPECT_TRUE(seen);
        EXPECT_FALSE(rescued);
        EXPECT_EQ(result, QDialog::Rejected);
        // The QPointer turns null when the editor is deleted, which shows whether it still lives.
        ASSERT_TRUE(editor) << "the editor lives until its command has returned";
        EXPECT_FALSE(editor->WindowExists());
        QApplication::processEvents();
        // Processing events from outside an event loop leaves deferred deletes waiting, so they
        // are sent here to let the editor go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(editor) << "then it goes";
        CLuaEditHost* host = CLuaEditHost::Find("IDSTR-1-8");
        // With F11 a new host holds a shown editor and an open link; after the editor's own close
        // no host is left.
        if (f11) {
            ASSERT_NE(host, nullptr);
            EXPECT_TRUE(host->m_pEditor->WindowExists());
            EXPECT_TRUE(host->m_pEditor->isVisible());
            EXPECT_TRUE(f.link->IsEditorOpen());
        } else {
            EXPECT_EQ(host, nullptr);
        }
    }
}

} // namespace
