#pragma once

#include <string>
#include <string_view>

namespace korvenel {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes the code point at Text[Pos] and moves Pos past it; Pos must be inside Text. Each
// maximal part of a sequence that cannot be completed (a stray byte, a cut or overlong
// sequence, a surrogate, a code point beyond U+10FFFF) yields one U+FFFD, and the byte that
// broke it is read next, as decoders show malformed text.
char32_t NextCodePoint(std::string_view Text, size_t& Pos);

// Calls Visit with each code point of Text in turn.
template <typename TVisit>
void ForEachCodePoint(std::string_view Text, TVisit&& Visit) {
  for (size_t pos = 0; pos < Text.size();)
    Visit(NextCodePoint(Text, pos));
}

// Appends Code, a Unicode scalar value, in UTF-8.
void AppendUtf8(std::string& Text, char32_t Code);

// Text with its malformed UTF-8 replaced as NextCodePoint decodes it; well-formed text comes
// back unchanged.
std::string ValidUtf8(std::string_view Text);

}  // namespace korvenel
