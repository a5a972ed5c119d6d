// The glue between cUnzip and the extraction library: one run, and the callbacks that turn
// the library's calls into the object's table and events. The callbacks are public so that
// their limits (text lengths, password buffer) can be checked one by one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/unzip/cunzip.h"
#include "common/unzip/extractor.h"

namespace orva::mUnzip {

// Runs the library for quien with its switches; listar lists instead of extracting. A
// failure to prepare or make the call throws std::runtime_error whose text begins with the
// program's name + ".VBUnzip".
int runUnzip(cUnzip& quien, const std::vector<std::string>& incluir,
             const std::vector<std::string>& excluir, bool listar);

// Text output: lengths 2..31999 raise Progress(1, text) with "/" turned into "\" (a "/" in the
// first position stays). Returns 0.
int imprimir(cUnzip& quien, const char* texto, unsigned long largo);

// The target exists: raises OverwritePrompt(name with "\" separators, 100); returns the answer.
int reemplazar(cUnzip& quien, const char* archivo);

// Password request. With rehusada set, 1 at once. Else raises PasswordRequest; a trimmed,
// non-empty, not cancelled password is copied (at most 254 bytes and never more than the
// buffer holds with its closing zero) and 0 returned; otherwise rehusada is set and 1 returned.
int clave(cUnzip& quien, bool& rehusada, char* buffer, int tamano);

// Listing: appends the entry to the table, selected.
void mensaje(cUnzip& quien, const unzip::DetalleEntrada& d);

// Per-entry notification: for lengths 2..31999 raises Cancel(name up to its first zero byte);
// 1 when the handler cancelled, else 0.
int servicio(cUnzip& quien, const char* nombre, unsigned long largo);

struct Partes {
  std::string carpeta;
  std::string archivo;
};

// Cuts at the first zero byte, turns every "/" after the first character into "\", and splits
// at the last "\" when it stands at the second position or later.
Partes splitPath(std::string_view texto);

}  // namespace orva::mUnzip
