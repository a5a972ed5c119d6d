/*
 * Checks cUnzip against the system's zip and unzip commands. A suite-wide setup builds several
 * archives once, and each test gets its own scratch folder. Results are compared with `unzip -v`
 * listings, or with the tree the unzip command extracts from the same archive. Derived fixtures
 * add an archive patched with names the zip command refuses to store, and files already on disk
 * for the overwrite rules. The tests cover listing, selection, passwords, overwrite answers,
 * damaged data, line-end conversion, name case, message levels, cancellation and handlers that
 * throw.
 */
#include "common/unzip/cunzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <regex>
#include <stdexcept>

#include "common/unzip/tests/ayudas.h"
#include "platform/base/text.h"

namespace orva {
namespace {

using namespace unzip::prueba;

// These fixed paths must exist: correr returns -1 when a program does not start, and the setup
// asserts 0.
const std::string kZip = "/usr/bin/zip";
const std::string kUnzip = "/usr/bin/unzip";

// Archives made once by the zip command, shared by every test.
class CUnzipTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. base_ is a raw pointer deleted in TearDownTestSuite, so the
  // archives outlive every single test.
  static void SetUpTestSuite() {
    base_ = new Carpeta("cunzip");
    const fs::path src = *base_ / "src";
    escribir(src / "hola.txt", "hola mundo\n");
    escribir(src / "sub/dir/file.txt", "una línea\notra línea\n");
    std::string texto;
    // Thousands of repeated short lines, which the Stored/Deflated test expects to be listed as
    // "Defl:N".
    for (int i = 0; i < 4000; ++i) texto += "registro " + std::to_string(i * 7919 % 1000) + "\n";
    escribir(src / "sub/registros.log", texto);
    std::string binario;
    unsigned x = 12345;
    // A fixed seed and fixed arithmetic give the same bytes on every run, so the archive is built
    // the same way each time.
    for (int i = 0; i < 20000; ++i) {
      x = x * 1103515245 + 12345;
      binario += static_cast<char>(x >> 16);
    }
    escribir(src / "sub/dato.bin", binario);
    escribir(src / "guardado.txt", "sin comprimir\n");
    escribir(src / "con espacio.txt", "blancos\n");
    escribir(src / "prog.sh", "#!/bin/sh\necho hola\n");
    // The modes 0755 and 0600 are checked on the extracted copies later.
    fs::permissions(src / "prog.sh", fs::perms(0755));
    escribir(src / "privado.txt", "solo yo\n");
    fs::permissions(src / "privado.txt", fs::perms(0600));
    // An empty folder gives the archive a folder entry, which the listing shows with an empty file
    // name.
    fs::create_directories(src / "vacia");
    // Running in src with "." stores paths relative to src; the archive lands one level up, in
    // base_.
    ASSERT_EQ(correr({kZip, "-q", "-r", "../normal.zip", "."}, src), 0);
    // The second call with -0 stores guardado.txt again without compression, and the method test
    // expects "Stored" for it.
    ASSERT_EQ(correr({kZip, "-q", "-0", "../normal.zip", "guardado.txt"}, src), 0);

    escribir(src / "enc/clave.txt", "contenido cifrado\n");
    escribir(src / "enc/otra.txt", "otro cifrado\n");
    escribir(src / "enc/libre.txt", "libre\n");
    // clave.txt and otra.txt get the password, and libre.txt is then added without one. enc.zip
    // thus holds three entries, two of them encrypted.
    ASSERT_EQ(correr({kZip, "-q", "-P", "secreto", "../../enc.zip", "clave.txt", "otra.txt"},
                     src / "enc"),
              0);
    ASSERT_EQ(correr({kZip, "-q", "../../enc.zip", "libre.txt"}, src / "enc"), 0);

    escribir(src / "caso/A.txt", "mayuscula\n");
    escribir(src / "caso/a.txt", "minuscula\n");
    // Two entries whose names differ only in case, for the CaseSensitiveFileNames test.
    ASSERT_EQ(correr({kZip, "-q", "../../caso.zip", "A.txt", "a.txt"}, src / "caso"), 0);

    // texto.txt mixes LF, CRLF and a lone CR. bin.dat carries a zero byte, and the conversion test
    // expects it back unchanged.
    escribir(src / "lineas/texto.txt", "a\nb\r\nc\rd\n");
    escribir(src / "lineas/bin.dat", std::string("x\ny\0z\n", 6));
    ASSERT_EQ(correr({kZip, "-q", "../../lineas.zip", "texto.txt", "bin.dat"}, src / "lineas"), 0);
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  // A new scratch folder for every test, removed when the pointer is reset or the fixture ends.
  void SetUp() override { aqui_ = std::make_unique<Carpeta>("cunzip-caso"); }

  static fs::path archivo(const std::string& n) { return *base_ / n; }
  // Default "out". The folder isn't created here, so tests can check that Unzip did not create it.
  fs::path salida(const std::string& n = "out") const { return *aqui_ / n; }

  // The unzip command's extraction of the same archive, the reference.
  Arbol referencia(const fs::path& zip, std::vector<std::string> mas = {}) const {
    // "ref" sits beside "out" in the same scratch folder, so the two trees never mix.
    const fs::path dir = salida("ref");
    fs::create_directories(dir);
    // -q keeps output short and -o overwrites without asking; mas adds switches such as -j or -P.
    std::vector<std::string> argv = {kUnzip, "-q", "-o"};
    argv.insert(argv.end(), mas.begin(), mas.end());
    argv.push_back(zip.string());
    EXPECT_EQ(correr(argv, dir), 0);
    return arbol(dir);
  }

  static Carpeta* base_;
  std::unique_ptr<Carpeta> aqui_;
};
Carpeta* CUnzipTest::base_ = nullptr;

// The numbers of one `unzip -v` line, in column order.
struct LineaUnzipV {
  long long tamano;
  std::string metodo;
  long long comprimido;
  int ratio;
  int anio, mes, dia, hora, minuto;
  unsigned crc;
};

// unzip -v: one line per entry, by name.
std::map<std::string, LineaUnzipV> listadoUnzip(const fs::path& zip, const fs::path& dir) {
  const fs::path txt = dir / "listado.txt";
  EXPECT_EQ(correr({kUnzip, "-v", zip.string()}, dir, txt), 0);
  std::map<std::string, LineaUnzipV> m;
  // Groups: 1 length, 2 method, 3 packed size, 4 ratio percent (it may be negative), 5–9 date and
  // time, 10 CRC in hex, 11 the name after two spaces. Header and total lines do not match and are
  // skipped.
  const std::regex re(
      R"(^\s*(\d+)\s+(\S+)\s+(\d+)\s+(-?\d+)%\s+(\d{4})-(\d\d)-(\d\d)\s+(\d\d):(\d\d)\s+([0-9a-f]{8})\s\s(.*)$)");
  std::istringstream in(leer(txt));
  std::string linea;
  std::smatch g;
  while (std::getline(in, linea)) {
    if (!std::regex_match(linea, g, re)) continue;
    m[g[11]] = {std::stoll(g[1]), g[2],
                std::stoll(g[3]), std::stoi(g[4]),
                std::stoi(g[5]),  std::stoi(g[6]),
                std::stoi(g[7]),  std::stoi(g[8]),
                std::stoi(g[9]),  static_cast<unsigned>(std::stoul(g[10], nullptr, 16))};
  }
  return m;
}

// Rebuilds a slash-separated path from the backslash folder and the name, so it matches the
// listing's keys. For example, folder "sub\dir" and name "file.txt" give "sub/dir/file.txt", and
// the folder entry "vacia" with an empty name gives "vacia/".
std::string nombreCompleto(const cUnzip& z, long i) {
  std::string c = z.FileDirectory(i);
  for (char& ch : c) {
    if (ch == '\\') ch = '/';
  }
  return c.empty() ? z.Filename(i) : c + "/" + z.Filename(i);
}

TEST_F(CUnzipTest, DirectoryListsEveryEntryAsUnzipShowsIt) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  const auto ref = listadoUnzip(archivo("normal.zip"), aqui_->raiz());
  ASSERT_EQ(static_cast<std::size_t>(z.FileCount()), ref.size());
  for (long i = 1; i <= z.FileCount(); ++i) {
    const std::string n = nombreCompleto(z, i);
    SCOPED_TRACE(n);
    ASSERT_EQ(ref.count(n), 1u);
    const LineaUnzipV& r = ref.at(n);
    EXPECT_EQ(z.FileSize(i), r.tamano);
    EXPECT_EQ(z.FileCompressionMethod(i), r.metodo);
    EXPECT_EQ(z.FileCompressionRatio(i), r.ratio);
    // The expected packed size uses integer arithmetic: a size of 1000 with ratio 40 gives 400.
    EXPECT_EQ(z.FilePackedSize(i), z.FileSize(i) * r.ratio / 100);
    EXPECT_EQ(z.FileCRC(i), r.crc);
    const clock::LocalTime f = z.FileDate(i);
    EXPECT_EQ(std::vector<int>({f.year, f.month, f.day, f.hour, f.minute, f.second}),
              std::vector<int>({r.anio, r.mes, r.dia, r.hora, r.minuto, 0}));
    EXPECT_FALSE(z.FileEncrypted(i));
    EXPECT_TRUE(z.FileSelected(i));
  }
}

TEST_F(CUnzipTest, DirectoryShowsStoredAndDeflatedEntries) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  std::map<std::string, std::string> metodos;
  for (long i = 1; i <= z.FileCount(); ++i)
    metodos[nombreCompleto(z, i)] = z.FileCompressionMethod(i);
  EXPECT_EQ(metodos["guardado.txt"], "Stored");
  EXPECT_EQ(metodos["sub/registros.log"], "Defl:N");
}

TEST_F(CUnzipTest, EntryInSubDirIsListedWithBackslashFolderAndPassedBackWithSlashes) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  long indice = 0;
  for (long i = 1; i <= z.FileCount(); ++i) {
    if (z.Filename(i) == "file.txt") indice = i;
  }
  ASSERT_NE(indice, 0);
  // Folders come back with backslash separators, even though the archive stores slashes.
  EXPECT_EQ(z.FileDirectory(indice), "sub\\dir");
  // Folder entries have a folder and an empty name.
  bool carpetaVacia = false;
  for (long i = 1; i <= z.FileCount(); ++i) {
    if (z.FileDirectory(i) == "vacia" && z.Filename(i).empty()) carpetaVacia = true;
  }
  EXPECT_TRUE(carpetaVacia);

  // Selects only file.txt, and the include list then names it with slashes, as the library
  // expects.
  for (long i = 1; i <= z.FileCount(); ++i) z.FileSelected(i, i == indice);
  EXPECT_EQ(z.listaIncluir(), std::vector<std::string>({"sub/dir/file.txt"}));
  z.UseFolderNames(true);
  z.UnzipFolder(salida().string());
  // Unzip returns false when the run did not fail.
  EXPECT_FALSE(z.Unzip());
  EXPECT_EQ(leer(salida() / "sub/dir/file.txt"), "una línea\notra línea\n");
  EXPECT_FALSE(fs::exists(salida() / "hola.txt"));
}

TEST_F(CUnzipTest, UnzipGivesTheSameTreeAsTheUnzipCommand) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  z.UnzipFolder(salida().string());
  z.UseFolderNames(true);
  z.OverwriteExisting(true);
  EXPECT_FALSE(z.Unzip());
  const Arbol nuestro = arbol(salida());
  const Arbol ref = referencia(archivo("normal.zip"));
  EXPECT_EQ(nuestro.size(), ref.size());
  for (const auto& [ruta, nodo] : ref) {
    SCOPED_TRACE(ruta);
    ASSERT_EQ(nuestro.count(ruta), 1u);
    // Nodo compares kind, permission bits, file mtime and contents, so the trees must match in all
    // four.
    EXPECT_EQ(nuestro.at(ruta), nodo);
  }
  EXPECT_EQ(nuestro.at("prog.sh").modo, 0755u);
  EXPECT_EQ(nuestro.at("privado.txt").modo, 0600u);
}

TEST_F(CUnzipTest, WithoutFolderNamesEveryFileLandsInTheFolderItselfAsUnzipJDoes) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  z.UnzipFolder(salida().string());
  z.OverwriteExisting(true);
  EXPECT_FALSE(z.Unzip());
  // Without folder names, the expected tree is the unzip command's -j extraction, which drops
  // every folder.
  EXPECT_EQ(arbol(salida()), referencia(archivo("normal.zip"), {"-j"}));
  EXPECT_TRUE(fs::exists(salida() / "file.txt"));
}

TEST_F(CUnzipTest, UnzipWithoutArchivePathReturnsFalseAndDoesNothing) {
  cUnzip z;
  z.UnzipFolder(salida().string());
  int progreso = 0;
  z.Progress = [&](long, const std::string&) { ++progreso; };
  EXPECT_FALSE(z.Unzip());
  // Without an archive path, no folder is created and no Progress event is raised.
  EXPECT_FALSE(fs::exists(salida()));
  EXPECT_EQ(progreso, 0);
}

TEST_F(CUnzipTest, UnzipRightAfterZipFileExtractsEveryEntry) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  // naming an archive alone leaves the table empty, yet Unzip still extracts every entry.
  EXPECT_EQ(z.FileCount(), 0);
  z.UnzipFolder(salida().string());
  z.UseFolderNames(true);
  EXPECT_FALSE(z.Unzip());
  EXPECT_EQ(arbol(salida()).size(), referencia(archivo("normal.zip")).size());
}

TEST_F(CUnzipTest, DeselectingOneEntryExtractsAllOthers) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  // With every entry selected, the include list is empty, which means all of them.
  EXPECT_TRUE(z.listaIncluir().empty());  // all selected: the empty list
  long hola = 0;
  for (long i = 1; i <= z.FileCount(); ++i) {
    if (z.Filename(i) == "hola.txt") hola = i;
  }
  z.FileSelected(hola, false);
  // Deselecting one entry makes the list name each of the others.
  EXPECT_EQ(z.listaIncluir().size(), static_cast<std::size_t>(z.FileCount() - 1));
  z.UnzipFolder(salida().string());
  z.UseFolderNames(true);
  EXPECT_FALSE(z.Unzip());
  Arbol ref = referencia(archivo("normal.zip"));
  ref.erase("hola.txt");
  EXPECT_EQ(arbol(salida()), ref);
}

TEST_F(CUnzipTest, NothingSelectedExtractsNothing) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  for (long i = 1; i <= z.FileCount(); ++i) z.FileSelected(i, false);
  z.UnzipFolder(salida().string());
  EXPECT_FALSE(z.Unzip());
  // With nothing selected, nothing is written; not even the output folder appears.
  EXPECT_FALSE(fs::exists(salida()));
}

TEST_F(CUnzipTest, NamingAnotherArchiveEmptiesTheTable) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  const long n = z.FileCount();
  ASSERT_GT(n, 0);
  ASSERT_EQ(z.Directory(), 0);
  // A second Directory call rebuilds the table instead of appending to it.
  EXPECT_EQ(z.FileCount(), n);  // listing again does not double the table
  z.zipFile(archivo("enc.zip").string());
  EXPECT_EQ(z.FileCount(), 0);
}

TEST_F(CUnzipTest, IndexOutsideTheTableIsSubscriptOutOfRange) {
  cUnzip z;
  z.zipFile(archivo("enc.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  ASSERT_EQ(z.FileCount(), 3);
  // Indices run from 1 to FileCount; 0, and anything above the count, throws, for reading and
  // selecting alike.
  EXPECT_THROW(z.Filename(0), std::out_of_range);
  EXPECT_THROW(z.FileSize(4), std::out_of_range);
  EXPECT_THROW(z.FileSelected(4, false), std::out_of_range);
  try {
    z.FileCRC(9);
    FAIL() << "entry 9 of 3 read without error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Subscript out of range: entry 9 of 3");
  }
}

TEST_F(CUnzipTest, MissingOrBrokenArchiveIsAFailure) {
  cUnzip z;
  z.zipFile((*aqui_ / "no-existe.zip").string());
  // A missing file and one that is not a zip both give NoEsZip, and Unzip reports failure (true).
  EXPECT_EQ(z.Directory(), unzip::NoEsZip);
  z.UnzipFolder(salida().string());
  EXPECT_TRUE(z.Unzip());
  escribir(*aqui_ / "texto.zip", "esto no es un zip");
  z.zipFile((*aqui_ / "texto.zip").string());
  EXPECT_EQ(z.Directory(), unzip::NoEsZip);
}

TEST_F(CUnzipTest, EncryptedEntriesAreListedAsSuchAndExtractWithThePassword) {
  cUnzip z;
  z.zipFile(archivo("enc.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  const auto ref = listadoUnzip(archivo("enc.zip"), aqui_->raiz());
  for (long i = 1; i <= z.FileCount(); ++i) {
    SCOPED_TRACE(z.Filename(i));
    // Every entry except libre.txt is listed as encrypted.
    EXPECT_EQ(z.FileEncrypted(i), z.Filename(i) != "libre.txt");
    EXPECT_EQ(z.FileCompressionRatio(i), ref.at(z.Filename(i)).ratio);
  }
  int preguntas = 0;
  z.PasswordRequest = [&](std::string& clave, bool&) {
    ++preguntas;
    // The surrounding blanks are trimmed before the password is used.
    clave = "  secreto ";
  };
  z.UnzipFolder(salida().string());
  EXPECT_FALSE(z.Unzip());
  EXPECT_EQ(preguntas, 1);  // the good password serves the next entry too
  EXPECT_EQ(arbol(salida()), referencia(archivo("enc.zip"), {"-P", "secreto"}));
}

TEST_F(CUnzipTest, WrongPasswordIsAskedThreeTimesThenTheEntryFails) {
  cUnzip z;
  z.zipFile(archivo("enc.zip").string());
  int preguntas = 0;
  z.PasswordRequest = [&](std::string& clave, bool&) {
    ++preguntas;
    clave = "equivocada";
  };
  z.UnzipFolder(salida().string());
  EXPECT_TRUE(z.Unzip());
  EXPECT_EQ(preguntas, 6);  // two encrypted entries, three tries each
  EXPECT_FALSE(fs::exists(salida() / "clave.txt"));
  EXPECT_EQ(leer(salida() / "libre.txt"), "libre\n");
}

TEST_F(CUnzipTest, RefusedPasswordIsNotAskedAgainInTheSameRun) {
  cUnzip z;
  z.zipFile(archivo("enc.zip").string());
  int preguntas = 0;
  z.PasswordRequest = [&](std::string&, bool& cancelar) {
    ++preguntas;
    // Cancelling refuses the password for the rest of the run, so the second encrypted entry is
    // not asked about. libre.txt is still extracted.
    cancelar = true;
  };
  z.UnzipFolder(salida().string());
  EXPECT_TRUE(z.Unzip());
  EXPECT_EQ(preguntas, 1);
  EXPECT_TRUE(fs::exists(salida() / "libre.txt"));
  EXPECT_TRUE(z.Unzip());  // a new run asks again
  EXPECT_EQ(preguntas, 2);
}

TEST_F(CUnzipTest, EncryptedEntriesWithoutAPasswordAreSkippedAndSaidSo) {
  cUnzip z;
  z.zipFile(archivo("enc.zip").string());
  ASSERT_EQ(z.Directory(), 0);
  // Only the encrypted entries are selected, and no password handler is set.
  for (long i = 1; i <= z.FileCount(); ++i) z.FileSelected(i, z.FileEncrypted(i));
  std::vector<std::string> mensajes;
  z.Progress = [&](long n, const std::string& m) {
    EXPECT_EQ(n, 1);
    mensajes.push_back(m);
  };
  z.UnzipFolder(salida().string());
  EXPECT_TRUE(z.Unzip());
  EXPECT_NE(std::find(mensajes.begin(), mensajes.end(), "skipping: clave.txt  no password given"),
            mensajes.end());
}

class ArchivoPeligroso : public CUnzipTest {
 protected:
  // Names the zip command will not write are given by patching placeholders of equal length.
  void SetUp() override {
    CUnzipTest::SetUp();
    const fs::path d = *aqui_ / "hacer/d";
    escribir(d / "ok.txt", "bien\n");
    escribir(*aqui_ / "hacer/evil.txt", "mal\n");
    escribir(d / "xxxxxxxxxxxx.txt", "dentro\n");
    absoluta_ = (*aqui_ / "abs.txt").string();
    // A placeholder of 'p's plus ".txt", the same length as absoluta_. If absoluta_ has 30
    // characters, that is 26 'p's and ".txt".
    escribir(d / (std::string(absoluta_.size() - 4, 'p') + ".txt"), "absoluto\n");
    // The link points outside the tree; -y makes the zip command store the link itself, not its
    // target.
    fs::create_symlink("/etc/hostname", d / "enlace");
    ASSERT_EQ(correr({kZip, "-q", "-y", "../../peligro.zip", "ok.txt", "enlace", "../evil.txt",
                      "xxxxxxxxxxxx.txt", std::string(absoluta_.size() - 4, 'p') + ".txt"},
                     d),
              0);
    zip_ = *aqui_ / "peligro.zip";
    std::string datos = leer(zip_);
    // "xxxxxxxxxxxx.txt" and "sub/../../e2.txt" are both 16 characters, so swapping bytes keeps
    // every offset.
    reemplazarTodo(datos, "xxxxxxxxxxxx.txt", "sub/../../e2.txt");
    reemplazarTodo(datos, std::string(absoluta_.size() - 4, 'p') + ".txt", absoluta_);
    escribir(zip_, datos);
  }
  static void reemplazarTodo(std::string& s, const std::string& viejo, const std::string& nuevo) {
    // The assertion must come first, because a length mismatch would shift the archive's bytes.
    ASSERT_EQ(viejo.size(), nuevo.size());  // the archive's offsets must hold
    text::replaceAll(s, viejo, nuevo);
  }
  // Nothing of the archive outside out/.
  void nadaFuera() const {
    EXPECT_FALSE(fs::exists(*aqui_ / "evil.txt"));
    EXPECT_FALSE(fs::exists(*aqui_ / "e2.txt"));
    EXPECT_FALSE(fs::exists(absoluta_));
    // symlink_status tests for the link itself, which would also catch a link whose target is
    // gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(salida() / "enlace")));
  }
  fs::path zip_;
  std::string absoluta_;
};

TEST_F(ArchivoPeligroso, ListingShowsTheEntriesAsTheyAre) {
  cUnzip z;
  z.zipFile(zip_.string());
  ASSERT_EQ(z.Directory(), 0);
  std::vector<std::string> nombres;
  for (long i = 1; i <= z.FileCount(); ++i) nombres.push_back(nombreCompleto(z, i));
  // The listing shows the names as stored, with no refusal at this stage.
  EXPECT_EQ(nombres, std::vector<std::string>(
                         {"ok.txt", "enlace", "../evil.txt", "sub/../../e2.txt", absoluta_}));
}

TEST_F(ArchivoPeligroso, AbsoluteClimbingAndLinkEntriesAreRefusedAndNothingLandsOutside) {
  // The same refusals must hold both with and without folder names.
  for (bool carpetas : {true, false}) {
    SCOPED_TRACE(carpetas);
    cUnzip z;
    z.zipFile(zip_.string());
    z.UnzipFolder(salida().string());
    z.UseFolderNames(carpetas);
    z.OverwriteExisting(true);
    std::vector<std::string> mensajes;
    z.Progress = [&](long, const std::string& m) { mensajes.push_back(m); };
    EXPECT_TRUE(z.Unzip());
    nadaFuera();
    EXPECT_EQ(leer(salida() / "ok.txt"), "bien\n");
    // Only ok.txt may land, so the tree holds exactly one node.
    EXPECT_EQ(arbol(salida()).size(), 1u);
    auto hay = [&](const std::string& m) {
      return std::find(mensajes.begin(), mensajes.end(), m) != mensajes.end();
    };
    EXPECT_TRUE(hay("error: enlace refused: symbolic link"));
    // The refusal messages name the entries with backslash separators.
    EXPECT_TRUE(hay("error: ..\\evil.txt refused: its path leaves the extraction folder"));
    EXPECT_TRUE(hay("error: sub\\..\\..\\e2.txt refused: its path leaves the extraction folder"));
    // Clears out/ so the second loop starts empty.
    fs::remove_all(salida());
  }
}

TEST_F(ArchivoPeligroso, LinksAlreadyInTheFolderAreNotFollowed) {
  const fs::path fuera = *aqui_ / "fuera";
  fs::create_directories(fuera);
  escribir(fuera / "ok.txt", "intacto\n");
  fs::create_directories(salida());
  fs::create_symlink(fuera / "ok.txt", salida() / "ok.txt");
  // The planted links point at fuera: one at a file and one standing in for the sub folder.
  fs::create_symlink(fuera, salida() / "sub");

  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  z.UnzipFolder(salida().string());
  z.UseFolderNames(true);
  z.OverwriteExisting(true);
  // The entries under sub fail because sub is a link, so the run reports failure.
  EXPECT_TRUE(z.Unzip());  // sub/ is a link: its entries fail
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(salida() / "hola.txt")));
  // fuera still holds only its own ok.txt; nothing was written through the sub link.
  EXPECT_EQ(fs::directory_iterator(fuera)->path().filename(), "ok.txt");
  EXPECT_EQ(std::distance(fs::directory_iterator(fuera), fs::directory_iterator()), 1);

  cUnzip p;
  p.zipFile(zip_.string());
  p.UnzipFolder(salida().string());
  p.OverwriteExisting(true);
  // peligro.zip reports failure for its refused entries, yet ok.txt is still written.
  EXPECT_TRUE(p.Unzip());
  // The link at ok.txt was replaced, not written through.
  EXPECT_EQ(leer(fuera / "ok.txt"), "intacto\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(salida() / "ok.txt")));
  EXPECT_EQ(leer(salida() / "ok.txt"), "bien\n");
}

class Sobrescribir : public CUnzipTest {
 protected:
  void SetUp() override {
    CUnzipTest::SetUp();
    escribir(salida() / "hola.txt", "viejo\n");
    escribir(salida() / "guardado.txt", "viejo\n");
  }
  // Returns a configured object by value; each test then adds its own switches.
  cUnzip preparado() const {
    cUnzip z;
    z.zipFile(archivo("normal.zip").string());
    z.UnzipFolder(salida().string());
    return z;
  }
};

// With neither switch set, existing files are skipped silently and new ones are still written.
TEST_F(Sobrescribir, ExistingFilesStayWhenNeitherOverwriteNorPrompt) {
  cUnzip z = preparado();
  bool preguntado = false;
  z.OverwritePrompt = [&](const std::string&, int&) { preguntado = true; };
  EXPECT_FALSE(z.Unzip());
  EXPECT_FALSE(preguntado);
  EXPECT_EQ(leer(salida() / "hola.txt"), "viejo\n");
  EXPECT_EQ(leer(salida() / "file.txt"), "una línea\notra línea\n");
}

TEST_F(Sobrescribir, OverwriteExistingReplacesWithoutAsking) {
  cUnzip z = preparado();
  z.OverwriteExisting(true);
  bool preguntado = false;
  z.OverwritePrompt = [&](const std::string&, int&) { preguntado = true; };
  EXPECT_FALSE(z.Unzip());
  EXPECT_FALSE(preguntado);
  EXPECT_EQ(leer(salida() / "hola.txt"), "hola mundo\n");
}

// respuesta is the answer given to each prompt; hola and guardado are the expected contents;
// preguntas is how many prompts are expected.
struct CasoPregunta {
  int respuesta;
  const char* hola;
  const char* guardado;
  int preguntas;
};
class PreguntaSobrescribir : public Sobrescribir,
                             public ::testing::WithParamInterface<CasoPregunta> {};

TEST_P(PreguntaSobrescribir, PromptAnswerDecides) {
  const CasoPregunta c = GetParam();
  cUnzip z = preparado();
  z.PromptToOverwrite(true);
  std::vector<std::string> preguntas;
  z.OverwritePrompt = [&](const std::string& f, int& r) {
    EXPECT_EQ(r, 100);
    preguntas.push_back(f);
    r = c.respuesta;
  };
  EXPECT_FALSE(z.Unzip());
  EXPECT_EQ(static_cast<int>(preguntas.size()), c.preguntas);
  EXPECT_EQ(leer(salida() / "hola.txt"), c.hola);
  EXPECT_EQ(leer(salida() / "guardado.txt"), c.guardado);
}

// With two existing files: answer 100 keeps both after two prompts; 102 replaces both after two;
// 103 replaces both after a single prompt; 104 keeps both after a single prompt.
INSTANTIATE_TEST_SUITE_P(Respuestas, PreguntaSobrescribir,
                         ::testing::Values(CasoPregunta{100, "viejo\n", "viejo\n", 2},
                                           CasoPregunta{102, "hola mundo\n", "sin comprimir\n", 2},
                                           CasoPregunta{103, "hola mundo\n", "sin comprimir\n", 1},
                                           CasoPregunta{104, "viejo\n", "viejo\n", 1}),
                         [](const auto& info) {
                           return "Respuesta" + std::to_string(info.param.respuesta);
                         });

TEST_F(Sobrescribir, PromptNamesTheFileWithBackslashes) {
  escribir(salida() / "sub/dir/file.txt", "viejo\n");
  cUnzip z = preparado();
  z.UseFolderNames(true);
  z.PromptToOverwrite(true);
  std::vector<std::string> preguntas;
  z.OverwritePrompt = [&](const std::string& f, int&) { preguntas.push_back(f); };
  EXPECT_FALSE(z.Unzip());
  // The prompt names the nested file as "sub\dir\file.txt".
  EXPECT_NE(std::find(preguntas.begin(), preguntas.end(), "sub\\dir\\file.txt"), preguntas.end());
}

// hola.txt was written during setup, so its time is later than the entry's.
TEST_F(Sobrescribir, ExtractOnlyNewerKeepsNewerFilesAndReplacesOlderOnes) {
  // hola.txt on disk is newer than the entry, guardado.txt older.
  const fs::path hola = salida() / "hola.txt";
  const fs::path guardado = salida() / "guardado.txt";
  struct utimbuf antiguo {
    946684800, 946684800
  };  // 2000-01-01
  ::utime(guardado.c_str(), &antiguo);
  cUnzip z = preparado();
  z.ExtractOnlyNewer(true);
  z.OverwriteExisting(true);
  EXPECT_FALSE(z.Unzip());
  EXPECT_EQ(leer(hola), "viejo\n");
  EXPECT_EQ(leer(guardado), "sin comprimir\n");
  // Files that do not exist yet are still extracted.
  EXPECT_EQ(leer(salida() / "con espacio.txt"), "blancos\n");  // new files still come
}

TEST_F(CUnzipTest, TestZipChecksWithoutWriting) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  z.UnzipFolder(salida().string());
  // With TestZip on, entries are only checked: the output folder is never created.
  z.TestZip(true);
  std::vector<std::string> mensajes;
  z.Progress = [&](long, const std::string& m) { mensajes.push_back(m); };
  EXPECT_FALSE(z.Unzip());
  EXPECT_FALSE(fs::exists(salida()));
  EXPECT_NE(std::find(mensajes.begin(), mensajes.end(), "    testing: sub\\dir\\file.txt   OK"),
            mensajes.end());

  // One byte of registros.log's deflated data changed: its CRC no longer matches.
  std::string datos = leer(archivo("normal.zip"));
  const auto p = datos.find("sub/registros.log");
  ASSERT_NE(p, std::string::npos);
  // The byte is taken past the first occurrence of the 17-character name. The comment above relies
  // on it falling inside the entry's deflated data.
  datos[p + 17 + 28 + 200] ^= 0x55;
  escribir(*aqui_ / "roto.zip", datos);
  z.zipFile((*aqui_ / "roto.zip").string());
  EXPECT_TRUE(z.Unzip());
  EXPECT_FALSE(fs::exists(salida()));
}

// An entry whose data turns out damaged halfway: a new file is removed, an existing one is
// left as it was; the other entries are extracted.
TEST_F(CUnzipTest, ADamagedEntryLeavesNoFileAndDoesNotTouchTheOldOne) {
  std::string datos = leer(archivo("normal.zip"));
  const auto p = datos.find("sub/registros.log");
  ASSERT_NE(p, std::string::npos);
  datos[p + 17 + 28 + 200] ^= 0x55;
  escribir(*aqui_ / "roto.zip", datos);
  // Two rounds: one with no file beforehand, and one with an old file already in place.
  for (const char* antes : {"", "viejo\n"}) {
    SCOPED_TRACE(antes);
    fs::remove_all(salida());
    if (*antes != '\0') escribir(salida() / "sub/registros.log", antes);
    cUnzip z;
    z.zipFile((*aqui_ / "roto.zip").string());
    z.UnzipFolder(salida().string());
    z.UseFolderNames(true);
    z.OverwriteExisting(true);
    EXPECT_TRUE(z.Unzip());
    EXPECT_EQ(fs::exists(salida() / "sub/registros.log"), *antes != '\0');
    if (*antes != '\0') {
      EXPECT_EQ(leer(salida() / "sub/registros.log"), antes);
    }
    EXPECT_EQ(leer(salida() / "hola.txt"), "hola mundo\n");
    for (const auto& e : fs::recursive_directory_iterator(salida())) {
      // No file whose name starts with ".unzip-" may be left; rfind with position 0 tests only the
      // prefix.
      EXPECT_EQ(e.path().filename().string().rfind(".unzip-", 0), std::string::npos) << e.path();
    }
  }
}

// A file with no permissions at all is what a run cut short leaves (new files get theirs
// last): the next run writes it again without asking, while other files stay.
TEST_F(CUnzipTest, AFileLeftHalfWrittenByARunCutShortIsWrittenAgain) {
  escribir(salida() / "hola.txt", "hola m");
  // A file with no permissions stands for one a cut-short run left behind.
  fs::permissions(salida() / "hola.txt", fs::perms::none);
  escribir(salida() / "guardado.txt", "mío\n");
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  z.UnzipFolder(salida().string());
  bool preguntado = false;
  z.PromptToOverwrite(true);
  z.OverwritePrompt = [&](const std::string& f, int& r) {
    // Any prompt about a file other than guardado.txt marks preguntado, which must stay false.
    preguntado = preguntado || f != "guardado.txt";
    r = unzip::NoReemplazar;
  };
  EXPECT_FALSE(z.Unzip());
  EXPECT_FALSE(preguntado);
  EXPECT_EQ(leer(salida() / "hola.txt"), "hola mundo\n");
  // After being rewritten, the file has permissions again.
  EXPECT_NE(fs::status(salida() / "hola.txt").permissions(), fs::perms::none);
  EXPECT_EQ(leer(salida() / "guardado.txt"), "mío\n");
}

TEST_F(CUnzipTest, SpaceToUnderScoreRenamesBlanks) {
  cUnzip z;
  z.zipFile(archivo("normal.zip").string());
  z.UnzipFolder(salida().string());
  z.SpaceToUnderScore(true);
  EXPECT_FALSE(z.Unzip());
  EXPECT_EQ(leer(salida() / "con_espacio.txt"), "blancos\n");
  EXPECT_FALSE(fs::exists(salida() / "con espacio.txt"));
}

TEST_F(CUnzipTest, ConvertCRToCRLFGivesTextEntriesCRLFAndLeavesBinaryOnesAlone) {
  for (bool convertir : {false, true}) {
    cUnzip z;
    z.zipFile(archivo("lineas.zip").string());
    z.UnzipFolder(salida().string());
    z.OverwriteExisting(true);
    z.ConvertCRToCRLF(convertir);
    EXPECT_FALSE(z.Unzip());
    // With conversion, each lone CR and LF becomes CRLF while an existing CRLF stays single;
    // without it, the bytes stay as stored.
    EXPECT_EQ(leer(salida() / "texto.txt"), convertir ? "a\r\nb\r\nc\r\nd\r\n" : "a\nb\r\nc\rd\n");
    EXPECT_EQ(leer(salida() / "bin.dat"), std::string("x\ny\0z\n", 6));
  }
}

TEST_F(CUnzipTest, CaseSensitiveFileNamesDecidesWhetherSelectedNamesMatchTheirCaseTwins) {
  for (bool distingue : {true, false}) {
    SCOPED_TRACE(distingue);
    cUnzip z;
    z.zipFile(archivo("caso.zip").string());
    ASSERT_EQ(z.Directory(), 0);
    ASSERT_EQ(z.FileCount(), 2);
    // Only A.txt is selected; without case sensitivity, a.txt matches its name too and is also
    // extracted.
    for (long i = 1; i <= 2; ++i) z.FileSelected(i, z.Filename(i) == "A.txt");
    z.CaseSensitiveFileNames(distingue);
    z.UnzipFolder(salida().string());
    EXPECT_FALSE(z.Unzip());
    EXPECT_TRUE(fs::exists(salida() / "A.txt"));
    EXPECT_EQ(fs::exists(salida() / "a.txt"), !distingue);
    fs::remove_all(salida());
  }
}

TEST_F(CUnzipTest, MessageLevelSilencesPerEntryLines) {
  for (int nivel : {0, 1, 2}) {
    cUnzip z;
    z.zipFile(archivo("normal.zip").string());
    z.UnzipFolder(salida().string());
    z.OverwriteExisting(true);
    z.MessageLevel(nivel);
    std::vector<std::string> mensajes;
    z.Progress = [&](long, const std::string& m) { mensajes.push_back(m); };
    EXPECT_FALSE(z.Unzip());
    const bool hayInflating = std::any_of(mensajes.begin(), mensajes.end(), [](const auto& m) {
      return m == "  inflating: registros.log";
    });
    // Level 0 shows the per-entry "inflating" lines; level 1 drops them but keeps some messages;
    // level 2 sends no messages at all.
    EXPECT_EQ(hayInflating, nivel == 0) << nivel;
    EXPECT_EQ(mensajes.size() == 0, nivel == 2) << nivel;
  }
}

TEST_F(CUnzipTest, CancelStopsTheRunAtTheEntryItNames) {
  cUnzip z;
  z.zipFile(archivo("enc.zip").string());
  z.UnzipFolder(salida().string());
  std::vector<std::string> vistos;
  z.Cancel = [&](const std::string& nombre, bool& cancelar) {
    vistos.push_back(nombre);
    // Cancel is raised once per entry in archive order, up to the one that stops the run.
    cancelar = nombre == "otra.txt";
  };
  z.PasswordRequest = [](std::string& c, bool&) { c = "secreto"; };
  EXPECT_TRUE(z.Unzip());
  EXPECT_EQ(vistos, std::vector<std::string>({"clave.txt", "otra.txt"}));
  EXPECT_TRUE(fs::exists(salida() / "clave.txt"));
  EXPECT_FALSE(fs::exists(salida() / "otra.txt"));
  // Stopping at otra.txt also keeps libre.txt, which comes later, from being written; clave.txt,
  // before it, stays.
  EXPECT_FALSE(fs::exists(salida() / "libre.txt"));
}

// A handler that fails is the host's own fault: the run goes on as if it had not answered.
TEST_F(CUnzipTest, AFailingEventHandlerDoesNotStopTheRun) {
  // A generic lambda, so one handler fits every event's signature and throws from each.
  auto falla = [](auto&&...) { throw std::runtime_error("fallo del manejador"); };
  cUnzip z;
  z.zipFile(archivo("enc.zip").string());
  z.UnzipFolder(salida().string());
  z.Progress = falla;
  z.Cancel = falla;
  z.PasswordRequest = falla;  // no answer: the encrypted entries are skipped
  bool unzipFallo = false;
  EXPECT_NO_THROW(unzipFallo = z.Unzip());
  // The run reports failure because the encrypted entries were skipped.
  EXPECT_TRUE(unzipFallo);
  EXPECT_EQ(leer(salida() / "libre.txt"), "libre\n");
  EXPECT_FALSE(fs::exists(salida() / "clave.txt"));

  // The replace question unanswered: the file on disk stays.
  escribir(salida() / "libre.txt", "viejo\n");
  cUnzip p;
  p.zipFile(archivo("enc.zip").string());
  p.UnzipFolder(salida().string());
  p.PromptToOverwrite(true);
  p.OverwritePrompt = falla;
  p.PasswordRequest = [](std::string& c, bool&) { c = "secreto"; };
  bool pFallo = true;
  EXPECT_NO_THROW(pFallo = p.Unzip());
  // The throwing prompt leaves the default no-replace answer, so libre.txt keeps its old text and
  // the run still succeeds.
  EXPECT_FALSE(pFallo);
  EXPECT_EQ(leer(salida() / "libre.txt"), "viejo\n");
  EXPECT_EQ(leer(salida() / "clave.txt"), "contenido cifrado\n");
}

TEST_F(CUnzipTest, GetVersionGivesLibzipsNumbersAndLeavesTheDate) {
  cUnzip z;
  long mayor = -1, menor = -1, revision = -1;
  // The date passed in must come back untouched, while extra is cleared.
  clock::LocalTime fecha{2001, 2, 3, 4, 5, 6, 6};
  std::string extra = "x";
  z.GetVersion(mayor, menor, revision, fecha, extra);
  EXPECT_GE(mayor, 1);
  EXPECT_GE(menor, 0);
  EXPECT_GE(revision, 0);
  EXPECT_EQ(extra, "");
  EXPECT_EQ(fecha.year, 2001);
  EXPECT_EQ(fecha.second, 6);
}

TEST_F(CUnzipTest, SwitchesReadBackAsSet) {
  cUnzip z;
  // Switches start false until they are set.
  EXPECT_FALSE(z.OverwriteExisting());
  z.OverwriteExisting(true);
  z.MessageLevel(2);
  z.UnzipFolder("/x/y");
  EXPECT_TRUE(z.OverwriteExisting());
  EXPECT_EQ(z.MessageLevel(), 2);
  EXPECT_EQ(z.UnzipFolder(), "/x/y");
}

}  // namespace
}  // namespace orva
