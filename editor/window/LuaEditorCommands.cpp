// The editor's menu and accelerator commands: files, clipboard, undo, find and
// replace, help.
#include "editor/window/LuaEditor.h"
#include "editor/window/LuaEditorPlacement.h"
#include "foundation/core/FileBuffer.h"
#include "foundation/core/Versions.h"
#include "platform/LogSink.h"

#include "editor/editctrl/CodePage.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

constexpr char kLuaFilter[] = "Lua script (*.lua)|*.lua|";
constexpr char kLuaManual[] = "https://www.lua.org//manual//5.3//";
constexpr char kLuaSite[] = "https://www.lua.org";
constexpr char kLogFile[] = "quillmont.log";

// True when the bytes have a line end and each one is CR LF (the last line may
// have none). A CR not before an LF is no line end: the edit control drops it.
bool AllLineEndsCrLf(const char* bytes, size_t count)
{
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != '\n')
            continue;
        if (i == 0 || bytes[i - 1] != '\r')
            return false;
        any = true;
    }
    return any;
}

// The last search made in any editor's Find or Replace dialog (all editors live
// on the GUI thread).
struct Search {
    std::string text;
    bool matchCase = false, wholeWord = false;
};
std::optional<Search>& LastSearch()
{
    static std::optional<Search> last;
    return last;
}

// Whether a text goes into a field of the Find or Replace dialog: one line of
// at most kMaxSearchDefault characters (a long text keeps the dialog from
// showing for seconds).
bool FitsSearchField(std::u16string_view text)
{
    constexpr size_t kMax = CLuaEditor::kMaxSearchDefault;
    if (text.size() > 2 * kMax || text.find_first_of(u"\r\n") != std::u16string_view::npos)
        return false;
    size_t chars = 0;  // a surrogate pair counts once
    for (const char16_t c : text)
        chars += c < 0xDC00 || c > 0xDFFF;
    return chars <= kMax;
}

// The edit control's bytes when their characters fit a field, else "".
std::string SearchDefault(std::string_view bytes)
{
    // a character is at most 4 bytes: more is too long without a look
    if (bytes.size() > 4 * size_t(CLuaEditor::kMaxSearchDefault) || !FitsSearchField(editctrl::BytesToUtf16(bytes)))
        return {};
    return std::string(bytes);
}

// "Error Save File" with the file and the reason of the log's line about it
// ("<reason>, not written: <file>"); the path given where no line says more.
std::string SaveErrorText(const std::string& path, const std::vector<std::string>& logLines)
{
    constexpr std::string_view kMark = ", not written: ";
    std::string file = path, reason;
    for (std::string line : logLines) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        const size_t mark = line.rfind(kMark);
        reason = line.substr(0, mark);
        if (mark != std::string::npos) {
            file = line.substr(mark + kMark.size());
            break;
        }
    }
    return "Error Save File\n" + file + (reason.empty() ? "" : "\n" + reason);
}

} // namespace

bool CLuaEditor::OnCommand(unsigned command)
{
    BusyScope busy(*this);
    switch (command) {
    case kFileLoad: OnFileLoad(); return true;
    case kFileSave: OnFileSave(); return true;
    case kFileSaveAs: OnFileSaveAs(); return true;
    case kExit: OnClose(); return true;
    case kEditCopy: m_edit.Copy(); return true;
    case kEditCut: m_edit.Cut(); return true;
    case kEditPaste: m_edit.Paste(-1); return true;
    case kEditUndo: m_edit.Undo(true, true); return true;
    case kEditRedo: m_edit.Redo(true, true); return true;
    case kEditFind: OpenFindReplace(false); return true;
    case kEditReplace: OpenFindReplace(true); return true;
    case kEditSelectAll: m_edit.ExtendSelection(CEditCtrl::selAll); return true;
    case kFindNextHit: FindAgain(true); return true;
    case kFindPreviousHit: FindAgain(false); return true;
    case kLuaReference: OnLuaReference(); return true;
    case kAbout: OnAbout(); return true;
    case kDebugView: OnDebugView(); return true;
    case kDebugContinue: OnDebugContinue(); return true;
    case kToggleBreakpoint: ToggleBreakpoint(); return true;
    case kSingleStep: OnSingleStep(); return true;
    case kVariableTrace: OnVariableTrace(); return true;
    case kCompile: OnCompile(); return true;
    default: return false;
    }
}

bool CLuaEditor::LoadFile(const std::string& path)
{
    CFileBuffer file;
    size_t count = 0;
    const uint8_t* bytes = file.Load(path, &count);
    if (!bytes || count == 0 || !m_edit.CanSetText(count))
        return false;  // nothing changes
    m_strPath = path;
    m_exactPath = false;
    m_crlf = AllLineEndsCrLf(reinterpret_cast<const char*>(bytes), count);
    m_edit.RemoveAllMarkers();  // they belong to the old text; the breakpoints are republished empty
    m_edit.SetWindowText(std::string(reinterpret_cast<const char*>(bytes), count));
    m_edit.SetModified(false);
    UpdateTitle(true);
    return true;
}

bool CLuaEditor::OnFileLoad()
{
    if (!AskToSave(ILuaEditorUi::kButtonsYesNoCancel))
        return false;
    const std::string path = m_ui->FileDialog(this, true, "Load Lua", "Script", kLuaFilter, "default.lua");
    if (path.empty())
        return false;
    if (!LoadFile(path)) {
        m_ui->MessageBox(this, "Error Load File", ILuaEditorUi::kButtonsOk);
        return false;
    }
    OnDebugContinue();
    return true;
}

bool CLuaEditor::OnFileSave()
{
    if (m_strPath.empty())
        return OnFileSaveAs();
    const std::string text = CEditCtrl::MakeGlobalText(m_edit.GetText(), m_crlf);
    CFileBuffer file;
    long written = 0;
    std::vector<std::string> why;  // the log's lines of a failure, for the box too
    {
        platform::LogHold hold;
        // an empty text leaves an empty file: 0 bytes written is a success then
        written = file.Save(m_strPath, text.data(), long(text.size()), m_exactPath);
        why = hold.Lines();
    }
    for (const std::string& line : why)
        platform::LogWrite(line);
    if (written < 0 || size_t(written) != text.size()) {
        m_ui->MessageBox(this, SaveErrorText(m_strPath, why), ILuaEditorUi::kButtonsOk);
        return false;
    }
    OnDebugContinue();
    m_edit.MarkSaved();
    m_edit.SetModified(false);
    UpdateTitle(true);
    if (m_hCompileEvent)
        m_hCompileEvent->Set();
    return true;
}

bool CLuaEditor::OnFileSaveAs()
{
    const std::string path = m_ui->FileDialog(this, false, "Save Lua", "Script", kLuaFilter, m_strPath);
    if (path.empty())
        return false;
    m_strPath = path;
    m_exactPath = true;  // not a file whose name differs only in case
    return OnFileSave();
}

bool CLuaEditor::AskToSave(ILuaEditorUi::Buttons buttons)
{
    m_asking = true;
    struct Asked {
        bool& flag;
        ~Asked() { flag = false; }
    } asked{m_asking};
    if (!m_edit.IsModified())
        return true;
    const int answer = m_ui->MessageBox(this, "Save changes ?", buttons);
    if (answer == ILuaEditorUi::kNo)
        return true;
    if (answer == ILuaEditorUi::kCancel && buttons == ILuaEditorUi::kButtonsYesNoCancel)
        return false;
    return OnFileSave();
}

bool CLuaEditor::SaveOnClose()
{
    if (!AskToSave(ILuaEditorUi::kButtonsYesNo))
        return false;  // the user wanted the text kept: the window stays
    SavePlacement();
    return true;
}

void CLuaEditor::ScriptEditCtrl::OnError(unsigned code)
{
    if (code == errTextTooLong)
        m_owner.m_ui->MessageBox(&m_owner, "The text would be too long. Nothing was changed.", ILuaEditorUi::kButtonsOk);
}

void CLuaEditor::GetSearchDefaults(std::string& clipboard, std::string& find) const
{
    // the clipboard's text as the edit control's bytes
    const std::u16string text = QGuiApplication::clipboard()->text().toStdU16String();
    clipboard = FitsSearchField(text) ? editctrl::Utf16ToBytes(text) : std::string();
    int anchor = 0, caret = 0;
    m_edit.GetSelection(anchor, caret);  // a selection made leftwards has its anchor after its caret
    const int start = std::min(anchor, caret), end = std::max(anchor, caret);
    if (start >= 0 && start < end)
        find = SearchDefault(std::string_view(m_edit.GetText()).substr(size_t(start), size_t(end - start)));
    else
        find = clipboard;
}

void CLuaEditor::OpenFindReplace(bool replace)
{
    if (m_pFindDlg)
        return;
    std::string clipboard, find;
    GetSearchDefaults(clipboard, find);
    if (find.empty() && LastSearch())
        find = LastSearch()->text;
    unsigned flags = CFindReplaceDialog::kHideUpDown | CFindReplaceDialog::kDown | CFindReplaceDialog::kFindNext |
                     (replace ? CFindReplaceDialog::kReplace | CFindReplaceDialog::kReplaceAll : 0);
    if (LastSearch()) {  // the options F3 uses, in every editor
        flags |= LastSearch()->matchCase ? CFindReplaceDialog::kMatchCase : 0;
        flags |= LastSearch()->wholeWord ? CFindReplaceDialog::kWholeWord : 0;
    }
    m_pFindDlg = new CFindReplaceDialog(replace, flags, find, clipboard, this,
                                        [this](const CFindReplaceDialog::Request& r) { OnFindReplace(r); });
    m_pFindDlg->show();
}

void CLuaEditor::OnFindReplace(const CFindReplaceDialog::Request& r)
{
    if (!m_pFindDlg)
        return;
    if (r.flags & CFindReplaceDialog::kDialogTerm) {
        m_pFindDlg = nullptr;  // the dialog deletes itself
        return;
    }
    const bool down = r.flags & CFindReplaceDialog::kDown;
    const bool matchCase = r.flags & CFindReplaceDialog::kMatchCase;
    const bool wholeWord = r.flags & CFindReplaceDialog::kWholeWord;
    if (!r.find.empty())
        LastSearch() = Search{r.find, matchCase, wholeWord};
    if (r.flags & CFindReplaceDialog::kFindNext)
        m_edit.Find(r.find, down, matchCase, wholeWord);
    else if (r.flags & CFindReplaceDialog::kReplace)
        m_edit.Replace(r.find, &r.replace, down, matchCase, wholeWord);
    else if (r.flags & CFindReplaceDialog::kReplaceAll)
        m_edit.ReplaceAll(r.find, &r.replace, down, matchCase, wholeWord);
    UpdateTitle(false);
}

void CLuaEditor::FindAgain(bool down)
{
    const std::optional<Search>& last = LastSearch();
    if (!last) {
        OpenFindReplace(false);
        return;
    }
    m_edit.Find(last->text, down, last->matchCase, last->wholeWord);  // no hit: nothing changes
}

void CLuaEditor::ForgetLastSearch() { LastSearch().reset(); }

void CLuaEditor::OnLuaReference() { m_ui->ShellRun(kLuaManual); }

void CLuaEditor::OnAbout()
{
    const std::string app = "Morvencast#" + CVersions::GetVersionString() + " (Quillmont script editor)";
    const size_t hash = app.find('#');
    m_ui->About(this, app.substr(0, hash), app.substr(hash + 1) + "\n" + kLuaSite, windowIcon());
}

void CLuaEditor::OnDebugView()
{
    // the debug output is the program's log file: shown by the desktop's viewer
    const std::string log = QDir::current().absoluteFilePath(kLogFile).toStdString();
    if (!m_ui->ShellRun(log))
        CVersions::Print(false, "CLuaEditor::OnDebugView no viewer started for %s\r\n", log.c_str());
}

void CLuaEditor::RestorePlacement() { RestoreLuaEditorPlacement(*this, m_strName); }

void CLuaEditor::SavePlacement()
{
    if (m_bWindow)
        SaveLuaEditorPlacement(*this, m_strName);
}
