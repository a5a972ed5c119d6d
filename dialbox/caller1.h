// Module caller1 of the dial-up caller: the remote-access calls the control makes, and the
// notifier that follows a dial.
//
// The stand-in takes typed records, so the walk through the record sizes of older platform
// versions (632 = wrong size, try the next) has nothing to do here.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialogs.h"
#include "platform/ras/ras.h"

namespace orva::dialbox::caller1 {

using ras::DWORD;
using ras::HRASCONN;

// Name of the entry the automatic dial writes and dials.
inline constexpr std::string_view kEntradaOrva = "ConexionOrva";
// Title of the message boxes that carry a remote-access error.
inline constexpr std::string_view kTituloErrorRas = "dialbox";

// State record of a connection and the call's result (6 once the handle is gone).
DWORD estadoConexion(HRASCONN handle, ras::RASCONNSTATUS* estado);
// Active connections of the machine, whoever dialled them, first one first.
std::vector<ras::RASCONN> conexionesActivas();
// Entry names of the default phone book.
std::vector<std::string> entradasAgenda();
std::vector<ras::RASDEVINFO> dispositivosRas();

// Dials an entry of the default phone book with its stored parameters; returns the handle
// (0 when nothing was dialled). A failure is shown with its text, then the caller goes on.
HRASCONN marcarEntrada(const std::string& entrada, Dialogs& dialogos);
// Writes an entry; a failure is shown with its text.
DWORD crearEntrada(std::string_view agenda, std::string_view entrada, const ras::RASENTRY& registro,
                   Dialogs& dialogos);
// Dials with the parameters given (entry, number, user, password) in the default phone book.
HRASCONN marcarParametros(const ras::RASDIALPARAMS& parametros, Dialogs& dialogos);

// Hangs up and returns once the platform reports the handle gone.
void colgarConexion(HRASCONN handle);

// Platform text of a code: system texts below 601, remote-access texts from 601 on.
std::string textoErrorRas(DWORD codigo);

// The notifier of every dial of this thread: it stores the notification's error in this
// thread's ultimoErrorMarcado (0 when the notification carried none) and wakes a waiter.
ras::RasDialFunc1 notificarMarcado();

std::int32_t ultimoErrorMarcado();
// A new attempt starts without the code the last one may have left.
void limpiarErrorMarcado();

// Notifications received so far by this thread's dials, and a bounded wait for the next.
std::uint64_t notificacionesRecibidas();
void esperarNotificacion(std::uint64_t vistas, std::chrono::steady_clock::time_point hasta);

}  // namespace orva::dialbox::caller1
