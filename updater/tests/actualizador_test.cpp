// The updater's steps in-process: names, version records, the connection, downloads.
#include <gmock/gmock.h>
#include <pugixml.hpp>

#include <signal.h>

#include <thread>

#include "common/components.h"
#include "common/crypt/crypt.h"
#include "dialbox/icaller.h"
#include "platform/process/process.h"
#include "updater/actualizador.h"
#include "updater/tests/instalacion.h"
#include "webpost/webpost.h"

namespace orva::updater::prueba {
namespace {

using ::testing::_;
using ::testing::Return;

TEST(Nombres, ManifestNamesGiveTheLocalNamesAndNumbers) {
  struct Caso {
    const char* nombre;
    const char* tramo;
    const char* local;
  } casos[] = {
      {"/aplicaciones/Launcher.tmp", "Launcher.tmp", "Launcher.exe"},
      {"aplicaciones/tmpTool.tmp", "tmpTool.tmp", "exeTool.exe"},
      {"config.xml", "config.xml", "config.xml"},
      {"/tablas/tmp.dat", "tmp.dat", "tmp.dat"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ultimoTramo(c.nombre), c.tramo) << c.nombre;
    EXPECT_EQ(nombreLocal(c.nombre), c.local) << c.nombre;
  }
  // valorVersion skips leading blanks and stops at the first non-digit, so " 12abc" gives 12 and
  // "x" gives 0. It throws FallaItem outside the 16-bit range: 32767 passes, while 99999 and
  // -32769 fail.
  EXPECT_EQ(valorVersion(" 12abc"), 12);
  EXPECT_EQ(valorVersion("x"), 0);
  EXPECT_EQ(valorVersion("-3"), -3);
  EXPECT_EQ(valorVersion("32767"), 32767);
  EXPECT_THROW(valorVersion("99999"), FallaItem);
  EXPECT_THROW(valorVersion("-32769"), FallaItem);
  // valorNumero reads the leading number the same way, but falls back to the given default (60)
  // when no digits come first. valorVersion gives 0 instead.
  EXPECT_EQ(ajustes::valorNumero(" 30s", 60), 30);
  EXPECT_EQ(ajustes::valorNumero("", 60), 60);
  EXPECT_EQ(ajustes::valorNumero("abc", 60), 60);
}

// The same temporary file is rewritten for each case. A per-process name keeps parallel runs of
// this test from sharing it.
TEST(Nombres, TheUpdaterKeyIsTheFieldAfterPathO) {
  fs::path ini = fs::temp_directory_path() / ("orva-ini-" + std::to_string(::getpid()));
  struct Caso {
    const char* texto;
    const char* clave;
  } casos[] = {
      {"[General],x\r\n[PathO],SOFTWARE\\ORVA\\A\\B\r\n", "SOFTWARE\\ORVA\\A\\B"},
      {"[PathO]\nSOFTWARE\\ORVA\\C,otro", "SOFTWARE\\ORVA\\C"},
      {"[PathO]x,SOFTWARE\\ORVA\\D", "SOFTWARE\\ORVA\\D"},  // seven characters decide
      {"[Path],SOFTWARE\\ORVA\\E", ""},
      {"[PathO]", ""},
  };
  // Only the seven characters "[PathO]" mark the key, so "[Path]" yields nothing. A marker with no
  // field after it also gives an empty key.
  for (const auto& c : casos) {
    escribir(ini, c.texto);
    EXPECT_EQ(leerRutaRegistro(ini), c.clave) << c.texto;
  }
  // A missing file gives an empty key rather than an error.
  fs::remove(ini);
  EXPECT_EQ(leerRutaRegistro(ini), "");
}

// Each test gets a fresh Actualizador over the installation directory prepared by Instalacion.
class Pasos : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    act_ = std::make_unique<Actualizador>(dir_, kClave);
  }
  // Drops the component factories and the webpost test destination a test may have set. Without
  // this, a fake dialer or port would carry over into the next test.
  void TearDown() override {
    components::quitar(dialbox::kProgId);
    components::quitar(webpost::kProgId);
    webpost::soloPruebas::fijar(std::nullopt);
    Instalacion::TearDown();
  }
  std::unique_ptr<Actualizador> act_;
};

// Any record that is absent, blank, or not a number counts as out of date. A recorded version
// equal to or above the manifest's does not, and blanks around the number are ignored (" 5 "
// matches 5).
TEST_F(Pasos, RecordedVersionsDecideWhatIsOutOfDate) {
  struct Caso {
    const char* registrada;  // nullptr: no record
    int manifiesto;
    bool necesita;
  } casos[] = {
      {nullptr, 1, true}, {"", 1, true},  {"   ", 1, true},  {"5", 5, false},
      {"7", 5, false},    {"4", 5, true}, {" 5 ", 5, false}, {"cinco", 5, true},
  };
  int i = 0;
  for (const auto& c : casos) {
    // Each case gets its own item name, so no case sees the record written by an earlier one.
    std::string item = "/aplicaciones/item" + std::to_string(i++) + ".exe";
    if (c.registrada) version(item, c.registrada);
    EXPECT_EQ(act_->necesitaActualizar(item, static_cast<std::int16_t>(c.manifiesto)), c.necesita)
        << (c.registrada ? c.registrada : "(none)") << " vs " << c.manifiesto;
  }
  // guardarVersion writes the number as text ("12"). The lookup after it finds the record under an
  // upper-case name.
  act_->guardarVersion("/aplicaciones/Nuevo.tmp", 12);
  EXPECT_EQ(version("/aplicaciones/Nuevo.tmp"), "12");
  EXPECT_FALSE(act_->necesitaActualizar("/APLICACIONES/NUEVO.TMP", 12)) << "names ignore case";
}

class MarcadorFalso : public dialbox::ICaller {
 public:
  MOCK_METHOD(void, Status, (std::int32_t&, std::int32_t&), (override));
  MOCK_METHOD(bool, Conectado, (), (override));
  MOCK_METHOD(void, Colgar, (), (override));
  MOCK_METHOD(bool, ConectoControl, (), (override));
  MOCK_METHOD(std::int32_t, ConectadoConHandle, (), (override));
  MOCK_METHOD(std::string, ConectadoConEntry, (), (override));
  MOCK_METHOD(bool, DialInternet, (const std::string&, std::uint8_t), (override));
  MOCK_METHOD(bool, DialAutomatico,
              (std::uint8_t, const std::string&, const std::string&, const std::string&),
              (override));
  MOCK_METHOD(std::string, Version, (), (override));
  MOCK_METHOD(void, Version, (const std::string&), (override));
  MOCK_METHOD(std::int16_t, TimeOut, (), (override));
  MOCK_METHOD(void, TimeOut, (std::int16_t), (override));
  MOCK_METHOD(std::int32_t, PhoneBookEntries, (), (override));
  MOCK_METHOD(std::string, PhoneBookEntry, (std::int16_t), (override));
  MOCK_METHOD(bool, Cartel, (), (override));
  MOCK_METHOD(void, Cartel, (bool), (override));
  MOCK_METHOD(std::string, Mensaje, (), (override));
  MOCK_METHOD(void, Mensaje, (const std::string&), (override));
  MOCK_METHOD(std::int16_t, timeOutMinFtp, (), (override));
  MOCK_METHOD(void, timeOutMinFtp, (std::int16_t), (override));
};

// The factory counts creations, so the test can prove that no connection type here builds a
// dialer.
TEST_F(Pasos, PermanentLinksNeedNoDialAndUnknownTypesFail) {
  int creados = 0;
  components::registrar<dialbox::ICaller>(dialbox::kProgId, [&] {
    ++creados;
    return std::make_shared<MarcadorFalso>();
  });
  struct Caso {
    const char* conexion;  // nullptr: not set
    bool resultado;
    const char* traza;
  } casos[] = {
      {nullptr, true, "Coneccion 60 R\r\nTrue\r\n"},
      {"C", true, "Coneccion 60 C\r\nTrue\r\n"},
      {"A", true, "Coneccion 60 A\r\nTrue\r\n"},
      {"X", false, "Coneccion 60 X\r\nFalse\r\n"},
  };
  // The trace file is removed before each call, so each comparison sees only that call's lines.
  // With no "Conexion" set the type is R, and the trace shows 60 as the timeout. An unknown type
  // such as X returns false.
  for (const auto& c : casos) {
    if (c.conexion) red("Conexion", c.conexion);
    fs::remove(dir_ / "debug.tmp");
    EXPECT_EQ(act_->establecerConexion(), c.resultado) << (c.conexion ? c.conexion : "(none)");
    EXPECT_EQ(contenido(dir_ / "debug.tmp"), c.traza);
  }
  EXPECT_EQ(creados, 0);
}

// "Conexion" D dials with DialAutomatico.
TEST_F(Pasos, DialUpLinksDialOnlyWhenNotConnectedAndHangUpWhenConfigured) {
  auto m = std::make_shared<::testing::NiceMock<MarcadorFalso>>();
  components::registrar<dialbox::ICaller>(dialbox::kProgId, [&] { return m; });
  red("Conexion", "D");
  // The trace shows timeOutEnvio (30), while timeOutTel (45) is handed to the dialer's TimeOut.
  red("timeOutEnvio", "30");
  red("timeOutTel", "45");
  red("zona", "3");
  red("Usuario", "usr");
  // The password is stored encrypted. The dialer must receive the decrypted "secreto", with zona
  // "3" passed as the number 3.
  red("Password", crypt::cifrarClave("secreto"));
  red("prefijo", "0");
  red("colgar", "true");
  EXPECT_CALL(*m, Conectado()).WillOnce(Return(false));
  EXPECT_CALL(*m, TimeOut(std::int16_t{45}));
  EXPECT_CALL(*m, DialAutomatico(3, "usr", "secreto", "0")).WillOnce(Return(true));
  // Colgar must have happened by the time cortarConexion returns, because "colgar" is "true".
  EXPECT_CALL(*m, Colgar());
  EXPECT_TRUE(act_->establecerConexion());
  // The trace holds the timeout and type line, followed by three result lines for this dial-up
  // case.
  EXPECT_EQ(contenido(dir_ / "debug.tmp"), "Coneccion 30 D\r\nFalse\r\nTrue\r\nTrue\r\n");
  act_->cortarConexion();
  ::testing::Mock::VerifyAndClearExpectations(m.get());

  // Already connected through an entry: no dial; "colgar" false: no hang-up.
  red("Conexion", "I");
  red("colgar", "false");
  // Conectado answering true means no dial is placed.
  EXPECT_CALL(*m, Conectado()).WillOnce(Return(true));
  EXPECT_CALL(*m, DialInternet(_, _)).Times(0);
  EXPECT_CALL(*m, Colgar()).Times(0);
  EXPECT_TRUE(act_->establecerConexion());
  act_->cortarConexion();
  ::testing::Mock::VerifyAndClearExpectations(m.get());

  // A failed dial through the entry, two retries.
  red("Entry", "Mi ISP");
  // A named entry is dialled with DialInternet, with the entry name and 2 retries.
  red("colgar", "true");
  EXPECT_CALL(*m, Conectado()).WillOnce(Return(false));
  EXPECT_CALL(*m, DialInternet("Mi ISP", 2)).WillOnce(Return(false));
  // When the dial fails, nothing is hung up even though "colgar" is "true".
  EXPECT_CALL(*m, Colgar()).Times(0);
  EXPECT_FALSE(act_->establecerConexion());
  act_->cortarConexion();
}

// Each item is asked for as a .zip under /actRemota, so the 500 is keyed on Roto.zip although
// Roto.exe is requested.
TEST_F(Pasos, DownloadFailuresLeaveTheirTextInUltimoError) {
  sandbox::UpdateServerConfig c;
  c.fallas["/actRemota/aplicaciones/Roto.zip"] = 500;
  servidor(c);
  fs::create_directories(dir_ / "downloads");
  enServidor("aplicaciones/Malo.zip", "esto no es un zip");
  auto* a = act_->archivos();

  EXPECT_FALSE(act_->bajarArchivo("/aplicaciones/Roto.exe", "/aplicaciones/Roto.exe"));
  EXPECT_EQ(a->ultimoError(), "Error 500: Internal Server Error\nComuniquese con Linea de Ayuda");
  // An item absent from the server yields the 404 text, with the same help line as the 500.
  EXPECT_FALSE(act_->bajarArchivo("/aplicaciones/Falta.exe", "/aplicaciones/Falta.exe"));
  EXPECT_EQ(a->ultimoError(), "Error 404: Not Found\nComuniquese con Linea de Ayuda");
  // A body that is not a zip archive fails at extraction, not at the transfer.
  EXPECT_FALSE(act_->bajarArchivo("/aplicaciones/Malo.exe", "/aplicaciones/Malo.exe"));
  EXPECT_EQ(a->ultimoError(), "Error en proceso ZIP");
  // A name with no extension fails with error number 5. The view's label still shows the item that
  // was being processed.
  EXPECT_FALSE(act_->bajarArchivo("/aplicaciones/sinpunto", "sinpunto"));
  EXPECT_EQ(a->ultimoError(),
            "error number: 5\r\nerror discription: Invalid procedure call or argument");
  EXPECT_EQ(a->vista().lblProcesar, "Procesando /aplicaciones/sinpunto");
}

// Credentials are URL-encoded: the space becomes %20 and the & becomes %26.
TEST_F(Pasos, RequestsCarryTheCredentialsByEitherAddress) {
  sandbox::UpdateServerConfig c;
  c.usuario = "cli 1";
  c.password = "a&b";
  servidor(c);
  act("Usuario", "cli 1");
  act("Password", "a&b");
  act("aplicacionServer", "integrado");
  enServidor("config.xml", "<m/>");
  enServidor("aplicaciones/Prog.exe", "nuevo");
  fs::create_directories(dir_ / "downloads");

  // config.xml goes through archivos.asp, with its extension dropped in "archivo=config" and the
  // "aplicacionServer" value as "aplicacion". Files under aplicaciones are fetched directly as
  // .zip.
  EXPECT_TRUE(act_->bajarArchivo("config.xml", "config.xml")) << act_->archivos()->ultimoError();
  EXPECT_EQ(contenido(dir_ / "downloads/config.xml"), "<m/>");
  EXPECT_TRUE(act_->bajarArchivo("/aplicaciones/Prog.exe", "/aplicaciones/Prog.exe"));
  // The extracted file lands in downloads under its last path segment.
  EXPECT_EQ(contenido(dir_ / "downloads/Prog.exe"), "nuevo");
  EXPECT_THAT(servidor_->recibidos(),
              ::testing::ElementsAre(
                  "GET "
                  "/actRemota/"
                  "archivos.asp?usuario=cli%201&password=a%26b&archivo=config&aplicacion=integrado",
                  "GET /actRemota/aplicaciones/Prog.zip?usuario=cli%201&password=a%26b"));
}

TEST_F(Pasos, WithUsoProxyTheDownloadGoesThroughWebpost) {
  servidor();
  webpost::registrarComponente();
  // The test seam points webpost at the sandbox server's port and certificate.
  webpost::soloPruebas::fijar(
      webpost::soloPruebas::Destino{servidor_->port(), dir_ / "cert.pem", {}});
  // Webpost always speaks to port 443 of the host: the test seam moves it to the server's.
  act("direccion", "https://127.0.0.1");
  act("UsoProxy", "true");
  enServidor("aplicaciones/Prog.exe", "por webpost");
  fs::create_directories(dir_ / "downloads");
  EXPECT_TRUE(act_->bajarArchivo("/aplicaciones/Prog.exe", "/aplicaciones/Prog.exe"))
      << act_->archivos()->ultimoError();
  // With no Usuario or Password set, the request carries both parameters empty.
  EXPECT_EQ(contenido(dir_ / "downloads/Prog.exe"), "por webpost");
  // Only webpost reaches it: the address names no port, and the direct path would go to 443.
  EXPECT_THAT(servidor_->recibidos(),
              ::testing::ElementsAre("GET /actRemota/aplicaciones/Prog.zip?usuario=&password="));
}

// /bin/sh is copied under a known name so matarProceso can find it by that name. The copy ignores
// TERM, so only a forced kill ends it.
TEST_F(Pasos, AProgramThatWillNotEndWhenAskedIsStoppedAFewSecondsLater) {
  fs::copy_file("/bin/sh", dir_ / "terco");
  process::StartOptions o;
  o.argv = {
      (dir_ / "terco").string(), "-c",
      "trap '' TERM; echo listo > " + (dir_ / "marca").string() + "; while sleep 1; do :; done"};
  auto r = process::start(o);
  ASSERT_TRUE(r.started) << r.error;
  // Waits up to 2 seconds (200 × 10 ms) for the marker. It is written after the trap is installed,
  // so the kill is only tried once TERM is already ignored.
  for (int i = 0; i < 200 && contenido(dir_ / "marca").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(contenido(dir_ / "marca"), "listo\n");
  auto t0 = std::chrono::steady_clock::now();
  // The name is matched though it is given in upper case. The return value 1 counts the processes
  // found.
  EXPECT_EQ(matarProceso("TERCO", dir_), 1);
  // At least four seconds pass between asking the process to end and forcing it.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
  auto fin = process::waitFor(r.pid);
  ASSERT_TRUE(fin.has_value());
  // waitFor reports a death by signal as 128 plus the signal number.
  EXPECT_EQ(fin->exitCode, 128 + SIGKILL);
}

// Form_Load fills the client version label with a three-part number.
TEST_F(Pasos, TheFormCannotBeClosedAndTheAnimationAlternates) {
  act_->Form_Load("");
  EXPECT_THAT(act_->lblVersionCliente,
              ::testing::MatchesRegex("Version Cliente :[0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_TRUE(act_->Form_Unload());
  auto* a = act_->archivos();
  // The timer runs at 500 ms while waiting and drops to 0 once it is stopped.
  a->iniciaTimer();
  EXPECT_EQ(a->vista().intervaloTimer, 500);
  Vista antes = a->vista();
  // Each tick changes both animation frames, so they alternate.
  a->tick();
  EXPECT_NE(a->vista().CuadroEspera[0], antes.CuadroEspera[0]);
  EXPECT_NE(a->vista().CuadroEspera[1], antes.CuadroEspera[1]);
  a->finalizarTimer();
  EXPECT_EQ(a->vista().intervaloTimer, 0);
  // 999 is replaced by 5000 while 1500 is kept as given, so values that low are not accepted.
  a->timeOutMinFtp(999);
  EXPECT_EQ(a->timeOutMinFtp(), 5000);
  a->timeOutMinFtp(1500);
  EXPECT_EQ(a->timeOutMinFtp(), 1500);
}

}  // namespace
}  // namespace orva::updater::prueba
