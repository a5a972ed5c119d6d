// Signatures and digests with fixed expected values, the settings table read fail-closed,
// and the subfolders a manifest may name.
#include <gmock/gmock.h>

#include "updater/actualizador.h"
#include "updater/firma.h"
#include "updater/firmador.h"
#include "updater/tests/instalacion.h"

namespace orva::updater::prueba {
namespace {

std::string deHex(std::string_view h) {
  std::string r;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    r += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return r;
}

TEST(Firma, Base64BothWays) {
  using namespace std::string_view_literals;
  struct Caso {
    std::string_view bytes;
    const char* texto;
  } casos[] = {{""sv, ""},        {"f"sv, "Zg=="},        {"fo"sv, "Zm8="},
               {"foo"sv, "Zm9v"}, {"foob"sv, "Zm9vYg=="}, {"\xff\xfe\x00"sv, "//4A"}};
  for (const auto& c : casos) {
    std::string b(c.bytes);
    EXPECT_EQ(firma::aBase64(b), c.texto);
    EXPECT_EQ(firma::deBase64(std::string(" ") + c.texto + "\r\n"), b) << c.texto;
  }
  for (const char* malo : {"Zg=", "Zm9v!", "Zh==", "Z===", "Zm 9v"})
    EXPECT_EQ(firma::deBase64(malo), std::nullopt) << malo;
}

TEST(Firma, Sha256OfKnownTexts) {
  EXPECT_EQ(firma::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(firma::sha256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  fs::path f = fs::temp_directory_path() / ("orva-sha-" + std::to_string(::getpid()));
  escribir(f, std::string(200000, 'a'));
  EXPECT_EQ(firma::sha256Archivo(f), firma::sha256(std::string(200000, 'a')));
  fs::remove(f);
  EXPECT_THROW(firma::sha256Archivo(f), std::runtime_error);
}

// RFC 8032, section 7.1, tests 1 and 2.
TEST(Firma, Ed25519AsPublished) {
  struct Caso {
    const char *privada, *publica, *mensaje, *firma;
  } casos[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf"
       "9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f"
       "11d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const auto& c : casos) {
    std::string privada = deHex(c.privada), publica = deHex(c.publica);
    std::string mensaje = deHex(c.mensaje), esperada = deHex(c.firma);
    EXPECT_EQ(firma::publicaDe(privada), publica);
    EXPECT_EQ(firma::firmar(privada, mensaje), esperada);
    EXPECT_TRUE(firma::verificar(publica, mensaje, esperada));
    std::string otra = esperada;
    otra[10] ^= 1;
    EXPECT_FALSE(firma::verificar(publica, mensaje, otra));
    EXPECT_FALSE(firma::verificar(publica, mensaje + "x", esperada));
    EXPECT_FALSE(firma::verificar(publica.substr(1), mensaje, esperada));
    EXPECT_FALSE(firma::verificar(publica, mensaje, esperada.substr(1)));
    EXPECT_EQ(firma::dePem(firma::aPem(privada)), privada);
  }
  EXPECT_THROW(firma::dePem("-----BEGIN PRIVATE KEY-----\nnada\n-----END PRIVATE KEY-----\n"),
               std::runtime_error);
}

TEST(Firmador, AFolderIsPackedDigestedAndSignedSoTheUpdaterCanCheckIt) {
  fs::path c = fs::temp_directory_path() / ("orva-firmador-" + std::to_string(::getpid()));
  fs::remove_all(c);
  escribir(c / "config.xml", R"(<?xml version="1.0"?>
<m>
  <aplicaciones><app nombre="/aplicaciones/L.tmp" otro="x"><v>1</v></app></aplicaciones>
  <tablas x="1" base="2"><t a="/tablas/p.txt" e="1" d="2"><campos/></t></tablas>
  <ejecutarSiempre><e nombre="limpiar.exe"/></ejecutarSiempre>
</m>
)");
  escribir(c / "aplicaciones" / "L.tmp", "launcher");
  escribir(c / "tablas" / "p.txt", "A1  12\r\n");
  escribir(c / "limpiar.exe", "limpiar");
  auto par = firma::generar();
  EXPECT_THAT(firmador::firmarCarpeta(c, par.privada),
              ::testing::ElementsAre("/aplicaciones/L.tmp", "limpiar.exe", "/tablas/p.txt"));

  std::string m = contenido(c / "config.xml");
  auto sha = [&](const fs::path& p) { return firma::sha256Archivo(p); };
  // After the attributes read by position, layout kept.
  EXPECT_THAT(m, ::testing::HasSubstr("<app nombre=\"/aplicaciones/L.tmp\" otro=\"x\" sha256=\"" +
                                      sha(c / "aplicaciones" / "L.zip") + "\"><v>1</v></app>"));
  EXPECT_THAT(m, ::testing::HasSubstr("<t a=\"/tablas/p.txt\" e=\"1\" d=\"2\" sha256=\"" +
                                      sha(c / "tablas" / "p.zip") + "\">"));
  EXPECT_THAT(m, ::testing::HasSubstr("<e nombre=\"limpiar.exe\" sha256=\"" +
                                      sha(c / "limpiar.zip") + "\"/>"));
  EXPECT_THAT(m, ::testing::StartsWith("<?xml version=\"1.0\"?><m>\n  <aplicaciones>"));
  auto sig = firma::deBase64(contenido(c / "config.xml.sig"));
  ASSERT_TRUE(sig.has_value());
  EXPECT_TRUE(firma::verificar(par.publica, m, *sig));
  EXPECT_TRUE(firmador::verificarCarpeta(c, par.publica).empty());

  // Signing again after a change to an item repacks it; the digest follows.
  escribir(c / "limpiar.exe", "limpiar 2");
  firmador::firmarCarpeta(c, par.privada);
  EXPECT_TRUE(firmador::verificarCarpeta(c, par.publica).empty());
  escribir(c / "limpiar.zip", "cambiado");
  EXPECT_THAT(firmador::verificarCarpeta(c, par.publica),
              ::testing::ElementsAre(::testing::HasSubstr("limpiar.exe: ")));
  EXPECT_THAT(firmador::verificarCarpeta(c, firma::generar().publica),
              ::testing::Contains(::testing::HasSubstr("la firma no corresponde")));

  fs::remove(c / "tablas" / "p.txt");
  fs::remove(c / "tablas" / "p.zip");
  EXPECT_THROW(firmador::firmarCarpeta(c, par.privada), firmador::Error);
  fs::remove_all(c);
}

TEST(Subcarpetas, AManifestNeverLeadsOutOfTheInstallation) {
  const fs::path base = "/opt/orva";
  struct Caso {
    const char* sub;
    bool inicioRelativo;
    const char* resultado;  // nullptr: refused
  } casos[] = {
      {"", true, "/opt/orva"},
      {"\\bin", true, "/opt/orva/bin"},
      {"docs\\", false, "/opt/orva/docs/"},
      {"a/b\\c", false, "/opt/orva/a/b/c"},
      {"..\\x", false, nullptr},
      {"a/../../x", true, nullptr},
      {"\\..", true, nullptr},
      {"/etc", false, nullptr},
      {"\\\\servidor\\share", true, nullptr},
      {"C:\\Windows", true, nullptr},
      {"..", true, nullptr},
  };
  for (const auto& c : casos) {
    if (c.resultado) {
      EXPECT_EQ(bajo(base, c.sub, c.inicioRelativo), fs::path(c.resultado)) << c.sub;
    } else {
      EXPECT_THROW(bajo(base, c.sub, c.inicioRelativo), FallaItem) << c.sub;
    }
  }
}

class Ajustes : public Instalacion {};

TEST_F(Ajustes, TheTableGivesDefaultsAndRangesAndAValueTooLongIsNoDefault) {
  ajustes::Ajustes aj(kClave);
  struct Caso {
    const ajustes::Ajuste& ajuste;
    const char* guardado;  // nullptr: not there
    long entero;
  } casos[] = {
      {ajustes::timeOutEnvio, nullptr, 60},
      {ajustes::timeOutEnvio, "5", 5},
      {ajustes::timeOutEnvio, "0", 60},
      {ajustes::timeOutEnvio, "40000", 60},
      {ajustes::timeOutEnvio, " 30s", 30},
      {ajustes::timeOutEnvio, "x", 60},
      {ajustes::zona, "3", 3},
      {ajustes::zona, "300", 1},
      {ajustes::timeOutTel, nullptr, 60},
  };
  for (const auto& c : casos) {
    if (c.guardado)
      reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, aj.ruta(c.ajuste.clave), c.ajuste.valor,
                          c.guardado);
    EXPECT_EQ(aj.entero(c.ajuste), c.entero)
        << c.ajuste.valor << " = " << (c.guardado ? c.guardado : "(none)");
  }
  // Every setting of the table: its default when the store has none, a number in its range.
  ajustes::Ajustes vacio("SOFTWARE\\ORVA\\NADA");
  for (const ajustes::Ajuste* a : ajustes::kLeidos) {
    if (a->clave == ajustes::Clave::Red) continue;  // written above
    EXPECT_EQ(vacio.texto(*a), a->defecto) << a->valor;
    if (a->tipo == ajustes::Tipo::Entero) {
      long d = ajustes::valorNumero(a->defecto, a->minimo - 1);
      EXPECT_TRUE(d >= a->minimo && d <= a->maximo) << a->valor;
    }
  }
  EXPECT_EQ(aj.texto(ajustes::direccion), ajustes::kDireccionPorDefecto);
  EXPECT_EQ(aj.texto(ajustes::Conexion), "R");
  EXPECT_EQ(aj.leer(kClave, "noExiste"), std::nullopt);
  act("clavePublica", std::string(1300, 'k'));  // longer than the updater reads
  EXPECT_THROW(aj.texto(ajustes::clavePublica), ajustes::ErrorAjustes);
}

}  // namespace
}  // namespace orva::updater::prueba
