// How a program with windows starts: its options read and answered with the program's own
// texts, one instance at a time, and the display looked for where Qt would look.
#include "common/arranque/arranque.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "testing/instalacion.h"

namespace orva::arranque {
namespace {

using pruebas::VariableTemporal;

// The fifth field replaces the default sinPantalla, so the display failure message in the checks
// below is this program's own text.
const Programa kPrograma{"prog", "usage: prog [--x FILE]\n\nAll about it.\n", "usage: prog\n",
                         "prog 1.2.3\n", "no display for prog"};

struct Caso {
  std::vector<std::string> args;
  Paso paso;
  std::string out, err;
  std::string x;  // what the program's own option --x took
};

TEST(Arranque, OptionsAreReadAndAnsweredWithTheProgramsTexts) {
  // In {"--version", "--nada", "--help"} the unknown option stops the reading before --help, and
  // the refusal outranks the --version already seen, so only err is written.
  const Caso casos[] = {
      {{}, Paso::Sigue, "", "", ""},
      {{"--x", "a"}, Paso::Sigue, "", "", "a"},
      {{"--help"}, Paso::Hecho, "usage: prog [--x FILE]\n\nAll about it.\n", "", ""},
      {{"-h", "--version"}, Paso::Hecho, "usage: prog [--x FILE]\n\nAll about it.\n", "", ""},
      {{"--version"}, Paso::Hecho, "prog 1.2.3\n", "", ""},
      {{"--version", "--nada", "--help"},
       Paso::Uso,
       "",
       "prog: error: unknown option --nada\nusage: prog\n",
       ""},
      {{"--x"}, Paso::Uso, "", "prog: error: --x needs a file\nusage: prog\n", ""},
      {{"--x", "a", "b"}, Paso::Uso, "", "prog: error: unknown option b\nusage: prog\n", "a"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Opciones o;
    std::string x;
    // Stands in for a program's own option: --x takes the next argument, or sets the error itself
    // when none is left. It claims the argument in both cases, so leerOpciones does not report it
    // as unknown.
    leerOpciones(c.args, o, [&](const std::vector<std::string>& args, std::size_t& i) {
      if (args[i] != "--x") return false;
      if (i + 1 < args.size()) {
        x = args[++i];
      } else {
        o.error = "--x needs a file";
      }
      return true;
    });
    std::ostringstream out, err;
    EXPECT_EQ(responder(o, kPrograma, out, err), c.paso);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(x, c.x);
  }
}

TEST(Arranque, ASecondInstanceIsRefusedAndSaysSo) {
  pruebas::Instalacion instalacion("arranque");
  std::ostringstream err;
  auto primera = unaInstancia(kPrograma, err);
  ASSERT_NE(primera, nullptr);
  EXPECT_EQ(err.str(), "");
  // The second request is made while primera still holds the lock, so it fails and adds its
  // message to the same err.
  EXPECT_EQ(unaInstancia(kPrograma, err), nullptr);
  EXPECT_EQ(err.str(), "prog: another prog is already open\n");
  // Destroying the first holder is what releases the name for the next request.
  primera.reset();
  EXPECT_NE(unaInstancia(kPrograma, err), nullptr) << "free again once the first has ended";
}

TEST(Arranque, AWindowNeedsADisplayOrAQtPlatformNamed) {
  // The first two rows show that an empty string and an unset variable act alike. A named
  // platform, even "offscreen", counts as a display and is left untouched.
  struct Pantalla {
    std::optional<std::string> display, wayland, plataforma;
    bool hay;
    std::string respaldo;  // QT_QPA_PLATFORM while a RespaldoSinPantalla lives
  } casos[] = {
      {std::nullopt, std::nullopt, std::nullopt, false, "offscreen"},
      {"", "", "", false, "offscreen"},
      {":0", std::nullopt, std::nullopt, true, "xcb;offscreen"},
      {":0", "wayland-0", std::nullopt, true, "wayland;xcb;offscreen"},
      {std::nullopt, "wayland-0", "", true, "wayland;xcb;offscreen"},
      {std::nullopt, std::nullopt, "offscreen", true, "offscreen"},
      {":0", std::nullopt, "xcb", true, "xcb"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.display.value_or("-") + " " + c.wayland.value_or("-") + " " +
                 c.plataforma.value_or("-"));
    VariableTemporal d("DISPLAY", c.display), w("WAYLAND_DISPLAY", c.wayland),
        p("QT_QPA_PLATFORM", c.plataforma);
    EXPECT_EQ(hayPantalla(), c.hay);
    std::ostringstream err;
    EXPECT_EQ(conPantalla(kPrograma, err), c.hay);
    EXPECT_EQ(err.str(), c.hay ? "" : "prog: error: no display for prog\n");
    {
      RespaldoSinPantalla respaldo;
      // activo is true only when QT_QPA_PLATFORM was unset or empty, matching the constructor's
      // test.
      EXPECT_EQ(respaldo.activo(), c.plataforma.value_or("").empty());
      EXPECT_STREQ(::getenv("QT_QPA_PLATFORM"), c.respaldo.c_str());
      // restaurar is called explicitly first; the end of the block then runs the destructor, which
      // must not change the variable again.
      respaldo.restaurar();
      const char* despues = ::getenv("QT_QPA_PLATFORM");
      EXPECT_EQ(despues ? std::optional<std::string>(despues) : std::nullopt, c.plataforma)
          << "put back as it was for the programs this one starts";
    }
    // After the destructor the variable still equals the case's starting value, whether unset,
    // empty or named.
    const char* alFinal = ::getenv("QT_QPA_PLATFORM");
    EXPECT_EQ(alFinal ? std::optional<std::string>(alFinal) : std::nullopt, c.plataforma);
  }
  VariableTemporal d("DISPLAY", ":0");
  std::ostringstream err;
  // conVentanas=false fails even with DISPLAY set, as in a build without Qt.
  EXPECT_FALSE(conPantalla(kPrograma, err, /*conVentanas=*/false)) << "a build without windows";
  EXPECT_EQ(err.str(), "prog: error: no display for prog\n");
}

}  // namespace
}  // namespace orva::arranque
