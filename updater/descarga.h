// One download straight to a file, a block at a time, resumed where an earlier run was cut.
//
// The body is written to a working file as it arrives and renamed to its destination once
// it is whole, so the destination never holds half an archive and memory holds one block.
// A resumable download keeps its working file when the transfer breaks (cut, stalled) and
// the server's answer said "Accept-Ranges: bytes"; the next attempt asks for the rest with
// "Range: bytes=N-". A 206 answer whose Content-Range starts at N is appended; a 200 answer
// starts the file over; anything else about the range (416, another start) drops the working
// file and asks once more for the whole body.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/http/http.h"

namespace orva::updater {

struct PedidoDescarga {
  std::string url;
  std::filesystem::path destino;  // where the whole body ends
  // Working file; kept between runs when `reanudable`, else removed when the download fails.
  std::filesystem::path trabajo;
  bool reanudable = false;
  // No byte for this long ends the transfer (and the connect wait); 0: no limit.
  std::chrono::seconds sinDatos{0};
  // Sent as the request's Basic credentials when not empty.
  std::string usuario, clave;
  // Bytes of the body on disk and the whole body's size (0 while it is not known); called from
  // the transfer as blocks arrive.
  std::function<void(std::uint64_t recibidos, std::uint64_t total)> progreso;
};

struct ResultadoDescarga {
  bool ok = false;           // the whole body is at `destino`
  http::Response respuesta;  // the last answer (status, headers, failure kind, reason)
  std::uint64_t desde = 0;   // the byte the last request asked from (0: the whole body)
  // Why it failed, for the log: the transport's reason, the status, the file problem.
  std::string error;
};

ResultadoDescarga descargar(const PedidoDescarga& pedido);

}  // namespace orva::updater
