// The Qt message and input boxes every program shows, under the offscreen platform: each
// set of buttons in Spanish, its default and Escape buttons, and the answer for the button
// pressed.
#include "common/qt/dialogos.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>
#include <iterator>
#include <vector>

#include "testing/qt.h"

namespace orva::qt {
namespace {

using B = QMessageBox::StandardButton;

// Same shape as the buttons table in dialogos.cpp, written out again so the test does not take its
// expectations from the code under test.
struct Boton {
  B boton;
  const char* texto;
  Respuesta respuesta;
};

// Each set's buttons: the first is the default, the last the one Escape presses.
const std::vector<Boton> kCasos[] = {
    {{B::Ok, "Aceptar", Respuesta::OK}},
    {{B::Ok, "Aceptar", Respuesta::OK}, {B::Cancel, "Cancelar", Respuesta::Cancel}},
    {{B::Abort, "Anular", Respuesta::Abort},
     {B::Retry, "Reintentar", Respuesta::Retry},
     {B::Ignore, "Omitir", Respuesta::Ignore}},
    {{B::Yes, "Sí", Respuesta::Yes},
     {B::No, "No", Respuesta::No},
     {B::Cancel, "Cancelar", Respuesta::Cancel}},
    {{B::Yes, "Sí", Respuesta::Yes}, {B::No, "No", Respuesta::No}},
    {{B::Retry, "Reintentar", Respuesta::Retry}, {B::Cancel, "Cancelar", Respuesta::Cancel}},
};
// Parallel to kCasos: entry k of each describes the same set, so the two orders must stay aligned.
const Botones kConjuntos[] = {Botones::OK,          Botones::OKCancel, Botones::AbortRetryIgnore,
                              Botones::YesNoCancel, Botones::YesNo,    Botones::RetryCancel};

TEST(DialogosQt, EverySetOfButtonsSpeaksSpanishAndAnswersWithTheOnePressed) {
  pruebas::aplicacionQt();
  for (std::size_t k = 0; k < std::size(kConjuntos); ++k) {
    const auto& botones = kCasos[k];
    SCOPED_TRACE(static_cast<int>(kConjuntos[k]));
    // armarCaja returns the box without showing it, so its title, captions, default button and
    // escape button can be inspected directly.
    auto caja = armarCaja("¿Seguro?", kConjuntos[k], Icono::Pregunta, "Título");
    EXPECT_EQ(caja->windowTitle(), QString::fromUtf8("Título"));
    EXPECT_EQ(caja->buttons().size(), static_cast<qsizetype>(botones.size()));
    for (const Boton& b : botones) {
      ASSERT_NE(caja->button(b.boton), nullptr) << b.texto;
      EXPECT_EQ(caja->button(b.boton)->text(), QString::fromUtf8(b.texto));
    }
    EXPECT_EQ(caja->defaultButton(), caja->button(botones.front().boton));
    EXPECT_EQ(caja->escapeButton(), caja->button(botones.back().boton));

    for (const Boton& b : botones) {
      const QString texto = QString::fromUtf8(b.texto);
      // A zero-delay timer fires only once msgBox's exec runs its event loop, so the modal box is
      // active by then; the lambda clicks the button whose caption matches.
      QTimer::singleShot(0, [texto] {
        auto* activa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(activa, nullptr);
        for (auto* boton : activa->buttons())
          if (boton->text() == texto) boton->click();
      });
      DialogosQt dialogos;
      // The answer must be the Respuesta paired with the clicked caption.
      EXPECT_EQ(dialogos.msgBox("¿Seguro?", kConjuntos[k], Icono::Pregunta, "Título"), b.respuesta)
          << b.texto;
    }
  }
}

TEST(DialogosQt, TheInputBoxGivesWhatWasTypedOrNothingWhenCancelled) {
  pruebas::aplicacionQt();
  auto responder = [](const char* texto, bool aceptar) {
    // Scheduled before each inputBox call for the same reason: it runs inside the dialog's own
    // event loop.
    QTimer::singleShot(0, [texto, aceptar] {
      auto* caja = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(caja, nullptr);
      // The default passed to inputBox must already be in the edit field.
      EXPECT_EQ(caja->textValue(), "T1") << "the default is offered";
      EXPECT_EQ(caja->labelText(), "Terminal:");
      // The text is set even when rejecting, which shows that a cancel discards what was typed.
      caja->setTextValue(texto);
      if (aceptar) {
        caja->accept();
      } else {
        caja->reject();
      }
    });
  };
  DialogosQt dialogos;
  responder("T9", true);
  EXPECT_EQ(dialogos.inputBox("Terminal:", "Ingrese", "T1"), "T9");
  responder("T9", false);
  // Rejected: the result is "", not the default "T1" or the typed "T9".
  EXPECT_EQ(dialogos.inputBox("Terminal:", "Ingrese", "T1"), "");
}

}  // namespace
}  // namespace orva::qt
