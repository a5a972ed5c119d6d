// The C interface of cUnzip: each function forwards to one member through capi::guarded,
// and each event to the host's callback.
#include "orva/cunzip.h"

#include <cstring>

#include "common/capi.h"
#include "common/unzip/cunzip.h"
#include "common/unzip/extractor.h"
#include "platform/paths.h"

using orva::capi::devolver;
using orva::capi::guarded;
using orva::capi::resultado;
using orva::capi::texto;

namespace {

// Runs when the library is loaded, so paths::setInsideHost has been called before any orva_cunzip
// function can be.
__attribute__((constructor)) void alCargar() { orva::paths::setInsideHost(); }

}  // namespace

// The opaque handle C callers hold. It has the error state from capi::Estado, which ErrNumber and
// ErrDescription read, and the one cUnzip that every call works on.
struct orva_cunzip : orva::capi::Estado {
  orva::cUnzip objeto;
};

namespace {

// Runs body on the handle through capi::guarded and turns guarded's int into the public status
// type. Every entry point goes through this, either directly or through ejecutar.
template <class Body>
orva_cunzip_status llamar(orva_cunzip* z, Body&& body) {
  return static_cast<orva_cunzip_status>(guarded(z, std::forward<Body>(body)));
}

// The run's own failure (the library missing, its preparation failed) with the number the
// callers know it by.
constexpr std::int32_t kErrorEjecucion = -1;

// Used only by Directory and Unzip. A std::runtime_error out of the run is rethrown as
// capi::ErrorMiembro carrying kErrorEjecucion and the exception's text, so guarded sees it
// numbered -1. Other exceptions, std::out_of_range among them, pass through as they are.
template <class Miembro>
orva_cunzip_status ejecutar(orva_cunzip* z, Miembro&& miembro) {
  return llamar(z, [&](orva_cunzip& h) {
    try {
      miembro(h);
    } catch (const std::runtime_error& e) {
      throw orva::capi::ErrorMiembro(kErrorEjecucion, e.what());
    }
  });
}

}  // namespace

extern "C" {

// listar.c treats a NULL return as failure.
orva_cunzip* orva_cunzip_create(void) { return orva::capi::crear<orva_cunzip>(); }

// delete of a null pointer does nothing, so destroying a handle that create never returned is
// harmless.
void orva_cunzip_destroy(orva_cunzip* z) { delete z; }

// A null handle reads as 0 and "", so the error accessors can be called on any handle.
int32_t orva_cunzip_ErrNumber(const orva_cunzip* z) { return z ? z->errNumber : 0; }

// The pointer is errDescription's own buffer, so it stays valid only while the handle lives and
// its description is unchanged.
const char* orva_cunzip_ErrDescription(const orva_cunzip* z) {
  return z ? z->errDescription.c_str() : "";
}

// Each On* setter clears the old handler first, so a null fn unregisters. The lambda copies fn and
// user_data and is kept by the cUnzip after this call returns. bCancel goes to the host as 0 or 1
// and comes back as true for any nonzero value.
orva_cunzip_status orva_cunzip_OnCancel(orva_cunzip* z, orva_cunzip_cancel_fn fn, void* user_data) {
  return llamar(z, [&](orva_cunzip& h) {
    h.objeto.Cancel = nullptr;
    if (fn == nullptr) return;
    h.objeto.Cancel = [fn, user_data](const std::string& sMsg, bool& bCancel) {
      int cancelar = bCancel ? 1 : 0;
      fn(user_data, sMsg.c_str(), &cancelar);
      bCancel = cancelar != 0;
    };
  });
}

orva_cunzip_status orva_cunzip_OnOverwritePrompt(orva_cunzip* z, orva_cunzip_overwrite_fn fn,
                                                 void* user_data) {
  return llamar(z, [&](orva_cunzip& h) {
    h.objeto.OverwritePrompt = nullptr;
    if (fn == nullptr) return;
    // The response crosses as an int32_t in and out. The host sees the incoming value and writes
    // one of the codes cUnzip documents for OverwritePrompt.
    h.objeto.OverwritePrompt = [fn, user_data](const std::string& sFile, int& eResponse) {
      int32_t respuesta = eResponse;
      fn(user_data, sFile.c_str(), &respuesta);
      eResponse = respuesta;
    };
  });
}

orva_cunzip_status orva_cunzip_OnPasswordRequest(orva_cunzip* z, orva_cunzip_password_fn fn,
                                                 void* user_data) {
  return llamar(z, [&](orva_cunzip& h) {
    h.objeto.PasswordRequest = nullptr;
    if (fn == nullptr) return;
    // The host writes into a zero-filled buffer of largoBufferClave bytes. strnlen stops at the
    // buffer's end, so a host that fills every byte without a terminator still gives at most
    // sizeof clave characters. A buffer left untouched gives an empty password.
    h.objeto.PasswordRequest = [fn, user_data](std::string& sPassword, bool& bCancel) {
      char clave[orva::unzip::largoBufferClave] = {};
      int cancelar = bCancel ? 1 : 0;
      fn(user_data, clave, sizeof clave, &cancelar);
      sPassword.assign(clave, strnlen(clave, sizeof clave));
      bCancel = cancelar != 0;
    };
  });
}

orva_cunzip_status orva_cunzip_OnProgress(orva_cunzip* z, orva_cunzip_progress_fn fn,
                                          void* user_data) {
  return llamar(z, [&](orva_cunzip& h) {
    h.objeto.Progress = nullptr;
    if (fn == nullptr) return;
    h.objeto.Progress = [fn, user_data](long lCount, const std::string& sMsg) {
      // lCount is narrowed to int32_t for the C signature.
      fn(user_data, static_cast<int32_t>(lCount), sMsg.c_str());
    };
  });
}

// Generates a get_/set_ pair for each boolean switch. get writes 1 or 0 into the lvalue that
// resultado(value) yields, and set takes any nonzero value as true.
#define ORVA_CUNZIP_SWITCH(Name)                                                           \
  orva_cunzip_status orva_cunzip_get_##Name(orva_cunzip* z, int* value) {                  \
    return llamar(z, [&](orva_cunzip& h) { resultado(value) = h.objeto.Name() ? 1 : 0; }); \
  }                                                                                        \
  orva_cunzip_status orva_cunzip_set_##Name(orva_cunzip* z, int value) {                   \
    return llamar(z, [&](orva_cunzip& h) { h.objeto.Name(value != 0); });                  \
  }
ORVA_CUNZIP_SWITCH(ExtractOnlyNewer)
ORVA_CUNZIP_SWITCH(SpaceToUnderScore)
ORVA_CUNZIP_SWITCH(PromptToOverwrite)
ORVA_CUNZIP_SWITCH(TestZip)
ORVA_CUNZIP_SWITCH(UseFolderNames)
ORVA_CUNZIP_SWITCH(OverwriteExisting)
ORVA_CUNZIP_SWITCH(ConvertCRToCRLF)
ORVA_CUNZIP_SWITCH(CaseSensitiveFileNames)
#undef ORVA_CUNZIP_SWITCH

orva_cunzip_status orva_cunzip_get_MessageLevel(orva_cunzip* z, int* value) {
  // The level goes through unchanged. In the extractor, 0 shows every line, 1 the headers and
  // errors, and 2 or more errors only.
  return llamar(z, [&](orva_cunzip& h) { resultado(value) = h.objeto.MessageLevel(); });
}

orva_cunzip_status orva_cunzip_set_MessageLevel(orva_cunzip* z, int value) {
  return llamar(z, [&](orva_cunzip& h) { h.objeto.MessageLevel(value); });
}

orva_cunzip_status orva_cunzip_get_zipFile(orva_cunzip* z, const char** path) {
  // The string goes out through devolver, which holds the text in the handle; listar.c relies on
  // it lasting until the next call that hands back text.
  return llamar(z, [&](orva_cunzip& h) { devolver(h, h.objeto.zipFile(), path, nullptr); });
}

orva_cunzip_status orva_cunzip_set_zipFile(orva_cunzip* z, const char* path) {
  // Naming an archive empties the table, so indexes from an earlier Directory are then out of
  // range.
  return llamar(z, [&](orva_cunzip& h) { h.objeto.zipFile(texto(path)); });
}

orva_cunzip_status orva_cunzip_get_UnzipFolder(orva_cunzip* z, const char** path) {
  return llamar(z, [&](orva_cunzip& h) { devolver(h, h.objeto.UnzipFolder(), path, nullptr); });
}

orva_cunzip_status orva_cunzip_set_UnzipFolder(orva_cunzip* z, const char* path) {
  return llamar(z, [&](orva_cunzip& h) { h.objeto.UnzipFolder(texto(path)); });
}

// *result receives the library's result code, which listar.c compares with ORVA_CUNZIP_RESULT_OK.
// The returned status only says whether the call itself ran.
orva_cunzip_status orva_cunzip_Directory(orva_cunzip* z, int32_t* result) {
  return ejecutar(z, [&](orva_cunzip& h) {
    resultado(result);
    *result = h.objeto.Directory();
  });
}

// *failed is 1 when the run reports failure. When nothing was done (no archive named, or nothing
// selected) it is 0.
orva_cunzip_status orva_cunzip_Unzip(orva_cunzip* z, int* failed) {
  return ejecutar(z, [&](orva_cunzip& h) {
    resultado(failed);
    *failed = h.objeto.Unzip() ? 1 : 0;
  });
}

// FileCount's long is narrowed to int32_t.
orva_cunzip_status orva_cunzip_FileCount(orva_cunzip* z, int32_t* count) {
  return llamar(
      z, [&](orva_cunzip& h) { resultado(count) = static_cast<int32_t>(h.objeto.FileCount()); });
}

// lIndex is 1-based. An index outside the table throws std::out_of_range inside cUnzip::en, which
// listar.c expects to see as ORVA_CUNZIP_E_OUT_OF_RANGE.
orva_cunzip_status orva_cunzip_Filename(orva_cunzip* z, int32_t lIndex, const char** name) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(name);
    devolver(h, h.objeto.Filename(lIndex), name, nullptr);
  });
}

orva_cunzip_status orva_cunzip_FileDirectory(orva_cunzip* z, int32_t lIndex, const char** folder) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(folder);
    devolver(h, h.objeto.FileDirectory(lIndex), folder, nullptr);
  });
}

orva_cunzip_status orva_cunzip_FileSize(orva_cunzip* z, int32_t lIndex, int64_t* size) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(size);
    *size = h.objeto.FileSize(lIndex);
  });
}

orva_cunzip_status orva_cunzip_FilePackedSize(orva_cunzip* z, int32_t lIndex, int64_t* size) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(size);
    *size = h.objeto.FilePackedSize(lIndex);
  });
}

orva_cunzip_status orva_cunzip_FileCompressionRatio(orva_cunzip* z, int32_t lIndex,
                                                    int32_t* ratio) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(ratio);
    *ratio = h.objeto.FileCompressionRatio(lIndex);
  });
}

orva_cunzip_status orva_cunzip_FileDate(orva_cunzip* z, int32_t lIndex, orva_cunzip_date* date) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(date);
    // The LocalTime is copied field by field into the C struct, in the order of the struct's
    // fields.
    const orva::clock::LocalTime f = h.objeto.FileDate(lIndex);
    *date = orva_cunzip_date{f.year, f.month, f.day, f.hour, f.minute, f.second};
  });
}

orva_cunzip_status orva_cunzip_FileCRC(orva_cunzip* z, int32_t lIndex, uint32_t* crc) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(crc);
    *crc = h.objeto.FileCRC(lIndex);
  });
}

orva_cunzip_status orva_cunzip_FileCompressionMethod(orva_cunzip* z, int32_t lIndex,
                                                     const char** method) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(method);
    devolver(h, h.objeto.FileCompressionMethod(lIndex), method, nullptr);
  });
}

orva_cunzip_status orva_cunzip_FileEncrypted(orva_cunzip* z, int32_t lIndex, int* encrypted) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(encrypted);
    *encrypted = h.objeto.FileEncrypted(lIndex) ? 1 : 0;
  });
}

orva_cunzip_status orva_cunzip_get_FileSelected(orva_cunzip* z, int32_t lIndex, int* selected) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(selected);
    *selected = h.objeto.FileSelected(lIndex) ? 1 : 0;
  });
}

orva_cunzip_status orva_cunzip_set_FileSelected(orva_cunzip* z, int32_t lIndex, int selected) {
  return llamar(z, [&](orva_cunzip& h) { h.objeto.FileSelected(lIndex, selected != 0); });
}

// The date GetVersion takes is never handed out. It stays zero-initialised, since
// cUnzip::GetVersion leaves it untouched.
orva_cunzip_status orva_cunzip_GetVersion(orva_cunzip* z, int32_t* lMajor, int32_t* lMinor,
                                          int32_t* lRevision, const char** sExtraInfo) {
  return llamar(z, [&](orva_cunzip& h) {
    resultado(lMajor);
    resultado(lMinor);
    resultado(lRevision);
    resultado(sExtraInfo);
    long mayor = 0, menor = 0, revision = 0;
    orva::clock::LocalTime fecha{};
    std::string extra;
    h.objeto.GetVersion(mayor, menor, revision, fecha, extra);
    *lMajor = static_cast<int32_t>(mayor);
    *lMinor = static_cast<int32_t>(menor);
    *lRevision = static_cast<int32_t>(revision);
    // extra is the text that follows major.minor.revision in the extraction library's version
    // string.
    devolver(h, extra, sExtraInfo, nullptr);
  });
}

}  // extern "C"
