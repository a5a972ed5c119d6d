// cUnzip through its C interface (liborva-cunzip.so): the events reach the host's callbacks
// and their answers come back, and the table's errors are result codes with the numbers
// callers know.
#include "orva/cunzip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/unzip/tests/ayudas.h"

namespace orva::unzip::prueba {
namespace {

// Collects what each C callback receives; a pointer to it is passed as the user data with every
// registration.
struct Eventos {
  std::vector<std::string> cancel, overwrite, progress;
  int passwords = 0;
  std::string cancelarEn;  // the entry whose Cancel stops the run
};

class CapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Builds claro.zip as a plain archive and cifrado.zip with the password "clave". destino/a.txt
    // starts with older text, so the first extraction meets an existing file.
    escribir(dir_ / "a.txt", "nuevo\n");
    escribir(dir_ / "secreto.txt", "oculto\n");
    ASSERT_EQ(correr({"/usr/bin/zip", "-q", "claro.zip", "a.txt"}, dir_.raiz()), 0);
    ASSERT_EQ(correr({"/usr/bin/zip", "-q", "-P", "clave", "cifrado.zip", "secreto.txt"}, dir_.raiz()), 0);
    escribir(dir_ / "destino" / "a.txt", "viejo\n");
    z_ = orva_cunzip_create();
    ASSERT_NE(z_, nullptr);
    ASSERT_EQ(orva_cunzip_set_UnzipFolder(z_, (dir_ / "destino").c_str()), ORVA_CUNZIP_OK);
    ASSERT_EQ(orva_cunzip_OnCancel(
                  z_,
                  [](void* u, const char* s, int* b) {
                    auto* e = static_cast<Eventos*>(u);
                    e->cancel.push_back(s);
                    // Writing 1 through b is the C form of answering the bool cancel flag with
                    // true.
                    if (e->cancelarEn == s) *b = 1;
                  },
                  &eventos_),
              ORVA_CUNZIP_OK);
    ASSERT_EQ(orva_cunzip_OnOverwritePrompt(
                  z_,
                  [](void* u, const char* s, int32_t* r) {
                    // Records the name followed by the incoming answer, so a test can see that it
                    // arrived as 100; the callback then always answers ORVA_CUNZIP_REPLACE.
                    static_cast<Eventos*>(u)->overwrite.push_back(s + std::to_string(*r));
                    *r = ORVA_CUNZIP_REPLACE;
                  },
                  &eventos_),
              ORVA_CUNZIP_OK);
    ASSERT_EQ(orva_cunzip_OnPasswordRequest(
                  z_,
                  [](void* u, char* clave, size_t tamano, int*) {
                    ++static_cast<Eventos*>(u)->passwords;
                    // snprintf bounds the copy to tamano bytes, including the zero. The text
                    // matches the password cifrado.zip was made with.
                    snprintf(clave, tamano, "%s", "clave");
                  },
                  &eventos_),
              ORVA_CUNZIP_OK);
    ASSERT_EQ(orva_cunzip_OnProgress(
                  z_,
                  [](void* u, int32_t n, const char* s) {
                    // The count goes in front of the text, so a test can check its first
                    // character.
                    static_cast<Eventos*>(u)->progress.push_back(std::to_string(n) + s);
                  },
                  &eventos_),
              ORVA_CUNZIP_OK);
  }
  // Each test gets a new handle, and it is released here; the scratch folder goes away with the
  // fixture.
  void TearDown() override { orva_cunzip_destroy(z_); }

  int unzip(const char* archivo) {
    EXPECT_EQ(orva_cunzip_set_zipFile(z_, (dir_ / archivo).c_str()), ORVA_CUNZIP_OK);
    // The value -1 shows whether orva_cunzip_Unzip ever wrote the failure flag.
    int fallo = -1;
    // When the call itself fails, the handle's error description is printed with the failure.
    EXPECT_EQ(orva_cunzip_Unzip(z_, &fallo), ORVA_CUNZIP_OK) << orva_cunzip_ErrDescription(z_);
    return fallo;
  }

  Carpeta dir_{"cunzip-capi"};
  orva_cunzip* z_ = nullptr;
  Eventos eventos_;
};

TEST_F(CapiTest, EventsReachTheCallbacksAndTheirAnswersCount) {
  ASSERT_EQ(orva_cunzip_set_PromptToOverwrite(z_, 1), ORVA_CUNZIP_OK);
  // The Unzip call reports success with PromptToOverwrite on, so the existing a.txt raises exactly
  // one prompt.
  EXPECT_EQ(unzip("claro.zip"), 0);
  EXPECT_EQ(leer(dir_ / "destino" / "a.txt"), "nuevo\n");  // the answer 102 replaced it
  EXPECT_EQ(eventos_.overwrite.size(), 1u);
  EXPECT_NE(eventos_.overwrite.at(0).find("a.txt100"), std::string::npos);  // came in as 100
  EXPECT_EQ(eventos_.cancel, std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(eventos_.progress.empty());
  EXPECT_EQ(eventos_.progress.at(0).at(0), '1');  // lCount is always 1

  // The same handle runs a second archive, and its single encrypted entry asks for the password
  // only once.
  EXPECT_EQ(unzip("cifrado.zip"), 0);
  EXPECT_EQ(eventos_.passwords, 1);
  EXPECT_EQ(leer(dir_ / "destino" / "secreto.txt"), "oculto\n");
}

TEST_F(CapiTest, ACancelStopsTheRunAsAFailure) {
  eventos_.cancelarEn = "a.txt";
  ASSERT_EQ(orva_cunzip_set_OverwriteExisting(z_, 1), ORVA_CUNZIP_OK);
  // Cancelling at the first entry makes the run a failure (1). OverwriteExisting is on, yet the
  // old a.txt stays.
  EXPECT_EQ(unzip("claro.zip"), 1);
  EXPECT_EQ(leer(dir_ / "destino" / "a.txt"), "viejo\n");
}

TEST_F(CapiTest, TableErrorsAreResultCodesWithTheirNumbers) {
  ASSERT_EQ(orva_cunzip_set_zipFile(z_, (dir_ / "claro.zip").c_str()), ORVA_CUNZIP_OK);
  int32_t resultado = -1, cuenta = 0;
  ASSERT_EQ(orva_cunzip_Directory(z_, &resultado), ORVA_CUNZIP_OK);
  EXPECT_EQ(resultado, ORVA_CUNZIP_RESULT_OK);
  ASSERT_EQ(orva_cunzip_FileCount(z_, &cuenta), ORVA_CUNZIP_OK);
  EXPECT_EQ(cuenta, 1);
  const char* nombre = nullptr;
  ASSERT_EQ(orva_cunzip_Filename(z_, 1, &nombre), ORVA_CUNZIP_OK);
  EXPECT_STREQ(nombre, "a.txt");
  // Successful calls leave the error number at 0.
  EXPECT_EQ(orva_cunzip_ErrNumber(z_), 0);

  int64_t tamano = 0;
  // Entry 2 of a one-entry table is out of range, and it sets error number 9 with its description.
  EXPECT_EQ(orva_cunzip_FileSize(z_, 2, &tamano), ORVA_CUNZIP_E_OUT_OF_RANGE);
  EXPECT_EQ(orva_cunzip_ErrNumber(z_), 9);
  EXPECT_STREQ(orva_cunzip_ErrDescription(z_), "Subscript out of range: entry 2 of 1");
  // A null output pointer is rejected and sets error number 5, apart from the range check.
  EXPECT_EQ(orva_cunzip_FileSize(z_, 1, nullptr), ORVA_CUNZIP_E_INVALID_ARGUMENT);
  EXPECT_EQ(orva_cunzip_ErrNumber(z_), 5);
  // Null text and a null handle are both rejected as invalid arguments.
  EXPECT_EQ(orva_cunzip_set_zipFile(z_, nullptr), ORVA_CUNZIP_E_INVALID_ARGUMENT);
  EXPECT_EQ(orva_cunzip_FileCount(nullptr, &cuenta), ORVA_CUNZIP_E_INVALID_ARGUMENT);

  // An archive that is not there is the library's result, not an error of the call.
  ASSERT_EQ(orva_cunzip_set_zipFile(z_, (dir_ / "no-esta.zip").c_str()), ORVA_CUNZIP_OK);
  ASSERT_EQ(orva_cunzip_Directory(z_, &resultado), ORVA_CUNZIP_OK);
  EXPECT_EQ(resultado, ORVA_CUNZIP_RESULT_NOT_ZIP);
}

}  // namespace
}  // namespace orva::unzip::prueba
