// The text screen (mode 03h, B800h) as plain text for the terminal: code page 437 in UTF-8, each
// row without its trailing blanks, and no blank rows at the end.
#pragma once

#include <string>

namespace pc {
class Vga;
}

namespace host {

std::string TextScreenText(const pc::Vga& vga);
// One code page 437 character as UTF-8.
const char* Cp437Utf8(unsigned char c);

}  // namespace host
