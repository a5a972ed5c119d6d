// Test aids over the remote-access stand-in, for the tests of every component that
// dials through it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ras/ras.h"

namespace orva::ras::prueba {

// The outcomes of the dials under clave, written as orva-ras takes them ("conecta:20").
inline void resultados(const std::string& clave, const std::vector<std::string>& textos) {
  std::vector<Resultado> lista;
  for (const auto& t : textos) {
    Resultado r;
    ASSERT_TRUE(leerResultado(t, &r)) << t;
    lista.push_back(r);
  }
  ASSERT_EQ(fijarResultados(clave, lista), ERROR_SUCCESS);
}

// How many outcomes of clave were used; -1 when none is configured.
inline int usados(const std::string& clave) {
  std::vector<ResultadoConfigurado> lista;
  listarResultados(&lista);
  for (const auto& r : lista) {
    if (r.clave == clave) return r.usados;
  }
  return -1;
}

inline std::vector<RASCONN> conexiones() {
  std::vector<RASCONN> r;
  RasEnumConnections(&r);
  return r;
}

// A link the component under test did not dial, connected before this returns.
inline HRASCONN marcarAjeno(const std::string& entrada) {
  struct Aviso {
    std::mutex m;
    std::condition_variable cv;
    bool conectado = false;
  };
  auto aviso = std::make_shared<Aviso>();
  RASDIALPARAMS p;
  p.szEntryName = entrada;
  HRASCONN h = 0;
  EXPECT_EQ(RasDial(
                "", p,
                [aviso](HRASCONN, unsigned, RASCONNSTATE s, DWORD, DWORD) {
                  std::lock_guard lock(aviso->m);
                  aviso->conectado = s == RASCS_Connected;
                  aviso->cv.notify_all();
                },
                &h),
            ERROR_SUCCESS);
  std::unique_lock lock(aviso->m);
  EXPECT_TRUE(aviso->cv.wait_for(lock, std::chrono::seconds(2), [&] { return aviso->conectado; }));
  return h;
}

}  // namespace orva::ras::prueba
