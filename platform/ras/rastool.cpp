/*
 * Implements the orva-ras command line. run picks the command from args[0], checks the argument
 * count of the fixed-size commands itself and hands the others to one helper each; every helper
 * calls the remote-access functions and turns their DWORD result into an exit code through
 * resultadoDe. Any failure prints one "orva-ras: error:" line on err through fallo and yields 1;
 * success yields 0. separar splits "/x value" switches from positional arguments. marcar is the
 * only command that waits: the service's worker thread appends notifications under a mutex, and
 * the calling thread prints them until the link connects, reports an error or the time limit
 * passes.
 */
#include "platform/ras/rastool.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string_view>

#include "platform/ras/ras.h"
#include "platform/version/version.h"

namespace orva::rastool {
namespace {

using Args = std::vector<std::string>;

// Written to out for --help, and to err after every usage error, always after the one-line error
// message.
constexpr std::string_view kUso =
    "uso: orva-ras estado | reiniciar | dispositivo TIPO NOMBRE | sin-dispositivos\n"
    "              | entrada NOMBRE NUMERO [/u USUARIO] [/p CLAVE] | borrar-entrada NOMBRE\n"
    "              | resultado CLAVE RESULTADO... | quitar-resultado CLAVE\n"
    "              | marcar [ENTRADA] [/n NUMERO] [/t SEGUNDOS] | colgar HANDLE|todas\n"
    "       orva-ras --help | --version\n"
    "RESULTADO: conecta[:ms] | falla:CODIGO[:ms] | nocontesta\n"
    "El estado vive en $ORVA_RAS (si no, ras.db en la carpeta de estado de la instalación).\n"
    "\n"
    "Códigos de salida:\n"
    "  0  hecho (o --help, --version)\n"
    "  1  la orden falló o no se entendió; el motivo va a la salida de errores\n";

// Always returns 1, so callers can return its result directly as the exit code.
int fallo(std::ostream& err, const std::string& mensaje) {
  err << "orva-ras: error: " << mensaje << '\n';
  return 1;
}

// RasGetErrorString only knows codes from 600 up, so a system code falls back to FormatMessage. An
// unknown code gets no parentheses. For example, 678 gives "678 (El equipo remoto no respondió.)"
// and 4242 gives just "4242".
std::string textoError(ras::DWORD codigo) {
  std::string t;
  if (ras::RasGetErrorString(codigo, &t) != ras::ERROR_SUCCESS) t = ras::FormatMessage(codigo);
  return std::to_string(codigo) + (t.empty() ? "" : " (" + t + ")");
}

// The state file's path is appended so the user can see which file the failure came from, e.g.
// "borrar-entrada Nada: 623 (...) [/tmp/x/ras.db]". Callers use "if (int r = ...)" because any
// nonzero result means stop.
int resultadoDe(ras::DWORD rc, std::ostream& err, const std::string& que) {
  if (rc == ras::ERROR_SUCCESS) return 0;
  return fallo(err, que + ": " + textoError(rc) + " [" + ras::archivoEstado() + "]");
}

// Switches "/x value" after the positional arguments.
bool separar(const Args& args, std::size_t desde, Args* posicionales,
             std::map<std::string, std::string>* opciones, std::string* problema) {
  for (std::size_t i = desde; i < args.size(); ++i) {
    // Any two-character argument starting with '/' is a switch, wherever it appears, and takes the
    // next argument as its value. A repeated switch keeps its last value.
    if (args[i].size() == 2 && args[i][0] == '/') {
      if (i + 1 >= args.size()) {
        *problema = "falta el valor de " + args[i];
        return false;
      }
      (*opciones)[args[i]] = args[i + 1];
      // Skips the value just consumed so it is not read again as a switch or a positional.
      ++i;
    } else {
      posicionales->push_back(args[i]);
    }
  }
  return true;
}

int estado(std::ostream& out, std::ostream& err) {
  std::vector<ras::RASDEVINFO> dispositivos;
  std::vector<ras::RASENTRYNAME> entradas;
  std::vector<ras::RASCONN> conexiones;
  std::vector<ras::ResultadoConfigurado> resultados;
  // All four lists are read before anything is printed, so a failure produces only the error line
  // and no partial report.
  if (int r = resultadoDe(ras::RasEnumDevices(&dispositivos), err, "dispositivos")) return r;
  if (int r = resultadoDe(ras::RasEnumEntries("", &entradas), err, "entradas")) return r;
  if (int r = resultadoDe(ras::RasEnumConnections(&conexiones), err, "conexiones")) return r;
  if (int r = resultadoDe(ras::listarResultados(&resultados), err, "resultados")) return r;
  out << "archivo: " << ras::archivoEstado() << '\n';
  out << "dispositivos:\n";
  for (const auto& d : dispositivos)
    out << "  " << d.szDeviceType << "  " << d.szDeviceName << '\n';
  out << "entradas:\n";
  for (const auto& e : entradas) {
    // These reads do not check their result codes; the fields of r and p start empty, and only the
    // number, user and device name are printed.
    ras::RASENTRY r;
    ras::RASDIALPARAMS p;
    p.szEntryName = e.szEntryName;
    ras::RasGetEntryProperties("", e.szEntryName, &r);
    // passwordSaved is not wanted here, so nullptr is passed.
    ras::RasGetEntryDialParams("", &p, nullptr);
    out << "  " << e.szEntryName << "  " << r.szLocalPhoneNumber << "  usuario=" << p.szUserName
        << "  " << r.szDeviceName << '\n';
  }
  out << "conexiones:\n";
  for (const auto& c : conexiones) {
    ras::RASCONNSTATUS s;
    // The status result is not checked; the listing from RasEnumConnections is printed either way.
    ras::RasGetConnectStatus(c.hrasconn, &s);
    out << "  " << c.hrasconn << "  " << c.szEntryName << "  estado=" << s.rasconnstate
        << "  error=" << s.dwError << "  " << c.szDeviceName << '\n';
  }
  out << "resultados:\n";
  for (const auto& r : resultados) {
    // Each outcome adds its own leading space, so the key is followed by two spaces, e.g. "  Orva
    // falla:678:10 conecta:10  (usados 0)".
    out << "  " << r.clave << " ";
    for (const auto& x : r.resultados) out << ' ' << ras::textoResultado(x);
    out << "  (usados " << r.usados << ")\n";
  }
  return 0;
}

int entrada(const Args& args, std::ostream& err) {
  Args pos;
  std::map<std::string, std::string> op;
  std::string problema;
  if (!separar(args, 1, &pos, &op, &problema)) return fallo(err, problema);
  if (pos.size() != 2) return fallo(err, "entrada: se esperan NOMBRE y NUMERO");
  ras::RASENTRY r;
  // Fixed options, 0x08 | 0x10 = 0x18, plus IP over PPP; the tool offers no switches for them.
  r.dwfOptions = ras::RASEO_IpHeaderCompression | ras::RASEO_RemoteDefaultGateway;
  r.szLocalPhoneNumber = pos[1];
  r.dwfNetProtocols = ras::RASNP_Ip;
  r.dwFramingProtocol = ras::RASFP_Ppp;
  std::vector<ras::RASDEVINFO> dispositivos;
  // The first listed device becomes the entry's device. The enumeration result is ignored, and
  // with no devices the device fields stay empty.
  ras::RasEnumDevices(&dispositivos);
  if (!dispositivos.empty()) {
    r.szDeviceType = dispositivos.front().szDeviceType;
    r.szDeviceName = dispositivos.front().szDeviceName;
  }
  // Properties are written first so the entry exists; credentials that were already stored survive
  // this call and are then replaced by the one below.
  if (int x = resultadoDe(ras::RasSetEntryProperties("", pos[0], r), err, "entrada " + pos[0]))
    return x;
  ras::RASDIALPARAMS p;
  p.szEntryName = pos[0];
  // operator[] yields "" for an absent switch, so leaving out /u or /p stores an empty user or
  // password.
  p.szUserName = op["/u"];
  p.szPassword = op["/p"];
  return resultadoDe(ras::RasSetEntryDialParams("", p, false), err, "entrada " + pos[0]);
}

int resultado(const Args& args, std::ostream& err) {
  if (args.size() < 3) return fallo(err, "resultado: se esperan CLAVE y al menos un RESULTADO");
  std::vector<ras::Resultado> lista;
  // Every outcome is parsed before anything is written. One unreadable text aborts the command,
  // and the key's stored sequence is left untouched.
  for (std::size_t i = 2; i < args.size(); ++i) {
    ras::Resultado r;
    if (!ras::leerResultado(args[i], &r)) {
      return fallo(err, "resultado " + args[1] + ": \"" + args[i] +
                            "\" no es conecta[:ms], falla:CODIGO[:ms] ni nocontesta");
    }
    lista.push_back(r);
  }
  return resultadoDe(ras::fijarResultados(args[1], lista), err, "resultado " + args[1]);
}

// Dials and prints every state change until the link is up, fails or the time runs out;
// a link that did not get through is hung up.
int marcar(const Args& args, std::ostream& out, std::ostream& err) {
  Args pos;
  std::map<std::string, std::string> op;
  std::string problema;
  if (!separar(args, 1, &pos, &op, &problema)) return fallo(err, problema);
  // Requires at most one positional argument, and either an entry or a non-empty /n; an entry
  // together with /n is allowed.
  if (pos.size() > 1 || (pos.empty() && op["/n"].empty())) {
    return fallo(err, "marcar: se espera una ENTRADA o /n NUMERO");
  }
  // atoi gives 0 for non-numeric text, so "/t x" sets a deadline of now: unless a notification has
  // already arrived, the dial is hung up at once.
  int segundos = op.count("/t") ? std::atoi(op["/t"].c_str()) : 60;

  // Held through shared_ptr because the notifier's copy lives with the service and runs on its
  // worker thread. On the Connected path marcar returns without hanging up, so the struct must
  // outlive this function.
  struct Avisos {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<ras::RASCONNSTATE, ras::DWORD>> recibidos;
  };
  auto avisos = std::make_shared<Avisos>();
  ras::RASDIALPARAMS p;
  if (!pos.empty()) {
    p.szEntryName = pos[0];
    // Loads the entry's stored number and credentials. The result is ignored, so a missing entry
    // shows up as RasDial's error instead.
    ras::RasGetEntryDialParams("", &p, nullptr);
  }
  // Assigned after the load so /n overrides the entry's number; when /n is absent this is "",
  // which means the entry's own number.
  p.szPhoneNumber = op["/n"];
  auto notificador = [avisos](ras::HRASCONN, unsigned, ras::RASCONNSTATE s, ras::DWORD e,
                              ras::DWORD) {
    std::lock_guard lock(avisos->m);
    avisos->recibidos.emplace_back(s, e);
    avisos->cv.notify_all();
  };
  ras::HRASCONN h = 0;
  ras::DWORD rc = ras::RasDial("", p, notificador, &h);
  // A dial that did not start leaves h at 0 and sends no notification, so there is nothing to hang
  // up.
  if (rc != ras::ERROR_SUCCESS) return resultadoDe(rc, err, "marcar");
  out << "handle " << h << '\n';

  // One overall deadline on the steady clock, not a fresh wait for each notification.
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  // Count of notifications already printed. Every notification is stored in recibidos under the
  // mutex, so one that arrives between two waits is still seen by the predicate.
  std::size_t vistos = 0;
  std::unique_lock lock(avisos->m);
  for (;;) {
    // wait_until returns false only when the deadline passes with nothing new to print.
    if (!avisos->cv.wait_until(lock, limite, [&] { return avisos->recibidos.size() > vistos; })) {
      // RasHangUp returns only after any running notification has finished, and the notifier locks
      // avisos->m, so keeping the lock here would deadlock.
      lock.unlock();
      ras::RasHangUp(h);
      return fallo(err,
                   "marcar: sin respuesta en " + std::to_string(segundos) + " segundos; colgado");
    }
    // Several notifications may have queued while this thread slept; they are printed in arrival
    // order.
    for (; vistos < avisos->recibidos.size(); ++vistos) {
      auto [s, e] = avisos->recibidos[vistos];
      out << "estado " << s << (e != 0 ? " error " + textoError(e) : "") << '\n';
      // A failed dial stays listed until it is hung up, so marcar hangs it up itself. The error
      // has already been printed on out, so no fallo message is added.
      if (e != 0) {
        lock.unlock();
        ras::RasHangUp(h);
        return 1;
      }
      // A connected link is deliberately left up so other processes can list it and hang it up.
      // The lock is released by the unique_lock on return.
      if (s == ras::RASCS_Connected) return 0;
    }
  }
}

int colgar(const Args& args, std::ostream& err) {
  if (args.size() != 2) return fallo(err, "colgar: se espera HANDLE o todas");
  if (args[1] == "todas") {
    std::vector<ras::RASCONN> conexiones;
    if (int r = resultadoDe(ras::RasEnumConnections(&conexiones), err, "colgar")) return r;
    // Individual results are ignored, so a handle that another process hung up in the meantime
    // does not fail the command.
    for (const auto& c : conexiones) ras::RasHangUp(c.hrasconn);
    return 0;
  }
  char* fin = nullptr;
  // fin must reach the end of the text, which rejects "12x". For "", strtoul returns 0 and fin
  // stays at the terminator, so the h == 0 check rejects it; 0 also means "no connection".
  unsigned long h = std::strtoul(args[1].c_str(), &fin, 10);
  if (*fin != '\0' || h == 0) return fallo(err, "colgar: \"" + args[1] + "\" no es un handle");
  return resultadoDe(ras::RasHangUp(static_cast<ras::HRASCONN>(h)), err, "colgar " + args[1]);
}

}  // namespace

int run(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "orva-ras: error: falta la orden\n" << kUso;
    return 1;
  }
  const std::string& verbo = args[0];
  // Three spellings of help, all written on out with exit code 0.
  if (verbo == "--help" || verbo == "-h" || verbo == "/?") {
    out << kUso;
    return 0;
  }
  if (verbo == "--version") {
    out << version::texto("orva-ras");
    return 0;
  }
  // Fixed-size commands match only with exactly the right count. Otherwise they fall through to
  // the loop below, which reports the wrong count rather than an unknown command. entrada,
  // resultado, marcar and colgar check their own arguments.
  if (verbo == "estado" && args.size() == 1) return estado(out, err);
  if (verbo == "reiniciar" && args.size() == 1)
    return resultadoDe(ras::reiniciar(), err, "reiniciar");
  if (verbo == "dispositivo" && args.size() == 3) {
    return resultadoDe(ras::agregarDispositivo({args[1], args[2]}), err, "dispositivo " + args[2]);
  }
  if (verbo == "sin-dispositivos" && args.size() == 1) {
    return resultadoDe(ras::quitarDispositivos(), err, "sin-dispositivos");
  }
  if (verbo == "entrada") return entrada(args, err);
  if (verbo == "borrar-entrada" && args.size() == 2) {
    return resultadoDe(ras::RasDeleteEntry("", args[1]), err, "borrar-entrada " + args[1]);
  }
  if (verbo == "resultado") return resultado(args, err);
  if (verbo == "quitar-resultado" && args.size() == 2) {
    return resultadoDe(ras::quitarResultados(args[1]), err, "quitar-resultado " + args[1]);
  }
  if (verbo == "marcar") return marcar(args, out, err);
  if (verbo == "colgar") return colgar(args, err);
  // Separates a known command with the wrong number of arguments from a command that does not
  // exist.
  for (std::string_view conocida : {"estado", "reiniciar", "dispositivo", "sin-dispositivos",
                                    "borrar-entrada", "quitar-resultado"}) {
    if (verbo == conocida) {
      err << "orva-ras: error: " << verbo << ": argumentos de más o de menos\n" << kUso;
      return 1;
    }
  }
  err << "orva-ras: error: orden no reconocida: " << verbo << "\n" << kUso;
  return 1;
}

}  // namespace orva::rastool
