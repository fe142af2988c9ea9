#include "host/keys/live_keys.h"

#include "pc/keyboard.h"

namespace host {

void LiveKeys::Send(pc::Machine& m, const std::vector<std::uint8_t>& bytes) {
  for (auto b : bytes) m.keyboard().Queue(m.Now(), b);
}

void LiveKeys::Press(pc::Machine& m, PcKey key) {
  Send(m, MakeBytes(key));
  typematic_.Press(key, m.Now());
  if (log_) log_->Add(m.Now(), true, key);
}

void LiveKeys::Release(pc::Machine& m, PcKey key) {
  Send(m, BreakBytes(key));
  typematic_.Release(key);
  if (log_) log_->Add(m.Now(), false, key);
}

void LiveKeys::Down(pc::Machine& m, int hostKey, PcKey key) {
  if (!held_.emplace(hostKey, key).second) return;
  Press(m, key);
}

void LiveKeys::Up(pc::Machine& m, int hostKey) {
  auto it = held_.find(hostKey);
  if (it == held_.end()) return;
  Release(m, it->second);
  held_.erase(it);
}

void LiveKeys::ReleaseAll(pc::Machine& m) {
  for (const auto& [hostKey, key] : held_) Release(m, key);
  held_.clear();
}

pc::Ns LiveKeys::SendRepeats(pc::Machine& m) {
  while (typematic_.NextAt() <= m.Now()) {
    const PcKey key = typematic_.TakeNext();
    Send(m, MakeBytes(key));
    if (log_) log_->AddRepeat(m.Now(), key);
  }
  return typematic_.NextAt();
}

}  // namespace host
