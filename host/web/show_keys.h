// The keys the show takes at this moment, for the page's on-screen keys: followed from the
// show's stage marks and its console lines as the host link reports them.
//
//   start-up log   Y and N while the Sound Blaster question waits (it follows the line naming the
//                  card's interrupt line); after N, 1-6 for the port, then 2 3 5 7 for the line;
//                  Ctrl+Break until the log's last line, where the program stops checking for it
//   intro          Space and Esc from the Guru Meditation box to the end of the intro
//   main part      Esc, F1-F7, and 1-8 when the card's driver is working
//   at the end     none (the page hides them)
//
// A key shown is one the show acts on now: a key pressed early (Y before the question) would be
// kept by the keyboard buffer, but one pressed for another question is read and dropped.
#pragma once

#include <string>
#include <string_view>

namespace host {

class ShowKeys {
 public:
  // The names, separated by spaces, as scripts name keys ("y n ctrl+break").
  const std::string& Names() const { return names_; }

  // Each returns true when the keys shown have changed.
  bool OnStage(std::string_view name, bool begun, bool soundReady) {
    if (begun && name == "boot") return Set(kBootWait, "ctrl+break");
    if (begun && name == "intro") return Set(kIntro, "");
    // The keyboard handler of the main part is in place from the end of the intro to the halt.
    if (!begun && name == "intro")
      return Set(kMain, soundReady ? "esc f1 f2 f3 f4 f5 f6 f7 1 2 3 4 5 6 7 8"
                                   : "esc f1 f2 f3 f4 f5 f6 f7");
    return false;
  }

  bool OnConsoleLine(std::string_view line) {
    auto starts = [&](std::string_view s) { return line.substr(0, s.size()) == s; };
    switch (part_) {
      case kBootWait:
        if (starts("Soundblaster using IRQ") || starts("Error on detecting interrupt"))
          return Set(kBootWait, "y n ctrl+break");
        if (starts("Use these Soundblaster Settings ?"))
          return line.back() == 'N' ? Set(kBootWait, "1 2 3 4 5 6 ctrl+break")
                                    : Set(kBootEnd, "ctrl+break");
        if (starts("Port 2x0")) return Set(kBootWait, "2 3 5 7 ctrl+break");
        if (starts("IRQ 2, 3, 5, 7")) return Set(kBootEnd, "ctrl+break");
        if (starts("Sorry, But")) return Set(kBootEnd, "ctrl+break");
        return false;
      case kBootEnd:
        // The blank line after the last driver's is the last the log checks Ctrl+Break before.
        if (starts("Paula emulator installed")) return Set(kBootLast, names_);
        return false;
      case kBootLast:
        return Set(kNone, "");
      case kIntro:
        if (starts("Guru Meditation")) return Set(kIntro, "space esc");
        return false;
      default:
        return false;
    }
  }

 private:
  enum Part { kNone, kBootWait, kBootEnd, kBootLast, kIntro, kMain };

  bool Set(Part part, std::string names) {
    part_ = part;
    if (names == names_) return false;
    names_ = std::move(names);
    return true;
  }

  Part part_ = kNone;
  std::string names_;
};

}  // namespace host
