// orva-trx as scripts run it: the real program against the sandbox transaction endpoint, its
// exit code, what it prints and where.
#include <gtest/gtest.h>

#include <fstream>

#include "common/registry.h"
#include "sandbox/transactions/transactions.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"
#include "testing/servidor.h"

namespace orva::trx {
namespace {

// The exact answer text compared with standard output for a run that got a reply; only the printed
// "\n" is added.
constexpr const char* kAprobada = "^TMSG~210^B02~0001^B11~000042^B39~00^T22~APROBADA^";
// The text the connection control prints when no answer came; both the time-out case and the
// refused case expect it.
constexpr const char* kTimeOut = "^B39~133^T22~Supero el time out ^";

class OrvaTrx : public ::testing::Test {
 protected:
  // Proxy variables are removed from the installation's environment so the tool connects directly
  // to the local server. A server that fails to start stops the test.
  void SetUp() override {
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"})
      inst_.variable(v, std::nullopt);
    ASSERT_TRUE(servidor_.start()) << servidor_.error();
    pruebas::escribirArchivo(inst_ / "mensaje.txt", "^B02~0001^B11~000042\r\n^TMSG~200\r\n");
  }

  // Runs orva-trx with args (its message on standard input when entrada is given).
  pruebas::Corrida correr(std::vector<std::string> args, const std::string& entrada = {}) {
    args.insert(args.begin(), pruebas::programa("orva-trx").string());
    pruebas::Orden orden{.argv = args, .entorno = inst_.entorno()};
    if (!entrada.empty()) {
      pruebas::escribirArchivo(inst_ / "stdin.txt", entrada);
      // The input is redirected by the shell. The script's $0 is the program path and "$@" the
      // rest, so arguments reach the program without shell re-quoting. An empty entrada skips this
      // path.
      orden.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"$ENTRADA\""};
      orden.argv.insert(orden.argv.end(), args.begin(), args.end());
      orden.entorno.push_back("ENTRADA=" + (inst_ / "stdin.txt").string());
    }
    return pruebas::ejecutar(orden);
  }
  std::string url(const std::string& ruta = "/trx") const { return servidor_.httpUrl() + ruta; }

  pruebas::Instalacion inst_{"orva-trx"};
  sandbox::transactions::TransactionServer servidor_{sandbox::ServerConfig{}};
};

// Cases run one after another, each in a fresh process, against one server that keeps every
// request it receives.
TEST_F(OrvaTrx, ExitCodeTellsHowTheTransactionEnded) {
  pruebas::PuertoCerrado cerrado;
  const std::string archivo = (inst_ / "mensaje.txt").string();
  struct Caso {
    const char* nombre;
    std::vector<std::string> args;
    std::string entrada;
    int codigo;
    std::string salida;   // standard output, exactly
    std::string errores;  // the start of standard error
  } casos[] = {
      {"answer_from_a_file", {url(), archivo}, "", 0, std::string(kAprobada) + "\n", ""},
      {"answer_from_stdin",
       {"--timeout", "5", url()},
       "^B02~0001^B11~000042^TMSG~200\n",
       0,
       std::string(kAprobada) + "\n",
       ""},
      {"no_answer_in_time",
       {"--timeout", "1", url(), "-"},
       "^B02~0001^SBX~delay=3000",
       1,
       std::string(kTimeOut) + "\n",
       "orva-trx: sin respuesta: timeout: "},
      {"nobody_listening",
       {"--timeout", "2", "http://127.0.0.1:" + std::to_string(cerrado.puerto()) + "/trx", archivo},
       "",
       1,
       std::string(kTimeOut) + "\n",
       "orva-trx: sin respuesta: refused: "},
      {"short_answer_of_kind_hl7",
       {"--kind", "hl7", url(), "-"},
       "^SBX~corta",
       1,
       "^B39~135^\n",
       "orva-trx: sin respuesta: "},
      {"unusable_address", {"gopher+x://127.0.0.1/trx", archivo}, "", 2, "", "orva-trx: error: "},
      {"missing_file",
       {url(), (inst_ / "no-esta.txt").string()},
       "",
       4,
       "",
       "orva-trx: error: " + (inst_ / "no-esta.txt").string() + ": no se puede leer"},
      {"empty_message", {url()}, "\r\n", 4, "", "orva-trx: error: la entrada estándar: "},
      {"no_url", {}, "", 3, "", "uso: orva-trx"},
      {"bad_timeout", {"--timeout", "0", url()}, "", 3, "", "orva-trx: error: --timeout: "},
      {"unknown_option", {"--proxy", url()}, "", 3, "", "orva-trx: error: opción desconocida"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const pruebas::Corrida r = correr(c.args, c.entrada);
    // ASSERT, because the other fields mean nothing when the process never started.
    ASSERT_TRUE(r.inicio) << r.error;
    EXPECT_EQ(r.codigo, c.codigo) << r.errores;
    EXPECT_EQ(r.salida, c.salida);
    // A prefix check. An empty expected prefix, as in the successful cases, accepts any standard
    // error.
    EXPECT_EQ(r.errores.rfind(c.errores, 0), 0u) << r.errores;
  }
  // The file's lines were joined as the engine joins a request's.
  EXPECT_EQ(servidor_.recibidos().at(0).cuerpo, "  ^B02~0001^B11~000042^TMSG~200");
}

// With no --timeout, the setting's one second must end the run well before the 3000 in the
// request, under 2.5 s.
TEST_F(OrvaTrx, TheWaitComesFromTheSettingsUnlessGiven) {
  Registry(bufferRegistro::conexiones).grabar("INTERFACE", "TimeOutConection", "1");
  const auto t0 = std::chrono::steady_clock::now();
  const pruebas::Corrida r = correr({url(), "-"}, "^B02~0001^SBX~delay=3000");
  EXPECT_EQ(r.codigo, 1) << r.errores;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));

  // A value the setting cannot hold is no wait at all: nothing is sent.
  Registry(bufferRegistro::conexiones).grabar("INTERFACE", "TimeOutConection", "muchos");
  const pruebas::Corrida mal = correr({url(), "-"}, "^B02~0001");
  // A non-numeric setting is exit 2, Fallo, not a usage error, and the message names the setting.
  EXPECT_EQ(mal.codigo, 2);
  EXPECT_NE(mal.errores.find("TimeOutConection"), std::string::npos) << mal.errores;
}

TEST_F(OrvaTrx, HelpAndVersion) {
  const pruebas::Corrida ayuda = correr({"--help"});
  EXPECT_EQ(ayuda.codigo, 0);
  // The help must include the exit-code legend scripts rely on.
  EXPECT_NE(ayuda.salida.find("Código de salida: 0 respondió"), std::string::npos);
  const pruebas::Corrida version = correr({"--version"});
  EXPECT_EQ(version.codigo, 0);
  EXPECT_EQ(version.salida.rfind("orva-trx ", 0), 0u);
}

}  // namespace
}  // namespace orva::trx
