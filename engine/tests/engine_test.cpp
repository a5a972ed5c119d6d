#include "engine/interface.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "engine/cola.h"
#include "engine/conclusion.h"
#include "engine/diario.h"
#include "platform/clock.h"
#include "testing/instalacion.h"

namespace orva::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Engine, ExtraerCampoTakesTheCharactersAfterTheBareTag) {
  EXPECT_EQ(detail::extraerCampo("^B02~0001^B03~020000", "B02", 4), "~000");
  EXPECT_EQ(detail::extraerCampo("^B02~0001^B03~020000", "B03", 6), "~02000");
  EXPECT_EQ(detail::extraerCampo("^B02~0001^B03~02", "B03", 6), "~02");
  EXPECT_EQ(detail::extraerCampo("^B02~0001", "B11", 6), "");
}

TEST(Engine, NombreArchivoIsThePartAfterTheLastSeparator) {
  EXPECT_EQ(detail::nombreArchivo("C:\\out\\r1.txt"), "r1.txt");
  EXPECT_EQ(detail::nombreArchivo("/tmp/out/r1.txt"), "r1.txt");
  EXPECT_EQ(detail::nombreArchivo("r1.txt"), "r1.txt");
}

TEST(Engine, UnirLineasDropsEveryLineBreakAndTrimsBlanksInPlace) {
  struct Caso {
    std::string leido, texto;
  } casos[] = {
      {"<a>\r\n<b/>\r\n</a>\r\n", "<a><b/></a>"},
      {"^B02~0001\n^B03~\r020000\r", "^B02~0001^B03~020000"},
      {"\r\n\n\r", ""},
      {"   ", ""},
      {"", ""},
      {"  ^B02 ~ 1 \r\n  ", "^B02 ~ 1"},
      {" \r\n x\ty \r\n ", "x\ty"},
      {"\tx\t", "\tx\t"},  // only blanks are trimmed, as the engine always did
  };
  for (auto& c : casos) {
    std::string t = c.leido;
    detail::unirLineas(t);
    EXPECT_EQ(t, c.texto) << "read: " << c.leido;
  }
  // Long lines, as a large request has them: every run between breaks kept in order.
  std::string grande, esperado;
  for (int i = 0; i < 3000; ++i) {
    std::string linea(997, static_cast<char>('a' + i % 26));
    grande += linea + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    esperado += linea;
  }
  detail::unirLineas(grande);
  EXPECT_EQ(grande, esperado);
}

TEST(Engine, TraceNumberDigitsAreDrawnAnewAndAlwaysTwo) {
  std::set<std::string> vistos;
  for (int i = 0; i < 50; ++i) {
    std::string d = detail::digitosSorteo();
    ASSERT_EQ(d.size(), 2u) << d;
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(d[0])) &&
                std::isdigit(static_cast<unsigned char>(d[1])))
        << d;
    vistos.insert(d);
  }
  EXPECT_GT(vistos.size(), 1u);
}

TEST(Engine, CamposFechaHoraUseTheClockZeroPadded) {
  clock::setFixed(clock::LocalTime{2026, 3, 5, 4, 7, 9, 4});
  std::string campos = detail::camposFechaHora();
  ASSERT_EQ(campos.size(), std::string("^B11~070975^B12~040709^B13~0305").size()) << campos;
  EXPECT_EQ(campos.substr(0, 9), "^B11~0709");
  EXPECT_EQ(campos.substr(11), "^B12~040709^B13~0305");
  clock::setFixed(std::nullopt);
}

TEST(Engine, TheXmlTimeOutAnswerIsOneDocumentWithGeneralAnswer130) {
  std::string r = respuestaTimeOutXml();
  EXPECT_EQ(
      r.rfind("<?xml version='1.0'?><MensajeADESFA><EncabezadoMensaje><Rta><CodRtaGeneral>130"
              "</CodRtaGeneral><Descripcion>Supero el Time Out</Descripcion><Mensaje></Mensaje>",
              0),
      0u);
  EXPECT_NE(r.find("<Financiador><Codigo></Codigo><Cuit></Cuit>"), std::string::npos);
  EXPECT_NE(r.find("</Financiador><Credencial><Numero></Numero>"), std::string::npos);
  EXPECT_TRUE(r.ends_with("<DetalleReceta><Item /></DetalleReceta></MensajeADESFA>"));
}

TEST(Engine, AnEmptyArgumentTextEndsAtOnce) { EXPECT_EQ(inicio(""), Salida::SinArgumentos); }

TEST(Engine, ReversalsGoWhereThePartsPutThem) {
  EXPECT_EQ(destinoReversa("C:\\out\\r1.txt", false, "C:\\rev"), "C:\\out\\Reversa.txt");
  EXPECT_EQ(destinoReversa("/srv/out/r1.txt", false, "/srv/rev"), "/srv/out/Reversa.txt");
  EXPECT_EQ(destinoReversa("/srv/out/r1.txt", true, "/srv/rev"), "/srv/rev\\r1.txt");
  EXPECT_EQ(destinoReversa("r1.txt", false, "/srv/rev"), "Reversa.txt");
}

// ---- the journal's header ----

TEST(Diario, TheHeaderReadsBackWhatWasWrittenAndACutOneIsNoHeader) {
  Cabecera c;
  c.id = "20260305140709-42-abc123";
  c.entrada = "/in/odd%name\nwith break.txt";
  c.salida = "/out/a b.txt";
  c.modo = "R";
  c.reversa = "/out/Reversa.txt";
  c.pid = 42;
  c.inicio = 123456789;
  c.arranque = "e3b0c442-98fc";
  c.dispositivo = 2049;
  c.inodo = 77;
  c.cambio = 1700000000123456789;
  const std::string texto = c.texto();
  Cabecera l;
  ASSERT_TRUE(Cabecera::leer(texto, l));
  EXPECT_EQ(l.texto(), texto);
  EXPECT_EQ(l.entrada, c.entrada);
  EXPECT_EQ(l.cambio, c.cambio);
  // Every cut before the last line break leaves no header (its engine died writing it).
  for (std::size_t n = 0; n < texto.size(); ++n) {
    Cabecera cortada;
    EXPECT_FALSE(Cabecera::leer(texto.substr(0, n), cortada)) << n;
  }
  Cabecera mala;
  EXPECT_FALSE(Cabecera::leer("orva-enCurso 1\nid=x\npid=doce\nfin\n", mala));
}

// ---- waiting for a request to stop changing ----

TEST(Engine, ARequestIsTakenOnceItHasNotChangedForTheWholeSpan) {
  pruebas::Carpeta dir("quieto");
  const std::string ruta = (dir / "a.txt").string();
  using reloj = std::chrono::steady_clock;
  auto medir = [&](auto&& accion) {
    auto t0 = reloj::now();
    accion();
    return reloj::now() - t0;
  };
  // Written a while ago: at once.
  pruebas::escribirArchivo(ruta, "x");
  fs::last_write_time(ruta, fs::last_write_time(ruta) - 5s);
  detail::Quietud q{};
  EXPECT_LT(medir([&] { q = detail::esperarQuieto(ruta, 300ms, 2s); }), 100ms);
  EXPECT_EQ(q, detail::Quietud::Estable);
  // Just written: the rest of the span.
  pruebas::escribirArchivo(ruta, "xy");
  auto espera = medir([&] { q = detail::esperarQuieto(ruta, 300ms, 2s); });
  EXPECT_EQ(q, detail::Quietud::Estable);
  EXPECT_GE(espera, 250ms);
  EXPECT_LT(espera, 1s);
  // Dated in the future (another clock): watched for the whole span.
  fs::last_write_time(ruta, fs::last_write_time(ruta) + 1h);
  espera = medir([&] { q = detail::esperarQuieto(ruta, 300ms, 2s); });
  EXPECT_EQ(q, detail::Quietud::Estable);
  EXPECT_GE(espera, 290ms);
  // Still growing at the limit: left for later.
  std::atomic<bool> seguir{true};
  std::thread escritor([&] {
    while (seguir) {
      std::ofstream(ruta, std::ios::app) << "z";
      std::this_thread::sleep_for(20ms);
    }
  });
  espera = medir([&] { q = detail::esperarQuieto(ruta, 300ms, 800ms); });
  seguir = false;
  escritor.join();
  EXPECT_EQ(q, detail::Quietud::Cambiando);
  EXPECT_GE(espera, 750ms);
  EXPECT_LT(espera, 1500ms);
  fs::remove(ruta);
  EXPECT_EQ(detail::esperarQuieto(ruta, 300ms, 2s), detail::Quietud::Ausente);
}

// ---- the reversal queue ----

TEST(Cola, ReversalsWaitInOrderAndOneEntryIsNeverStoredTwice) {
  pruebas::Carpeta dir("cola");
  ColaReversas cola(dir / "colaReversas");
  bool nueva = false;
  ASSERT_TRUE(cola.guardar("e1", dir / "t1" / "Reversa.txt", "^B02~0001", &nueva).ok());
  EXPECT_TRUE(nueva);
  ASSERT_TRUE(cola.guardar("e2", dir / "t1" / "Reversa.txt", "^B02~0002").ok());
  ASSERT_TRUE(cola.guardar("e3", dir / "t2" / "Reversa.txt", "^B02~0003").ok());
  // The same entry again (its engine died after storing it): nothing more.
  ASSERT_TRUE(cola.guardar("e1", dir / "t1" / "Reversa.txt", "^B02~0001", &nueva).ok());
  EXPECT_FALSE(nueva);

  auto p = cola.pendientes();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].id, "e1");
  EXPECT_EQ(p[1].id, "e2");
  EXPECT_EQ(p[2].id, "e3");
  EXPECT_EQ(p[0].destino, dir / "t1" / "Reversa.txt");
  EXPECT_EQ(pruebas::leerArchivo(p[0].reversa), "^B02~0001\r\n");

  // Its folder is missing: it cannot be put there.
  EXPECT_FALSE(cola.poner(p[0]).ok());
  fs::create_directories(dir / "t1");
  ASSERT_TRUE(cola.poner(p[0]).ok());
  EXPECT_EQ(pruebas::leerArchivo(dir / "t1" / "Reversa.txt"), "^B02~0001\r\n");
  // The next one for the same place never goes over it.
  files::Status s = cola.poner(p[1]);
  EXPECT_EQ(s.errnum(), EEXIST) << s.message();
  EXPECT_EQ(pruebas::leerArchivo(dir / "t1" / "Reversa.txt"), "^B02~0001\r\n");
  // Handed over and gone from the queue, the entry is still known: not stored again.
  ASSERT_TRUE(cola.guardar("e1", dir / "t1" / "Reversa.txt", "^B02~0001", &nueva).ok());
  EXPECT_FALSE(nueva);
  p = cola.pendientes();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].id, "e2");

  // Handed to an engine right here: still listed until the engine takes it.
  ASSERT_TRUE(cola.entregar(p[1]).ok());
  p = cola.pendientes();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(p[1].entregada);
  fs::remove(p[1].reversa);  // the engine moved it into its journal
  EXPECT_EQ(cola.pendientes().size(), 1u);

  // A store cut short (the text without where it goes) is not a reversal yet; storing the
  // same entry again finishes it in its place in the order.
  pruebas::escribirArchivo(dir / "colaReversas" / "00000000000000000001-e9.reversa", "x\r\n");
  EXPECT_EQ(cola.pendientes().size(), 1u);
  ASSERT_TRUE(cola.guardar("e9", dir / "t9" / "Reversa.txt", "^B02~0009", &nueva).ok());
  EXPECT_TRUE(nueva);
  p = cola.pendientes();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].nombre, "00000000000000000001-e9");
  EXPECT_EQ(pruebas::leerArchivo(p[0].reversa), "^B02~0009\r\n");
  fs::remove(p[0].reversa);

  // Marks go after a week.
  cola.limpiar(std::time(nullptr) + 10);
  ASSERT_TRUE(cola.guardar("e1", dir / "t1" / "Reversa.txt", "^B02~0001", &nueva).ok());
  EXPECT_TRUE(nueva);
  for (const auto& e : fs::directory_iterator(dir / "colaReversas")) {
    EXPECT_EQ(e.status().permissions() & fs::perms::others_all, fs::perms::none) << e.path();
  }
}

}  // namespace
}  // namespace orva::engine
