/*
 * Coordinates a script running on the render thread with its editor on the GUI thread. On traced
 * or breakpoint lines, ShowBreak stores the line as the single pending request and posts at most
 * one delivery to the GUI thread. At a stop it then waits on the condition variable until Continue
 * or CloseEditor bumps the release counter. The session counter, bumped on every open and close,
 * tells a woken waiter whether it was continued or closed. Atomic copies of the open, debugging
 * and single-step state let the line hook read them without the mutex, and a weak registry lets
 * CloseAll reach every live link.
 */
#include "foundation/core/DebugLink.h"

#include "foundation/core/Versions.h"
#include "platform/GuiDispatcher.h"

#include <algorithm>

namespace {
// The program's only handler of editor requests. It is atomic because RequestEditor reads it on
// the render thread and the posted call reads it again on the GUI thread.
std::atomic<CDebugLink::EditorHandler> g_editorHandler{nullptr};

// Every link made, for the program's shutdown.
std::mutex g_linksMutex;
// Holds weak pointers, so the registry never keeps a link alive; expired entries are pruned on
// each Make.
std::vector<std::weak_ptr<CDebugLink>> g_links;
} // namespace

std::shared_ptr<CDebugLink> CDebugLink::Make(std::string name)
{
    // A private constructor wrapped in shared_ptr, so weak_from_this works in ShowBreak and
    // RequestEditor.
    std::shared_ptr<CDebugLink> link(new CDebugLink(std::move(name)));
    std::lock_guard<std::mutex> lock(g_linksMutex);
    g_links.erase(std::remove_if(g_links.begin(), g_links.end(), [](const auto& w) { return w.expired(); }),
                  g_links.end());
    g_links.push_back(link);
    return link;
}

void CDebugLink::CloseAll()
{
    // Links are turned into strong pointers under the registry mutex and closed after it is
    // released. Close then never runs while holding that mutex, and no link can die mid-loop.
    std::vector<std::shared_ptr<CDebugLink>> links;
    {
        std::lock_guard<std::mutex> lock(g_linksMutex);
        for (const auto& weak : g_links)
            if (auto link = weak.lock())
                links.push_back(std::move(link));
    }
    for (const auto& link : links)
        link->Close();
}

CDebugLink::CDebugLink(std::string name) : m_name(std::move(name)) {}

// The caller holds m_mutex. Recomputes the lock-free flags from the locked state and bumps the
// breakpoint version even when nothing changed, so cached FirstBreakpoint answers are fetched
// again. Debugging is true only while the editor is open and there is a breakpoint or single step.
void CDebugLink::UpdateDebuggingLocked()
{
    const bool open = m_open.load(std::memory_order_relaxed);
    m_breakpointsVersion.fetch_add(1, std::memory_order_acq_rel);
    m_debugging.store(open && (!m_breakpoints.empty() || m_singleStep), std::memory_order_release);
    m_singleStepOn.store(open && m_singleStep, std::memory_order_release);
}

// The caller holds m_mutex. Wakes a waiting ShowBreak by bumping m_release, which its wait
// predicate compares with the value it saw before waiting. A pending request keeps its line but no
// longer asks for a stop.
void CDebugLink::ReleaseLocked()
{
    m_waiting = false;
    m_stopLine = -1;
    ++m_release;
    if (m_hasPending)
        m_pending.stop = false;  // a stop not yet shown is no longer one
    m_cv.notify_all();
}

bool CDebugLink::OpenEditor(std::function<void()> onShow)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return false;
    m_onShow = std::move(onShow);
    // Starting a new session means any ShowBreak still waiting from an earlier one sees a
    // different session and returns Closed.
    ++m_session;
    m_open.store(true, std::memory_order_release);
    UpdateDebuggingLocked();
    return true;
}

void CDebugLink::CloseEditor()
{
    std::function<void()> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open.store(false, std::memory_order_release);
        ++m_session;
        // The waiter is released before breakpoints are cleared, all under one lock, so it wakes
        // to a state where the session has already changed.
        if (m_waiting)
            ReleaseLocked();
        m_breakpoints.clear();
        m_singleStep = false;
        m_varTrace = false;
        m_hasPending = false;
        m_pending = ShowRequest();
        old = std::move(m_onShow);
        m_onShow = nullptr;
        m_hookWish.store(false, std::memory_order_release);
        m_visible.store(false, std::memory_order_release);
        UpdateDebuggingLocked();
    }
    // old is destroyed outside the lock: it may own what the editor gave it
}

// m_closed is set first, so OpenEditor and new callbacks are refused from then on. CloseEditor
// then releases any waiter.
void CDebugLink::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_callback = nullptr;
        m_callbackUser = nullptr;
    }
    CloseEditor();
}

// Sorted and made duplicate-free before taking the lock, because HasBreakpoint, FirstBreakpoint
// and ShowBreak use binary search; {7,3,7} becomes {3,7}. Ignored while no editor is open.
void CDebugLink::SetBreakpoints(std::vector<int> lines)
{
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open.load(std::memory_order_relaxed))
        return;
    m_breakpoints = std::move(lines);
    UpdateDebuggingLocked();
}

void CDebugLink::SetSingleStep(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open.load(std::memory_order_relaxed))
        return;
    m_singleStep = on;
    UpdateDebuggingLocked();
}

void CDebugLink::SetVarTrace(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open.load(std::memory_order_relaxed))
        m_varTrace = on;
}

bool CDebugLink::Continue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_waiting)
        return false;
    ReleaseLocked();
    return true;
}

bool CDebugLink::TakeShowRequest(ShowRequest& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasPending)
        return false;
    // Moves the request out and resets it, so the next ShowBreak starts from an empty one.
    out = std::move(m_pending);
    m_pending = ShowRequest();
    m_hasPending = false;
    return true;
}

int CDebugLink::StoppedLine() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting ? m_stopLine : -1;
}

void CDebugLink::Report(bool debugging)
{
    // The callback only records the wish: calling it under the lock keeps the
    // script side from going away meanwhile.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_callback && m_callbackUser)
        m_callback(m_callbackUser, debugging);
}

void CDebugLink::SetPoster(Poster poster)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_poster = std::move(poster);
}

void CDebugLink::SetDebugCallback(void* user, DebugCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed && callback)
        return;
    m_callbackUser = user;
    m_callback = callback;
}

bool CDebugLink::IsSingleStep() const
{
    return m_singleStepOn.load(std::memory_order_acquire);
}

bool CDebugLink::IsVarTrace() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open.load(std::memory_order_relaxed) && m_varTrace;
}

bool CDebugLink::HasBreakpoint(int line) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open.load(std::memory_order_relaxed) &&
           std::binary_search(m_breakpoints.begin(), m_breakpoints.end(), line);
}

// lower_bound finds the first breakpoint at or after from, which counts only if it is at most to.
// With {3,9}: from 4 to 8 gives -1, from 4 to 9 gives 9.
int CDebugLink::FirstBreakpoint(int from, int to) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open.load(std::memory_order_relaxed))
        return -1;
    const auto it = std::lower_bound(m_breakpoints.begin(), m_breakpoints.end(), from);
    return it != m_breakpoints.end() && *it <= to ? *it : -1;
}

uint64_t CDebugLink::PostCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posts;
}

// Runs on the GUI thread. Clears m_postQueued first so the next ShowBreak posts again, then calls
// a copy of onShow outside the lock, so onShow can call TakeShowRequest without deadlocking.
void CDebugLink::DeliverShow()
{
    std::function<void()> onShow;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_postQueued = false;
        if (!m_hasPending || !m_onShow)
            return;
        onShow = m_onShow;
    }
    onShow();
}

CDebugLink::StopResult CDebugLink::ShowBreak(int line, std::vector<std::string> vars, int breakpoint)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_open.load(std::memory_order_relaxed))
        return StopResult::Closed;
    const bool led = breakpoint >= 0 && breakpoint != line &&
                     std::binary_search(m_breakpoints.begin(), m_breakpoints.end(), breakpoint);
    const bool stop = led || std::binary_search(m_breakpoints.begin(), m_breakpoints.end(), line);
    if (!stop && !m_singleStep)
        return StopResult::Shown;
    if (m_varTrace) {
        // Variables are printed without the lock, so slow output does not block the editor. Open
        // is checked again after relocking because the editor may have closed in the meantime.
        lock.unlock();
        for (const std::string& text : vars) {
            if (text.empty())
                break;
            CVersions::Print(false, "%s\r\n", text.c_str());
        }
        lock.lock();
        if (!m_open.load(std::memory_order_relaxed))
            return StopResult::Closed;
    }
    // Overwrites any earlier pending request: only the latest line waits, behind at most one
    // queued delivery.
    m_pending.line = line;
    m_pending.vars = std::move(vars);
    m_pending.stop = stop;
    m_pending.breakpoint = led ? breakpoint : -1;
    m_hasPending = true;
    const bool post = !m_postQueued;
    if (post) {
        m_postQueued = true;
        ++m_posts;
    }
    if (stop) {
        m_waiting = true;
        m_stopLine = line;
    }
    // Snapshots of both counters taken before unlocking; the wait and the session test below
    // compare against them.
    const uint64_t release = m_release;
    const uint64_t session = m_session;
    lock.unlock();

    if (post) {
        // The delivery holds only a weak pointer, so a queued call does not keep the link alive
        // and does nothing once it is gone.
        std::weak_ptr<CDebugLink> weak = weak_from_this();
        auto deliver = [weak] {
            if (auto link = weak.lock())
                link->DeliverShow();
        };
        if (!Post(std::move(deliver))) {
            // Nobody can show the line, so nobody could ever continue it.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_postQueued = false;
            m_hasPending = false;
            // Releases only if nobody has released since this stop was set, so a release from
            // another call is not repeated.
            if (stop && m_waiting && m_release == release)
                ReleaseLocked();
            return StopResult::Closed;
        }
    }
    if (!stop)
        return StopResult::Shown;
    lock.lock();
    // The predicate covers spurious wakeups and also a release that came between the unlock above
    // and this lock.
    m_cv.wait(lock, [&] { return m_release != release; });
    return m_session == session ? StopResult::Continued : StopResult::Closed;
}

void CDebugLink::SetEditorHandler(EditorHandler handler)
{
    g_editorHandler.store(handler);
}

// The poster is copied under the lock and called outside it, so a poster that runs fn at once can
// take m_mutex. Without a poster, the call goes to the platform's GUI queue.
bool CDebugLink::Post(std::function<void()> fn)
{
    Poster poster;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        poster = m_poster;
    }
    return poster ? poster(std::move(fn)) : platform::PostToGui(std::move(fn));
}

// The handler is checked now and again when the posted call runs, since it may have been cleared
// in between. A closed link refuses.
bool CDebugLink::RequestEditor(EditorRequest request)
{
    if (!g_editorHandler.load())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return false;
    }
    std::weak_ptr<CDebugLink> weak = weak_from_this();
    return Post([weak, request = std::move(request)] {
        auto link = weak.lock();
        const EditorHandler handler = g_editorHandler.load();
        if (link && handler)
            handler(link, request);
    });
}
