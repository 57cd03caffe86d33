/*
 * Runs the main window on the GUI thread and owns the render thread that draws the scene. The
 * window acts as the render loop's host: the loop calls InitGL, ReleaseGL, SetVSync and
 * ThreadEnded on it, and uses the Post… methods to queue GUI work through Post. That work is
 * dropped once the window is destroyed or gone. Window events pass through OnEvent into handlers
 * that read the input state, or feed the raw-input decoder while input is captured. The shell::
 * helpers turn those events into a WindowAction that Perform carries out. Shutdown runs in a fixed
 * order: ask the editors, stop the timer, end the render thread, then close the panel and the
 * window.
 */
#include "app/shell/GLAppDlg.h"

#include "app/script/ScriptStop.h"
#include "editor/window/LuaEditHost.h"
#include "foundation/core/DebugLink.h"
#include "foundation/core/InputState.h"
#include "foundation/core/Versions.h"
#include "platform/Clock.h"
#include "platform/DialogUnits.h"
#include "platform/GuiDispatcher.h"
#include "platform/Icon.h"
#include "platform/Profile.h"
#include "platform/VirtualKeys.h"
#include "platform/WindowPlacement.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kPlacementSection = "Ostravellum";
constexpr const char* kPlacementEntry = "WinPos";
// The timer also checks whether a capture has stalled, so both jobs run at this rate.
constexpr int kModifierRefreshMs = 50;  // below the modifier's 100 ms life
constexpr unsigned kIconId = 101;

} // namespace

CGLAppDlg::CGLAppDlg()
{
    // The dispatcher is set up before anything can call Post.
    platform::InitGuiDispatcher();
    IRenderHost& host = *this;
    // The loop keeps references to the shell state, the scene driver, the item store, this host
    // and the global input state. All of them must outlive the render thread, which Destroy ends.
    m_loop = std::make_unique<CRenderLoop>(m_state, m_sceneDriver, &m_store, host, g_InputState);
    m_window.setFormat(CGLcontext::PixelFormat());
    m_window.setTitle("Quillmont");
    m_window.setIcon(platform::LoadIcon(kIconId));  // the small icon
    const platform::DialogBaseUnits base = platform::BaseUnitsFor(platform::DialogFont());
    m_window.resize(platform::DialogUnitsToPixelsX(kWidthDlu, base), platform::DialogUnitsToPixelsY(kHeightDlu, base));
    // Every window event goes through OnEvent. Its return value tells whether the event was
    // consumed.
    m_window.SetEventHandler([this](QEvent* e) { return OnEvent(e); });
    m_modifierTimer.setInterval(kModifierRefreshMs);
    QObject::connect(&m_modifierTimer, &QTimer::timeout, [this] {
        RefreshHeldModifiers();
        ReleaseStalledCapture();
    });
}

// Destroy runs before the alive token is dropped, so lambdas posted during shutdown still see a
// live window. Lambdas that run after this point find the weak pointer expired and do nothing.
CGLAppDlg::~CGLAppDlg()
{
    Destroy();
    m_alive.reset();
}

int CGLAppDlg::DoModal()
{
    if (!OnInitDialog())
        return -1;
    QEventLoop loop;
    m_modalLoop = &loop;
    // If the window was already destroyed during initialisation, its quit happened before this
    // loop existed, so the loop is not entered at all.
    if (!m_destroyed)
        loop.exec();
    m_modalLoop = nullptr;
    return 0;
}

bool CGLAppDlg::OnInitDialog()
{
    RestorePlacement();
    // This event must exist before the render thread starts, because ThreadEnded sets it and
    // StopRenderThread waits on it. If it fails, no thread is started and DoModal returns -1.
    m_sigThread = platform::CreateNamedEvent("SigThread", false, false);
    if (!m_sigThread)
        return false;
    m_window.setCursor(Qt::ArrowCursor);
    CVersions::Print(true, "#CLEAR");
    m_window.show();
    m_window.requestActivate();
    // The panel and the client size are set up before the render thread starts, because Start
    // resizes the scene to clientWidth and clientHeight.
    m_panel.Create(&m_window);
    OnSizeOrMove();
    m_modifierTimer.start();
    // Passing false clears any stop request, the opposite of the true passed in StopRenderThread.
    RequestScriptStop(false);
    // The render thread is started last, once everything it reads is in place.
    m_renderThread = std::thread([this] { m_loop->Run(); });
    return true;
}

void CGLAppDlg::RestorePlacement()
{
    std::vector<uint8_t> record;
    // Without a stored record the window keeps the size set in the constructor. A record
    // AcceptPlacement rejects for the current desktop is ignored too.
    if (!platform::profile::GetBinary(kPlacementSection, kPlacementEntry, record))
        return;
    const auto placement = platform::AcceptPlacement(record, platform::GetPlacement(m_window),
                                                     platform::CurrentDesktop(), platform::kMainWindowPlacementRule);
    if (placement)
        platform::SetPlacement(m_window, *placement);
}

void CGLAppDlg::SavePlacement()
{
    // A minimized window's placement is not stored, which keeps the previously saved one.
    if (m_window.windowStates() & Qt::WindowMinimized)
        return;
    const auto bytes = platform::EncodePlacement(platform::GetPlacement(m_window));
    if (!platform::profile::WriteBinary(kPlacementSection, kPlacementEntry, bytes.data(), bytes.size()))
        CVersions::Print(false, "CGLAppDlg::OnClose cannot write the placement\n");
}

bool CGLAppDlg::CloseEditors()
{
    // Returning false makes OnClose and DestroyWindow stop, so a second close cannot tear down the
    // window under an editor's pending question.
    if (m_closingEditors)
        return false;  // the question of an earlier close is still open
    // the pointer and the keys are the user's again, so the question can be answered
    if (m_capture.IsActive())
        EndInputCapture();
    m_closingEditors = true;
    const bool closed = CLuaEditHost::CloseAll();
    m_closingEditors = false;
    return closed;
}

void CGLAppDlg::OnClose()
{
    // The placement is saved while the window still exists, before DestroyWindow destroys it.
    if (m_destroyed || !CloseEditors())
        return;  // an editor kept its text: the program stays open
    SavePlacement();
    DestroyWindow();
}

bool CGLAppDlg::DestroyWindow()
{
    // true means the window is gone; false means an editor refused to close and nothing was shut
    // down.
    if (m_destroyed)
        return true;
    // the editors' question comes before anything of the shutdown
    if (!CloseEditors())
        return false;
    Destroy();
    return true;
}

void CGLAppDlg::Destroy()
{
    if (m_destroyed)
        return;
    // The flag is set first. Events processed while the render thread winds down then return early
    // in OnEvent, and posted lambdas skip.
    m_destroyed = true;
    CLuaEditHost::CloseAll(false);  // any editor still open goes without asking
    m_modifierTimer.stop();
    // The render thread is joined before the panel saves the item store and before the window
    // goes. Its Shutdown releases GL on this window, and it reads the store on its passes.
    StopRenderThread();
    if (m_capture.IsActive())
        m_capture.End();
    if (m_radarDrag)
        platform::ConfinePointer(m_window, false);
    g_InputState.SetCaptured(false);
    m_panel.OnDestroy();  // saves the item store
    m_window.destroy();
    // Ends the loop DoModal is running, so DoModal returns.
    if (m_modalLoop)
        m_modalLoop->quit();
}

void CGLAppDlg::StopRenderThread()
{
    // the links close, which releases a render thread stopped at a breakpoint
    CDebugLink::CloseAll();
    m_state.stopRequest = true;
    RequestScriptStop(true);  // a script in an endless loop ends too
    // If the thread was never started (for example after a failed OnInitDialog), only the stop
    // flags are set.
    if (!m_renderThread.joinable())
        return;
    // keep serving the GUI (posted requests) until the render thread has freed the scene
    const auto ended = [this](uint32_t ms) {
        // Waits up to ms for ThreadEnded's signal, otherwise serves pending GUI events for up to
        // 10 ms and reports that the thread is still running.
        if (m_sigThread->Wait(ms))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return false;
    };
    // stuck below the Lua VM (a finalizer, a C function): the stop request
    // cannot reach it, so the program ends without the render thread
    ScriptCall stuck;
    // When the wait gives up because a script is stuck, EndWithStuckScript never returns, so the
    // join below is reached only after a normal end.
    if (!WaitForThreadUnlessScriptStuck(ended, platform::NowMs() + kRenderThreadWaitMs, stuck))
        EndWithStuckScript(stuck.script);
    m_renderThread.join();
}

void CGLAppDlg::EndWithStuckScript(const std::string& script)
{
    // std::_Exit runs no destructors and no exit handlers, so the scene's user work and the
    // panel's store are saved here before it.
    m_scene.SaveUserWork();  // what the render thread has not saved yet
    m_panel.OnDestroy();
    CVersions::Print(false, "CGLAppDlg::StopRenderThread script %s did not return within %d s: the program ends\r\n",
                     script.c_str(), int(kRenderThreadWaitMs / 1000));
    std::_Exit(0);
}

void CGLAppDlg::Post(std::function<void()> fn)
{
    platform::PostToGui([this, alive = std::weak_ptr<int>(m_alive), fn = std::move(fn)] {
        // The weak pointer is checked before this or m_destroyed is touched, so a lambda still
        // queued after the window is gone does nothing.
        if (alive.lock() && !m_destroyed)
            fn();
    });
}

bool CGLAppDlg::OnEvent(QEvent* e)
{
    // After Destroy every event except Expose is reported as handled, so nothing reaches the
    // destroyed window's default handling.
    if (m_destroyed)
        return e->type() != QEvent::Expose;
    switch (e->type()) {
    case QEvent::Close:
        // The window is never closed by the default handling. Whether it goes is decided by
        // OnClose, which keeps it open when an editor refuses.
        e->accept();
        OnClose();
        return true;
    case QEvent::Resize:
    case QEvent::Move:
        OnSizeOrMove();
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        OnKey(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
        return true;
    case QEvent::MouseMove:
        OnMouseMove(static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        OnMouseButton(static_cast<QMouseEvent*>(e), e->type() != QEvent::MouseButtonRelease);
        return true;
    case QEvent::Wheel: {
        // The clamp keeps the value within int16_t before the narrowing cast. For example, 40000
        // becomes 32767.
        const int delta = std::clamp(static_cast<QWheelEvent*>(e)->angleDelta().y(), -32768, 32767);
        if (m_capture.IsActive())
            HandleRawInput(platform::RawInputPacket::Mouse(platform::RawInputPacket::kWheel, 0, 0, int16_t(delta)));
        else
            shell::OnWheel(delta, g_InputState);
        return true;
    }
    case QEvent::FocusOut:
        // keys released while another window has the focus never reach us
        m_heldModifiers.Release(g_InputState);
        // Movement keys whose release went to another window would otherwise keep the camera
        // moving.
        g_InputState.SetForward(0);
        g_InputState.SetStrafe(0);
        return false;
    default:
        return false;
    }
}

void CGLAppDlg::OnSizeOrMove()
{
    const qreal ratio = m_window.devicePixelRatio();
    m_state.clientWidth = int(m_window.width() * ratio);
    m_state.clientHeight = int(m_window.height() * ratio);
    // PendingWork resizes on each pass while the counter is above zero and takes one off each
    // time, so 2 resizes on two passes. An 800×600 window at ratio 1.5 gives a 1200×900 client
    // area.
    m_state.resizeCounter = 2;
    m_panel.PlaceBesideOwner();
}

void CGLAppDlg::OnKey(QKeyEvent* e, bool down)
{
    shell::KeyEvent key;
    key.vk = platform::VirtualKeyFromQt(e->key(), e->modifiers() & Qt::KeypadModifier);
    key.down = down;
    key.markedRepeat = e->isAutoRepeat();
    key.time = e->timestamp();
    // The handler is fed the capture state, so during a capture the key goes to the decoder
    // instead of the normal key bindings.
    Perform(shell::OnKeyEvent(key, m_capture.IsActive(), m_heldModifiers, m_decoder, g_InputState, m_state));
}

void CGLAppDlg::RefreshHeldModifiers()
{
    // During a capture the decoder writes the input state, so the held keys are not rewritten. A
    // refresh that wrote a modifier may also change the cursor.
    if (!m_capture.IsActive() && m_heldModifiers.Refresh(g_InputState))
        ApplyCursor();
}

void CGLAppDlg::ReleaseStalledCapture()
{
    // the render thread ends a quiet capture; while it stands (a breakpoint, a long
    // script call, the scene loading) or hangs, the window lets go of pointer and keyboard
    if (m_capture.IsActive() && m_loop->CaptureStalled(g_InputState.Now()))
        EndInputCapture();
}

void CGLAppDlg::OnMouseMove(QMouseEvent* e)
{
    const qreal ratio = m_window.devicePixelRatio();
    const QPoint pos = e->position().toPoint();
    if (m_capture.IsActive()) {
        int dx = 0, dy = 0;
        // Relative motion during a capture is scaled to device pixels. At ratio 2, a move of 3
        // becomes 6.
        if (m_capture.Motion(pos, dx, dy))
            HandleRawInput(platform::RawInputPacket::Mouse(0, int32_t(dx * ratio), int32_t(dy * ratio)));
        return;
    }
    const auto action = shell::OnMouseMove(int(pos.x() * ratio), int(pos.y() * ratio), g_InputState.Now(), g_InputState);
    // An action from the move takes the place of the focus check below.
    if (action != shell::WindowAction::None)
        Perform(action);
    else if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus == m_panel.windowHandle())
        m_window.requestActivate();  // the keys come back from the panel, never from an editor or a dialog
    // The cursor may change with the overlay hit that the new position sets.
    ApplyCursor();
}

void CGLAppDlg::OnMouseButton(QMouseEvent* e, bool down)
{
    using Packet = platform::RawInputPacket;
    const bool doubleClick = e->type() == QEvent::MouseButtonDblClick;
    if (m_capture.IsActive()) {
        uint16_t flags = 0;
        // Buttons other than these three send a packet with flags 0.
        if (e->button() == Qt::LeftButton)
            flags = down ? Packet::kLeftDown : Packet::kLeftUp;
        else if (e->button() == Qt::MiddleButton)
            flags = down ? Packet::kMiddleDown : Packet::kMiddleUp;
        else if (e->button() == Qt::RightButton)
            flags = down ? Packet::kRightDown : Packet::kRightUp;
        // A captured click never reaches the normal button handling below.
        HandleRawInput(Packet::Mouse(flags));
        return;
    }
    switch (e->button()) {
    case Qt::LeftButton:
        if (doubleClick) {
            g_InputState.SetButton(CInputState::kButtonLeftDouble);
        } else if (down) {
            bool runDefault = true;
            Perform(shell::OnLeftButtonDown(e->modifiers() & Qt::ShiftModifier, g_InputState, runDefault));
        } else {
            g_InputState.SetButton(CInputState::kButtonNone);
            m_window.setCursor(Qt::ArrowCursor);
            // -1 forces ApplyCursor to set its choice again after this direct setCursor.
            m_cursorShape = -1;
            if (m_radarDrag)
                platform::ConfinePointer(m_window, false);
            m_radarDrag = false;
        }
        break;
    case Qt::RightButton:
        if (down)
            g_InputState.SetButton(CInputState::kButtonRightDown);
        break;
    case Qt::MiddleButton:
        // A double-click also arrives with down true, so it is excluded here to avoid beginning a
        // capture twice.
        if (down && !doubleClick) {
            g_InputState.SetButton(CInputState::kButtonMiddleDown);
            BeginInputCapture();
        }
        break;
    default: break;
    }
}

void CGLAppDlg::Perform(shell::WindowAction action)
{
    using shell::WindowAction;
    switch (action) {
    case WindowAction::Close: DestroyWindow(); break;
    case WindowAction::TogglePanel: m_panel.TogglePanel(); break;
    case WindowAction::MoveCursor:
        m_window.setCursor(Qt::SizeAllCursor);
        // Each direct setCursor clears the cached shape, so ApplyCursor does not skip its next
        // choice as unchanged.
        m_cursorShape = -1;
        break;
    case WindowAction::ArrowCursor:
        m_window.setCursor(Qt::ArrowCursor);
        m_cursorShape = -1;
        break;
    case WindowAction::BeginCapture: BeginInputCapture(); break;
    case WindowAction::StartRadarDrag:
        m_window.setCursor(Qt::SizeAllCursor);
        m_cursorShape = -1;
        // m_radarDrag only becomes true if the pointer was actually confined. It is released on
        // the left button's release and in Destroy.
        m_radarDrag = platform::ConfinePointer(m_window, true);
        break;
    case WindowAction::None: break;
    }
}

void CGLAppDlg::ApplyCursor()
{
    if (m_capture.IsActive() || m_radarDrag)
        return;
    const auto choice = shell::ChooseClientCursor(g_InputState.IsOverlayHit(), g_InputState.GetModifier(),
                                                  g_InputState.IsEditMode());
    // The choice is cached as an int in m_cursorShape, where -1 means no shape is known. The
    // cursor is set only when the choice changes.
    if (int(choice) == m_cursorShape)
        return;
    m_cursorShape = int(choice);
    switch (choice) {
    case shell::CursorChoice::Hidden: m_window.setCursor(Qt::BlankCursor); break;
    case shell::CursorChoice::SizeAll: m_window.setCursor(Qt::SizeAllCursor); break;
    case shell::CursorChoice::Default: m_window.setCursor(Qt::ArrowCursor); break;
    }
}

void CGLAppDlg::BeginInputCapture()
{
    if (!m_capture.IsActive()) {
        // The decoder starts from the movement already held, so a key pressed before the capture
        // keeps its effect.
        m_decoder.Reset(g_InputState.GetForward(), g_InputState.GetStrafe());
        m_capture.Begin();
    }
    // The flag is set even when a capture is already active.
    g_InputState.SetCaptured(true);
}

void CGLAppDlg::EndInputCapture()
{
    g_InputState.SetCaptured(false);
    m_capture.End();
    // The next ApplyCursor sets the cursor again after the capture's own cursor handling.
    m_cursorShape = -1;
}

void CGLAppDlg::HandleRawInput(const platform::RawInputPacket& packet)
{
    // A Close from the decoder still goes through DestroyWindow, so open editors are asked first.
    if (m_decoder.Handle(packet, g_InputState) == CRawInputDecoder::Result::Close)
        DestroyWindow();
}

void CGLAppDlg::ApplyFullScreen(bool on)
{
    if (on == m_fullScreenApplied)
        return;
    m_fullScreenApplied = on;
    // Without a screen a 1024×768 area is assumed.
    const QRect screen = m_window.screen() ? m_window.screen()->geometry() : QRect(0, 0, 1024, 768);
    if (on) {
        m_window.setFlags(m_window.flags() | Qt::FramelessWindowHint);
        m_window.setGeometry(0, 0, screen.width(), screen.height());
    } else {
        m_window.setFlags(m_window.flags() & ~Qt::FramelessWindowHint);
        // The window returns to the middle 80% of the screen. A 1920×1080 screen gives x 192, y
        // 108, width 1536 and height 864.
        const int x0 = screen.width() / 10, y0 = screen.height() / 10;
        m_window.setGeometry(x0, y0, int(screen.width() * 0.9) - x0, int(screen.height() * 0.9) - y0);
        m_window.showNormal();
    }
}

// --- render thread side ---

bool CGLAppDlg::InitGL() { return m_glContext.InitGL(&m_window); }

// Called by the render thread's Shutdown, before this window is destroyed.
void CGLAppDlg::ReleaseGL() { m_glContext.Release(); }

void CGLAppDlg::SetVSync(bool on) { m_glContext.SetVSync(on); }

void CGLAppDlg::PostShowPanel()
{
    Post([this] { m_panel.ShowPanel(true); });
}

void CGLAppDlg::PostFullScreen(bool on)
{
    Post([this, on] { ApplyFullScreen(on); });
}

void CGLAppDlg::PostEndInputCapture()
{
    // ReleaseIdleCapture clears the captured flag before posting this. If the flag is set again
    // when the lambda runs, a new capture began in between.
    Post([this] {
        // a capture begun again since the render thread let go stays
        if (!g_InputState.IsCaptured())
            EndInputCapture();
    });
}

// Called last in the render thread's Shutdown. It ends StopRenderThread's wait.
void CGLAppDlg::ThreadEnded() { m_sigThread->Set(); }
