// cUnzip: lists the entries of a ZIP archive into a table, or extracts them into a folder,
// with the switches and events the suite's programs have always used. One object serves one
// archive: set zipFile and UnzipFolder, the switches, then Directory or Unzip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/unzip/extractor.h"
#include "platform/clock.h"

namespace orva {

class cUnzip;

namespace mUnzip {
struct Partes;
void mensaje(cUnzip& quien, const unzip::DetalleEntrada& d);
int runUnzip(cUnzip& quien, const std::vector<std::string>& incluir,
             const std::vector<std::string>& excluir, bool listar);
}  // namespace mUnzip

class cUnzip {
 public:
  // One entry of the table.
  struct Entrada {
    std::string archivo;  // name without its folder
    std::string carpeta;  // folder, "\" separated; "" when none
    std::int64_t tamano = 0;
    int ratio = 0;  // percent saved by compression
    std::string metodo;
    clock::LocalTime fecha{};  // seconds always 0
    std::uint32_t crc = 0;
    bool cifrado = false;
    bool elegida = true;  // chosen for extraction
  };

  // Events, raised on the caller's thread while Directory or Unzip runs. An exception from a
  // handler is swallowed: the run goes on with what the handler had set.
  // Before each entry is extracted; set bCancel to stop the run.
  std::function<void(const std::string& sMsg, bool& bCancel)> Cancel;
  // The target file exists: eResponse comes in as 100 (do not replace); 102 replaces it,
  // 103 replaces it and every later one, 104 replaces neither it nor any later one.
  std::function<void(const std::string& sFile, int& eResponse)> OverwritePrompt;
  // An entry is encrypted: give the password, or leave it empty or set bCancel to refuse
  // (then nobody is asked again in this run).
  std::function<void(std::string& sPassword, bool& bCancel)> PasswordRequest;
  // A line of the extraction's text output; lCount is always 1.
  std::function<void(long lCount, const std::string& sMsg)> Progress;

  bool ExtractOnlyNewer() const { return o_.ExtractOnlyNewer; }
  void ExtractOnlyNewer(bool v) { o_.ExtractOnlyNewer = v; }
  bool SpaceToUnderScore() const { return o_.SpaceToUnderScore; }
  void SpaceToUnderScore(bool v) { o_.SpaceToUnderScore = v; }
  bool PromptToOverwrite() const { return o_.PromptToOverwrite; }
  void PromptToOverwrite(bool v) { o_.PromptToOverwrite = v; }
  int MessageLevel() const { return o_.MessageLevel; }
  void MessageLevel(int v) { o_.MessageLevel = v; }
  bool TestZip() const { return o_.TestZip; }
  void TestZip(bool v) { o_.TestZip = v; }
  bool UseFolderNames() const { return o_.UseFolderNames; }
  void UseFolderNames(bool v) { o_.UseFolderNames = v; }
  bool OverwriteExisting() const { return o_.OverwriteExisting; }
  void OverwriteExisting(bool v) { o_.OverwriteExisting = v; }
  bool ConvertCRToCRLF() const { return o_.ConvertCRToCRLF; }
  void ConvertCRToCRLF(bool v) { o_.ConvertCRToCRLF = v; }
  bool CaseSensitiveFileNames() const { return o_.CaseSensitiveFileNames; }
  void CaseSensitiveFileNames(bool v) { o_.CaseSensitiveFileNames = v; }

  long FileCount() const { return static_cast<long>(tabla_.size()); }

  // Fields of entry lIndex, 1-based; an index outside the table throws std::out_of_range.
  std::string Filename(long lIndex) const { return en(lIndex).archivo; }
  std::string FileDirectory(long lIndex) const { return en(lIndex).carpeta; }
  std::int64_t FileSize(long lIndex) const { return en(lIndex).tamano; }
  // Size x ratio / 100, integer division.
  std::int64_t FilePackedSize(long lIndex) const {
    return en(lIndex).tamano * en(lIndex).ratio / 100;
  }
  int FileCompressionRatio(long lIndex) const { return en(lIndex).ratio; }
  clock::LocalTime FileDate(long lIndex) const { return en(lIndex).fecha; }
  std::uint32_t FileCRC(long lIndex) const { return en(lIndex).crc; }
  std::string FileCompressionMethod(long lIndex) const { return en(lIndex).metodo; }
  bool FileEncrypted(long lIndex) const { return en(lIndex).cifrado; }
  bool FileSelected(long lIndex) const { return en(lIndex).elegida; }
  void FileSelected(long lIndex, bool v) { en(lIndex).elegida = v; }

  // Lists the archive into the table (emptied first); the library's result code, 0 = success
  // (unzip::Resultado).
  int Directory();

  // Extracts the selected entries (all of them when the table is empty or all are selected);
  // true when something failed or was refused. No archive named: false, nothing done. Table
  // filled but nothing selected: false, nothing done.
  bool Unzip();

  void UnzipFolder(std::string v) { o_.UnzipFolder = std::move(v); }
  const std::string& UnzipFolder() const { return o_.UnzipFolder; }
  const std::string& zipFile() const { return o_.zipFile; }
  // Naming another archive empties the table.
  void zipFile(std::string v) {
    o_.zipFile = std::move(v);
    tabla_.clear();
  }

  // The extraction library's version; dDate is left as it is.
  void GetVersion(long& lMajor, long& lMinor, long& lRevision, clock::LocalTime& dDate,
                  std::string& sExtraInfo) const;

  // The include list Unzip passes for the current selection ("" entries never occur).
  std::vector<std::string> listaIncluir() const;

 private:
  friend void mUnzip::mensaje(cUnzip&, const unzip::DetalleEntrada&);
  friend int mUnzip::runUnzip(cUnzip&, const std::vector<std::string>&,
                              const std::vector<std::string>&, bool);

  const Entrada& en(long i) const;
  Entrada& en(long i);

  unzip::Opciones o_;
  std::vector<Entrada> tabla_;
};

}  // namespace orva
