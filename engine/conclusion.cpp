/*
 * Settles how one journaled request ends. esTimeOut decides whether the answer counts as a
 * time-out, destinoReversa picks where a caret-tilde reversal goes, and concluir stores that
 * reversal, writes the answer file, then drops the answer slot and closes the entry. Any reversal
 * is queued before the slot goes, so a failed store returns Pendiente with the entry intact for
 * recovery.
 */
#include "engine/conclusion.h"

#include <cstring>

#include "engine/interface.h"
#include "platform/base/text.h"
#include "platform/paths.h"

namespace orva::engine {

namespace {
constexpr std::string_view kRespuestaGeneral133 = "<respuestaGeneral>133</respuestaGeneral>";
}  // namespace

bool esTimeOut(std::string_view respuesta) {
  return respuesta == kTimeOutIse || respuesta.empty() ||
         respuesta.find(kRespuestaGeneral133) != std::string_view::npos;
}

std::string destinoReversa(std::string_view salida, bool porArchivo,
                           std::string_view pathReversaI) {
  if (porArchivo) return std::string(pathReversaI) + "\\" + detail::nombreArchivo(salida);
  // Keeps salida minus its file name: "D:\ans\out.txt" with name "out.txt" keeps "D:\ans\" and
  // gives "D:\ans\Reversa.txt".
  std::string ruta(salida.substr(0, salida.size() - detail::nombreArchivo(salida).size()));
  return ruta + "Reversa.txt";
}

Fin concluir(const Desenlace& d, EntradaDiario* entrada, const Cabecera& c,
             const std::string& texto, std::string respuesta) {
  // Text not starting with '<' counts as caret-tilde (ISE), and so does empty text.
  const bool ise = texto.empty() || texto.front() != '<';
  auto pausa = [&](std::string_view paso) {
    if (d.pausa != nullptr) d.pausa(paso);
  };
  bool reversaGuardada = false;
  auto guardarReversa = [&] {
    ColaReversas cola(d.cola);
    bool nueva = false;
    files::Status s = cola.guardar(c.id, paths::fromText(c.reversa), texto, &nueva);
    if (!s) {
      d.error("ERROR: no se puede guardar la reversa de " + c.entrada + " (para " + c.reversa +
              "): " + s.message() + "; queda en el diario");
      return false;
    }
    d.log(nueva ? "Reversa en cola para " + c.reversa
                : "Reversa ya estaba en cola para " + c.reversa);
    // The flag keeps a failed answer write from queueing the same reversal a second time.
    reversaGuardada = true;
    pausa("reversa");
    return true;
  };

  if (esTimeOut(respuesta)) {
    if (ise) {
      d.log("es ISE y de financiador " + detail::extraerCampo(texto, "B02", 4));
      d.log(c.reversa);
      // A reversal that cannot be stored keeps the entry (and its answer slot): recovery
      // stores it later.
      if (!guardarReversa()) return Fin::Pendiente;
    } else {
      // An XML request gets the engine's XML time-out answer instead of a reversal.
      respuesta = respuestaTimeOutXml();
    }
    d.log(respuesta);
  }

  Fin fin = Fin::Hecho;
  // Flag "R" or a blank answer writes no file, and fin stays Hecho.
  if (c.modo != "R" && !text::trimSpaces(respuesta).empty()) {
    const std::filesystem::path salida = paths::fromText(c.salida);
    files::Status s;
    if (entrada != nullptr) {
      s = entrada->escribirRespuesta(respuesta, salida, d.pausa);
    } else {
      s = files::writeFile(salida, respuesta + "\r\n");
    }
    if (!s) {
      d.error("ERROR: no se puede escribir " + c.salida + ": " + std::strerror(s.errnum()));
      fin = Fin::RespuestaNoEscrita;
      // The practice software never saw the authorizer's answer: the transaction must not
      // stand.
      if (ise && !reversaGuardada && !guardarReversa()) return Fin::Pendiente;
    }
  }
  // The slot is dropped only once the outcome is in place, so recovery reads its absence as
  // delivered.
  if (entrada != nullptr) {
    entrada->soltarRespuesta();
    pausa("cierre");
    entrada->cerrar();
  }
  return fin;
}

}  // namespace orva::engine
