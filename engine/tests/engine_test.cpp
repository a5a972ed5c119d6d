#include "engine/interface.h"

#include <gtest/gtest.h>
#include <cctype>
#include <set>

#include "platform/clock.h"

namespace orva::engine {
namespace {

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

}  // namespace
}  // namespace orva::engine
