/*
 * Builds and runs the script editor window. The constructor opens its named events; Create calls
 * OnCreate to build the client area, edit widget, accelerators, owner-drawn menu and status bar,
 * then OnInitDialog restores placement, sets the font and edit settings and sets the run event.
 * While m_bWindow is true, an application-wide event filter routes this window's keys through the
 * accelerator table into OnCommand and keeps the title's '*' current. A close goes from closeEvent
 * to OnClose, which asks to save, detaches the debugger and then shuts down at once, or
 * kShutdownDelayMs later while single step is on. Shutdown releases the events, font, Find dialog
 * and status bar and emits Finished, and DisposeWhenIdle with BusyScope puts off deletion until no
 * command is running.
 */
#include "editor/window/LuaEditor.h"

#include "editor/menu/OwnerDrawMenu.h"
#include "editor/status/CCJStatusBar.h"
#include "editor/editctrl/widget/EditCtrlWidget.h"
#include "foundation/core/Versions.h"
#include "platform/DialogUnits.h"
#include "platform/Icon.h"
#include "platform/VirtualKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The client area below the menu bar; its size changes go to the editor's layout.
class ClientArea : public QWidget {
public:
    ClientArea(QWidget* parent, std::function<void(int, int)> onSize) : QWidget(parent), onSize_(std::move(onSize)) {}

protected:
    // Each resize of the client area is passed on as its new width and height, so OnSize can lay
    // out the status bar and edit control.
    void resizeEvent(QResizeEvent*) override { onSize_(width(), height()); }

private:
    std::function<void(int, int)> onSize_;
};

} // namespace

std::string LuaEditorTitle(const std::string& path, bool modified)
{
    // Example: path "a.lua" gives "LuaEdit [a.lua]*" while modified and "LuaEdit [a.lua] "
    // otherwise, so the title keeps the same length.
    return "LuaEdit [" + path + "]" + (modified ? '*' : ' ');
}

CLuaEditor::CLuaEditor(const std::string& runEvent, const std::string& debugEvent, const std::string& compileEvent,
                       QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(MakeDesktopLuaEditorUi())
{
    // A failed open or create is only logged: the member stays null, and every later use checks it
    // first.
    m_hRunEvent = platform::OpenNamedEvent(runEvent);
    if (!m_hRunEvent)
        CVersions::Print(false, "CLuaEditor::CLuaEditor Open RunEvent Event Failed !\r\n");
    m_hDebugEvent = platform::CreateNamedEvent(debugEvent, false, false);
    if (!m_hDebugEvent)
        CVersions::Print(false, "CLuaEditor::CLuaEditor Open DbgEvent Event Failed !\r\n");
    m_hCompileEvent = platform::OpenNamedEvent(compileEvent);
    if (!m_hCompileEvent)
        CVersions::Print(false, "CLuaEditor::CLuaEditor Open CompEvent Event Failed !\r\n");

    setWindowTitle("LuaEdit");
    // Single shot, so OnClose's delayed shutdown runs once; Shutdown stops it when it runs
    // earlier.
    m_shutdownTimer.setSingleShot(true);
    connect(&m_shutdownTimer, &QTimer::timeout, this, [this] { Shutdown(); });
}

CLuaEditor::~CLuaEditor()
{
    m_debug.Detach();  // before any widget goes: a stopped render thread is released
    qApp->removeEventFilter(this);
    if (m_bWindow) {
        // destroyed while open: the shutdown without the close's questions
        m_bWindow = false;
        if (m_hDebugEvent)
            m_hDebugEvent->Pulse();
    }
    // the status bar hands the caption back; the caption member is deleted once, here
    delete m_pStatusBar;
    m_pStatusBar = nullptr;
    // the children use the edit control and the menu: they go before those members
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
    m_editWnd = nullptr;
}

bool CLuaEditor::Create()
{
    // A second Create on an existing window fails without building anything again.
    if (m_bWindow)
        return false;
    if (!OnCreate())
        return false;
    // Set only after the children exist; until then the event filter and OnClose do nothing for
    // this window.
    m_bWindow = true;
    OnInitDialog();
    show();
    return true;
}

bool CLuaEditor::OnCreate()
{
    // dialog template: 338 x 295 dialog units of its 9-point "Consolas"
    QFont templateFont(QStringList{"Consolas", "DejaVu Sans Mono"}, 9);
    const platform::DialogBaseUnits base = platform::BaseUnitsFor(templateFont);
    // Converts the template size from dialog units to pixels with the font's base units; the menu
    // bar's height is added in the resize below.
    const QSize size(platform::DialogUnitsToPixelsX(338, base), platform::DialogUnitsToPixelsY(295, base));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_client = new ClientArea(this, [this](int cx, int cy) { OnSize(cx, cy); });
    layout->addWidget(m_client);

    // 1. edit control, id 1
    m_editWnd = new CEditCtrlWidget(m_edit, m_client);
    m_editWnd->setObjectName(QString::number(kEditId));
    // 2. icon
    const QIcon icon = platform::LoadIcon(kIconId);
    if (!icon.isNull())
        setWindowIcon(icon);
    // 3. accelerators: keys reach them before any widget of this window
    m_accel.LoadResource(kAccelId);
    // Installed on the whole application so that accelerator keys are seen before the focused
    // widget; Shutdown and the destructor remove it again.
    qApp->installEventFilter(this);
    // 4. the owner-drawn menu in the classic style
    BCMenu::SetDrawStyle(0);
    if (!m_menu.LoadMenu(kMenuId))
        return false;
    m_menuBar = new QMenuBar(this);
    // Each menu command runs OnCommand and then refreshes the title, the same as an accelerator
    // does.
    BuildMenuBar(m_menu, *m_menuBar, [this](unsigned command) {
        OnCommand(command);
        UpdateTitle(false);
    });
    layout->setMenuBar(m_menuBar);
    // 5. status bar: three panes of id 0, then pane 1 inserted at index 1
    m_pStatusBar = new CCJStatusBar(m_client);
    m_pStatusBar->SetIndicators({0, 0, 0});
    m_pStatusBar->AddIndicator(0, 0);
    m_pStatusBar->SetPaneWidth(0, 190);
    m_pStatusBar->AddIndicator(1, 1);
    m_pStatusBar->SetPaneWidth(1, 240);
    // 6. the caption in pane 0, owned here
    if (!m_caption.Create(L"LuaEdit", m_pStatusBar, 0) || !m_pStatusBar->AddControl(&m_caption, 0, false))
        return false;

    // The template size covers only the client area, so the menu bar's height is added on top.
    resize(size.width(), size.height() + m_menuBar->sizeHint().height());
    return true;
}

bool CLuaEditor::OnInitDialog()
{
    RestorePlacement();

    // font: bold "Consolas" 16 px
    m_font = QFont(QStringList{"Consolas", "DejaVu Sans Mono"});
    m_font.setPixelSize(16);
    m_font.setWeight(QFont::Bold);
    m_font.setStyleHint(QFont::Monospace);
    // The widget's previous font is kept so that Shutdown can restore it; m_bFontSet makes that
    // restore happen only once.
    m_hOldEditFont = m_editWnd->EditFont();
    m_editWnd->SetEditFont(m_font, true);
    m_bFontSet = true;

    ApplyEditSettings();

    // The run event is set last, after the placement, font and edit settings are in place.
    if (m_hRunEvent)
        m_hRunEvent->Set();
    return true;
}

void CLuaEditor::ApplyEditSettings()
{
    m_edit.m_bSequenceImages = false;
    m_edit.m_bOutlining = true;
    m_edit.ShowOutlineMargin(true, 20);
    // Each margin change is followed by a relayout, a caret placement at its current offset and a
    // repaint of the viewport.
    SetMarginRedraw();
    m_edit.ShowLineNumbers(true, 45);
    SetMarginRedraw();
    // Outline parsing is switched on only when the settings file loads.
    if (m_edit.LoadSettings(kSettingsFile))
        m_edit.m_bOutlineParse = true;
    m_edit.m_bHyperlinks = false;  // whatever the settings say
    m_edit.ReparseOutlineRange(-1, -1);
    m_editWnd->ActivateToolTip(true);
}

void CLuaEditor::SetMarginRedraw()
{
    m_edit.UpdateLayout();
    m_edit.SetCaretOffset(m_edit.GetCaret(), true, false);
    m_editWnd->viewport()->repaint();
}

void CLuaEditor::OnSize(int cx, int cy)
{
    // Example: with cy = 400 the status bar takes y 372 to 400 and the edit control gets a height
    // of 372.
    if (m_pStatusBar)
        m_pStatusBar->setGeometry(0, cy - kStatusHeight, cx, kStatusHeight);
    if (m_editWnd)
        m_editWnd->setGeometry(0, 0, cx, cy - kStatusHeight);
}

void CLuaEditor::UpdateTitle(bool force)
{
    // the '*' also goes once the text is back as saved (Undo)
    const bool modified = m_edit.IsModified();
    // Example: with the text unmodified and no '*' shown, nothing is set; m_titleModified lets a
    // title that shows '*' be reset once the text is back as saved.
    if (!force && !modified && !m_titleModified)
        return;
    m_titleModified = modified;
    setWindowTitle(QString::fromStdString(LuaEditorTitle(m_strPath, modified)));
}

bool CLuaEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Events of widgets whose top-level window is this editor go to PreTranslateMessage; from the
    // Find dialog, only key events reach the accelerators, and only in their restricted form.
    if (m_bWindow && watched->isWidgetType()) {
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window == this && PreTranslateMessage(watched, event))
            return true;
        if (m_pFindDlg && window == m_pFindDlg.data() &&
            (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            TranslateAccelerator(event, true))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool CLuaEditor::PreTranslateMessage(QObject* target, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // the first click has placed the caret: column 0 toggles a breakpoint; only
        // in the viewport (text and margins), not on the scroll bars or their corner
        if (m_editWnd && target == m_editWnd->viewport() && m_edit.GetCaretColumn() == 0)
            ToggleBreakpoint();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // Accepting ShortcutOverride keeps Qt's own shortcuts from taking the key, and the
        // KeyPress that follows runs the command.
        return TranslateAccelerator(event, false);
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
        if (m_accel.IsLoaded())
            UpdateTitle(false);
        break;
    default:
        break;
    }
    return false;
}

bool CLuaEditor::TranslateAccelerator(QEvent* event, bool fromFindDialog)
{
    if (!m_accel.IsLoaded())
        return false;
    // The title is refreshed before the command as well, so that an edit made by an earlier key
    // shows its '*'.
    UpdateTitle(false);
    auto* key = static_cast<QKeyEvent*>(event);
    const int vk = platform::VirtualKeyFromQt(key->key(), key->modifiers() & Qt::KeypadModifier);
    const unsigned command = m_accel.Translate(vk, platform::ModifiersFromQt(unsigned(key->modifiers())));
    // Keys with no command, and from the Find dialog any command other than F3, Shift+F3 and Save,
    // are left to the widget.
    if (!command ||
        (fromFindDialog && command != kFindNextHit && command != kFindPreviousHit && command != kFileSave))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();  // the key press that follows is ours
        return true;
    }
    OnCommand(command);
    UpdateTitle(false);
    return true;
}

void CLuaEditor::closeEvent(QCloseEvent* event)
{
    // The close is always ignored, so Qt neither hides nor closes the window; OnClose and Shutdown
    // decide that themselves.
    event->ignore();  // the editor hides and ends itself
    // A close while hidden or during the shutdown delay changes nothing more.
    if (m_bWindow && isVisible() && !m_shutdownTimer.isActive())
        OnClose();
}

bool CLuaEditor::OnClose()
{
    if (!m_bWindow)
        return true;
    // Keeps the editor alive through the save dialogs; an editor disposed meanwhile is deleted
    // when this scope ends.
    BusyScope busy(*this);
    // Failed or cancelled: the close is abandoned and the window stays open.
    if (!SaveOnClose())
        return false;
    // from here on the script neither waits for nor reaches this editor
    m_debug.Detach();
    showMinimized();
    if (m_hRunEvent) {
        m_hRunEvent->Reset();
        m_hRunEvent.reset();
    }
    // While single step is on, the shutdown waits kShutdownDelayMs (1000 ms) on the timer;
    // closeEvent ignores closes while it waits.
    if (m_debug.SingleStep()) {
        m_shutdownTimer.start(kShutdownDelayMs);
        return true;
    }
    Shutdown();
    return true;
}

void CLuaEditor::Shutdown()
{
    // Runs once: a second call, or one after OnClose's immediate shutdown, returns here.
    if (!m_bWindow)
        return;
    // Stopped so that a pending delayed shutdown does not fire after this one.
    m_shutdownTimer.stop();
    hide();
    if (m_hDebugEvent) {
        // The debug event is pulsed before it is released.
        m_hDebugEvent->Pulse();
        m_hDebugEvent.reset();
    }
    m_hCompileEvent.reset();
    m_debug.Detach();
    m_debug.ResetTraces();
    m_accel.Destroy();
    if (m_bFontSet) {
        m_editWnd->SetEditFont(m_hOldEditFont, true);
        m_bFontSet = false;
    }
    if (m_pFindDlg) {
        delete m_pFindDlg.data();
        m_pFindDlg = nullptr;
    }
    m_edit.Reset();
    // Deleted here and nulled, so the destructor's delete of it does nothing.
    delete m_pStatusBar;
    m_pStatusBar = nullptr;
    m_bWindow = false;
    qApp->removeEventFilter(this);
    // Emitted last, once m_bWindow is false; the host then queues its own removal.
    emit Finished();
}

void CLuaEditor::RaiseForQuestion()
{
    // The window is restored only when it is minimised or hidden; otherwise it is just raised and
    // activated.
    if (isMinimized() || !isVisible())
        showNormal();
    raise();
    activateWindow();
}

void CLuaEditor::RejectDialogs()
{
    // Every visible child dialog except the Find dialog is rejected.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible() && dialog != m_pFindDlg.data())
            dialog->reject();
}

void CLuaEditor::DisposeWhenIdle()
{
    m_dispose = true;
    // While m_busy is above zero, the last BusyScope to end calls deleteLater instead.
    if (m_busy == 0)
        deleteLater();
}

void CLuaEditor::PrintList(const std::vector<std::string>& list)
{
    for (const std::string& s : list) {
        // Printing stops at the first empty string: {"a", "", "b"} prints only "a".
        if (s.empty())
            break;
        CVersions::Print(false, "%s\r\n", s.c_str());
    }
}
