// The network operator's side of signed updates (the tool orva-firmar): a key pair, and a
// manifest folder made ready to publish.
//
// A manifest folder is what the update server serves below its address: config.xml and the
// items it names, each where the updater asks for it. An item named with a "/"
// ("/aplicaciones/Launcher.tmp") is fetched as <folder>/aplicaciones/Launcher.zip, one without
// ("config.xml") through archivos.asp from <folder>/config.zip; the name is cut at its first
// ".". Signing packs every item's file into that archive (under the item's last "/" part,
// the name the updater installs), writes the archive's SHA-256 into the item's "sha256"
// attribute (after the attributes the updater reads by position), and writes config.xml.sig,
// the base64 Ed25519 signature of config.xml's exact bytes.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orva::updater::firmador {

namespace fs = std::filesystem;

// Why a folder or key could not be handled: names the file and the problem.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes a key pair: the private key as PEM in a new file readable by its owner only (an
// existing file is never replaced). Returns the public key in base64, the value of
// "clavePublica".
std::string crearClaves(const fs::path& archivoPrivado);

// The raw private key of a PEM file written by crearClaves.
std::string leerClavePrivada(const fs::path& archivoPrivado);

// Where the server keeps an item's archive inside the folder.
fs::path archivoDeItem(const fs::path& carpeta, const std::string& nombre);

// Signs the folder as described above; returns the names of the items signed, in manifest
// order. Throws Error when an item's file is missing or a file cannot be written.
std::vector<std::string> firmarCarpeta(const fs::path& carpeta, std::string_view clavePrivada);

// Checks a published folder as the updater will: the signature of config.xml and the digest
// of every item's archive. Returns the problems found, one line each; empty when sound.
std::vector<std::string> verificarCarpeta(const fs::path& carpeta, std::string_view clavePublica);

}  // namespace orva::updater::firmador
