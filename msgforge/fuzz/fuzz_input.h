// Takes settings from the front of a fuzzer's input; what remains is the message. Bytes
// missing at the end read as 0, so every input means something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace msgforge::fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  int16_t int16() { return static_cast<int16_t>(byte() << 8 | byte()); }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace msgforge::fuzz
