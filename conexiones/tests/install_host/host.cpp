// A C++ host of the installed components: builds an ISO 0800 message with msgforge, sends
// its hexadecimal text as one transaction through the connection control and prints the
// answer.   host_cxx URL
#include <msgforge.h>
#include <orva/conexiones.h>

#include <cstdio>
#include <memory>
#include <string>

// Exits with 3 on a wrong argument count or any failure and with 0 after printing the answer; the
// only argument is the host URL handed to the connection control.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: host_cxx URL\n");
    return 3;
  }
  // The library's destroy function is the deleter, so the message object is freed on every return
  // path, the early error returns included.
  std::unique_ptr<msgforge_iso, void (*)(msgforge_iso*)> iso(msgforge_iso_create(),
                                                             msgforge_iso_destroy);
  const std::string stan = "123456";
  const char* mensaje = nullptr;
  int32_t largo = 0;
  // The null check comes first, so a failed create never reaches the field calls; field 11 gets
  // the six-character stan and 800 is the message type that is formatted.
  if (!iso || msgforge_iso_AddISOField(iso.get(), 11, stan.data(), stan.size()) != MSGFORGE_OK ||
      msgforge_iso_GetFormatedMessage(iso.get(), 800, &mensaje, &largo, nullptr, 0) !=
          MSGFORGE_OK) {
    std::fprintf(stderr, "host_cxx: error: msgforge\n");
    return 3;
  }
  std::string hex;
  // Each byte becomes two uppercase hex digits, so largo bytes give 2×largo characters, for
  // example 0x08 gives "08"; the unsigned char cast keeps bytes of 0x80 and above from printing as
  // negative values.
  for (int32_t i = 0; i < largo; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(mensaje[i]));
    hex += b;
  }
  std::unique_ptr<orva_conectar, void (*)(orva_conectar*)> c(orva_conectar_create(),
                                                             orva_conectar_destroy);
  const char* respuesta = nullptr;
  size_t largoRespuesta = 0;
  // The same stan goes in B11 and in ISO field 11, and the hex text follows under ISO.
  const std::string trx = "^B02~0001^B11~" + stan + "^TMSG~200^ISO~" + hex;
  if (!c || orva_conectar_set_DireccionHost(c.get(), argv[1]) != ORVA_CONECTAR_OK ||
      orva_conectar_set_tiempoConec(c.get(), 10) != ORVA_CONECTAR_OK ||
      orva_conectar_generarTrx(c.get(), trx.data(), trx.size(), &respuesta, &largoRespuesta) !=
          ORVA_CONECTAR_OK) {
    std::fprintf(stderr, "host_cxx: error: %s\n", orva_conectar_ErrDescription(c.get()));
    return 3;
  }
  std::printf("iso 0800: %s\nanswer: %s\n", hex.c_str(), respuesta);
  return 0;
}
