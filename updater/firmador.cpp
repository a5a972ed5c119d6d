/*
 * Prepares an update folder for publishing and checks it afterwards. The manifest config.xml is
 * parsed, and its items are collected list by list. Each item's file is packed into the archive
 * that archivoDeItem names, the archive's SHA-256 goes into the item's "sha256" attribute, and the
 * manifest is saved and then signed over those same bytes. verificarCarpeta reads the bytes back,
 * checks the detached signature, and hashes every archive again, collecting problems instead of
 * stopping at the first. crearClaves writes the private key once, into a new file only.
 */
#include "updater/firmador.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <pugixml.hpp>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "updater/actualizador.h"
#include "updater/firma.h"

namespace orva::updater::firmador {

namespace {

// Published folders are read by the web server's user: readable by all, nothing in them is
// secret (the private key never goes there).
constexpr mode_t kPublicado = 0644;

// itemsDe walks the lists in this order, so items are grouped by list rather than interleaved as
// they appear in the document.
constexpr const char* kListas[] = {"aplicaciones", "archivosVarios", "ejecutarSiempre", "tablas"};

// find_node takes the first element with the list's name anywhere in the document. A missing list
// gives a null node whose children() is empty, so it adds nothing. Only element children count, so
// comments and whitespace between items are skipped.
std::vector<pugi::xml_node> itemsDe(const pugi::xml_document& doc) {
  std::vector<pugi::xml_node> v;
  for (const char* lista : kListas) {
    auto nodo = doc.find_node([lista](pugi::xml_node n) {
      return n.type() == pugi::node_element && std::string_view(n.name()) == lista;
    });
    for (auto c : nodo.children())
      if (c.type() == pugi::node_element) v.push_back(c);
  }
  return v;
}

// parse_full keeps comments and other non-element nodes, and parse_ws_pcdata keeps whitespace-only
// text, so both are written back when the document is saved raw.
constexpr unsigned kParseo = pugi::parse_full | pugi::parse_ws_pcdata;

// A parse failure throws Error with the file name and pugixml's description of the fault.
pugi::xml_document cargar(const std::string& bytes, const fs::path& archivo) {
  pugi::xml_document doc;
  auto r = doc.load_buffer(bytes.data(), bytes.size(), kParseo);
  if (!r) throw Error(archivo.string() + ": " + r.description());
  return doc;
}

// A read failure becomes an Error carrying the status message, so callers catch one type.
std::string leer(const fs::path& archivo) {
  auto r = files::readFile(archivo);
  if (!r.status) throw Error(r.status.message());
  return std::move(r.bytes);
}

// The item's file packed into its archive, entry named as the updater installs it. Written
// beside the archive and renamed over it.
void empacar(const fs::path& archivo, const std::string& entrada, const fs::path& zip) {
  // The temporary path is "<zip>.nuevo", for example "aplicaciones/Launcher.zip.nuevo". It is
  // removed first because ZIP_EXCL makes zip_open fail when the file already exists.
  fs::path temporal = zip;
  temporal += ".nuevo";
  fs::remove(temporal);
  int err = 0;
  zip_t* z = zip_open(temporal.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (z == nullptr) throw Error(zip.string() + ": no se puede crear el archivo");
  // The range 0, -1 takes the whole file. When adding fails, the source still belongs to this
  // code, so it is freed here, and zip_discard drops the archive without writing it.
  zip_source_t* src = zip_source_file(z, archivo.c_str(), 0, -1);
  if (src == nullptr || zip_file_add(z, entrada.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
    if (src != nullptr) zip_source_free(src);
    std::string por = zip_strerror(z);
    zip_discard(z);
    throw Error(archivo.string() + ": " + por);
  }
  // zip_close is where the archive is actually written. The error text is copied before
  // zip_discard releases z, and the partial temporary file is removed.
  if (zip_close(z) != 0) {
    std::string por = zip_strerror(z);
    zip_discard(z);
    fs::remove(temporal);
    throw Error(zip.string() + ": " + por);
  }
  // The archive gets the published mode, then the rename replaces the old archive in one step, so
  // the old or the new archive is always there whole.
  std::error_code ec;
  fs::permissions(temporal, static_cast<fs::perms>(kPublicado), ec);
  fs::rename(temporal, zip, ec);
  if (ec) throw Error(zip.string() + ": " + ec.message());
}

}  // namespace

// The PEM text is made before the file is opened, so a key failure leaves no file behind. O_EXCL
// refuses an existing file, O_NOFOLLOW refuses a symlink as the final part, and 0600 limits access
// to the owner, before umask.
std::string crearClaves(const fs::path& archivoPrivado) {
  auto par = firma::generar();
  std::string pem = firma::aPem(par.privada);
  int fd =
      ::open(archivoPrivado.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Error(archivoPrivado.string() + ": " + std::strerror(errno));
  // Each call is written before "&& ok", so fsync and close still run after an earlier failure. If
  // any step fails, the file is removed so no partial key remains.
  bool ok = ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    std::error_code ec;
    fs::remove(archivoPrivado, ec);
    throw Error(archivoPrivado.string() + ": no se pudo escribir la clave");
  }
  // The 32 raw bytes become 44 base64 characters.
  return firma::aBase64(par.publica);
}

// An Error from leer already names the file and passes unchanged. Any other exception, such as the
// runtime_error from dePem, is wrapped with the file name.
std::string leerClavePrivada(const fs::path& archivoPrivado) {
  try {
    return firma::dePem(leer(archivoPrivado));
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    throw Error(archivoPrivado.string() + ": " + e.what());
  }
}

// Example: "/aplicaciones/Launcher.tmp" becomes "/aplicaciones/Launcher", then
// "aplicaciones/Launcher" once leading slashes are stripped, giving
// carpeta/aplicaciones/Launcher.zip. "config.xml" gives carpeta/config.zip. The cut at the first
// "." happens before anything else, so "a.b/c" becomes "a". Parts that are ".." or empty are
// refused, keeping the result below carpeta.
fs::path archivoDeItem(const fs::path& carpeta, const std::string& nombre) {
  std::string remoto = nombre.substr(0, nombre.find('.'));
  std::string relativo = text::trimSpaces(remoto);
  relativo.erase(0, relativo.find_first_not_of('/'));
  for (const auto& parte : text::split(relativo, '/'))
    if (parte == ".." || parte.empty()) throw Error(nombre + ": nombre de ítem no válido");
  return carpeta / (relativo + ".zip");
}

std::vector<std::string> firmarCarpeta(const fs::path& carpeta, std::string_view clavePrivada) {
  const fs::path manifiesto = carpeta / "config.xml";
  pugi::xml_document doc = cargar(leer(manifiesto), manifiesto);
  std::vector<std::string> firmados;
  for (auto item : itemsDe(doc)) {
    // The item's name is read by position, as its first attribute, whatever that attribute is
    // called.
    std::string nombre = item.first_attribute().value();
    fs::path zip = archivoDeItem(carpeta, nombre);
    // The entry is the last "/" part, such as "Launcher.tmp", and the item's own file is looked
    // for beside its archive under that name.
    std::string entrada = ultimoTramo(nombre);
    fs::path archivo = zip.parent_path() / entrada;
    std::error_code ec;
    // The item's own file decides; an archive alone is taken as published before.
    if (fs::is_regular_file(archivo, ec))
      empacar(archivo, entrada, zip);
    else if (!fs::is_regular_file(zip, ec))
      throw Error(nombre + ": no está " + archivo.string() + " ni " + zip.string());
    // sha256Archivo reports through std::runtime_error; it is rewrapped so the caller sees only
    // Error.
    std::string digest;
    try {
      digest = firma::sha256Archivo(zip);
    } catch (const std::exception& e) {
      throw Error(e.what());
    }
    // An existing attribute is updated in place; a new one is appended after the others, so
    // attributes read by position keep their places.
    auto atributo = item.attribute("sha256");
    if (!atributo) atributo = item.append_attribute("sha256");
    atributo.set_value(digest.c_str());
    firmados.push_back(nombre);
  }
  // These exact bytes are written to disk and then signed, so the signature covers what the server
  // serves.
  std::ostringstream salida;
  doc.save(salida, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  std::string bytes = salida.str();
  if (auto s = files::writeFile(manifiesto, bytes, kPublicado); !s) throw Error(s.message());
  // A newline follows the base64 text. deBase64 ignores surrounding whitespace, so verification
  // still accepts it.
  std::string sig = firma::aBase64(firma::firmar(clavePrivada, bytes)) + "\n";
  if (auto s = files::writeFile(carpeta / "config.xml.sig", sig, kPublicado); !s)
    throw Error(s.message());
  return firmados;
}

// Signature problems are recorded without stopping the digest checks. An unreadable or malformed
// manifest still throws, through leer or cargar.
std::vector<std::string> verificarCarpeta(const fs::path& carpeta, std::string_view clavePublica) {
  std::vector<std::string> problemas;
  const fs::path manifiesto = carpeta / "config.xml";
  std::string bytes = leer(manifiesto);
  auto sig = files::readFile(carpeta / "config.xml.sig");
  // Decoding is tried only when the file was read.
  auto cruda = sig.status ? firma::deBase64(sig.bytes) : std::nullopt;
  if (!sig.status)
    problemas.push_back(sig.status.message());
  else if (!cruda || cruda->size() != firma::kLargoFirma)
    problemas.push_back("config.xml.sig: no es una firma Ed25519 en base64");
  else if (!firma::verificar(clavePublica, bytes, *cruda))
    problemas.push_back("config.xml.sig: la firma no corresponde a config.xml con esta clave");
  // The bytes that were checked against the signature are the ones parsed.
  pugi::xml_document doc = cargar(bytes, manifiesto);
  for (auto item : itemsDe(doc)) {
    std::string nombre = item.first_attribute().value();
    std::string esperado = item.attribute("sha256").value();
    // A missing or empty sha256 is a problem of its own, and that archive is not hashed.
    if (esperado.empty()) {
      problemas.push_back(nombre + ": falta el atributo sha256");
      continue;
    }
    // A bad name or an unreadable archive becomes a problem of that item, and the remaining items
    // are still checked.
    try {
      fs::path zip = archivoDeItem(carpeta, nombre);
      if (std::string real = firma::sha256Archivo(zip); real != esperado)
        problemas.push_back(nombre + ": " + zip.string() + " no coincide con su sha256");
    } catch (const std::exception& e) {
      problemas.push_back(nombre + ": " + e.what());
    }
  }
  return problemas;
}

}  // namespace orva::updater::firmador
