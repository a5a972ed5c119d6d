// One program dials and ends; another finds the link, tells whether it is its own from
// "DIALBOX" "idComm", and hangs it up.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dialbox/controlicaller.h"
#include "dialbox/tests/ayudas.h"
#include "platform/process/process.h"

namespace orva::dialbox {
namespace {

class DosProcesos : public prueba::Entorno {
 protected:
  // Every test in this suite dials or finds the entry named Orva, so SetUp records it with its
  // number and gives resultados the list {"conecta:20"} for it.
  void SetUp() override {
    Entorno::SetUp();
    entrada("Orva", "5551234");
    resultados("Orva", {"conecta:20"});
  }

  // Runs the helper to its end; extra: "NAME=value" for its environment.
  int helper(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
    process::StartOptions o;
    o.argv = {DIALBOX_HELPER};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.environment = extra;
    // With wait set, start returns only after the helper has exited, so exitCode is final and
    // helper.txt is complete before it is read below.
    o.wait = true;
    o.stdoutFile = dir_ / "helper.txt";
    auto r = process::start(o);
    // EXPECT rather than ASSERT because the helper returns a value; on a failed start the output
    // file is still read and the exit code still returned.
    EXPECT_TRUE(r.started) << r.error;
    std::ifstream in(dir_ / "helper.txt");
    // The helper's whole standard output is kept in salida_ so each test can compare it and print
    // it when an assertion fails.
    salida_ = std::string(std::istreambuf_iterator<char>(in), {});
    return r.exitCode;
  }

  std::unique_ptr<ControlICaller> control() {
    auto c = std::make_unique<ControlICaller>(cajas_);
    // A control reads the link and the shared settings when it is created and initialised, so
    // tests create it only after the helper has run, and the second test builds a new one after
    // writing idComm.
    c->InitProperties();
    return c;
  }

  // Shared with every control made here: it records each box shown and answers from its respuestas
  // list.
  std::shared_ptr<Recorder> cajas_ = std::make_shared<Recorder>();
  std::string salida_;
};

TEST_F(DosProcesos, LinkDialledByAnEndedProcessIsKnownAsOwnByItsIdCommAndHungUp) {
  ASSERT_EQ(helper({"marcar", "Orva"}), 0) << salida_;
  EXPECT_EQ(salida_, "Conectado=1 ConectoControl=1 ConectadoConEntry=Orva\n");

  auto c = control();
  EXPECT_TRUE(c->Conectado());
  EXPECT_EQ(c->ConectadoConEntry(), "Orva");
  EXPECT_TRUE(c->ConectoControl());  // the helper's "idComm" is in the shared settings
  EXPECT_TRUE(c->Cartel());
  EXPECT_EQ(c->panel().ctlMsg.texto, "Conectado");
  c->Colgar();
  // Hanging up a link known as its own asks nothing, so no box is recorded.
  EXPECT_TRUE(cajas_->mostradas.empty());
  EXPECT_FALSE(c->Conectado());
  EXPECT_TRUE(conexiones().empty());
}

TEST_F(DosProcesos, LinkOfAnotherInstallationIsNotOwnUnlessIdCommSaysSo) {
  const std::string otra = "ORVA_REGISTRY=" + (dir_ / "otra-registry.db").string();
  ASSERT_EQ(helper({"marcar", "Orva"}, {otra}), 0) << salida_;

  auto c = control();
  EXPECT_TRUE(c->Conectado());
  EXPECT_EQ(c->ConectadoConEntry(), "Orva");
  EXPECT_FALSE(c->ConectoControl());
  // The confirmation that appears for a link that is not its own is answered No, so the link must
  // survive the Colgar below.
  cajas_->respuestas = {Respuesta::No};
  c->Colgar();
  ASSERT_EQ(cajas_->mostradas.size(), 1u);
  EXPECT_EQ(cajas_->mostradas[0].titulo, "Acceso Telefónico a Redes");
  EXPECT_TRUE(c->Conectado());

  // Recording the link's own handle as "idComm" is what makes the next control treat the link as
  // its own: it hangs up without a second box, and the count stays at one.
  reg().grabar("DIALBOX", "idComm", std::to_string(c->ConectadoConHandle()));
  auto d = control();
  EXPECT_TRUE(d->ConectoControl());
  d->Colgar();
  EXPECT_EQ(cajas_->mostradas.size(), 1u);
  EXPECT_FALSE(d->Conectado());
}

TEST_F(DosProcesos, LinkDialledHereIsHungUpByAnotherProcess) {
  auto c = control();
  // A five-unit timeout and no pause between attempts keep the dial from waiting between retries.
  c->TimeOut(5);
  c->pausaEntreIntentos = std::chrono::milliseconds(0);
  ASSERT_TRUE(c->DialInternet("Orva", 1));
  ASSERT_EQ(helper({"colgar"}), 0) << salida_;
  EXPECT_EQ(salida_, "Conectado=0 ConectoControl=0 ConectadoConEntry=\n");
  EXPECT_FALSE(c->Conectado());
  std::int32_t estado = -1, error = -1;
  c->Status(estado, error);
  // Once the other process has hung up, Status finds no handle and reports state 0.
  EXPECT_EQ(estado, 0);  // the handle is gone
}

}  // namespace
}  // namespace orva::dialbox
