#include "host/keys/typematic_script.h"

#include <algorithm>

namespace host {

TypematicScript::TypematicScript(std::vector<Change> changes) : changes_(std::move(changes)) {
  std::stable_sort(changes_.begin(), changes_.end(),
                   [](const Change& a, const Change& b) { return a.at < b.at; });
}

}  // namespace host
