// orva-firmar: signs the update server's manifest folders (see updater/firmador.h).
//   orva-firmar clave PRIVADA.pem            new key pair; prints the clavePublica value
//   orva-firmar firmar PRIVADA.pem CARPETA   packs the items, writes digests and config.xml.sig
//   orva-firmar verificar CLAVE CARPETA      checks a folder as the updater will
// Exit codes: 0 done, 1 the work failed (or the folder does not verify), 2 wrong usage.
#include <cstdio>
#include <string>

#include "platform/version/version.h"
#include "updater/firma.h"
#include "updater/firmador.h"

namespace {

// The usage text is printed to stdout for --help, and to stderr after a usage error, which ends
// with exit code 2.
constexpr const char* kUso =
    "Uso:\n"
    "  orva-firmar clave PRIVADA.pem\n"
    "      Crea un par de claves Ed25519. Guarda la clave privada en PRIVADA.pem (solo su\n"
    "      dueño puede leerla; nunca se reemplaza un archivo existente) y escribe la clave\n"
    "      pública en base64: el valor \"clavePublica\" de la clave del actualizador.\n"
    "  orva-firmar firmar PRIVADA.pem CARPETA\n"
    "      Empaca cada ítem de CARPETA/config.xml en el archivo que el servidor entrega,\n"
    "      escribe su sha256 en el manifiesto y firma config.xml en config.xml.sig.\n"
    "  orva-firmar verificar CLAVE_PUBLICA CARPETA\n"
    "      Comprueba la firma y los sha256 de CARPETA como lo hará el actualizador.\n"
    "  orva-firmar --help | --version\n"
    "\n"
    "Códigos de salida:\n"
    "  0  hecho (o --help, --version)\n"
    "  1  el trabajo falló, o la carpeta no verifica (los errores van a la salida de errores)\n"
    "  2  uso equivocado: orden desconocida o argumentos de más o de menos\n";

// Prints with the same prefix as the other messages and returns 1, so a caller can write "return
// error(...)".
int error(const std::string& que) {
  std::fprintf(stderr, "orva-firmar: error: %s\n", que.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fir = orva::updater::firmador;
  // With no verb at all, verbo is empty and ends in the "falta la orden" message. --help and
  // --version are checked before the try block, whatever arguments follow them.
  std::string verbo = argc > 1 ? argv[1] : "";
  if (verbo == "--help") {
    std::fputs(kUso, stdout);
    return 0;
  }
  if (verbo == "--version") {
    std::fputs(orva::version::texto("orva-firmar").c_str(), stdout);
    return 0;
  }
  // A verb is accepted only with its exact argument count. A known verb with the wrong count falls
  // through to the usage error. Any exception inside becomes exit code 1.
  try {
    if (verbo == "clave" && argc == 3) {
      std::printf("%s\n", fir::crearClaves(argv[2]).c_str());
      return 0;
    }
    if (verbo == "firmar" && argc == 4) {
      std::string privada = fir::leerClavePrivada(argv[2]);
      // Items are printed in the order firmarCarpeta returns them; config.xml comes last because
      // its signature is written after every item.
      for (const auto& item : fir::firmarCarpeta(argv[3], privada))
        std::printf("firmado %s\n", item.c_str());
      std::printf("firmado config.xml\n");
      return 0;
    }
    if (verbo == "verificar" && argc == 4) {
      // The key is checked before the folder is read: it must decode to exactly kLargoClave (32)
      // bytes.
      auto publica = orva::updater::firma::deBase64(argv[2]);
      if (!publica || publica->size() != orva::updater::firma::kLargoClave)
        return error(std::string(argv[2]) + ": no es una clave pública Ed25519 en base64");
      auto problemas = fir::verificarCarpeta(argv[3], *publica);
      // Every problem is printed before exiting with 1, not only the first.
      for (const auto& p : problemas) std::fprintf(stderr, "orva-firmar: error: %s\n", p.c_str());
      if (!problemas.empty()) return 1;
      std::printf("verificada %s\n", argv[3]);
      return 0;
    }
  } catch (const std::exception& e) {
    return error(e.what());
  }
  if (verbo.empty()) {
    std::fputs("orva-firmar: error: falta la orden (clave, firmar o verificar)\n", stderr);
  } else if (verbo == "clave" || verbo == "firmar" || verbo == "verificar") {
    // clave takes 1 argument and the other verbs take 2; the "s" of the plural is added only for
    // 2.
    std::fprintf(stderr, "orva-firmar: error: %s lleva %d argumento%s\n", verbo.c_str(),
                 verbo == "clave" ? 1 : 2, verbo == "clave" ? "" : "s");
  } else {
    std::fprintf(stderr, "orva-firmar: error: orden desconocida: %s\n", verbo.c_str());
  }
  std::fputs(kUso, stderr);
  return 2;
}
