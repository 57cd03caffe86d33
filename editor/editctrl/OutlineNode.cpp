/*
 * Keeps a tree of outline regions in step with text edits and answers queries about it. Each node
 * holds inclusive start and end offsets plus a header length before the start. Deletions,
 * insertions and batched replacements go from a node down through its children, and each node
 * adjusts only its own offsets. InsertChild, RemoveChild and RemoveNodesInRange reshape the tree
 * so children stay ordered and disjoint, and they report every node placed or taken out to an
 * OutlineChangeSet, which then owns the removed nodes. The find, collect and toggle methods walk
 * the tree depth first, and Serialize writes or reads the fields, then the children.
 */
#include "editor/editctrl/OutlineNode.h"

#include "editor/editctrl/EditArchive.h"
#include "editor/editctrl/OutlineChangeSet.h"

#include <algorithm>

// --- COutlineBaseNode -------------------------------------------------------

void COutlineBaseNode::CopyFrom(const COutlineBaseNode& other)
{
    if (this != &other)
        *this = other;  // the base fields only; a node's children stay its own
}

void COutlineBaseNode::Offset(int distance)
{
    m_nStart += distance;
    m_nEnd += distance;
}

// Both ranges are inclusive. Against 10 .. 20, the range 21 .. 30 is apart and 5 .. 25 holds the
// node, so it is inside. The range 15 .. 30 only overlaps it. A node holding the whole range, as
// 10 .. 20 against 12 .. 14, also counts as overlapping.
int COutlineBaseNode::RangeRelation(int first, int last) const
{
    if (m_nEnd < first || m_nStart > last)
        return kApart;
    if (m_nStart >= first && m_nEnd <= last)
        return kInside;
    return kOverlapping;
}

void COutlineBaseNode::OnTextDeleted(int first, int end) { AdjustForDeletion(first, end); }

void COutlineBaseNode::OnTextInserted(int offset, int length) { AdjustForInsertion(offset, length); }

void COutlineBaseNode::SetCollapsed(bool collapsed)
{
    if (IsRegion())
        m_bCollapsed = collapsed;
}

void COutlineBaseNode::AdjustForInsertion(int offset, int length)
{
    // The root and any node still at -1/-1 hold no offsets, so they are left alone.
    if (m_nStart == -1 && m_nEnd == -1)
        return;
    if (m_nEnd < offset)
        return;
    // An insertion at or before the start shifts the whole node, and one past the header start
    // also lengthens the header. Example: start 20 and header 4 give a header start of 16. Three
    // bytes at 18 give header 7 and start 23, while the same three bytes at 16 leave the header at
    // 4 and only shift the node.
    if (m_nStart >= offset) {
        if (offset > HeaderStart())
            m_nHeaderLength += length;
        Offset(length);
    } else {
        // An insertion after the start and up to the end byte itself lengthens the node.
        m_nEnd += length;
    }
}

void COutlineBaseNode::AdjustForDeletion(int first, int end)
{
    if ((m_nStart == -1 && m_nEnd == -1) || end <= first)
        return;
    // `end` is exclusive and `last` is the final deleted byte; an empty or reversed stretch
    // changes nothing.
    const int length = end - first;
    const int last = end - 1;
    if (m_nEnd < first)
        return;
    // The stretch lies wholly before the start, so the node moves back by its length and the
    // header shrinks by what it lost. Example: node 20 .. 40 with header 4 (header start 16).
    // Deleting 10 .. 17 (end 18) takes the header's first two bytes, so the header becomes 20 - 18
    // = 2 and the node moves to 12 .. 32.
    if (m_nStart >= end) {
        const int headerStart = HeaderStart();
        if (end > headerStart) {  // the stretch ends inside the header
            if (first < headerStart)
                m_nHeaderLength = m_nStart - end;
            else
                m_nHeaderLength = std::max(0, m_nHeaderLength - length);
        }
        Offset(-length);
        return;
    }
    if (first <= m_nStart && last >= m_nEnd)
        return;  // covered whole: left for removal
    if (first <= m_nStart) {
        // The start was cut: the region now begins where the stretch began; its
        // end moves back with the text and its header keeps its own start.
        const int headerStart = HeaderStart();
        // Example: node 20 .. 40 with header 4 (header start 16). Deleting first 18, end 26
        // (length 8) gives header 18 - 16 = 2, end 32 and start 18.
        m_nHeaderLength = std::max(0, first - headerStart);
        m_nEnd -= length;
        m_nStart = first;
    } else if (last >= m_nEnd) {
        // Only the tail was cut, so the node now ends on the byte before the stretch.
        m_nEnd = first - 1;
    } else {
        // The stretch lies strictly inside the node, so only the end moves back.
        m_nEnd -= length;
    }
}

// --- COutlineNode -----------------------------------------------------------

void COutlineNode::OnTextDeleted(int first, int end)
{
    // The node adjusts itself and then passes the edit down, so its whole subtree ends up in the
    // edited text's offsets.
    COutlineBaseNode::OnTextDeleted(first, end);
    for (auto& child : m_children)
        child->OnTextDeleted(first, end);
}

void COutlineNode::OnTextInserted(int offset, int length)
{
    COutlineBaseNode::OnTextInserted(offset, length);
    for (auto& child : m_children)
        child->OnTextInserted(offset, length);
}

void COutlineNode::OnTextReplaced(const std::vector<int>& offsets, const std::vector<int>& lengths,
                                  const std::vector<int>& newLengths, const std::vector<int>& shift)
{
    if (m_nStart != -1 || m_nEnd != -1) {
        // stretches after the end leave the node; those ending before its header
        // only move it; the others, last first, as a deletion and an insertion
        const int headerStart = HeaderStart();
        // Binary search for the first index where pred holds. It needs pred to be false and then
        // true along the stretches, which ascending, apart offsets give for both tests below.
        auto firstWhere = [&](auto&& pred) {
            size_t lo = 0, hi = offsets.size();
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (pred(mid))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        // `first` is the first stretch ending after the header start, so all earlier stretches lie
        // before the header and only shift the node. `last` is the first stretch starting after
        // the end, so it and later stretches leave the node alone.
        const size_t first = firstWhere([&](size_t i) { return offsets[i] + lengths[i] > headerStart; });
        const size_t last = firstWhere([&](size_t i) { return offsets[i] > m_nEnd; });
        // The loop goes from the last stretch back, so each earlier offset is still valid, because
        // changes after a stretch do not move it. Example: node 50 .. 80 with header 5, offsets
        // {10, 60, 100}, lengths {2, 3, 1}, new lengths {5, 3, 4}. Then first is 1 and last is 2,
        // and stretch 1 leaves the end at 80 - 3 + 3 = 80.
        for (size_t i = last; i-- > first;) {
            AdjustForDeletion(offsets[i], offsets[i] + lengths[i]);
            AdjustForInsertion(offsets[i], newLengths[i]);
        }
        // shift[first] is the length change of the stretches before the header. In the example
        // above it is 3, which gives 53 .. 83. Because shift has one more entry than there are
        // stretches, first == size is still a valid index.
        Offset(shift[first]);
    }
    for (auto& child : m_children)
        child->OnTextReplaced(offsets, lengths, newLengths, shift);
}

COutlineNode* COutlineNode::AddCopy(const COutlineBaseNode& node, OutlineChangeSet& changes)
{
    // The copy takes only the base fields, so it starts with no children. InsertChild may then
    // nest it deeper or gather existing children into it.
    auto copy = std::make_unique<COutlineNode>();
    copy->CopyFrom(node);
    return InsertChild(std::move(copy), changes);
}

COutlineNode::NodePtr COutlineNode::TakeChild(size_t index)
{
    NodePtr child = std::move(m_children[index]);
    m_children.erase(m_children.begin() + static_cast<ptrdiff_t>(index));
    // The parent link is cleared so a node taken out never points back into this tree.
    child->m_pParent = nullptr;
    return child;
}

void COutlineNode::AdoptAt(size_t index, NodePtr child)
{
    child->m_pParent = this;
    m_children.insert(m_children.begin() + static_cast<ptrdiff_t>(index), std::move(child));
}

size_t COutlineNode::FirstChildEndingFrom(int offset) const
{
    // children are ordered and disjoint, so their ends are ordered too
    const auto it = std::partition_point(m_children.begin(), m_children.end(),
                                         [offset](const NodePtr& c) { return c->m_nEnd < offset; });
    return static_cast<size_t>(it - m_children.begin());
}

COutlineNode* COutlineNode::InsertChild(NodePtr node, OutlineChangeSet& changes)
{
    // the children ending before the node are apart from it: the walk starts after them
    size_t i = FirstChildEndingFrom(node->m_nStart);
    while (i < m_children.size()) {
        COutlineNode& child = *m_children[i];
        // Children are ordered by start, so the walk ends at the first child starting after the
        // node's end.
        if (node->m_nEnd < child.m_nStart)
            break;
        switch (child.RangeRelation(node->m_nStart, node->m_nEnd)) {
        case kInside:
        {
            // already in the tree: moves without being recorded again
            NodePtr inner = TakeChild(i);
            auto& kids = node->m_children;
            // The moved child goes in front of the first of the node's children that starts after
            // it, which keeps the node's children ordered.
            const auto at = std::find_if(kids.begin(), kids.end(),
                                         [&](const NodePtr& k) { return k->m_nStart > inner->m_nStart; });
            node->AdoptAt(static_cast<size_t>(at - kids.begin()), std::move(inner));
            continue;
        }
        case kOverlapping:
            // kOverlapping also covers a child that holds the node whole; that child receives the
            // node further down.
            if (node->m_nStart >= child.m_nStart && node->m_nEnd <= child.m_nEnd)
                return child.InsertChild(std::move(node), changes);
            // On a partial overlap the child is removed and its children take its place at index
            // i. The walk then starts over, since those children may lie inside or overlap the
            // node.
            RemoveChild(i, changes, true);
            i = FirstChildEndingFrom(node->m_nStart);  // from the first child again
            continue;
        default:
            ++i;
        }
    }
    COutlineNode* placed = node.get();
    // `i` is where the walk stopped, before the first child that starts after the node, so the
    // order by start holds.
    AdoptAt(i, std::move(node));
    changes.AddAdded(placed);
    return placed;
}

void COutlineNode::RemoveChild(size_t index, OutlineChangeSet& changes, bool keepChildren)
{
    NodePtr child = TakeChild(index);
    // With keepChildren the grandchildren fill the removed child's slot in order, at index, index
    // + 1 and so on. Without it they go into the change set inside the child.
    if (keepChildren) {
        size_t at = index;
        for (auto& grandChild : child->m_children) {
            grandChild->m_pParent = nullptr;
            AdoptAt(at++, std::move(grandChild));
        }
        // Drops the emptied pointers, so the removed child keeps no null entries.
        child->m_children.clear();
    }
    changes.AddRemoved(std::move(child));
}

bool COutlineNode::Detach(OutlineChangeSet& changes)
{
    if (!m_pParent)
        return false;
    auto& siblings = m_pParent->m_children;
    // A linear search finds this node's index among its siblings. The function returns false if
    // the node is not found there.
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            m_pParent->RemoveChild(i, changes, true);
            return true;
        }
    }
    return false;
}

void COutlineNode::RemoveAllChildren() { m_children.clear(); }

int COutlineNode::RemoveNodesInRange(int first, int last, OutlineChangeSet& changes)
{
    int count = 0;
    // Children ending before `first` cannot touch the range, so the loop starts after them.
    for (size_t i = FirstChildEndingFrom(first); i < m_children.size();) {
        COutlineNode& child = *m_children[i];
        if (child.m_nStart > last)
            break;
        const int relation = child.RangeRelation(first, last);
        // A child inside the range leaves with its whole subtree and counts as itself plus its
        // descendants. `i` is not advanced, because the next child moves into slot i.
        if (relation == kInside) {
            count += 1 + child.CountDescendants();
            RemoveChild(i, changes, false);
            continue;
        }
        // A child that only overlaps or holds the range stays, but its descendants inside the
        // range are removed.
        if (relation == kOverlapping)
            count += child.RemoveNodesInRange(first, last, changes);
        ++i;
    }
    return count;
}

COutlineNode* COutlineNode::FindRegionAt(int offset)
{
    // The search runs from the last child back. When offset is both just past one region and at
    // the start of the next, the later region wins: with regions ending at 30 and starting at 31,
    // offset 31 gives the second. Non-region children are skipped together with their subtrees.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        COutlineNode& child = **it;
        if (child.IsRegion() && child.m_nStart <= offset && offset <= child.m_nEnd + 1) {
            COutlineNode* inner = child.FindRegionAt(offset);
            return inner ? inner : &child;
        }
    }
    return nullptr;
}

COutlineNode* COutlineNode::FindCollapsedAt(int offset) const
{
    for (auto& child : m_children) {
        // The search stops at the first collapsed node and does not descend into it, so it returns
        // the outermost collapsed node that holds the offset.
        if (child->m_nStart > offset || child->m_nEnd < offset)
            continue;
        if (child->m_bCollapsed)
            return child.get();
        if (COutlineNode* inner = child->FindCollapsedAt(offset))
            return inner;
    }
    return nullptr;
}

COutlineNode* COutlineNode::FindCollapsedInRange(int first, int last, bool forward)
{
    const size_t n = m_children.size();
    for (size_t k = 0; k < n; ++k) {
        // With forward false the index runs n - 1 down to 0.
        COutlineNode& child = *m_children[forward ? k : n - 1 - k];
        if (child.RangeRelation(first, last) == kApart)
            continue;
        if (child.m_bCollapsed)
            return &child;
        if (COutlineNode* inner = child.FindCollapsedInRange(first, last, forward))
            return inner;
    }
    return nullptr;
}

COutlineNode* COutlineNode::HitTestBoxes(int x, int y)
{
    for (auto& child : m_children) {
        if (child->m_bCollapsed && child->m_rcBox.Contains(x, y))
            return child.get();
        // Only expanded children are searched deeper; boxes inside a collapsed child are not
        // considered.
        if (!child->m_bCollapsed)
            if (COutlineNode* inner = child->HitTestBoxes(x, y))
                return inner;
    }
    return nullptr;
}

void COutlineNode::GetDescendants(std::vector<COutlineNode*>& out)
{
    for (auto& child : m_children) {
        out.push_back(child.get());
        child->GetDescendants(out);
    }
}

void COutlineNode::CollectInRange(int first, int last, std::vector<COutlineNode*>& out)
{
    for (auto& child : m_children) {
        if (child->RangeRelation(first, last) == kApart)
            continue;
        // Non-region nodes are not listed, but their subtrees are still searched. Parents come
        // before their children.
        if (child->IsRegion())
            out.push_back(child.get());
        child->CollectInRange(first, last, out);
    }
}

void COutlineNode::CollectChildrenInRange(int first, int last, std::vector<COutlineNode*>& out)
{
    for (auto& child : m_children)
        if (child->RangeRelation(first, last) != kApart)
            out.push_back(child.get());
}

void COutlineNode::CollectByCollapsed(bool collapsed, std::vector<COutlineNode*>& out)
{
    for (auto& child : m_children) {
        if (child->IsRegion() && child->m_bCollapsed == collapsed)
            out.push_back(child.get());
        child->CollectByCollapsed(collapsed, out);
    }
}

bool COutlineNode::RemoveRegionAt(int offset, OutlineChangeSet& changes)
{
    COutlineNode* region = FindRegionAt(offset);
    return region && region->Detach(changes);
}

void COutlineNode::ToggleRegionsInRange(int first, int last)
{
    std::vector<COutlineNode*> regions;
    CollectInRange(first, last, regions);
    ToggleRegionList(regions);
}

void COutlineNode::ToggleAllRegions()
{
    std::vector<COutlineNode*> regions;
    // Collapsed regions and then expanded ones are collected, which together is every region.
    CollectByCollapsed(true, regions);
    CollectByCollapsed(false, regions);
    ToggleRegionList(regions);
}

int COutlineNode::CountDescendants() const
{
    int count = 0;
    for (const auto& child : m_children)
        count += 1 + child->CountDescendants();
    return count;
}

COutlineNode* COutlineNode::Top()
{
    COutlineNode* node = this;
    while (node->m_pParent)
        node = node->m_pParent;
    return node;
}

void ToggleRegionList(const std::vector<COutlineNode*>& nodes)
{
    // One state is set for all nodes. Example: two collapsed nodes and one expanded give three
    // expanded nodes, and none collapsed gives all collapsed. An empty list changes nothing.
    const bool anyCollapsed =
        std::any_of(nodes.begin(), nodes.end(), [](const COutlineNode* n) { return n->m_bCollapsed; });
    for (COutlineNode* node : nodes)
        node->SetCollapsed(!anyCollapsed);
}

void COutlineBaseNode::Serialize(CEditArchive& ar)
{
    // The fields go through fixed-width locals for the archive calls and are written back only
    // when loading.
    int32_t start = m_nStart, end = m_nEnd, header = m_nHeaderLength, block = m_nBlock;
    bool collapsed = m_bCollapsed;
    uint32_t kind = m_nKind;
    ar.Int(start);
    ar.Int(end);
    ar.Int(header);
    ar.Bool(collapsed);
    ar.String(m_strReplace);
    ar.Int(block);
    ar.UInt(kind);
    if (ar.IsLoading()) {
        m_nStart = start;
        m_nEnd = end;
        m_nHeaderLength = header;
        m_bCollapsed = collapsed;
        m_nBlock = block;
        m_nKind = kind;
    }
    m_rcBox = {};
    SerializeData(ar);
}

void COutlineBaseNode::SerializeData(CEditArchive& ar)
{
    ar.RefuseUserData();
}

void COutlineNode::Serialize(CEditArchive& ar)
{
    COutlineBaseNode::Serialize(ar);
    SerializeChildren(ar);
}

void COutlineNode::SerializeChildren(CEditArchive& ar)
{
    uint32_t count = uint32_t(m_children.size());
    // The count goes first, so a load knows how many children follow.
    ar.UInt(count);
    if (!ar.IsLoading()) {
        for (auto& child : m_children)
            child->Serialize(ar);
        return;
    }
    // Loading replaces whatever children the node had.
    RemoveAllChildren();
    for (uint32_t i = 0; i < count; ++i) {
        auto child = std::make_unique<COutlineNode>();
        child->Serialize(ar);
        child->m_pParent = this;
        m_children.push_back(std::move(child));
    }
}
