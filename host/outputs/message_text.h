// Text from outside the program (a file name, an argument) as part of a one-line message.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The text with each control character (below 0x20, and DEL) shown as ?, so that a message
// stays one line and no terminal takes a byte of it as a command.
std::string Printable(std::string_view text);

// Whether byte c continues a UTF-8 character (10xxxxxx): a cut there would halve the character.
inline bool Utf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace host
