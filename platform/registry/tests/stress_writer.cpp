// Writes COUNT values named "<tag>-<i>" into HKLM\SOFTWARE\ORVA\STRESS and reads each
// back; exits 1 on the first failure. Used by the many-processes test.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry/winreg.h"

using namespace orva::winreg;

int main(int argc, char** argv) {
  // Exactly two arguments, the tag and the count, or exit 2, apart from the exit 1 used for a
  // registry failure. atoi gives 0 for a count that is not a number, so nothing is written and the
  // program exits 0.
  if (argc != 3) return 2;
  std::string tag = argv[1];
  int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    HKEY key = 0;
    DWORD disposition = 0;
    // The key is created and closed on every iteration, so each write goes through a handle opened
    // for it alone.
    LONG r = RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\STRESS", 0, KEY_WRITE, &key,
                            &disposition);
    if (r != ERROR_SUCCESS) {
      std::fprintf(stderr, "create: %ld\n", r);
      return 1;
    }
    std::string name = tag + "-" + std::to_string(i);
    std::string data = "valor " + name;
    r = RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const unsigned char*>(data.c_str()),
                      static_cast<DWORD>(data.size() + 1));
    if (r != ERROR_SUCCESS) {
      std::fprintf(stderr, "set %s: %ld\n", name.c_str(), r);
      return 1;
    }
    unsigned char buffer[64];
    DWORD length = sizeof buffer;
    DWORD type = 0;
    r = RegQueryValueEx(key, name, &type, buffer, &length);
    RegCloseKey(key);
    // Each check must hold: success, REG_SZ, and the stored length equal to the text plus its NUL.
    // For tag "p3" and i 42 the text is "valor p3-42", 11 characters, so length 12. A text longer
    // than 63 characters cannot fit the 64-byte buffer, and the read back then fails.
    if (r != ERROR_SUCCESS || type != REG_SZ || length != data.size() + 1 ||
        std::string(reinterpret_cast<char*>(buffer)) != data) {
      std::fprintf(stderr, "read back %s: %ld\n", name.c_str(), r);
      return 1;
    }
  }
  return 0;
}
