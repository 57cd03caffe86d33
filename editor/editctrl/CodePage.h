#pragma once
// The edit control keeps its text as bytes and reads them as UTF-8: a
// well-formed sequence (1 to 4 bytes) is one character. A byte outside any
// well-formed sequence is a character of its own, read as Windows-1252 (its
// five unused bytes as Latin-1), and is kept as it is.

#include <string>
#include <string_view>

namespace editctrl {

// the character a byte outside a sequence stands for
char16_t ByteToUnicode(unsigned char byte);

// bytes of the well-formed sequence that starts at `pos` (2 to 4), else 1
int SequenceLength(std::string_view text, size_t pos);

// bytes of the character that starts at `pos`; 0 at and past the end
inline int CharLength(std::string_view text, size_t pos)
{
    if (pos >= text.size())
        return 0;
    return static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : SequenceLength(text, pos);
}

// the start of the character that ends at `pos` (`pos` a character boundary)
size_t PrevCharStart(std::string_view text, size_t pos);

// the start of the character holding the byte at `pos`: `pos` itself unless
// it lies inside a sequence
size_t CharStartAt(std::string_view text, size_t pos);

// the character at `pos` and its length in bytes
char32_t DecodeChar(std::string_view text, size_t pos, int* length = nullptr);

// a character as UTF-8 (a surrogate or a value past U+10FFFF as U+FFFD)
std::string EncodeChar(char32_t ch);

// the bytes as characters; a byte outside a sequence as ByteToUnicode gives it
std::u16string BytesToUtf16(std::string_view bytes);
// characters as UTF-8; a lone surrogate becomes U+FFFD
std::string Utf16ToBytes(std::u16string_view text);

} // namespace editctrl
