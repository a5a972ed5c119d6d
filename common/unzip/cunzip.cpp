/*
 * Carries out cUnzip's table lookups, its two runs and its version query. Directory empties the
 * table and calls mUnzip::runUnzip in list mode. Unzip first turns the selection into an include
 * list and then calls runUnzip to extract. runUnzip and mensaje are friends of cUnzip, so they
 * reach the table and the options directly.
 */
#include "common/unzip/cunzip.h"

#include <algorithm>
#include <stdexcept>

#include "common/unzip/munzip.h"

namespace orva {

// Valid indexes run from 1 to FileCount. With 3 entries, en(3) reads tabla_[2], while en(0) and
// en(4) throw std::out_of_range, whose text names the index and the count.
const cUnzip::Entrada& cUnzip::en(long i) const {
  if (i < 1 || i > FileCount()) {
    throw std::out_of_range("Subscript out of range: entry " + std::to_string(i) + " of " +
                            std::to_string(FileCount()));
  }
  return tabla_[static_cast<std::size_t>(i - 1)];
}

// Forwards to the const overload, so the bounds check exists in one place only.
cUnzip::Entrada& cUnzip::en(long i) {
  return const_cast<Entrada&>(static_cast<const cUnzip&>(*this).en(i));
}

int cUnzip::Directory() {
  tabla_.clear();
  return mUnzip::runUnzip(*this, {}, {}, true);
}

// Folder and name are joined with "/" and any backslash becomes a slash: carpeta "docs\img" with
// archivo "a.png" gives "docs/img/a.png".
std::vector<std::string> cUnzip::listaIncluir() const {
  std::vector<std::string> lista;
  for (const auto& e : tabla_) {
    if (!e.elegida) continue;
    std::string n = e.carpeta.empty() ? e.archivo : e.carpeta + "/" + e.archivo;
    std::replace(n.begin(), n.end(), '\\', '/');
    lista.push_back(std::move(n));
  }
  // Every entry selected: the empty list says the same for the library.
  if (lista.size() == tabla_.size()) lista.clear();
  return lista;
}

bool cUnzip::Unzip() {
  if (o_.zipFile.empty()) return false;
  const std::vector<std::string> incluir = listaIncluir();
  // An empty include list means two things here: every entry is selected (emptied at the check
  // above), or none is. none_of tells them apart, so that "none selected" does not extract the
  // whole archive.
  if (!tabla_.empty() && incluir.empty() &&
      std::none_of(tabla_.begin(), tabla_.end(), [](const Entrada& e) { return e.elegida; })) {
    return false;
  }
  // Any nonzero result code from the run counts as failure.
  return mUnzip::runUnzip(*this, incluir, {}, false) != 0;
}

void cUnzip::GetVersion(long& lMajor, long& lMinor, long& lRevision, clock::LocalTime&,
                        std::string& sExtraInfo) const {
  const unzip::Version v = unzip::version();
  lMajor = v.mayor;
  lMinor = v.menor;
  lRevision = v.revision;
  sExtraInfo = v.beta;
}

}  // namespace orva
