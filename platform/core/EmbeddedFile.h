#pragma once

#include <cstddef>
#include <span>

// The bytes of a file built into the program by korvenel_embed (cmake/EmbedFile.cmake).
// Inside namespace korvenel, KORVENEL_EMBEDDED_FILE(Name) declares the embedded array Name and its
// length NameSize, and defines NameBytes() returning both as one span.
#define KORVENEL_EMBEDDED_FILE(Name)                    \
  extern const unsigned char Name[];                    \
  extern const std::size_t Name##Size;                  \
  inline std::span<const unsigned char> Name##Bytes() { \
    return {Name, Name##Size};                          \
  }
