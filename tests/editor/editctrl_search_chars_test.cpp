// Find compares characters: any case of any letter, a stray byte as the
// character it shows, a hit as long as its own bytes.
#include "editctrl_fixture.h"

#include "editor/editctrl/CaseFold.h"

#include <QChar>

#include <algorithm>
#include <clocale>
#include <cstring>

namespace edtest {
namespace {

struct FindCase
{
    const char* text;
    int caret;
    const char* what;
    bool down, matchCase;
    int found, length; // found -1: none
};

class SearchChars : public EditFixture
{
protected:
    // Find from the caret: the hit selected, or none
    void CheckFind(const FindCase& c, bool wholeWord)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + c.what + " @" + std::to_string(c.caret) + (c.down ? " down" : " up") +
                     (c.matchCase ? " case" : ""));
        SetText(c.text, c.caret);
        EXPECT_EQ(ctrl.Find(c.what, c.down, c.matchCase, wholeWord), c.found >= 0 ? 1 : 0);
        if (c.found < 0)
            return;
        int s, e;
        ctrl.GetSelection(s, e);
        EXPECT_EQ(s, c.found);
        EXPECT_EQ(e, c.found + c.length);
    }
    // the hits that Find Next selects in turn
    std::vector<std::pair<int, int>> FindInTurn(const char* what, bool down, int times)
    {
        std::vector<std::pair<int, int>> seen;
        for (int i = 0; i < times && ctrl.Find(what, down, false, false); ++i) {
            int s, e;
            ctrl.GetSelection(s, e);
            seen.emplace_back(s, e);
        }
        return seen;
    }
};

// Runs `body` in a UTF-8 locale (where one exists) and in the POSIX locale;
// the folding must not depend on either.
template <class Body>
void InEachLocale(Body body)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"C.UTF-8", "C"}) {
        if (!std::setlocale(LC_ALL, name))
            continue;
        SCOPED_TRACE(std::string("locale ") + name);
        body();
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(SearchChars, FindIgnoresCaseForEveryLetter)
{
    const FindCase cases[] = {
        {"x Zürich", 0, "ZÜRICH", true, false, 2, 7},
        {"x Zürich", 0, "ZÜRICH", true, true, -1, 0},
        {"ZÜRICH Zürich", 0, "Zürich", true, true, 8, 7},      // match case: the exact one only
        {"a GRÜßE", 0, "grüße", true, false, 2, 7},
        {"a GRÜSSE", 0, "grüße", true, false, -1, 0},          // ß is no "ss"
        {"STRA\u1E9EE", 0, "straße", true, false, 0, 8},       // capital sharp s is ß
        {"- Été", 0, "étÉ", true, false, 2, 5},
        {"- Été", 0, "étÉ", true, true, -1, 0},
        {"Ωmega", 0, "ωMEGA", true, false, 0, 6},
        {"Ωmega", 0, "ωMEGA", true, true, -1, 0},
        {"\xD0\x9C\xD0\x98\xD0\xA0", 0, "мир", true, false, 0, 6},        // Cyrillic
        {"café caf\xE9", 0, "CAFÉ", true, false, 0, 5},
        {"café caf\xE9", 1, "CAFÉ", true, false, 6, 4},        // a stray byte folds as the character it shows
        {"café caf\xE9", 10, "CAFÉ", false, false, 6, 4},      // up: the stray spelling ends the text
        {"café caf\xE9", 6, "CAFÉ", false, false, 0, 5},
        {"café caf\xE9", 5, "CAFÉ", false, false, 0, 5},
        {"café caf\xE9", 0, "CAFÉ", false, false, 6, 4},       // up, wrapped
        {"café caf\xE9", 0, "CAFÉ", true, true, -1, 0},
        {"CAF\xC9 café", 1, "CAFÉ", true, true, 0, 4},         // wrapped to the exact stray one
        {"x \x80 €", 0, "€", true, true, 2, 1},                // 0x80 shows the euro sign
        {"u\u0308ber über", 0, "über", true, false, 7, 5},     // a combining accent is a character of its own
        {"über u\u0308ber", 0, "U\u0308BER", true, false, 6, 6},
    };
    InEachLocale([&] {
        for (const auto& c : cases)
            CheckFind(c, false);
    });
}

// The table agrees with Qt's simple case folding on every character Unicode 14
// assigns (a later Qt may know characters the table does not).
TEST(CaseFold, EveryAssignedCharacterFoldsAsUnicodeSays)
{
    int checked = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        const QChar::UnicodeVersion v = QChar::unicodeVersion(c);
        if (v == QChar::Unicode_Unassigned || v > QChar::Unicode_14_0)
            continue;
        ++checked;
        ASSERT_EQ(unsigned(editctrl::FoldCase(c)), unsigned(QChar::toCaseFolded(c))) << std::hex << unsigned(c);
    }
    EXPECT_GT(checked, 100000);
    // simple folding: one character to one
    EXPECT_EQ(editctrl::FoldCase(U'ß'), U'ß');
    EXPECT_EQ(editctrl::FoldCase(U'\u1E9E'), U'ß');
    EXPECT_EQ(editctrl::FoldCase(U'\u0130'), U'\u0130');
}

// Up from a selected hit goes on to the one before it, whatever each one's length.
TEST_F(SearchChars, FindNextUpAndDownStepsOverHitsOfOtherLengths)
{
    const std::string text = "Gr\xF6\xDF" "e | GRÖSSE | größe | gr\xF6\xDF";
    SetText(text, int(text.size()));
    EXPECT_EQ(FindInTurn("GRÖßE", false, 3), (std::vector<std::pair<int, int>>{{18, 25}, {0, 5}, {18, 25}}));
    EXPECT_EQ(FindInTurn("GRÖßE", true, 3), (std::vector<std::pair<int, int>>{{0, 5}, {18, 25}, {0, 5}}));
}

// Whole word looks at the bytes around the hit's own span.
TEST_F(SearchChars, WholeWordAroundAHitOfOtherLength)
{
    const FindCase cases[] = {
        {"caf\xE9s caf\xE9 x", 0, "café", true, false, 6, 4},
        {"caf\xE9s caf\xE9 x", 12, "café", false, false, 6, 4},
        {"caf\xE9 xy", 0, "CAFÉ", true, false, 0, 4},
        {"x caf\xE9", 6, "café", false, false, 2, 4},
        {"caf\xE9x", 0, "café", true, false, -1, 0},
    };
    for (const auto& c : cases)
        CheckFind(c, true);
}

// A hit that is no whole word does not hide a word that starts inside it, in
// Find, Replace and Replace All, down and up.
TEST_F(SearchChars, WholeWordStartsInsideARejectedHit)
{
    const struct
    {
        FindCase find;
        const char* all; // after Replace All with "Z"
    } cases[] = {
        {{"t = {10, 0, 0}", 0, "0, 0", true, true, 9, 4}, "t = {10, Z}"},
        {{"t = {0, 0, 01}", 14, "0, 0", false, true, 5, 4}, "t = {Z, 01}"},
        {{"aa a a", 0, "a a", true, true, 3, 3}, "aa Z"},
        {{"a a aa", 6, "A A", false, false, 0, 3}, "Z aa"},
        {{"\xE9" "a a a", 0, "a a", true, true, 3, 3}, "\xE9" "a Z"},   // a stray byte before the word
        {{"\xE9 \xE9 \xE9x", 6, "É É", false, false, 0, 3}, "Z \xE9x"}, // stray bytes as its letters
        {{"Xüber über über", 0, "über über", true, true, 7, 11}, "Xüber Z"},
        {{"überall über", 0, "über", true, true, 9, 5}, "überall Z"},
        {{"über überall", 14, "ÜBER", false, false, 0, 5}, "Z überall"},
        {{"„über“", 0, "über", true, true, -1, 0}, "„über“"},           // only ASCII delimiters break words
    };
    const std::string z = "Z";
    for (const auto& [c, all] : cases) {
        CheckFind(c, true);
        SCOPED_TRACE(std::string(c.text) + " / " + c.what + (c.down ? " down" : " up"));
        std::string replaced = c.text;
        if (c.found >= 0)
            replaced.replace(size_t(c.found), size_t(c.length), z);
        SetText(c.text, c.caret);
        EXPECT_EQ(ctrl.Replace(c.what, &z, c.down, c.matchCase, true), c.found >= 0 ? 1 : 0);
        EXPECT_EQ(Text(), replaced);
        SetText(c.text, c.caret);
        EXPECT_EQ(ctrl.ReplaceAll(c.what, &z, c.down, c.matchCase, true), std::count(all, all + std::strlen(all), 'Z'));
        EXPECT_EQ(Text(), all);
    }
}

// Replace and Replace All take each hit's own bytes and put in UTF-8.
TEST_F(SearchChars, ReplaceTakesEachHitWhole)
{
    const std::string with = "Maß";
    SetText("Gr\xF6\xDF" "e; GRÜßE; Größe", 0);
    EXPECT_EQ(ctrl.ReplaceAll("größe", &with, true, false, false), 2);
    EXPECT_EQ(Text(), "Maß; GRÜßE; Maß");
    SetText("caf\xE9" "caf\xE9" "café", 0);  // each search goes on from the end of the hit before
    EXPECT_EQ(ctrl.ReplaceAll("CAFÉ", &with, true, false, false), 3);
    EXPECT_EQ(Text(), "MaßMaßMaß");
    SetText("caf\xE9" "CAFÉ", 4);  // wrapped: the hit that ends where the first one starts
    EXPECT_EQ(ctrl.ReplaceAll("café", &with, true, false, false), 2);
    EXPECT_EQ(Text(), "MaßMaß");
    SetText("x gr\xFC\xDF" "e", 0);
    EXPECT_EQ(ctrl.ReplaceAll("GRÜßE", &with, true, false, true), 1);
    EXPECT_EQ(Text(), "x Maß");
    SetText("caf\xE9 caf\xE9", 0);
    EXPECT_EQ(ctrl.Replace("café", &with, true, true, false), 1);
    EXPECT_EQ(Text(), "Maß caf\xE9");
    EXPECT_EQ(ctrl.GetSelectedText(), "Maß");
    EXPECT_EQ(ctrl.Replace("café", &with, false, true, false), 1);  // up: none before the replacement, so the one after it, wrapped
    EXPECT_EQ(Text(), "Maß Maß");
}

// A search runs in time linear in the text (checked by hand: a million
// characters take milliseconds); here a long line is searched both ways.
TEST_F(SearchChars, LongLineBothWays)
{
    std::string text(1000000, 'a');
    text += "\xC4" "B";
    SetText(text, 0);
    ASSERT_EQ(ctrl.Find("aäb", true, false, false), 1);
    int s, e;
    ctrl.GetSelection(s, e);
    EXPECT_EQ(s, 999999);
    EXPECT_EQ(e, 1000002);
    ctrl.SetCaretOffset(0, true, false);
    ASSERT_EQ(ctrl.Find("aäb", false, false, false), 1);
    ctrl.GetSelection(s, e);
    EXPECT_EQ(s, 999999);
    // whole word, past hits that are no words, one every third byte, on either side
    std::string words, word = "b,";
    while (words.size() < 600000)
        words += "ab,";
    while (word.size() < 3000)
        word += "ab,";
    word += "a";
    SetText(words + " " + word + " " + words, 0);
    for (const bool down : {true, false}) {
        ctrl.SetCaretOffset(down ? 0 : ctrl.GetTextLength(), true, false);
        ASSERT_EQ(ctrl.Find(word, down, true, true), 1);
        ctrl.GetSelection(s, e);
        EXPECT_EQ(s, int(words.size()) + 1);
        EXPECT_EQ(e - s, int(word.size()));
    }
}

} // namespace
} // namespace edtest
