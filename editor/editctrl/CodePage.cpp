/*
 * Reads the control's bytes as UTF-8, with a single-byte fallback for anything that is not well
 * formed. SequenceLength is the one test for a well-formed sequence, and CharLength,
 * PrevCharStart, CharStartAt and DecodeChar all step and decode through it, so they agree on where
 * characters begin. A byte that starts no well-formed sequence is one character, and ByteToUnicode
 * maps it. BytesToUtf16 walks the text with DecodeChar and writes UTF-16. Utf16ToBytes and
 * EncodeChar hand wide characters to platform::Narrow for the way back.
 */
#include "editor/editctrl/CodePage.h"

#include "platform/TextCodec.h"

namespace editctrl {

namespace {

// 0x80..0x9F; the holes (0x81, 0x8D, 0x8F, 0x90, 0x9D) stay Latin-1
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// False past the end, so a sequence cut short by the end of the text fails its check and its lead
// reads as a single byte.
bool InRange(std::string_view text, size_t pos, unsigned lo, unsigned hi)
{
    if (pos >= text.size())
        return false;
    const unsigned b = static_cast<unsigned char>(text[pos]);
    return b >= lo && b <= hi;
}

void AppendUtf16(std::u16string& out, char32_t ch)
{
    // Above U+FFFF the value is split into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
    // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (ch < 0x10000) {
        out.push_back(char16_t(ch));
    } else {
        ch -= 0x10000;
        out.push_back(char16_t(0xD800 + (ch >> 10)));
        out.push_back(char16_t(0xDC00 + (ch & 0x3FF)));
    }
}

} // namespace

char16_t ByteToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return char16_t(byte);
}

int SequenceLength(std::string_view text, size_t pos)
{
    if (pos >= text.size())
        return 0;
    const unsigned b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80)
        return 1;
    // the second byte's range excludes overlong forms, surrogates and values past U+10FFFF
    unsigned lo = 0x80, hi = 0xBF;
    int n;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4;
    else
        return 1;
    // Only these four leads narrow the second byte's range. For example, E0 9F fails the raised
    // floor of 0xA0, so E0 counts as one byte.
    if (b == 0xE0)
        lo = 0xA0;
    else if (b == 0xED)
        hi = 0x9F;
    else if (b == 0xF0)
        lo = 0x90;
    else if (b == 0xF4)
        hi = 0x8F;
    // On any failed byte the lead stands alone (1), and the bytes after it are judged later, each
    // on its own.
    if (!InRange(text, pos + 1, lo, hi))
        return 1;
    for (int k = 2; k < n; ++k)
        if (!InRange(text, pos + size_t(k), 0x80, 0xBF))
            return 1;
    return n;
}

size_t PrevCharStart(std::string_view text, size_t pos)
{
    if (pos == 0)
        return 0;
    pos = pos > text.size() ? text.size() : pos;
    if (static_cast<unsigned char>(text[pos - 1]) < 0x80)
        return pos - 1;
    // Tries a 2-, 3- and 4-byte sequence ending exactly at pos. In 61 C3 A9 with pos 3, the
    // sequence at 1 has length 2, so 1 is returned. If none fits, the previous byte is its own
    // character.
    for (size_t k = 2; k <= 4 && k <= pos; ++k)
        if (SequenceLength(text, pos - k) == int(k))
            return pos - k;
    return pos - 1;
}

size_t CharStartAt(std::string_view text, size_t pos)
{
    if (pos >= text.size() || static_cast<unsigned char>(text[pos]) < 0x80)
        return pos;
    // a continuation byte: a lead up to three bytes before may hold it
    for (size_t k = 1; k <= 3 && k <= pos; ++k)
        if (SequenceLength(text, pos - k) > int(k))
            return pos - k;
    // No lead covers the byte, so a stray continuation byte is a character of its own.
    return pos;
}

char32_t DecodeChar(std::string_view text, size_t pos, int* length)
{
    const int n = CharLength(text, pos);
    if (length)
        *length = n;
    if (n == 0)
        return 0;
    const unsigned b = static_cast<unsigned char>(text[pos]);
    if (n == 1)
        return b < 0x80 ? char32_t(b) : char32_t(ByteToUnicode(static_cast<unsigned char>(b)));
    // The lead keeps 7 - n payload bits, and each following byte adds 6. For C3 A9: 0xC3 & 0x1F =
    // 3, then (3 << 6) | 0x29 = U+00E9.
    char32_t ch = b & (0x7F >> n);
    for (int k = 1; k < n; ++k)
        ch = (ch << 6) | (static_cast<unsigned char>(text[pos + size_t(k)]) & 0x3F);
    return ch;
}

std::string EncodeChar(char32_t ch)
{
    return platform::Narrow(std::wstring(1, wchar_t(ch)));
}

std::u16string BytesToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    // DecodeChar gives a length of at least 1 below the end, so the loop always advances.
    for (size_t i = 0; i < bytes.size();) {
        int n = 0;
        AppendUtf16(out, DecodeChar(bytes, i, &n));
        i += size_t(n);
    }
    return out;
}

std::string Utf16ToBytes(std::u16string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t ch = text[i];
        // A high surrogate is joined only when a low surrogate follows. Any other unit goes
        // through alone.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        wide.push_back(wchar_t(ch)); // a lone surrogate: Narrow writes U+FFFD
    }
    return platform::Narrow(wide);
}

} // namespace editctrl
