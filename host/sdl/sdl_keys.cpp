#include "host/sdl/sdl_keys.h"

namespace host {

namespace {

constexpr PcKey Plain(std::uint8_t code) {
  return PcKey{code, KeyFamily::kPlain};
}
constexpr PcKey Extended(std::uint8_t code) {
  return PcKey{code, KeyFamily::kExtended};
}

// By position, for the keys that are not letters or digits.
std::optional<PcKey> ByScancode(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_ESCAPE:
      return Plain(0x01);
    case SDL_SCANCODE_MINUS:
      return Plain(0x0C);
    case SDL_SCANCODE_EQUALS:
      return Plain(0x0D);
    case SDL_SCANCODE_BACKSPACE:
      return Plain(0x0E);
    case SDL_SCANCODE_TAB:
      return Plain(0x0F);
    case SDL_SCANCODE_LEFTBRACKET:
      return Plain(0x1A);
    case SDL_SCANCODE_RIGHTBRACKET:
      return Plain(0x1B);
    case SDL_SCANCODE_RETURN:
      return Plain(0x1C);
    case SDL_SCANCODE_LCTRL:
      return Plain(0x1D);
    case SDL_SCANCODE_SEMICOLON:
      return Plain(0x27);
    case SDL_SCANCODE_APOSTROPHE:
      return Plain(0x28);
    case SDL_SCANCODE_GRAVE:
      return Plain(0x29);
    case SDL_SCANCODE_LSHIFT:
      return Plain(0x2A);
    case SDL_SCANCODE_BACKSLASH:
      return Plain(0x2B);
    case SDL_SCANCODE_NONUSHASH:
      return Plain(0x2B);  // the ISO key beside Enter
    case SDL_SCANCODE_COMMA:
      return Plain(0x33);
    case SDL_SCANCODE_PERIOD:
      return Plain(0x34);
    case SDL_SCANCODE_SLASH:
      return Plain(0x35);
    case SDL_SCANCODE_RSHIFT:
      return Plain(0x36);
    case SDL_SCANCODE_KP_MULTIPLY:
      return Plain(0x37);
    case SDL_SCANCODE_LALT:
      return Plain(0x38);
    case SDL_SCANCODE_SPACE:
      return Plain(0x39);
    case SDL_SCANCODE_CAPSLOCK:
      return Plain(0x3A);
    case SDL_SCANCODE_F1:
      return Plain(0x3B);
    case SDL_SCANCODE_F2:
      return Plain(0x3C);
    case SDL_SCANCODE_F3:
      return Plain(0x3D);
    case SDL_SCANCODE_F4:
      return Plain(0x3E);
    case SDL_SCANCODE_F5:
      return Plain(0x3F);
    case SDL_SCANCODE_F6:
      return Plain(0x40);
    case SDL_SCANCODE_F7:
      return Plain(0x41);
    case SDL_SCANCODE_F8:
      return Plain(0x42);
    case SDL_SCANCODE_F9:
      return Plain(0x43);
    case SDL_SCANCODE_F10:
      return Plain(0x44);
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return Plain(0x45);
    case SDL_SCANCODE_SCROLLLOCK:
      return Plain(0x46);
    case SDL_SCANCODE_KP_7:
      return Plain(0x47);
    case SDL_SCANCODE_KP_8:
      return Plain(0x48);
    case SDL_SCANCODE_KP_9:
      return Plain(0x49);
    case SDL_SCANCODE_KP_MINUS:
      return Plain(0x4A);
    case SDL_SCANCODE_KP_4:
      return Plain(0x4B);
    case SDL_SCANCODE_KP_5:
      return Plain(0x4C);
    case SDL_SCANCODE_KP_6:
      return Plain(0x4D);
    case SDL_SCANCODE_KP_PLUS:
      return Plain(0x4E);
    case SDL_SCANCODE_KP_1:
      return Plain(0x4F);
    case SDL_SCANCODE_KP_2:
      return Plain(0x50);
    case SDL_SCANCODE_KP_3:
      return Plain(0x51);
    case SDL_SCANCODE_KP_0:
      return Plain(0x52);
    case SDL_SCANCODE_KP_PERIOD:
      return Plain(0x53);
    case SDL_SCANCODE_NONUSBACKSLASH:
      return Plain(0x56);  // the ISO key beside left Shift
    case SDL_SCANCODE_F11:
      return Plain(0x57);
    case SDL_SCANCODE_F12:
      return Plain(0x58);
    // The enhanced keyboard's extra keys, sent with an E0h prefix.
    case SDL_SCANCODE_KP_ENTER:
      return Extended(0x1C);
    case SDL_SCANCODE_RCTRL:
      return Extended(0x1D);
    case SDL_SCANCODE_KP_DIVIDE:
      return Extended(0x35);
    case SDL_SCANCODE_RALT:
      return Extended(0x38);
    case SDL_SCANCODE_HOME:
      return Extended(0x47);
    case SDL_SCANCODE_UP:
      return Extended(0x48);
    case SDL_SCANCODE_PAGEUP:
      return Extended(0x49);
    case SDL_SCANCODE_LEFT:
      return Extended(0x4B);
    case SDL_SCANCODE_RIGHT:
      return Extended(0x4D);
    case SDL_SCANCODE_END:
      return Extended(0x4F);
    case SDL_SCANCODE_DOWN:
      return Extended(0x50);
    case SDL_SCANCODE_PAGEDOWN:
      return Extended(0x51);
    case SDL_SCANCODE_INSERT:
      return Extended(0x52);
    case SDL_SCANCODE_DELETE:
      return Extended(0x53);
    case SDL_SCANCODE_LGUI:
      return Extended(0x5B);
    case SDL_SCANCODE_RGUI:
      return Extended(0x5C);
    case SDL_SCANCODE_APPLICATION:
      return Extended(0x5D);
    case SDL_SCANCODE_PRINTSCREEN:
      return kPrintScreenKey;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<PcKey> PcKeyFor(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers) {
  // The symbol on the key: a letter or digit goes to where that symbol sits on a US keyboard.
  if ((keycode >= SDLK_a && keycode <= SDLK_z) || (keycode >= SDLK_0 && keycode <= SDLK_9)) {
    char name[2] = {static_cast<char>(keycode), 0};
    return NamedKey(name);
  }
  if (scancode == SDL_SCANCODE_PAUSE) return (modifiers & KMOD_CTRL) ? kBreakKey : kPauseKey;
  // A layout's letter on a US punctuation key (a French M, say) was handled above; a US letter
  // key that carries a symbol in this layout keeps its position.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    char name[2] = {static_cast<char>('a' + (scancode - SDL_SCANCODE_A)), 0};
    return NamedKey(name);
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    static constexpr char kDigits[] = "1234567890";
    char name[2] = {kDigits[scancode - SDL_SCANCODE_1], 0};
    return NamedKey(name);
  }
  return ByScancode(scancode);
}

}  // namespace host
