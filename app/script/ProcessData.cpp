/*
 * Ties one scene script to its event names, its script file and its editor link. Create builds the
 * run, compile and debug names from a prefix and index, opens the run and compile events and makes
 * the link from the run name. ScriptChanged is polled to decide when the script must be compiled
 * again, and Close tears the link and events down. The editor methods build requests on the link;
 * the status queries answer false, -1, 0 or Closed while there is no link.
 */
#include "app/script/ProcessData.h"

#include "foundation/core/FileHelpers.h"
#include "foundation/core/Versions.h"
#include "platform/Paths.h"

#include <filesystem>

CProcessData::~CProcessData()
{
    // The events and the remaining members release themselves; only the link needs an explicit
    // close here.
    if (m_link)
        m_link->Close();
}

bool CProcessData::Create(const char* prefix, IScriptScene* scene, int index)
{
    // Calling Create again first drops the previous link and events, and also clears the path and
    // the write-time watch.
    Close();
    const std::string p = prefix ? prefix : "";
    const std::string n = std::to_string(index);
    // For prefix "Scene" and index 4 the names are "Scene-1-4", "Scene-2-4" and "Scene-3-4". A
    // null prefix gives "-1-4" and so on.
    m_runEventName = p + "-1-" + n;
    m_compileEventName = p + "-2-" + n;
    m_debugEventName = p + "-3-" + n;
    m_scene = scene;
    // A failed compile event is only logged. ScriptChanged and ToggleEditor test it for null
    // before using it, so the script then only notices file changes.
    m_compileEvent = platform::CreateNamedEvent(m_compileEventName, true, false);
    if (!m_compileEvent)
        CVersions::Print(false, "CProcessData::Create failed OpenEvent COMPILEEVENT\r\n");
    m_runEvent = platform::CreateNamedEvent(m_runEventName, true, false);
    // The link is keyed by the run event's name, the same name the editor is later given in its
    // open request.
    m_link = CDebugLink::Make(m_runEventName);
    return true;
}

void CProcessData::Close()
{
    if (m_link)
        m_link->Close();
    m_runEvent.reset();
    m_compileEvent.reset();
    // Time 0 and size -1 compare unequal to almost any real file, so the first poll after a new
    // path reports a change and triggers the first compile.
    m_writeTime = 0;
    m_writeSize = -1;
    m_path.clear();
}

bool CProcessData::ScriptChanged()
{
    // With no path set there is nothing to watch, and neither the file nor the compile event is
    // checked.
    if (m_path.empty())
        return false;
    const std::filesystem::path file(platform::ResolvePath(m_path));
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(file, ec);
    // A missing or unreadable file counts as no change and leaves the stored time and size
    // untouched, so the file's return is reported.
    if (ec)
        return false;
    // Something there that has no size (a FIFO, a folder) is still a change:
    // the compile refuses it with a line naming it, once per write time.
    const auto bytes = std::filesystem::file_size(file, ec);
    // -1 marks a size that could not be read, matching the value Close stores.
    const int64_t size = ec ? -1 : int64_t(bytes);
    const int64_t stamp = int64_t(written.time_since_epoch().count());
    // The compile event is reset in this branch too, so a signal that arrived with the same write
    // does not produce a second true on the next poll.
    if (stamp != m_writeTime || size != m_writeSize) {
        m_writeTime = stamp;
        m_writeSize = size;
        if (m_compileEvent)
            m_compileEvent->Reset();
        return true;
    }
    // Only the event is left as a trigger: a compile asked for from outside the file watch,
    // reported once and then reset.
    if (m_compileEvent && m_compileEvent->IsSet()) {
        m_compileEvent->Reset();
        return true;
    }
    return false;
}

std::string CProcessData::EditorPath() const
{
    std::string path = m_path;
    // Each hit erases the 'c' at at+4, and the search resumes there. "a.luac" gives at 1, erases
    // index 5 and yields "a.lua". "x.luac.luac" becomes "x.lua.lua".
    for (size_t at = path.find(".luac"); at != std::string::npos; at = path.find(".luac", at + 4))
        path.erase(at + 4, 1);
    return path;
}

bool CProcessData::ToggleEditor(bool topmost)
{
    // Without a link the toggle silently does nothing.
    if (!m_link)
        return true;
    CDebugLink::EditorRequest request;
    request.kind = CDebugLink::EditorRequest::Toggle;
    request.topmost = topmost;
    // An open editor only needs the toggle. A new one also needs the file and the three event
    // names to share the events with this script.
    if (!m_link->IsEditorOpen()) {
        request.path = EditorPath();
        // A missing or empty file is only logged; the editor is still asked to open it.
        if (GetFileLength(request.path) == 0)
            CVersions::Print(false, "CProcessData::Path not found or empty:\n%s", request.path.c_str());
        request.runEvent = m_runEventName;
        request.debugEvent = m_debugEventName;
        request.compileEvent = m_compileEventName;
    }
    // A refused request is logged with the run event name, since that name identifies the script.
    if (!m_link->RequestEditor(std::move(request)))
        CVersions::Print(false, "CProcessData::ToggleEditor can't reach the editor of %s\r\n", m_runEventName.c_str());
    return true;
}

bool CProcessData::IsEditorOpen() const
{
    return m_link && m_link->IsEditorOpen();
}

bool CProcessData::IsDebugging() const
{
    return m_link && m_link->IsDebugging();
}

bool CProcessData::IsSingleStep() const
{
    return m_link && m_link->IsSingleStep();
}

bool CProcessData::HasBreakpoint(int line) const
{
    return m_link && m_link->HasBreakpoint(line);
}

int CProcessData::FirstBreakpoint(int from, int to) const
{
    return m_link ? m_link->FirstBreakpoint(from, to) : -1;
}

uint64_t CProcessData::BreakpointsVersion() const
{
    return m_link ? m_link->BreakpointsVersion() : 0;
}

CDebugLink::StopResult CProcessData::ShowBreak(int line, const std::vector<std::string>& list, int breakpoint)
{
    // With no link the caller sees Closed, as if the editor had been closed, and does not wait.
    if (!m_link)
        return CDebugLink::StopResult::Closed;
    return m_link->ShowBreak(line, list, breakpoint);
}

void CProcessData::ShowLine(int line)
{
    // IsEditorOpen is false whenever m_link is null, so m_link is set past this return. The same
    // holds in ShowError and CloseEditor.
    if (!IsEditorOpen())
        return;
    CDebugLink::EditorRequest request;
    request.kind = CDebugLink::EditorRequest::Line;
    request.line = line;
    m_link->RequestEditor(std::move(request));
}

void CProcessData::ShowError(int line, const std::string& text)
{
    if (!IsEditorOpen())
        return;
    CDebugLink::EditorRequest request;
    request.kind = CDebugLink::EditorRequest::Error;
    request.line = line;
    request.text = text;
    m_link->RequestEditor(std::move(request));
}

void CProcessData::CloseEditor()
{
    if (!IsEditorOpen())
        return;
    CDebugLink::EditorRequest request;
    request.kind = CDebugLink::EditorRequest::Close;
    m_link->RequestEditor(std::move(request));
}

bool CProcessData::IsEditorVisible() const
{
    return m_link && m_link->IsEditorVisible();
}
