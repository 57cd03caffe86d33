// Random editing sessions driven through the key handler and the Edit menu's
// commands, over a text with stray bytes and multi-byte letters, with Replace
// All and breakpoints among the actions: each action changes exactly the bytes
// it should and leaves the caret on a character start; every action is one
// undo step, each single Undo gives back the text as it was before that action
// and the breakpoints as they were (one removed since stays removed; an undone
// Replace All puts those set since where its rule says), and redoing
// everything gives the edited text, each Redo the breakpoints of after its step.
// In some sessions a small undo limit drops the oldest steps, and every Undo
// still gives a text the session had.
#include "editctrl_fixture.h"

#include "platform/VirtualKeys.h"

#include <map>
#include <memory>
#include <optional>
#include <random>

namespace edtest {
namespace {

namespace vk = platform::vk; // a bare kLeft is the fixture's margin

using Marks = std::map<uint64_t, int>; // each breakpoint's own data, and its line

// The bytes [from, to) of `text` replaced by `with`.
std::string Spliced(const std::string& text, int from, int to, const std::string& with)
{
    return text.substr(0, size_t(from)) + with + text.substr(size_t(to));
}

int LineOf(const std::string& text, int offset)
{
    return int(std::count(text.begin(), text.begin() + offset, '\n'));
}

int LineStart(const std::string& text, int line)
{
    size_t at = 0;
    for (int k = 0; k < line; ++k)
        at = text.find('\n', at) + 1;
    return int(at);
}

// What a Replace All did: its hits in the text before, its replacement's
// size, and its breakpoints before and after.
struct ReplaceAllModel
{
    std::vector<int> offsets, lengths;
    int size = 0;
    bool linesChange = false;
    std::map<uint64_t, std::pair<int, int>> placed; // line before, line after
    Marks removed;                                  // line before

    // Every hit of `what` (whose hits never overlap), character by character
    // as Find compares them (case matters); the text with each replaced.
    std::string Apply(const std::string& text, const std::string& what, const std::string& with)
    {
        std::vector<char32_t> wanted;
        for (size_t i = 0; i < what.size();) {
            int n = 0;
            wanted.push_back(editctrl::DecodeChar(what, i, &n));
            i += size_t(n);
        }
        std::string out;
        for (size_t i = 0; i < text.size();) {
            size_t j = i, k = 0;
            for (int n = 0; k < wanted.size() && j < text.size() && editctrl::DecodeChar(text, j, &n) == wanted[k];
                 ++k)
                j += size_t(n);
            if (k == wanted.size()) {
                offsets.push_back(int(i));
                lengths.push_back(int(j - i));
                out += with;
                i = j;
            } else {
                const int n = editctrl::CharLength(text, i);
                out.append(text, i, size_t(n));
                i += size_t(n);
            }
        }
        size = int(with.size());
        // a hit holds a line break where the search text does
        linesChange = !offsets.empty() && (what.find('\n') != std::string::npos || with.find('\n') != std::string::npos);
        return out;
    }

    // Where Undo puts the breakpoints `now` on the text after (`replaced`),
    // the text before being `original`: one the Replace All placed and still
    // there goes back, one it removed comes back; any other goes to the line
    // that then holds its line's first character (one inside a replacement:
    // the hit's end), and goes itself when its line lies wholly inside one.
    Marks Undone(const Marks& now, const std::string& replaced, const std::string& original) const
    {
        if (!linesChange)
            return now;
        Marks out = removed;
        const int lastLine = LineOf(replaced, int(replaced.size()));
        for (const auto& [data, line] : now) {
            const auto p = placed.find(data);
            if (p != placed.end() && p->second.second == line) {
                out[data] = p->second.first;
                continue;
            }
            if (line > lastLine) {
                out[data] = LineOf(original, int(original.size())) + line - lastLine;
                continue;
            }
            const int start = LineStart(replaced, line);
            const int end = line < lastLine ? LineStart(replaced, line + 1) : int(replaced.size());
            // the replacements in the text after that start at or before the line: the last one maps it
            int mapped = start;
            bool held = false;
            int shift = 0; // how far the replacements before have moved the text
            for (size_t i = 0; i < offsets.size(); shift += size - lengths[i], ++i) {
                const int at = offsets[i] + shift;
                if (at > start)
                    break;
                const int oldEnd = offsets[i] + lengths[i], newEnd = at + size;
                held = held || (start < end && end <= newEnd);
                mapped = start < newEnd ? oldEnd : start - newEnd + oldEnd;
            }
            if (held)
                continue;
            out[data] = LineOf(original, mapped);
        }
        return out;
    }
};

class RandomSession : public EditFixture
{
protected:
    struct Snapshot
    {
        std::string text; // before the action
        int caret;        // where Undo leaves the caret; -1: not checked
        std::string what;
        std::shared_ptr<ReplaceAllModel> replaceAll = {};
        Marks marksBefore = {}, marksAfter = {}; // the breakpoints before and after the step
        bool marksKnown = false;
    };
    struct Expected
    {
        int undoCaret = -1;               // where Undo leaves the caret; -1: not checked
        std::optional<std::string> text;  // the text after the action, where it is modelled
        std::shared_ptr<ReplaceAllModel> replaceAll = {};
    };

    void Key(unsigned vk, bool shift = false, bool control = false) { ctrl.OnKeyDown(vk, shift, control); }
    void Char(char32_t c)
    {
        const unsigned vk = c >= 'a' && c <= 'z' ? unsigned(c - 'a' + 'A') : c < 0x80 ? unsigned(c) : unsigned(vk::kProcessKey);
        ctrl.OnKeyDown(vk, false, false); // does nothing for a character key but note it
        ctrl.OnChar(c);
    }
    Marks Breakpoints() const
    {
        Marks out;
        for (const auto& m : ctrl.Markers())
            out[m->m_nData] = m->m_nLine;
        return out;
    }

    // A movement first, so that nothing merges with the previous action, and
    // sometimes a selection made with Shift; after a Replace All sometimes
    // nothing, so that the next action goes over the hit it left selected.
    void Prelude(std::mt19937& rng, bool afterReplaceAll)
    {
        if (afterReplaceAll && rng() % 2)
            return;
        static const unsigned moves[] = {vk::kLeft, vk::kRight, vk::kUp, vk::kDown, vk::kHome, vk::kEnd, vk::kPrior, vk::kNext};
        for (int k = 0, n = 1 + int(rng() % 2); k < n; ++k)
            Key(moves[rng() % 8], false, rng() % 4 == 0);
        if (rng() % 3 == 0) {
            static const unsigned extend[] = {vk::kLeft, vk::kRight, vk::kDown, vk::kUp, vk::kEnd, vk::kHome};
            for (int k = 0, n = 1 + int(rng() % 3); k < n; ++k)
                Key(extend[rng() % 6], true, rng() % 4 == 0);
        }
    }

    // One action, and what it must do.
    Expected Act(std::mt19937& rng, std::string& what)
    {
        int a, b;
        ctrl.GetSelection(a, b);
        const bool had = ctrl.HasSelection();
        const std::string text = Text();
        const int caret = ctrl.GetCaret();
        const int length = int(text.size());
        const int next = caret + editctrl::CharLength(text, size_t(caret)); // after the caret's character
        // the bytes an edit replaces: the selection's, else none at the caret
        const int from = had ? std::min(a, b) : caret, to = had ? std::max(a, b) : caret;
        auto replacing = [&](const std::string& with) { return Spliced(text, from, to, with); };
        // an undone deletion puts the caret after the text it puts back; an
        // undone insertion puts it where the insertion was made
        const int afterSelection = to;
        switch (rng() % 13) {
        case 0: {
            static const char32_t* words[] = {U"a", U"word", U"xy", U"end", U"\u00FC", U"\u20AC", U"\u65E5\u672C"};
            const std::u32string word = words[rng() % 7];
            std::string bytes;
            for (char32_t c : word) {
                Char(c);
                bytes += editctrl::EncodeChar(c);
            }
            what = "type \"" + bytes + "\"";
            return {afterSelection, replacing(bytes)};
        }
        case 1: what = "char ;"; Char(';'); return {afterSelection, replacing(";")};
        case 2: {
            what = "Enter";
            // a line break and the line's leading blanks before it
            const int start = LineStart(text, LineOf(text, from));
            int blanks = start;
            while (blanks < from && (text[size_t(blanks)] == ' ' || text[size_t(blanks)] == '\t'))
                ++blanks;
            Key(vk::kReturn);
            return {afterSelection, replacing("\n" + text.substr(size_t(start), size_t(blanks - start)))};
        }
        case 3:
            what = "Tab";
            Key(vk::kTab);
            if (had)
                return TabOver(text, from, to, "\t");
            return {caret, replacing("\t")};
        case 4: what = "Shift+Tab"; Key(vk::kTab, true); return {};
        case 5:
            what = "Backspace";
            Key(vk::kBack);
            if (had)
                return {afterSelection, replacing("")};
            return {caret, Spliced(text, int(editctrl::PrevCharStart(text, size_t(caret))), caret, "")};
        case 6:
            what = "Delete";
            Key(vk::kDelete);
            return {had ? to : next, had ? replacing("") : Spliced(text, caret, next, "")};
        case 7: what = "menu Cut"; ctrl.Cut(); return {afterSelection, replacing("")};
        case 8: {
            static const char* clips[] = {"pa\r\nste", "x", "", "\xC3", "\xBC", "\xC3\xBC\xE9"};
            const std::string clip = clips[rng() % 6];
            what = "menu Paste \"" + clip + "\"";
            clipboard.SetText(clip, false);
            ctrl.Paste(-1);
            std::string pasted = clip;
            pasted.erase(std::remove(pasted.begin(), pasted.end(), '\r'), pasted.end());
            return {afterSelection, replacing(pasted)};
        }
        case 9:
            what = "overwrite char";
            Key(vk::kInsert);
            Char('o');
            Key(vk::kInsert);
            if (had)
                return {to, replacing("o")};
            // the character under the caret, not a line break
            return {-1, caret < length && text[size_t(caret)] != '\n' ? Spliced(text, caret, next, "o")
                                                                         : replacing("o")};
        case 10: {
            const bool enter = rng() % 2;
            what = enter ? "overwrite Enter" : "overwrite Tab";
            Key(vk::kInsert);
            Key(enter ? vk::kReturn : vk::kTab);
            Key(vk::kInsert);
            if (had && !enter)
                return TabOver(text, from, to, "");
            return {had ? to : -1, replacing("")};
        }
        case 11:
            what = "F9";
            ctrl.ToggleMarker(-1, CEditMarker::kBreakpoint, ++m_lastData);
            return {-1, text};
        default: {
            // hits that cannot overlap; replacements that take line breaks away or bring them
            static const char* finds[] = {"x", "\n", "a\n", "\xBC", "\xC3", "\xC3\xBC", "e", "d\n"};
            static const char* withs[] = {"", "Q", "\n", "R\nS", "\xC3", "\xBC", "\xC3\xBC", "\n\n"};
            const std::string find = finds[rng() % 8], with = withs[rng() % 8];
            what = "Replace All \"" + find + "\" -> \"" + with + "\"";
            auto model = std::make_shared<ReplaceAllModel>();
            const std::string replaced = model->Apply(text, find, with);
            const Marks before = Breakpoints();
            const int count = ctrl.ReplaceAll(find, &with, rng() % 2, true, false);
            EXPECT_EQ(count, int(model->offsets.size()));
            if (model->linesChange) {
                const Marks after = Breakpoints();
                for (const auto& [data, line] : before) {
                    const auto kept = after.find(data);
                    if (kept == after.end())
                        model->removed[data] = line;
                    else
                        model->placed[data] = {line, kept->second};
                }
            }
            return {-1, replaced, model};
        }
        }
    }

    // Undo gives the breakpoints of before the step, Redo those of after it;
    // one the user removed since stays removed, one set since is not checked
    void CheckStepMarks(const Snapshot& s, const Marks& now, bool undo) const
    {
        if (!s.marksKnown)
            return;
        const Marks& to = undo ? s.marksBefore : s.marksAfter;
        const Marks& from = undo ? s.marksAfter : s.marksBefore;
        const Marks marks = Breakpoints();
        for (const auto& [data, line] : to) {
            const bool kept = from.count(data), there = marks.count(data);
            if (kept && !now.count(data)) {
                EXPECT_FALSE(there) << "breakpoint " << data << ", removed since, came back";
                continue;
            }
            EXPECT_TRUE(there) << "breakpoint " << data << " lost";
            if (there) {
                EXPECT_EQ(marks.at(data), line) << "breakpoint " << data;
            }
        }
        for (const auto& [data, line] : from)
            if (!to.count(data)) {
                EXPECT_FALSE(marks.count(data)) << "breakpoint " << data << " the step removes, still there";
            }
    }

    // Tab over the selection [from, to): its lines indented (a tab after each
    // one's leading blanks) when it holds a line break or reaches the text's
    // end; else `tab` in its place
    static Expected TabOver(const std::string& text, int from, int to, const std::string& tab)
    {
        const int length = int(text.size());
        if (to < length && text.find('\n', size_t(from)) >= size_t(to))
            return {to, Spliced(text, from, to, tab)};
        // a selection ending at a line start leaves that line alone
        const int last = LineOf(text, to > from && to == LineStart(text, LineOf(text, to)) ? to - 1 : to);
        std::string out = text;
        for (int line = last; line >= LineOf(text, from); --line) {
            size_t at = size_t(LineStart(text, line));
            while (at < out.size() && (out[at] == ' ' || out[at] == '\t'))
                ++at;
            out.insert(at, "\t");
        }
        return {-1, out};
    }

    void CheckLayout()
    {
        ASSERT_EQ(ctrl.LineCountMember(), NewlineCount(Text()));
        const int top = ctrl.GetFirstLineOffset();
        ASSERT_LE(top, ctrl.GetTextLength());
        ASSERT_EQ(top, ctrl.LineStartOf(top));
        ASSERT_EQ(ctrl.GetFirstLine(), ctrl.LineFromOffset(top));
        const int caret = ctrl.GetCaret();
        ASSERT_LE(caret, ctrl.GetTextLength());
        ASSERT_EQ(ctrl.CharStartAt(caret), caret) << "the caret inside a character";
        int a, b;
        ctrl.GetSelection(a, b);
        ASSERT_LE(std::max(a, b), ctrl.GetTextLength());
        if (ctrl.HasSelection()) {
            ASSERT_EQ(ctrl.CharStartAt(a), a) << "the selection starts inside a character";
            ASSERT_EQ(ctrl.CharStartAt(b), b) << "the selection ends inside a character";
        }
    }

    // Undo until nothing is left: each Undo gives a text the session had
    // before one of its actions, older each time; then Redo all the way.
    void UndoWithinALimit(const std::vector<std::string>& befores, const std::string& original,
                          const std::string& edited, std::mt19937& rng)
    {
        size_t at = befores.size(); // the actions in effect
        int undos = 0;
        while (ctrl.CanUndo()) {
            ASSERT_LT(undos++, ctrl.m_nUndoLimit) << "more steps than records";
            ctrl.Undo(true, true);
            ASSERT_FALSE(ctrl.HasSelection());
            ASSERT_NO_FATAL_FAILURE(CheckLayout());
            while (at > 0 && befores[at - 1] != Text())
                --at;
            ASSERT_GT(at, 0u) << "Undo gave a text that never was: " << testing::PrintToString(Text());
            --at;
        }
        if (Text() != original) {
            EXPECT_TRUE(ctrl.IsModified());
        }
        while (ctrl.CanRedo())
            ctrl.Redo(rng() % 2, false);
        ASSERT_EQ(Text(), edited);
    }

    static constexpr unsigned kLimitedSessions = 400;
    uint64_t m_lastData = 0;
};

TEST_F(RandomSession, EachUndoTakesBackOneAction)
{
    int pastesOverTheStart = 0; // over a selection from the text start: one step too
    // the sessions after the first 2000 keep an undo limit of 1 to 8 records
    for (unsigned seed = 1; seed <= 2000 + kLimitedSessions; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const bool limited = seed > 2000;
        ctrl.m_nUndoLimit = limited ? 1 + int(seed % 8) : CEditCtrl::kUndoLimit;
        std::vector<std::string> befores; // the text before each action, limited sessions
        const std::string original = "local \xC3x\xBC = 1\n\tif a then\n    print(\"\xC3\xBC\xE9\", a)\nend\n";
        SetText(original);
        ctrl.ClearUndo();
        ctrl.RemoveAllMarkers();
        std::vector<Snapshot> steps;
        bool replacedAll = false;
        for (int i = 0; i < 40; ++i) {
            Prelude(rng, replacedAll);
            const std::string before = Text();
            const Marks marksBefore = Breakpoints();
            const int stepsBefore = ctrl.UndoSteps();
            int a, b;
            ctrl.GetSelection(a, b);
            const bool fromStart = ctrl.HasSelection() && std::min(a, b) == 0;
            const std::string where = "caret " + std::to_string(ctrl.GetCaret()) + ", selection " +
                                      std::to_string(a) + ".." + std::to_string(b);
            std::string what;
            const Expected expected = Act(rng, what);
            SCOPED_TRACE("action " + std::to_string(i) + ": " + what);
            if (fromStart && what.rfind("menu Paste", 0) == 0)
                ++pastesOverTheStart;
            replacedAll = expected.replaceAll != nullptr;
            if (expected.text) {
                ASSERT_EQ(Text(), *expected.text) << "from " << testing::PrintToString(before) << ", " << where;
            }
            if (limited) { // the limit drops steps: only the texts are known
                befores.push_back(before);
                ASSERT_FALSE(ctrl.IsOverwrite());
                ASSERT_NO_FATAL_FAILURE(CheckLayout());
                continue;
            }
            const int added = ctrl.UndoSteps() - stepsBefore;
            ASSERT_LE(added, 1) << "one action, more than one undo step";
            if (added == 1)
                steps.push_back({before, expected.undoCaret, what, expected.replaceAll, marksBefore, Breakpoints(), true});
            else
                ASSERT_EQ(Text(), before) << "an edit merged into the step before it";
            ASSERT_FALSE(ctrl.IsOverwrite());
            ASSERT_NO_FATAL_FAILURE(CheckLayout());
        }
        const std::string edited = Text();
        if (limited) {
            ASSERT_NO_FATAL_FAILURE(UndoWithinALimit(befores, original, edited, rng));
            continue;
        }
        std::vector<Snapshot> undone;
        while (!steps.empty()) {
            const Snapshot& s = steps.back();
            SCOPED_TRACE("undoing " + s.what);
            ASSERT_TRUE(ctrl.CanUndo());
            const Marks now = Breakpoints();
            const Marks marks = s.replaceAll ? s.replaceAll->Undone(now, Text(), s.text) : Marks();
            ctrl.Undo(true, true); // as the Edit menu's Undo
            CheckStepMarks(s, now, true);
            ASSERT_EQ(Text(), s.text);
            ASSERT_FALSE(ctrl.HasSelection());
            if (s.caret >= 0) {
                ASSERT_EQ(ctrl.GetCaret(), s.caret);
            }
            if (s.replaceAll) {
                ASSERT_EQ(Breakpoints(), marks);
            }
            ASSERT_NO_FATAL_FAILURE(CheckLayout());
            undone.push_back(std::move(steps.back()));
            steps.pop_back();
        }
        ASSERT_FALSE(ctrl.CanUndo());
        ASSERT_EQ(Text(), original);
        EXPECT_FALSE(ctrl.IsModified());
        while (ctrl.CanRedo()) {
            const Marks now = Breakpoints();
            ctrl.Redo(rng() % 2, false);
            if (!undone.empty()) {
                SCOPED_TRACE("redoing " + undone.back().what);
                CheckStepMarks(undone.back(), now, false);
                undone.pop_back();
            }
        }
        ASSERT_EQ(Text(), edited);
        EXPECT_EQ(ctrl.LineCountMember(), NewlineCount(Text()));
    }
    EXPECT_GT(pastesOverTheStart, 0);
}

} // namespace
} // namespace edtest
