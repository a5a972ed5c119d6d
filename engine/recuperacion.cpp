#include "engine/recuperacion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/registry.h"
#include "engine/ajustes.h"
#include "engine/cola.h"
#include "engine/conclusion.h"
#include "engine/diario.h"
#include "platform/base/text.h"
#include "platform/paths.h"
#include "platform/process/process.h"

namespace orva::engine {

namespace fs = std::filesystem;

namespace {

// A request file still at its path after a power cut took back half of its move into the
// journal: the journal's own file under its old name, or the file as it was before the move
// (a copy to another file system), not a new request written there since.
bool esElMismo(const Cabecera& c, const fs::path& pedido) {
  struct stat st {
  }, nuestro{};
  if (::lstat(paths::fromText(c.entrada).c_str(), &st) != 0) return false;
  if (::lstat(pedido.c_str(), &nuestro) == 0 && st.st_dev == nuestro.st_dev &&
      st.st_ino == nuestro.st_ino) {
    return true;
  }
  long long cambio = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return c.inodo != 0 && st.st_dev == c.dispositivo && st.st_ino == c.inodo && cambio == c.cambio;
}

}  // namespace

int recuperarDiario(const fs::path& instalacion, const std::function<void(std::string_view)>& log) {
  const fs::path carpeta = instalacion / kCarpetaDiario;
  std::error_code ec;
  if (!fs::exists(carpeta, ec)) return 0;
  EntradaDiario::limpiarRestos(carpeta);
  const std::vector<std::string> ids = EntradaDiario::ids(carpeta);
  if (ids.empty()) return 0;
  // Where a reversal goes, by the engine's own settings (read with its read buffer). Unknown
  // settings complete nothing.
  Registry registro(bufferRegistro::Interface);
  Lectura modo = registro.leerVerificado(ajustes::versionNueva);
  Lectura reversas =
      registro.leerVerificado(ajustes::pathReversaI.seccion, ajustes::pathReversaI.valor,
                              (instalacion / ajustes::pathReversaI.defecto).string());
  if (!modo.ok() || !reversas.ok()) {
    log("ERROR: " + (modo.ok() ? reversas.motivo : modo.motivo) +
        "; el diario se completa cuando se pueda leer");
    return 0;
  }
  const bool porArchivo = text::lowerAscii(modo.texto) == "y";
  // Damaged entries are said once per process, not on every tick.
  static std::set<std::string> dichas;
  int hechas = 0;
  for (const std::string& id : ids) {
    std::optional<EntradaDiario> e = EntradaDiario::abrir(carpeta, id);
    if (!e) continue;  // its engine still runs, or another launcher has it
    const std::string titulo = "Diario " + id + ": ";
    if (!e->completa()) {
      if (!e->tiene("pedido")) {
        e->cerrar();  // its engine died before it took the request
        continue;
      }
      if (dichas.insert(id).second) {
        log(titulo +
            "ERROR: la entrada está dañada (su cabecera no está completa); el pedido "
            "queda en " +
            e->ruta("pedido").string());
      }
      continue;
    }
    Cabecera c = e->cabecera();
    c.reversa = destinoReversa(c.salida, porArchivo, reversas.texto);
    // An engine running on the same request path (a new request there) writes the same
    // answer path: this one waits until it has ended.
    auto candado = process::InstanceLock::acquire("interface", paths::fromText(c.entrada));
    if (!candado) continue;
    const std::string quien = "el motor " + std::to_string(c.pid) + " de " + c.entrada + " -> " +
                              c.salida + (c.modo.empty() ? "" : " (modo " + c.modo + ")");
    if (!e->tiene("pedido")) {
      log(titulo + quien + " terminó antes de tomar el pedido: se quita la entrada");
      e->cerrar();
      ++hechas;
      continue;
    }
    if (esElMismo(c, e->ruta("pedido"))) {
      // It is in the journal: the copy at the request path must not be sent again.
      ::unlink(paths::fromText(c.entrada).c_str());
      log(titulo + c.entrada + " había vuelto a su lugar tras un corte: se quita de allí");
    }
    if (!e->respuestaPendiente()) {
      log(titulo + quien + " ya no corre; su respuesta ya estaba en su lugar: se cierra");
      e->cerrar();
      ++hechas;
      continue;
    }
    files::ReadResult leido = e->leerPedido();
    if (!leido.status) {
      log(titulo + "ERROR: " + leido.status.message() + "; queda en el diario");
      continue;
    }
    std::erase_if(leido.bytes, [](char ch) { return ch == '\r' || ch == '\n'; });
    const std::string texto = text::trimSpaces(leido.bytes);
    const bool ise = texto.empty() || texto.front() != '<';
    if (ise && texto.empty()) {
      log(titulo + quien + " ya no corre; el pedido está vacío: se descarta");
      e->cerrar();
      ++hechas;
      continue;
    }
    log(titulo + quien + " ya no corre: se completa como un time-out");
    auto anotar = [&](std::string_view m) { log(titulo + std::string(m)); };
    Desenlace d{anotar, anotar, instalacion / kCarpetaCola, nullptr};
    // With no link the engine answers caret-tilde text itself; otherwise no answer came.
    std::string respuesta = ise && c.modo == "x" ? std::string(kTimeOutIse) : std::string();
    if (concluir(d, &*e, c, texto, respuesta) != Fin::Pendiente) ++hechas;
  }
  return hechas;
}

}  // namespace orva::engine
