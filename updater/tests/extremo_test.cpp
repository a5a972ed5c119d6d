// The program actualizador end to end: real processes against the sandbox update server.
#include "updater/tests/extremo.h"

#include "platform/perfil.h"
#include "platform/version/version.h"
#include "updater/firma.h"
#include "updater/firmador.h"

namespace orva::updater::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

constexpr const char* kSinVerificar =
    "5-3-2026::10:00:00--Actualizaciones sin verificar: falta clavePublica\r\n";

constexpr const char* kManifiesto = R"(<?xml version="1.0"?>
<actualizacion>
  <aplicaciones>
    <app nombre="/aplicaciones/demonio.exe"><v>3</v><reg>false</reg><parar>1</parar><dir></dir></app>
    <app nombre="/aplicaciones/actual.exe"><v>2</v><reg>false</reg><parar>0</parar><dir>\bin</dir></app>
    <app nombre="/aplicaciones/ausente.exe"><v>1</v><reg>false</reg><parar>0</parar><dir></dir></app>
  </aplicaciones>
  <archivosVarios>
    <f nombre="/varios/ayuda.txt"><v>4</v><dir>docs\</dir></f>
  </archivosVarios>
  <ejecutarSiempre>
    <e nombre="/siempre/limpiar.exe"/>
  </ejecutarSiempre>
</actualizacion>
)";

TEST_F(Extremo, FullRunInstallsWhatIsNewerStopsAndRestartsProgramsAndRecordsTheDay) {
  servidor();
  enServidor("config.xml", kManifiesto);
  enServidor("aplicaciones/demonio.exe", "#!/bin/sh\necho iniciado >> \"$PWD/demonio.marca\"\n");
  enServidor("varios/ayuda.txt", "ayuda nueva");
  enServidor("siempre/limpiar.exe", "#!/bin/sh\necho limpio > \"$PWD/limpiar.marca\"\n");
  // ausente.exe is not on the server: its failure is logged and the run goes on.
  version("/aplicaciones/demonio.exe", "2");
  version("/aplicaciones/actual.exe", "2");
  escribir(dir_ / "bin" / "actual", "instalado");
  pid_t viejo = programaCorriendo("demonio");
  pid_t viejoOtro = programaCorriendo("OldDemonio");  // the name ends alike: stopped too
  // Left by copies a crash interrupted: removed.
  escribir(dir_ / "demonio.nuevo", "medio");
  escribir(dir_ / "docs" / ".ayuda.txt.a1b2c3d4e5f6", "medio");

  correr(kConFallas);

  // The stop-and-start program was asked to end (both processes), replaced and started again.
  auto fin = process::waitFor(viejo);
  ASSERT_TRUE(fin.has_value());
  EXPECT_EQ(fin->exitCode, 128 + SIGTERM);
  auto finOtro = process::waitFor(viejoOtro);
  ASSERT_TRUE(finOtro.has_value());
  EXPECT_EQ(finOtro->exitCode, 128 + SIGTERM);
  std::erase(vivos_, viejo);
  std::erase(vivos_, viejoOtro);
  EXPECT_EQ(esperarArchivo(dir_ / "demonio.marca"), "iniciado\n");
  EXPECT_EQ(esperarArchivo(dir_ / "limpiar.marca"), "limpio\n");
  EXPECT_EQ(contenido(dir_ / "docs" / "ayuda.txt"), "ayuda nueva");
  EXPECT_EQ(contenido(dir_ / "bin" / "actual"), "instalado");
  EXPECT_FALSE(fs::exists(dir_ / "demonio.nuevo"));
  EXPECT_FALSE(fs::exists(dir_ / "docs" / ".ayuda.txt.a1b2c3d4e5f6"));

  EXPECT_EQ(version("/aplicaciones/demonio.exe"), "3");
  EXPECT_EQ(version("/varios/ayuda.txt"), "4");
  EXPECT_EQ(version("/aplicaciones/ausente.exe"), "");
  EXPECT_EQ(act("ultimaAct"), "5/3/2026");
  EXPECT_EQ(act("fechaNueva"), "5/3/2026");
  EXPECT_EQ(act("fechaHoy"), "5/3/2026");
  EXPECT_EQ(act("hayActPendiente"), "true") << "ausente.exe is still to come";
  EXPECT_FALSE(fs::exists(dir_ / "downloads"));
  EXPECT_EQ(contenido(dir_ / "debug.tmp"), "Coneccion 60 R\r\nTrue\r\n");

  EXPECT_EQ(log(),
            std::string(kSinVerificar) +
                "5-3-2026::10:00:00--Se actualizo correctamente /aplicaciones/demonio.exe\r\n"
                "5-3-2026::10:00:00--Error 404: Not Found\nComuniquese con Linea de Ayuda"
                " No se pudo actualizar /aplicaciones/ausente.exe\r\n"
                "5-3-2026::10:00:00-- Se actualizo correctamente /varios/ayuda.txt\r\n");
  EXPECT_THAT(
      servidor_->recibidos(),
      ElementsAre("GET /actRemota/archivos.asp?usuario=&password=&archivo=config&aplicacion=",
                  "GET /actRemota/aplicaciones/demonio.zip?usuario=&password=",
                  "GET /actRemota/aplicaciones/ausente.zip?usuario=&password=",
                  "GET /actRemota/varios/ayuda.zip?usuario=&password=",
                  "GET /actRemota/siempre/limpiar.zip?usuario=&password="));

  // Once ausente.exe comes, the next run installs it and clears the pending update.
  enServidor("aplicaciones/ausente.exe", "por fin");
  correr(kCompleta);
  EXPECT_EQ(contenido(dir_ / "ausente"), "por fin");
  EXPECT_EQ(act("hayActPendiente"), "false");
}

TEST_F(Extremo, ACurrentStopAndStartProgramIsNotStoppedButStartedAtTheEnd) {
  servidor();
  enServidor("config.xml", R"(<m><aplicaciones>
    <app nombre="/aplicaciones/demonio.exe"><v>3</v><reg>false</reg><parar>1</parar><dir></dir></app>
  </aplicaciones></m>)");
  version("/aplicaciones/demonio.exe", "3");
  escribir(dir_ / "demonio", "#!/bin/sh\necho iniciado >> \"$PWD/demonio.marca\"\n");
  fs::permissions(dir_ / "demonio", fs::perms::owner_all);
  correr(kCompleta);
  EXPECT_EQ(esperarArchivo(dir_ / "demonio.marca"), "iniciado\n");
  EXPECT_THAT(servidor_->recibidos(), Not(::testing::Contains(HasSubstr("demonio"))));
}

TEST_F(Extremo, OnlyProgramsOfTheInstallationAreStopped) {
  servidor();
  enServidor("config.xml", R"(<m><aplicaciones>
    <app nombre="/aplicaciones/demonio.exe"><v>3</v><reg>false</reg><parar>1</parar><dir></dir></app>
  </aplicaciones></m>)");
  enServidor("aplicaciones/demonio.exe", "#!/bin/sh\nexit 0\n");
  // Same name, another folder (here one the installation does not contain): left alone.
  fs::path ajena = fs::temp_directory_path() / ("orva-ajena-" + std::to_string(::getpid()));
  fs::create_directories(ajena);
  pid_t fuera = programaCorriendo("demonio", ajena);
  pid_t dentro = programaCorriendo("demonio");
  correr(kCompleta);
  auto fin = process::waitFor(dentro);
  ASSERT_TRUE(fin.has_value());
  EXPECT_EQ(fin->exitCode, 128 + SIGTERM);
  std::erase(vivos_, dentro);
  EXPECT_EQ(::kill(fuera, 0), 0) << "a program outside the installation is never signalled";
  fs::remove_all(ajena);
}

TEST_F(Extremo, AProgramStillRunningIsReplacedWithoutDisturbingIt) {
  servidor();
  enServidor("config.xml", R"(<m><aplicaciones>
    <app nombre="/aplicaciones/ocupado.exe"><v>2</v><reg>true</reg><parar>0</parar><dir></dir></app>
  </aplicaciones></m>)");
  enServidor("aplicaciones/ocupado.exe", "version nueva");
  pid_t corriendo = programaCorriendo("ocupado");
  correr(kCompleta);
  EXPECT_EQ(contenido(dir_ / "ocupado"), "version nueva");
  EXPECT_EQ(::kill(corriendo, 0), 0) << "not flagged for stop: left running";
  EXPECT_EQ(version("/aplicaciones/ocupado.exe"), "2");
  EXPECT_EQ(log(),
            std::string(kSinVerificar) +
                "5-3-2026::10:00:00--Se actualizo correctamente /aplicaciones/ocupado.exe\r\n");
}

TEST_F(Extremo, AnyArgumentOnlyChecksAndRecordsThatAnUpdateIsPending) {
  servidor();
  enServidor("config.xml", kManifiesto);
  version("/aplicaciones/demonio.exe", "3");
  version("/aplicaciones/actual.exe", "2");
  version("/aplicaciones/ausente.exe", "1");
  version("/varios/ayuda.txt", "4");

  // Everything current (a missing file does not count here): nothing recorded.
  correr(kCompleta, {"-x"});
  EXPECT_EQ(act("hayActPendiente"), "");
  EXPECT_EQ(act("fechaNueva"), "");

  version("/varios/ayuda.txt", "3");
  correr(kCompleta, {"cualquier", "cosa"});
  EXPECT_EQ(act("hayActPendiente"), "true");
  EXPECT_EQ(act("fechaNueva"), "5/3/2026");
  EXPECT_EQ(act("ultimaAct"), "");
  EXPECT_EQ(version("/varios/ayuda.txt"), "3");
  EXPECT_FALSE(fs::exists(dir_ / "docs"));
  EXPECT_FALSE(fs::exists(dir_ / "downloads"));
  EXPECT_EQ(log(), std::string(kSinVerificar) + kSinVerificar) << "one line a run, nothing else";
  EXPECT_EQ(servidor_->recibidos().size(), 2u) << "only the manifest, twice";
}

TEST_F(Extremo, HelpAndVersionAnswerWithoutChecking) {
  servidor();
  enServidor("config.xml", kManifiesto);
  // Not even another updater at work keeps them from answering.
  auto otro = process::InstanceLock::acquire("actualizador");
  ASSERT_NE(otro, nullptr);
  correr(kCompleta, {"--help"});
  EXPECT_THAT(contenido(dir_ / "actualizador.out"), HasSubstr("Códigos de salida:"));
  EXPECT_THAT(contenido(dir_ / "actualizador.out"), HasSubstr("  1  la corrida terminó con ítems"));
  correr(kCompleta, {"--version"});
  EXPECT_EQ(contenido(dir_ / "actualizador.out"), orva::version::texto("actualizador"));
  EXPECT_TRUE(servidor_->recibidos().empty());
  EXPECT_FALSE(fs::exists(dir_ / "Log" / "Actualizador_Log32026.log"));
}

TEST_F(Extremo, ManifestProblemsAreLoggedAndNothingIsRecorded) {
  servidor();
  correr(kNoSePudo);  // no manifest on the server
  enServidor("config.xml", "<aplicaciones><a nombre=");
  correr(kNoSePudo);
  EXPECT_EQ(log(),
            "5-3-2026::10:00:00--config.xml: Error 404: Not Found\nComuniquese con Linea de "
            "Ayuda\r\n"
            "5-3-2026::10:00:00--El servidor no se encuentra disponible\r\n" +
                std::string(kSinVerificar) + "5-3-2026::10:00:00--El xml esta mal formado\r\n");
  EXPECT_EQ(act("ultimaAct"), "");
  EXPECT_EQ(act("hayActPendiente"), "");
  correr(kNoSePudo, {"x"});
  EXPECT_FALSE(fs::exists(dir_ / "downloads"));
}

TEST_F(Extremo, NoConnectionASecondInstanceOrUnreadableSettingsDoNothing) {
  servidor();
  enServidor("config.xml", kManifiesto);
  red("Conexion", "X");
  correr(kNoSePudo);
  EXPECT_EQ(contenido(dir_ / "debug.tmp"), "Coneccion 60 X\r\nFalse\r\n");
  red("Conexion", "R");
  {
    auto otro = process::InstanceLock::acquire("actualizador");
    ASSERT_NE(otro, nullptr);
    correr(static_cast<int>(Salida::OtraInstancia));
  }
  EXPECT_EQ(log(), "");

  // Without its key (no Actualizador.ini) the updater could keep no record: it does not run.
  fs::remove(dir_ / "Actualizador.ini");
  correr(kNoSePudo);
  EXPECT_THAT(log(), HasSubstr("Actualizador.ini no nombra la clave del actualizador"));
  escribir(dir_ / "Actualizador.ini", std::string("[PathO],") + kClave + "\r\n");

  // A damaged store is not a store without values: the run stops instead of using defaults.
  // (The journal goes too: what it holds would stand in for the damaged pages.)
  fs::remove(dir_ / "registry.db-wal");
  fs::remove(dir_ / "registry.db-shm");
  escribir(dir_ / "registry.db", std::string(8192, 'x'));
  correr(kNoSePudo);
  EXPECT_THAT(log(), ::testing::ContainsRegex("No se pudo leer el ajuste direccion[A-Za-z]* de "
                                              "SOFTWARE.ORVA.APLICACIONES.ACTUALIZADOR.INTERFACE: "
                                              "el almacén de ajustes está dañado\r\n$"));
  EXPECT_TRUE(servidor_->recibidos().empty());
}

TEST_F(Extremo, OnlyHttpsAddressesAreUsed) {
  servidor();
  enServidor("config.xml", kManifiesto);
  std::string http = "http" + servidor_->url().substr(5);
  act("direccion", http);
  correr(kNoSePudo);
  EXPECT_EQ(log(), "5-3-2026::10:00:00--Se rechaza la dirección " + http +
                       "/actRemota: las actualizaciones solo se descargan por https\r\n");
  correr(kNoSePudo, {"x"});
  EXPECT_TRUE(servidor_->recibidos().empty());
  EXPECT_EQ(act("ultimaAct"), "");
}

// A build whose deployment profile names no update server, and no "direccion" set: the
// updater asks nobody for code, says why, and ends as a run that could not go ahead.
TEST_F(Extremo, AnUpdateServerNeverConfiguredIsNeverAsked) {
  if (!perfil::sinConfigurar(despliegue::actualizacionesArchivos)) {
    GTEST_SKIP() << "this build's profile names an update server";
  }
  servidor();
  enServidor("config.xml", kManifiesto);
  reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, kClave, "direccionVerificador", "");
  winreg::HKEY clave = 0;
  ASSERT_EQ(winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, kClave, 0, winreg::KEY_ALL_ACCESS,
                                 &clave),
            winreg::ERROR_SUCCESS);
  winreg::RegDeleteValue(clave, "direccion");
  winreg::RegCloseKey(clave);
  correr(kNoSePudo);
  correr(kNoSePudo, {"x"});
  EXPECT_THAT(log(), HasSubstr("Dirección de actualizaciones sin configurar: " +
                               std::string(despliegue::actualizacionesArchivos)));
  EXPECT_TRUE(servidor_->recibidos().empty());
  EXPECT_EQ(act("ultimaAct"), "");
}

TEST_F(Extremo, ACertificateForAnotherHostNameIsRefused) {
  sandbox::UpdateServerConfig c;
  c.nombreCertificado = "actualizaciones.otro.example";
  servidor(c);  // its certificate is trusted; only the name does not match 127.0.0.1
  enServidor("config.xml", kManifiesto);
  correr(kNoSePudo);
  EXPECT_THAT(log(), HasSubstr("config.xml: Error 60: SSL: no alternative certificate subject "
                               "name matches target host name '127.0.0.1'"));
  EXPECT_TRUE(servidor_->recibidos().empty()) << "refused before any request";
}

TEST_F(Extremo, OneBadItemNeverStopsTheRest) {
  servidor();
  enServidor("config.xml", R"(<m>
  <aplicaciones>
    <app nombre="/aplicaciones/primera.exe"><v>99999</v><reg>false</reg><parar>0</parar><dir></dir></app>
    <app nombre="/aplicaciones/buena.exe"><v>2</v><reg>false</reg><parar>0</parar><dir></dir></app>
    <app nombre="/aplicaciones/afuera.exe"><v>2</v><reg>false</reg><parar>0</parar><dir>\..\..</dir></app>
  </aplicaciones>
  <archivosVarios>
    <f nombre="/varios/escape.txt"><v>1</v><dir>..\fuera\</dir></f>
    <f nombre="/varios/raiz.txt"><v>1</v><dir>/etc/</dir></f>
    <f nombre="/varios/bien.txt"><v>1</v><dir>docs\</dir></f>
  </archivosVarios>
</m>)");
  for (const char* f :
       {"aplicaciones/primera.exe", "aplicaciones/buena.exe", "aplicaciones/afuera.exe",
        "varios/escape.txt", "varios/raiz.txt", "varios/bien.txt"})
    enServidor(f, std::string("contenido de ") + f);

  correr(kConFallas);
  EXPECT_EQ(contenido(dir_ / "buena"), "contenido de aplicaciones/buena.exe");
  EXPECT_EQ(contenido(dir_ / "docs" / "bien.txt"), "contenido de varios/bien.txt");
  EXPECT_FALSE(fs::exists(dir_ / "primera"));
  EXPECT_FALSE(fs::exists(dir_ / "afuera"));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "fuera"));
  EXPECT_EQ(act("hayActPendiente"), "true");
  EXPECT_EQ(log(),
            std::string(kSinVerificar) +
                "5-3-2026::10:00:00--La versión \"99999\" no es un número de 16 bits. No se pudo "
                "actualizar /aplicaciones/primera.exe\r\n"
                "5-3-2026::10:00:00--Se actualizo correctamente /aplicaciones/buena.exe\r\n"
                "5-3-2026::10:00:00--La carpeta \"\\..\\..\" queda fuera de la instalación. No se "
                "pudo actualizar /aplicaciones/afuera.exe\r\n"
                "5-3-2026::10:00:00--La carpeta \"..\\fuera\\\" queda fuera de la instalación. No "
                "se pudo actualizar /varios/escape.txt\r\n"
                "5-3-2026::10:00:00--La carpeta \"/etc/\" queda fuera de la instalación. No se "
                "pudo actualizar /varios/raiz.txt\r\n"
                "5-3-2026::10:00:00-- Se actualizo correctamente /varios/bien.txt\r\n");
  // Refused before anything was fetched.
  EXPECT_THAT(servidor_->recibidos(), Not(::testing::Contains(HasSubstr("primera"))));
  EXPECT_THAT(servidor_->recibidos(), Not(::testing::Contains(HasSubstr("escape"))));
}

TEST_F(Extremo, AStalledDownloadFailsItsItemWithinAFewTimesTimeOutEnvio) {
  sandbox::UpdateServerConfig c;
  c.entregas["/actRemota/aplicaciones/grande.zip"].pararEn = 100000;
  servidor(c);
  enServidor("config.xml", R"(<m><aplicaciones>
    <app nombre="/aplicaciones/grande.exe"><v>1</v><reg>false</reg><parar>0</parar><dir></dir></app>
    <app nombre="/aplicaciones/chica.exe"><v>1</v><reg>false</reg><parar>0</parar><dir></dir></app>
  </aplicaciones></m>)");
  escribir(publicado() / "aplicaciones" / "grande.zip", std::string(400000, 'g'));
  enServidor("aplicaciones/chica.exe", "chica");
  act("timeOutEnvio", "2");
  auto t0 = std::chrono::steady_clock::now();
  correr(kConFallas);
  auto duro = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(duro, 2s);
  EXPECT_LT(duro, 20s);
  EXPECT_THAT(log(), HasSubstr("--Error 28: Operation too slow."));
  EXPECT_THAT(log(), HasSubstr("No se pudo actualizar /aplicaciones/grande.exe\r\n"));
  EXPECT_EQ(contenido(dir_ / "chica"), "chica");
}

TEST_F(Extremo, ADownloadCutAtSixtyPercentResumesThereOnTheNextRun) {
  constexpr std::size_t kTamano = 1000000;
  std::string datos(kTamano, '\0');
  for (std::size_t i = 0; i < datos.size(); ++i) datos[i] = static_cast<char>(i * 7 + (i >> 9));
  enServidor("aplicaciones/grande.exe", datos);
  // The archive the server sends, as it is, so its size is known.
  std::string zip = sandbox::empaquetar(publicado() / "aplicaciones" / "grande.exe", "grande.exe");
  escribir(publicado() / "aplicaciones" / "grande.zip", zip);
  enServidor("config.xml", R"(<m><aplicaciones>
    <app nombre="/aplicaciones/grande.exe"><v>7</v><reg>false</reg><parar>0</parar><dir></dir></app>
  </aplicaciones></m>)");
  sandbox::UpdateServerConfig c;
  c.entregas["/actRemota/aplicaciones/grande.zip"].cortarEn = zip.size() * 6 / 10;
  servidor(c);

  correr(kConFallas);
  EXPECT_THAT(log(), HasSubstr("Error 18: transfer closed with"));
  EXPECT_FALSE(fs::exists(dir_ / "grande"));
  ASSERT_TRUE(fs::exists(dir_ / "parciales"));
  std::vector<fs::path> parciales;
  for (const auto& e : fs::directory_iterator(dir_ / "parciales")) parciales.push_back(e.path());
  ASSERT_EQ(parciales.size(), 1u);
  EXPECT_EQ(fs::file_size(parciales[0]), zip.size() * 6 / 10) << "kept outside downloads";

  correr(kCompleta);
  EXPECT_TRUE(contenido(dir_ / "grande") == datos);
  EXPECT_EQ(version("/aplicaciones/grande.exe"), "7");
  EXPECT_FALSE(fs::exists(dir_ / "parciales"));
  auto r = servidor_->recibidos();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1], "GET /actRemota/aplicaciones/grande.zip?usuario=&password=");
  EXPECT_EQ(r[3], "GET /actRemota/aplicaciones/grande.zip?usuario=&password= Range: bytes=" +
                      std::to_string(zip.size() * 6 / 10) + "-");
}

// ---- Signed folders ----

constexpr const char* kFirmado = R"(<?xml version="1.0"?>
<actualizacion>
  <aplicaciones>
    <app nombre="/aplicaciones/demonio.exe"><v>3</v><reg>false</reg><parar>0</parar><dir></dir></app>
  </aplicaciones>
  <archivosVarios>
    <f nombre="/varios/ayuda.txt"><v>4</v><dir>docs\</dir></f>
  </archivosVarios>
</actualizacion>
)";

// What is done to the published folder once signed, and what the run must come to.
struct Alteracion {
  const char* nombre;
  std::function<void(const fs::path& carpeta, const fs::path& privada)> alterar;
  int salida;
  bool demonio, ayuda;  // installed or not
  const char* log;      // a line the log must hold
};

class Firmado : public Extremo, public ::testing::WithParamInterface<Alteracion> {
 protected:
  void SetUp() override {
    Extremo::SetUp();
    servidor();
    enServidor("config.xml", kFirmado);
    enServidor("aplicaciones/demonio.exe", "demonio firmado");
    enServidor("varios/ayuda.txt", "ayuda firmada");
    claves();
    EXPECT_EQ(firmar({"firmar", (dir_ / "privada.pem").string(), publicado().string()}),
              "firmado /aplicaciones/demonio.exe\nfirmado /varios/ayuda.txt\nfirmado config.xml\n");
  }
};

// The manifest re-signed with the folder's key after a change.
void refirmar(const fs::path& carpeta, const fs::path& privada, const std::string& manifiesto) {
  escribir(carpeta / "config.xml", manifiesto);
  std::string clave = firmador::leerClavePrivada(privada);
  escribir(carpeta / "config.xml.sig", firma::aBase64(firma::firmar(clave, manifiesto)) + "\n");
}

TEST_P(Firmado, TheRunTrustsOnlyWhatTheNetworkSigned) {
  const Alteracion& a = GetParam();
  a.alterar(publicado(), dir_ / "privada.pem");
  correr(a.salida);
  EXPECT_EQ(contenido(dir_ / "demonio"), a.demonio ? "demonio firmado" : "");
  EXPECT_EQ(contenido(dir_ / "docs" / "ayuda.txt"), a.ayuda ? "ayuda firmada" : "");
  EXPECT_THAT(log(), HasSubstr(a.log));
  EXPECT_THAT(log(), Not(HasSubstr("sin verificar")));
  if (!a.demonio && !a.ayuda) {
    EXPECT_EQ(act("ultimaAct"), "") << "nothing recorded";
  }
  EXPECT_THAT(servidor_->recibidos(),
              ::testing::Contains("GET /actRemota/archivos.asp?usuario=&password="
                                  "&archivo=config.xml.sig&aplicacion="));
}

INSTANTIATE_TEST_SUITE_P(
    Carpetas, Firmado,
    ::testing::Values(
        Alteracion{"Intacta", [](const fs::path&, const fs::path&) {}, kCompleta, true, true,
                   "Se actualizo correctamente /aplicaciones/demonio.exe"},
        Alteracion{"UnByteDelManifiesto",
                   [](const fs::path& c, const fs::path&) {
                     std::string m = contenido(c / "config.xml");
                     m[m.find("<v>3</v>") + 3] = '4';
                     escribir(c / "config.xml", m);
                   },
                   kNoSePudo, false, false,
                   "Firma inválida: la firma no corresponde a config.xml\r\n"},
        Alteracion{
            "FirmaDeOtraClave",
            [](const fs::path& c, const fs::path&) {
              auto otra = firma::generar();
              escribir(c / "config.xml.sig",
                       firma::aBase64(firma::firmar(otra.privada, contenido(c / "config.xml"))));
            },
            kNoSePudo, false, false, "Firma inválida: la firma no corresponde a config.xml\r\n"},
        Alteracion{"SinFirma",
                   [](const fs::path& c, const fs::path&) { fs::remove(c / "config.xml.sig"); },
                   kNoSePudo, false, false,
                   "Firma inválida: no se pudo obtener config.xml.sig: Error 404: Not Found"},
        Alteracion{"FirmaQueNoEsBase64",
                   [](const fs::path& c, const fs::path&) {
                     escribir(c / "config.xml.sig", "no es una firma");
                   },
                   kNoSePudo, false, false,
                   "Firma inválida: config.xml.sig no es una firma Ed25519 en base64"},
        Alteracion{"ArchivoCambiado",
                   [](const fs::path& c, const fs::path&) {
                     escribir(c / "aplicaciones" / "demonio.zip",
                              sandbox::empaquetar(c / "varios" / "ayuda.txt", "demonio.exe"));
                   },
                   kConFallas, false, true,
                   "El archivo descargado no coincide con su sha256 (se esperaba "},
        Alteracion{"SinSha256",
                   [](const fs::path& c, const fs::path& privada) {
                     std::string m = contenido(c / "config.xml");
                     auto p = m.find(" sha256=", m.find("demonio.exe"));
                     m.erase(p, 8 + 66);
                     refirmar(c, privada, m);
                   },
                   kConFallas, false, true,
                   "Falta el atributo sha256 del ítem en el manifiesto firmado. No se pudo "
                   "actualizar /aplicaciones/demonio.exe"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(Extremo, OrvaFirmarChecksAFolderAsTheUpdaterWill) {
  enServidor("config.xml", kFirmado);
  enServidor("aplicaciones/demonio.exe", "demonio");
  enServidor("varios/ayuda.txt", "ayuda");
  claves();
  firmar({"firmar", (dir_ / "privada.pem").string(), publicado().string()});
  std::string publica = act("clavePublica");
  EXPECT_EQ(firmar({"verificar", publica, publicado().string()}),
            "verificada " + publicado().string() + "\n");
  escribir(publicado() / "varios" / "ayuda.zip", "otra cosa");
  firmar({"verificar", publica, publicado().string()}, 1);
  EXPECT_THAT(contenido(dir_ / "firmar.err"),
              HasSubstr("/varios/ayuda.txt: " + (publicado() / "varios" / "ayuda.zip").string() +
                        " no coincide con su sha256"));
  // A key file is never replaced, and the private key stays its owner's.
  firmar({"clave", (dir_ / "privada.pem").string()}, 1);
  EXPECT_EQ(fs::status(dir_ / "privada.pem").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  firmar({}, 2);
}

}  // namespace
}  // namespace orva::updater::prueba
