/*
 * Connects the outline tree to the edit control. It parses blocks into regions, keeps the tree in
 * step with text edits, folds and unfolds regions, and reports where text is hidden. Edits and
 * reparses collect their effects in an OutlineChangeSet. ApplyOutlineChanges then recounts the
 * hidden lines and updates the scroll bars. OnOutlineChanged widens the changed range, runs the
 * hooks, drops the removed nodes and redraws or invalidates from the first changed offset. The
 * tree, m_pActiveOutlineNode and m_nHiddenLines are shared by all these paths, and many of them do
 * nothing while m_bOutlining is false.
 */
#include "editor/editctrl/Outlining.h"

#include "editor/editctrl/SettingsText.h"

#include <algorithm>

void COutlining::CreateOutlineParser() { m_pOutlineParser = std::make_unique<COutlineParser>(); }

void COutlining::DeleteAllRegions()
{
    m_OutlineRoot.RemoveAllChildren();
    // The tree's nodes are gone, so no pointer to one may remain, and the hidden line count falls
    // to zero with them.
    m_pActiveOutlineNode = nullptr;
    m_nHiddenLines = 0;
}

void COutlining::ResetOutline()
{
    DeleteAllRegions();
    // Also drops the parser, so ReadOutlineSettings and ReparseOutline do nothing until
    // CreateOutlineParser runs again.
    m_pOutlineParser.reset();
}

bool COutlining::CollapsedRegionAt(int offset, EcCollapsedRegion& region) const
{
    if (!m_bOutlining)
        return false;
    const COutlineNode* node = m_OutlineRoot.FindCollapsedAt(offset);
    if (!node)
        return false;
    region.start = node->m_nStart;
    region.end = node->m_nEnd;
    region.placeholder = node->m_strReplace;
    // When the box is empty, the width is measured from the placeholder text.
    region.boxWidth = node->m_rcBox.IsEmpty() ? OutlinePlaceholderWidth(node->m_strReplace)
                                              : node->m_rcBox.right - node->m_rcBox.left;
    return true;
}

int COutlining::HiddenLinesBefore(const COutlineNode& node, int offset) const
{
    // Children are ordered by start, so the loop stops at the first child starting at or after
    // offset. A collapsed region counts its "\n" bytes from its start up to its end or offset,
    // whichever comes first, and its children are not visited. Example: region 10 .. 30 with "\n"
    // at 12, 20 and 28, and offset 25, counts [10, 25), which gives 2.
    int lines = 0;
    for (const auto& child : node.Children()) {
        if (child->m_nStart >= offset)
            break;
        if (child->m_bCollapsed && child->IsRegion()) {
            const std::string_view text = OutlineText();
            const int first = std::max(0, child->m_nStart);
            const int end = std::min({static_cast<int>(text.size()), child->m_nEnd + 1, offset});
            if (first < end)
                lines += static_cast<int>(std::count(text.begin() + first, text.begin() + end, '\n'));
        } else {
            lines += HiddenLinesBefore(*child, offset);
        }
    }
    return lines;
}

int COutlining::HiddenLinesBefore(int offset) const
{
    return m_bOutlining ? HiddenLinesBefore(m_OutlineRoot, offset) : 0;
}

bool COutlining::ReadOutlineSettings(const std::string& content, const std::string& wordDelimiters)
{
    if (!m_pOutlineParser)
        return true;
    COutlineParser& parser = *m_pOutlineParser;
    // Regions and blocks are cleared first, so nothing from earlier settings survives the read.
    DeleteAllRegions();
    parser.RemoveAllBlocks();

    std::string data = content;
    std::string list;
    std::string value;
    if (GetXmlElement(data, "EscapeSequences", list, false)) {
        XmlElementReader escapes(list, "EscapeSequence", true);
        while (escapes.Next(value))
            parser.AddEscapeSequence(value);
    }
    if (GetXmlElement(data, "BLOCKS", list, false)) {
        XmlElementReader entries(list, "BLOCK", false);
        std::string entry;
        while (entries.Next(entry)) {
            std::string start;
            std::string end;
            // A BLOCK without Start or End ends the reading, and any BLOCK entries after it are
            // not read.
            if (!GetXmlElement(entry, "Start", start, true) || !GetXmlElement(entry, "End", end, true))
                break;
            // These are the starting values for the entry's optional elements.
            std::string replace = "...";
            GetXmlElement(entry, "ReplaceString", replace, true);
            bool nested = true;
            bool ignore = false;
            GetXmlTruth(entry, "AllowNestedBlocks", nested);
            GetXmlTruth(entry, "Ignore", ignore);
            std::vector<std::string> keywords;
            std::string group;
            if (GetXmlElement(entry, "KEYWORDS", group, false)) {
                XmlElementReader words(group, "Keyword", false);
                while (words.Next(value))
                    keywords.push_back(value);
            }
            parser.AddBlock(start, end, replace.c_str(), nested, ignore, keywords);
        }
    }
    parser.m_strWordDelimiters = wordDelimiters;
    // The matching flags are reset before the document's top-level elements are read, so no
    // setting carries over from an earlier read.
    parser.m_bCaseSensitive = true;
    parser.m_bWholeWords = false;
    GetXmlTruth(data, "CaseSensitive", parser.m_bCaseSensitive);
    GetXmlTruth(data, "WholeWords", parser.m_bWholeWords);
    return true;
}

void COutlining::ReparseOutline(int start, int length, bool redraw)
{
    if (!m_bOutlining || !m_bOutliningStarted || !m_pOutlineParser || !m_bOutlineParse)
        return;
    const int size = static_cast<int>(OutlineText().size());
    // The range must lie inside the text. Example: start 90 with length 20 on a 100-byte text is
    // rejected.
    if (start < 0 || length < 0 || start + length > size)
        return;
    // The change set starts out covering start .. start + length + 1; OnOutlineChanged later
    // widens it by each node added or removed.
    OutlineChangeSet changes(start, start + length + 1);
    m_pOutlineParser->Parse(OutlineText(), start, length, m_OutlineRoot, changes);
    ApplyOutlineChanges(changes);
    OnOutlineChanged(changes, redraw);
}

void COutlining::ReparseOutlineRange(int first, int last, bool redraw)
{
    // -1 stands for the text's start or end, and `last` is inclusive. Example: -1, -1 on a
    // 100-byte text parses start 0 with length 100.
    if (first == -1)
        first = 0;
    if (last == -1)
        last = static_cast<int>(OutlineText().size()) - 1;
    ReparseOutline(first, last - first + 1, redraw);
}

void COutlining::OnOutlineTextInserted(int offset, int endOffset)
{
    // `endOffset` is exclusive, so the length is endOffset - offset.
    if (m_bOutlining)
        m_OutlineRoot.OnTextInserted(offset, endOffset - offset);
}

void COutlining::OnOutlineTextDeleted(int first, int end)
{
    if (!m_bOutlining || end <= first)
        return;
    OutlineChangeSet changes(first, end);
    // Nodes wholly inside the deleted bytes are removed first, while their offsets still refer to
    // the text before the deletion. AdjustForDeletion leaves such covered nodes unchanged and
    // relies on this step.
    m_OutlineRoot.RemoveNodesInRange(first, end - 1, changes);
    m_OutlineRoot.OnTextDeleted(first, end);
    ApplyOutlineChanges(changes);
    OnOutlineChanged(changes, false);
}

void COutlining::OnOutlineTextReplaced(const std::vector<int>& offsets, const std::vector<int>& lengths,
                                       const std::vector<int>& newLengths)
{
    if (!m_bOutlining || offsets.empty())
        return;
    // The change set runs from the first stretch to the end of the last stretch's new text.
    OutlineChangeSet changes(offsets.front(), offsets.back() + newLengths.back());
    for (size_t i = 0; i < offsets.size(); ++i)
        if (lengths[i] > 0)
            m_OutlineRoot.RemoveNodesInRange(offsets[i], offsets[i] + lengths[i] - 1, changes);
    std::vector<int> shift(offsets.size() + 1, 0);
    // shift[i] is the total length change of the stretches before i. Example: lengths {2, 3, 1}
    // with new lengths {5, 3, 4} give {0, 3, 3, 6}.
    for (size_t i = 0; i < offsets.size(); ++i)
        shift[i + 1] = shift[i] + newLengths[i] - lengths[i];
    m_OutlineRoot.OnTextReplaced(offsets, lengths, newLengths, shift);
    ApplyOutlineChanges(changes);
    OnOutlineChanged(changes, false);
}

void COutlining::OnOutlineChanged(OutlineChangeSet& changes, bool redraw)
{
    // The range is widened before the hooks run, so it covers every node placed or removed.
    for (COutlineNode* node : changes.m_added)
        changes.Widen(*node);
    for (const auto& node : changes.m_removed)
        changes.Widen(*node);
    for (COutlineNode* node : changes.m_added)
        OnOutlineHook1(node);
    for (const auto& node : changes.m_removed) {
        OnOutlineHook2(node.get());
        // Clearing m_removed below destroys the removed nodes, so the active pointer is reset
        // first.
        if (m_pActiveOutlineNode == node.get())
            m_pActiveOutlineNode = nullptr;
    }
    changes.m_added.clear();
    changes.m_removed.clear();  // the set is their one owner
    // A negative first offset is clamped to 0. A redraw runs to the text's end; otherwise
    // everything from `first` on is invalidated.
    const int first = std::max(0, changes.m_nFirst);
    if (redraw)
        OutlineRedrawRange(first, static_cast<int>(OutlineText().size()));
    else
        OutlineInvalidateFrom(first);
}

int COutlining::HiddenLinesOf(const COutlineNode& node) const
{
    // A collapsed region counts only its own "\n" bytes, so folds nested in it are not added
    // again. Any other node sums its children.
    if (node.m_bCollapsed && node.IsRegion()) {
        const std::string_view text = OutlineText();
        const int first = std::max(0, node.m_nStart);
        const int end = std::min(static_cast<int>(text.size()), node.m_nEnd + 1);
        return first < end ? static_cast<int>(std::count(text.begin() + first, text.begin() + end, '\n')) : 0;
    }
    int lines = 0;
    for (const auto& child : node.Children())
        lines += HiddenLinesOf(*child);
    return lines;
}

// Counted from the tree, so nested and moved regions are never counted twice.
void COutlining::RecountHiddenLines() { m_nHiddenLines = HiddenLinesOf(m_OutlineRoot); }

void COutlining::ApplyOutlineChanges(const OutlineChangeSet&)
{
    RecountHiddenLines();
    OutlineUpdateScrollBars();
}

int COutlining::ToggleOutlineNode(COutlineNode* node)
{
    if (!node)
        return 0;
    OutlineCancelSelection();
    // SetCollapsed ignores non-region nodes, but the recount, redraw and caret move still run.
    node->SetCollapsed(!node->m_bCollapsed);
    RecountHiddenLines();
    OutlineUpdateScrollBars();
    OutlineRedrawRange(std::max(0, node->m_nStart), static_cast<int>(OutlineText().size()));
    const std::string_view text = OutlineText();
    // The caret goes to the start of the line that holds the node's start.
    int lineStart = std::clamp(node->m_nStart, 0, static_cast<int>(text.size()));
    while (lineStart > 0 && text[size_t(lineStart - 1)] != '\n')
        --lineStart;
    // a line start hidden inside a collapsed region is passed over
    while (COutlineNode* hidden = m_OutlineRoot.FindCollapsedAt(lineStart)) {
        // The loop stops at a collapsed node starting at or after lineStart, or at the toggled
        // node itself. Otherwise the line start lies inside an enclosing fold, so it moves to that
        // fold's line, and this repeats for outer folds.
        if (hidden->m_nStart >= lineStart || hidden == node)
            break;
        lineStart = hidden->m_nStart;
        while (lineStart > 0 && text[size_t(lineStart - 1)] != '\n')
            --lineStart;
    }
    OutlineSetCaret(lineStart);
    return 1;
}

int COutlining::ToggleOutlineAtLine(int offset)
{
    const std::string_view text = OutlineText();
    const int size = static_cast<int>(text.size());
    offset = std::clamp(offset, 0, size);
    int lineStart = offset;
    while (lineStart > 0 && text[size_t(lineStart - 1)] != '\n')
        --lineStart;
    int lineEnd = offset;
    while (lineEnd < size && text[size_t(lineEnd)] != '\n')
        ++lineEnd;
    std::vector<COutlineNode*> touching;
    m_OutlineRoot.CollectInRange(lineStart, lineEnd, touching);
    // The active node is preferred when it starts on this line and touches it.
    if (m_pActiveOutlineNode && m_pActiveOutlineNode->m_nStart >= lineStart &&
        std::find(touching.begin(), touching.end(), m_pActiveOutlineNode) != touching.end())
        return ToggleOutlineNode(m_pActiveOutlineNode);
    // CollectInRange lists parents before children, so the outermost region starting on this line
    // wins. Regions that start before the line and enclose it are passed over.
    for (COutlineNode* node : touching)
        if (node->m_nStart >= lineStart)
            return ToggleOutlineNode(node);
    // Returns 0 when no region starts on this line.
    return 0;
}

void COutlining::ToggleAllOutlining()
{
    m_OutlineRoot.ToggleAllRegions();
    RecountHiddenLines();
    OutlineUpdateScrollBars();
    OutlineRedrawRange(0, static_cast<int>(OutlineText().size()));
    // A caret left inside a collapsed region moves to that region's start.
    if (COutlineNode* holder = m_OutlineRoot.FindCollapsedAt(OutlineCaretOffset()))
        OutlineSetCaret(holder->m_nStart);
}

int COutlining::ToggleOutliningAtCaret()
{
    int first = 0;
    int end = 0;
    if (OutlineSelection(first, end)) {
        // The selection end is exclusive while region ranges are inclusive, hence end - 1.
        m_OutlineRoot.ToggleRegionsInRange(first, end - 1);
        RecountHiddenLines();
        OutlineUpdateScrollBars();
        OutlineRedrawRange(0, static_cast<int>(OutlineText().size()));
        return 1;
    }
    const int caret = OutlineCaretOffset();
    COutlineNode* region = m_OutlineRoot.FindRegionAt(caret);
    if (!region)
        return 0;
    // A caret just past the region's end, which FindRegionAt accepts, stays where it is; otherwise
    // the caret goes to the region's start, read before the toggle.
    const bool justAfter = caret == region->m_nEnd + 1;
    const int start = region->m_nStart;
    ToggleOutlineNode(region);
    OutlineSetCaret(justAfter ? caret : start);
    return 1;
}

void COutlining::HideSelection()
{
    int first = 0;
    int end = 0;
    // Without a non-empty selection the function does nothing.
    if (!OutlineSelection(first, end) || end <= first)
        return;
    // The selected bytes become one collapsed region with the default placeholder, and the caret
    // moves past them.
    AddOutlineRegion(first, end - 1, 0, true, nullptr);
    OutlineSetCaret(end);
}

void COutlining::StopHidingSelection()
{
    // Acts only while outlining has not been started.
    if (m_bOutliningStarted)
        return;
    int first = 0;
    int end = 0;
    OutlineChangeSet changes(0, 0);
    const bool selection = OutlineSelection(first, end) && end > first;
    // Nodes wholly inside the selection are removed first. If none were removed, the innermost
    // region at the caret is removed instead, and its children stay in its place.
    if (selection) {
        changes = OutlineChangeSet(first, end);
        m_OutlineRoot.RemoveNodesInRange(first, end - 1, changes);
    }
    if (changes.m_removed.empty()) {
        const int caret = OutlineCaretOffset();
        changes = OutlineChangeSet(caret, caret);
        m_OutlineRoot.RemoveRegionAt(caret, changes);
    }
    ApplyOutlineChanges(changes);
    OnOutlineChanged(changes, true);
}

void COutlining::StartOutlining()
{
    m_bOutliningStarted = true;
    // Parses the whole text. ToggleAllOutlining then collapses every region, unless one is already
    // collapsed, in which case it expands them all.
    ReparseOutlineRange(-1, -1, true);
    ToggleAllOutlining();
    OutlineUpdateScrollBars();
}

void COutlining::StopOutlining()
{
    m_bOutliningStarted = false;
    DeleteAllRegions();
    OutlineUpdateScrollBars();
    OutlineRedrawRange(0, static_cast<int>(OutlineText().size()));
}

COutlineNode* COutlining::AddOutlineRegion(int start, int end, int headerLength, bool collapsed, const char* replace)
{
    const std::string_view text = OutlineText();
    // A trailing "\n" is dropped from a region longer than one byte. Example: 10 .. 20 with "\n"
    // at 20 becomes 10 .. 19.
    if (end - start > 0 && end >= 0 && end < static_cast<int>(text.size()) && text[size_t(end)] == '\n')
        --end;
    COutlineBaseNode region;
    region.m_nStart = start;
    region.m_nEnd = end;
    region.m_nHeaderLength = headerLength;
    region.m_bCollapsed = collapsed;
    region.m_strReplace = replace ? replace : "...";
    region.m_nBlock = -1;
    region.m_nKind = COutlineNode::kRegion;
    OutlineChangeSet changes(start, end);
    // AddCopy makes the tree node from these fields. InsertChild may nest it, gather children into
    // it, or remove nodes it only overlaps.
    COutlineNode* node = m_OutlineRoot.AddCopy(region, changes);
    ApplyOutlineChanges(changes);
    OnOutlineChanged(changes, true);
    return node;
}

COutlineNode* COutlining::CollapsedNodeFromPoint(int x, int y)
{
    return m_bOutlining ? m_OutlineRoot.HitTestBoxes(x, y) : nullptr;
}

std::string COutlining::RegionText(const COutlineNode& node) const
{
    const std::string_view text = OutlineText();
    const int start = std::clamp(node.m_nStart, 0, static_cast<int>(text.size()));
    const int end = std::clamp(node.m_nEnd + 1, start, static_cast<int>(text.size()));
    // The tip is cut to m_nCollapsedTipLimit bytes, and a negative limit gives an empty string.
    // Example: region 10 .. 29 with limit 8 yields the 8 bytes from 10.
    const int length = std::min(end - start, std::max(0, m_nCollapsedTipLimit));
    return std::string(text.substr(size_t(start), size_t(length)));
}

bool COutlining::CollapsedTextAtPoint(int x, int y, std::string& text)
{
    const COutlineNode* node = CollapsedNodeFromPoint(x, y);
    if (!node)
        return false;
    text = RegionText(*node);
    return true;
}

bool COutlining::CollapsedTextAtOffset(int offset, std::string& text)
{
    const COutlineNode* node = FindCollapsedNodeAt(offset);
    // The byte before is also tried, so an offset just past a collapsed region still finds it.
    if (!node && offset > 0)
        node = FindCollapsedNodeAt(offset - 1);
    if (!node)
        return false;
    text = RegionText(*node);
    return true;
}

COutlineNode* COutlining::FindCollapsedNodeAt(int offset)
{
    return m_bOutlining ? m_OutlineRoot.FindCollapsedAt(offset) : nullptr;
}

COutlineNode* COutlining::FindCollapsedNodeInRange(int first, int last, bool forward)
{
    return m_bOutlining ? m_OutlineRoot.FindCollapsedInRange(first, last, forward) : nullptr;
}

void COutlining::GetVisibleText(std::string& text, int start, int end)
{
    const std::string_view all = OutlineText();
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = std::clamp(end, start, static_cast<int>(all.size()));
    text.clear();
    for (int pos = start; pos < end;) {
        // A collapsed region holding pos is skipped whole, and the walk resumes after its end.
        if (COutlineNode* hidden = FindCollapsedNodeAt(pos); hidden && hidden->m_nEnd >= pos) {
            pos = hidden->m_nEnd + 1;
            continue;
        }
        text += all[size_t(pos++)];
    }
}
