// Builds a network management request (type 0800, STAN and terminal) with the msgforge C++
// classes, parses the bytes back as a receiver would, and prints what it read. Then it
// shows how a reported error reaches a C++ caller under both RaiseErr settings.
//
//   find_package(msgforge 1 REQUIRED)  target_link_libraries(app PRIVATE msgforge::msgforge)
//   c++ -std=c++17 iso0800.cpp $(pkg-config --cflags --libs msgforge-cxx) -o iso0800
#include <msgforge/isomessage.h>

#include <cstdio>
#include <string>

int main() {
  // 1. Build: STAN 123456 and terminal TERM0001 under FMT_BCD.
  msgforge::ISOMessage sender;
  sender.AddISOField(11, "123456");
  sender.AddISOField(41, "TERM0001");
  std::string message;
  int32_t length = 0;
  sender.GetFormatedMessage(800, message, length);
  std::printf("message (%d bytes):", static_cast<int>(length));
  for (const char c : message) std::printf(" %02X", static_cast<unsigned char>(c));
  std::printf("\n");

  // 2. Parse it back and read every present field.
  msgforge::ISOMessage receiver;
  receiver.SetReceivedMessage(message);
  std::printf("type: %d\n", receiver.GetReceivedMsgNumber());
  for (int bit = 2; bit <= 64; ++bit) {
    if (!receiver.IsISOFieldPresent(bit)) continue;
    std::printf("bit %d (%s, %s): %s\n", bit, receiver.GetMultiPropBuffer(bit).c_str(),
                receiver.GetISOFormatName(bit).c_str(), receiver.GetISOField(bit).c_str());
  }

  // 3. A card number longer than its field is refused: an event with RaiseErr false, an
  //    exception with it true (here, a message cut short).
  sender.OnError([](int16_t& number, std::string& description) {
    std::printf("RaiseErr false event: %d %s\n", number, description.c_str());
  });
  sender.AddISOField(2, std::string(100, '4'));
  receiver.RaiseErr(true);
  try {
    receiver.SetReceivedMessage(message.substr(0, 20));
  } catch (const msgforge::Error& e) {
    std::printf("RaiseErr true error: %d %s\n", e.number(), e.what());
  }
  return sender.IsISOFieldPresent(2) ? 1 : 0;
}
