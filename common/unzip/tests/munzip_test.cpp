/*
 * Tests the helpers that connect the unzip library to cUnzip: path splitting, the progress,
 * overwrite, password and cancel callbacks, adding a listed entry, and the result codes of
 * runUnzip. Each test builds a fresh cUnzip, puts lambdas on its callback members, then checks
 * what the lambdas received and what the helper returned. The password tests pass the same refusal
 * flag into two calls to show that a refusal lasts for the rest of the run.
 */
#include "common/unzip/munzip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/unzip/tests/ayudas.h"

namespace orva::mUnzip {
namespace {

struct CasoSplit {
  std::string texto;
  const char* carpeta;
  const char* archivo;
};

// The folder comes back with backslashes. A separator at position 0 never splits, so "/abs" and
// "\\x" stay whole file names. "a/" gives folder "a" and an empty file name. The 18-byte case is
// read only up to its embedded zero, so the split sees just "dir/f.txt".
TEST(SplitPath, CutsAtTheLastSeparatorFromTheSecondPositionOn) {
  const CasoSplit casos[] = {
      {"sub/dir/file.txt", "sub\\dir", "file.txt"},
      {"file.txt", "", "file.txt"},
      {"a/", "a", ""},
      {"/abs", "", "/abs"},
      {"/etc/passwd", "/etc", "passwd"},
      {"\\x", "", "\\x"},
      {"a\\b\\c", "a\\b", "c"},
      {std::string("dir/f.txt\0basura/x", 18), "dir", "f.txt"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const Partes p = splitPath(c.texto);
    EXPECT_EQ(p.carpeta, c.carpeta);
    EXPECT_EQ(p.archivo, c.archivo);
  }
}

// Lengths 1 and 32000 raise no event, but 2 and 31999 do. The 2-byte call reports the number 1
// with text "ab", and the 31999-byte call passes all 31999 characters on.
TEST(Imprimir, RaisesProgressOnlyForLengthsTwoTo31999) {
  cUnzip z;
  std::vector<std::pair<long, std::string>> vistos;
  z.Progress = [&](long n, const std::string& m) { vistos.emplace_back(n, m); };
  const std::string largo(32000, 'x');
  EXPECT_EQ(imprimir(z, "x", 1), 0);
  EXPECT_EQ(imprimir(z, largo.data(), 32000), 0);
  EXPECT_TRUE(vistos.empty());
  EXPECT_EQ(imprimir(z, "ab", 2), 0);
  EXPECT_EQ(imprimir(z, largo.data(), 31999), 0);
  ASSERT_EQ(vistos.size(), 2u);
  EXPECT_EQ(vistos[0], std::make_pair(1L, std::string("ab")));
  EXPECT_EQ(vistos[1].second.size(), 31999u);
}

// Every slash except the leading one turns into a backslash, so "/tmp/a/b.txt" is reported as
// "/tmp\\a\\b.txt".
TEST(Imprimir, TurnsSlashesIntoBackslashesButTheFirst) {
  cUnzip z;
  std::string visto;
  z.Progress = [&](long, const std::string& m) { visto = m; };
  const char* t = "/tmp/a/b.txt";
  imprimir(z, t, std::strlen(t));
  EXPECT_EQ(visto, "/tmp\\a\\b.txt");
}

// With no handler, the preset answer 100 comes back. The handler sees r already set to 100 and
// gets the name with backslashes, and whatever it stores in r is returned.
TEST(Reemplazar, RaisesOverwritePromptWith100AndReturnsTheAnswer) {
  cUnzip z;
  EXPECT_EQ(reemplazar(z, "a/b.txt"), 100);  // nobody answers
  std::string visto;
  z.OverwritePrompt = [&](const std::string& f, int& r) {
    visto = f;
    EXPECT_EQ(r, 100);
    r = 102;
  };
  EXPECT_EQ(reemplazar(z, "a/b.txt"), 102);
  EXPECT_EQ(visto, "a\\b.txt");
}

// With size 5, the trimmed text "clave larga" is cut to 4 characters plus the terminator. A
// 300-character answer in a 400-byte buffer still yields only 254 characters, so a cap below the
// buffer size applies too.
TEST(Clave, CopiesTheTrimmedPasswordBoundedByTheBuffer) {
  cUnzip z;
  std::string dada = "  clave larga  ";
  z.PasswordRequest = [&](std::string& c, bool&) { c = dada; };
  bool rehusada = false;
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(clave(z, rehusada, buffer, 5), 0);
  EXPECT_STREQ(buffer, "clav");
  EXPECT_EQ(buffer[5], '#');  // nothing written past the size given

  dada = std::string(300, 'k');
  std::vector<char> grande(400, '#');
  EXPECT_EQ(clave(z, rehusada, grande.data(), 400), 0);
  EXPECT_EQ(std::strlen(grande.data()), 254u);
  EXPECT_FALSE(rehusada);
}

// Case 0 answers only spaces, which trim to empty; case 1 sets the cancel flag. Both return 1 and
// set the refusal flag. The second call then returns 1 without asking again (preguntas stays 1)
// and leaves the buffer empty.
TEST(Clave, EmptyOrCancelledPasswordIsRefusedForTheRestOfTheRun) {
  for (int caso = 0; caso < 2; ++caso) {
    cUnzip z;
    int preguntas = 0;
    z.PasswordRequest = [&](std::string& c, bool& cancelar) {
      ++preguntas;
      if (caso == 0)
        c = "   ";
      else {
        c = "buena";
        cancelar = true;
      }
    };
    bool rehusada = false;
    char buffer[16] = {};
    EXPECT_EQ(clave(z, rehusada, buffer, 16), 1);
    EXPECT_TRUE(rehusada);
    EXPECT_EQ(clave(z, rehusada, buffer, 16), 1);
    EXPECT_EQ(preguntas, 1);
    EXPECT_STREQ(buffer, "");
  }
}

// Uses the same 2 to 31999 window as imprimir. The name reaches Cancel unchanged, with its slash.
// A handler that sets c makes servicio return 1. The length of 10 for "sub/x.txt" counts its
// closing zero.
TEST(Servicio, RaisesCancelForLengthsTwoTo31999AndReturnsOneWhenCancelled) {
  cUnzip z;
  std::vector<std::string> vistos;
  bool cancelar = false;
  z.Cancel = [&](const std::string& n, bool& c) {
    vistos.push_back(n);
    c = cancelar;
  };
  EXPECT_EQ(servicio(z, "a", 1), 0);
  EXPECT_EQ(servicio(z, "a", 32000), 0);
  EXPECT_TRUE(vistos.empty());
  EXPECT_EQ(servicio(z, "a", 2), 0);  // "a" and its closing zero
  cancelar = true;
  EXPECT_EQ(servicio(z, "sub/x.txt", 10), 1);
  EXPECT_EQ(vistos, std::vector<std::string>({"a", "sub/x.txt"}));
}

// The packed size is the size times the ratio over 100: 1000 × 75 / 100 = 750. The method is cut
// at its embedded zero. The second comes out 0, and the weekday is worked out from the date.
TEST(Mensaje, AppendsASelectedEntryWithItsFolderSplit) {
  cUnzip z;
  unzip::DetalleEntrada d;
  d.nombre = "sub/dir/file.txt";
  d.tamano = 1000;
  d.factor = 75;
  d.anio = 2026;
  d.mes = 3;
  d.dia = 5;
  d.hora = 14;
  d.minuto = 7;
  d.metodo = std::string("Defl:N\0xx", 9);
  d.crc = 0xDEADBEEF;
  d.cifrado = true;
  mensaje(z, d);
  ASSERT_EQ(z.FileCount(), 1);
  EXPECT_EQ(z.Filename(1), "file.txt");
  EXPECT_EQ(z.FileDirectory(1), "sub\\dir");
  EXPECT_EQ(z.FileSize(1), 1000);
  EXPECT_EQ(z.FileCompressionRatio(1), 75);
  EXPECT_EQ(z.FilePackedSize(1), 750);
  EXPECT_EQ(z.FileCompressionMethod(1), "Defl:N");
  EXPECT_EQ(z.FileCRC(1), 0xDEADBEEFu);
  EXPECT_TRUE(z.FileEncrypted(1));
  EXPECT_TRUE(z.FileSelected(1));
  const clock::LocalTime f = z.FileDate(1);
  EXPECT_EQ(std::vector<int>({f.year, f.month, f.day, f.hour, f.minute, f.second, f.weekday}),
            std::vector<int>({2026, 3, 5, 14, 7, 0, 4}));  // a Thursday
}

// The archive is built with password "k" by the system zip tool. Since no PasswordRequest handler
// is set, a plain run gives ClaveIncorrecta, an unknown entry name gives NoEncontrado, and an
// empty archive name gives Parametros.
TEST(RunUnzip, ResultCodesOfTheLibraryComeBackAsTheyAre) {
  unzip::prueba::Carpeta c("munzip");
  unzip::prueba::escribir(c / "x/a.txt", "a\n");
  ASSERT_EQ(unzip::prueba::correr({"/usr/bin/zip", "-q", "-P", "k", "../x.zip", "a.txt"}, c / "x"),
            0);
  cUnzip z;
  z.zipFile((c / "x.zip").string());
  z.UnzipFolder((c / "out").string());
  EXPECT_EQ(runUnzip(z, {}, {}, false), unzip::ClaveIncorrecta);
  EXPECT_EQ(runUnzip(z, {"nada.txt"}, {}, false), unzip::NoEncontrado);
  EXPECT_EQ(runUnzip(z, {}, {}, true), unzip::Ok);
  z.zipFile("");
  EXPECT_EQ(runUnzip(z, {}, {}, false), unzip::Parametros);
}

}  // namespace
}  // namespace orva::mUnzip
