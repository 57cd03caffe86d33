// CEditCtrl: the search engine, Find, Replace and ReplaceAll.
#include "editor/editctrl/MarkerRecording.h"

#include "editor/editctrl/CaseFold.h"
#include "editor/editctrl/CodePage.h"

#include <algorithm>
#include <cstring>
#include <string.h> // memrchr
#include <vector>

namespace {

// The search text as characters (folded when case does not matter), matched
// one character of the text at a time (Knuth-Morris-Pratt), forwards or, for
// a search up, backwards.
class CharMatcher
{
public:
    CharMatcher(const std::string& text, bool matchCase, bool backwards) : matchCase_(matchCase)
    {
        chars_.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            int n = 0;
            chars_.push_back({Key(editctrl::DecodeChar(text, i, &n)), 0});
            i += size_t(n);
        }
        if (backwards)
            std::reverse(chars_.begin(), chars_.end());
        for (size_t i = 1, q = 0; i < chars_.size(); ++i) {
            while (q > 0 && chars_[i].ch != chars_[q].ch)
                q = chars_[q - 1].fail;
            if (chars_[i].ch == chars_[q].ch)
                ++q;
            chars_[i].fail = q;
        }
        edges_.assign(chars_.size(), 0);
    }

    size_t Size() const { return chars_.size(); }
    // the byte every hit starts with (ends with, backwards) when case matters and it is ASCII, else -1
    int LeadByte() const { return matchCase_ && chars_[0].ch < 0x80 ? int(chars_[0].ch) : -1; }
    void Reset() { q_ = 0; }
    bool Idle() const { return q_ == 0; }
    char32_t Key(char32_t c) const { return matchCase_ ? c : editctrl::FoldCase(c); }

    // takes the text's next character, which starts (backwards: ends) at `at`;
    // true when it completes the search text
    bool Step(char32_t c, int at)
    {
        edges_[edge_] = at;
        if (++edge_ == edges_.size())
            edge_ = 0;
        c = Key(c);
        while (q_ > 0 && chars_[q_].ch != c)
            q_ = chars_[q_ - 1].fail;
        if (chars_[q_].ch == c)
            ++q_;
        return q_ == chars_.size();
    }
    // after a hit: where its first character starts (backwards: its last one ends)
    int HitEdge() const { return edges_[edge_]; }
    // after a hit that is not taken: on from the longest start of the search
    // text that ends it, so that a hit starting inside it is still found
    void Resume() { q_ = chars_[q_ - 1].fail; }

private:
    struct Char
    {
        char32_t ch;
        size_t fail; // the longest proper prefix that is also a suffix of the first ones up to this
    };
    bool matchCase_;
    std::vector<Char> chars_;
    size_t q_ = 0;
    std::vector<int> edges_; // where each of the last Size() characters taken starts (ends), a ring
    size_t edge_ = 0;        // the oldest of them
};

} // namespace

// Down: the first hit at or after the start, else (wrapping) the first one that
// begins before it. Up: the last hit that ends at or before the start, else the
// last one that ends after it. A hit spans its own bytes, which may differ from
// the search text's (a stray byte is one character, the other case another size).
bool CEditCtrl::SearchText(int& foundOffset, int& foundLength, const std::string& text, bool down, bool matchCase,
                           bool wholeWord, int startAt) const
{
    if (text.empty())
        return false;
    const std::string& t = m_strText.Str();
    const int length = m_strText.Length();
    const int start = std::clamp(startAt < 0 ? m_nCaret : startAt, 0, length);
    CharMatcher match(text, matchCase, !down);
    const size_t m = match.Size();
    auto wordOk = [&](int s, int e) {
        return !wholeWord || ((s == 0 || IsDelimiter(t[size_t(s - 1)])) && (e >= length || IsDelimiter(t[size_t(e)])));
    };
    // the first acceptable hit that starts in [from, last]
    auto forward = [&](int from, int last, int& s, int& e) {
        match.Reset();
        const int lead = match.LeadByte();
        for (int pos = from; pos < length;) {
            if (lead >= 0 && match.Idle()) { // on to the next byte that can begin a hit
                const void* p = std::memchr(t.data() + pos, lead, size_t(length - pos));
                if (!p)
                    return false;
                pos = int(static_cast<const char*>(p) - t.data());
            }
            int n = 0;
            const char32_t c = editctrl::DecodeChar(t, size_t(pos), &n);
            const int at = pos;
            pos += n;
            if (match.Step(c, at)) {
                s = match.HitEdge();
                if (s > last)
                    return false;
                if (wordOk(s, pos)) {
                    e = pos;
                    return true;
                }
                match.Resume();
            }
        }
        return false;
    };
    // the last acceptable hit that ends in (firstEnd, from], the text taken from `from` down
    auto backward = [&](int from, int firstEnd, int& s, int& e) {
        match.Reset();
        const int lead = match.LeadByte();
        for (int pos = from; pos > 0;) {
            if (lead >= 0 && match.Idle()) {
                const void* p = memrchr(t.data(), lead, size_t(pos));
                if (!p)
                    return false;
                pos = int(static_cast<const char*>(p) - t.data()) + 1;
            }
            const int at = pos;
            pos = int(editctrl::PrevCharStart(t, size_t(pos)));
            if (match.Step(editctrl::DecodeChar(t, size_t(pos)), at)) {
                e = match.HitEdge();
                if (e <= firstEnd)
                    return false;
                if (wordOk(pos, e)) {
                    s = pos;
                    return true;
                }
                match.Resume();
            }
        }
        return false;
    };
    // up: whether the bytes [a, b) are one hit, taken from their end
    auto isHit = [&](int a, int b) {
        match.Reset();
        bool complete = false;
        int pos = b;
        for (size_t taken = 0; pos > a && taken < m; ++taken) {
            const int at = pos;
            pos = int(editctrl::PrevCharStart(t, size_t(pos)));
            complete = match.Step(editctrl::DecodeChar(t, size_t(pos)), at);
        }
        return complete && pos == a;
    };
    int s = 0, e = 0;
    bool found;
    if (down) {
        found = forward(start, length, s, e) || forward(0, start - 1, s, e);
    } else {
        int from = start;
        if (m_nSelStart >= 0 && m_nSelStart < m_nSelEnd && m_nSelEnd == start && isHit(m_nSelStart, m_nSelEnd))
            from = int(editctrl::PrevCharStart(t, size_t(start))); // the selected hit itself: on from the character before it
        found = backward(from, -1, s, e) || backward(length, start, s, e);
    }
    if (!found)
        return false;
    foundOffset = s;
    foundLength = e - s;
    return true;
}

int CEditCtrl::Find(const std::string& text, bool down, bool matchCase, bool wholeWord)
{
    int offset = 0, length = 0;
    if (!SearchText(offset, length, text, down, matchCase, wholeWord))
        return 0;
    SetSelection(offset, offset + length);
    return 1;
}

int CEditCtrl::Replace(const std::string& text, const std::string* replacement, bool down, bool matchCase,
                       bool wholeWord)
{
    int offset = 0, length = 0;
    // a hit that Find Next selected is the one replaced, not the next one
    int startAt = -1;
    if (down && HasSelection()) {
        const int a = std::min(m_nSelStart, m_nSelEnd), b = std::max(m_nSelStart, m_nSelEnd);
        if (SearchText(offset, length, text, true, matchCase, wholeWord, a) && offset == a && length == b - a)
            startAt = a;
    }
    if (!replacement || !SearchText(offset, length, text, down, matchCase, wholeWord, startAt))
        return 0;
    std::string with = *replacement;
    NormalizeText(with);
    if (!TextFits(with.size(), size_t(length)))
        return 0;
    SelectRange(offset, offset + length, false, false);
    const int at = DeleteSelectionInPlace(false, true);
    SetLastAction(actPaste);
    InsertText(with, -1, true, false, true, false);
    EndSelectionEdit();
    SelectReplacement(at, at + int(with.size()));
    Repaint();
    m_bModified = true;
    return 1;
}

void CEditCtrl::SelectReplacement(int start, int end)
{
    const int a = CharStartAt(start), b = CharStartAt(end);
    m_nSelStart = a < b ? a : -1;
    m_nSelEnd = a < b ? b : -1;
    SetCaretOffset(b, true, false);
}

// Every hit is found first, then the text is built once: one undo step.
int CEditCtrl::ReplaceAll(const std::string& text, const std::string* replacement, bool down, bool matchCase,
                          bool wholeWord)
{
    if (!replacement || text.empty())
        return 0;
    // the non-overlapping hits of the unchanged text, from the caret on, wrapping
    const int caret = std::clamp(m_nCaret, 0, m_strText.Length());
    std::vector<int> offsets, lengths;
    for (int from = caret, o, l; SearchText(o, l, text, true, matchCase, wholeWord, from) && o >= from;
         from = o + std::max(l, 1)) {
        offsets.push_back(o);
        lengths.push_back(l);
    }
    const size_t after = offsets.size();
    const int wrapLimit = after ? offsets.front() : m_strText.Length();
    std::vector<int> beforeOffsets, beforeLengths;
    for (int from = 0, o, l; from < caret && SearchText(o, l, text, true, matchCase, wholeWord, from) && o >= from &&
                             o + l <= wrapLimit && o < caret;
         from = o + std::max(l, 1)) {
        beforeOffsets.push_back(o);
        beforeLengths.push_back(l);
    }
    const size_t before = beforeOffsets.size();
    if (after + before == 0) {
        Repaint();
        return 0;
    }
    auto record = std::make_shared<CReplaceRecord>();
    record->offsets = std::move(beforeOffsets);
    record->offsets.insert(record->offsets.end(), offsets.begin(), offsets.end());
    record->lengths = std::move(beforeLengths);
    record->lengths.insert(record->lengths.end(), lengths.begin(), lengths.end());
    // replaced last: down, the last one before the caret (else the last one);
    // up, the first one after it (else the first one)
    record->last = down ? (before ? before - 1 : after - 1) : (after ? before : 0);
    record->replacement = *replacement;
    NormalizeText(record->replacement);
    if (!CanInsert(record->replacement, record->offsets.front()))
        return 0;
    size_t taken = 0;
    for (int l : record->lengths)
        taken += size_t(l);
    if (!TextFits(record->offsets.size() * record->replacement.size(), taken))
        return 0;
    const std::string& t = m_strText.Str();
    for (size_t i = 0; i < record->offsets.size(); ++i)
        record->old.append(t, size_t(record->offsets[i]), size_t(record->lengths[i]));
    SetLastAction(actPaste);
    auto undo = std::make_unique<CUndoRecord>();
    undo->offset = record->offsets.front();
    undo->action = actReplaceAll;
    undo->replace = record;
    const bool added = AddUndoRecord(std::move(undo));
    int end;
    {
        MarkerRecording markers(*this, AddedRecordMemo(added));
        end = ApplyReplaceRecord(*record, false);
    }
    UpdateScrollBars();
    SelectReplacement(end - int(record->replacement.size()), end);
    m_bModified = true;
    Repaint();
    return int(record->offsets.size());
}
