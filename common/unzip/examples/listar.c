/*
 * Lists the entries of a ZIP archive with the ORVA archive extraction wrapper, one a line:
 * folder and name, size, method, CRC and date.
 *
 *   cunzip-listar ARCHIVE
 *
 * Build: cc listar.c $(pkg-config --cflags --libs orva-cunzip)
 * Exit status: 0 listed, 1 the archive could not be listed, 2 usage or interface error.
 */
#include <orva/cunzip.h>
#include <stdio.h>

static int fallo(orva_cunzip* z, const char* que) {
  fprintf(stderr, "cunzip-listar: error: %s: %d %s\n", que, (int)orva_cunzip_ErrNumber(z),
          orva_cunzip_ErrDescription(z));
  orva_cunzip_destroy(z);
  return 2;
}

int main(int argc, char** argv) {
  orva_cunzip* z;
  int32_t resultado = 0, cuenta = 0, i;

  if (argc != 2) {
    fprintf(stderr, "usage: cunzip-listar ARCHIVE\n");
    return 2;
  }
  z = orva_cunzip_create();
  if (z == NULL) return 2;
  if (orva_cunzip_set_zipFile(z, argv[1]) != ORVA_CUNZIP_OK) return fallo(z, "zipFile");
  if (orva_cunzip_Directory(z, &resultado) != ORVA_CUNZIP_OK) return fallo(z, "Directory");
  if (resultado != ORVA_CUNZIP_RESULT_OK) {
    fprintf(stderr, "cunzip-listar: error: %s: result %d\n", argv[1], (int)resultado);
    orva_cunzip_destroy(z);
    return 1;
  }
  if (orva_cunzip_FileCount(z, &cuenta) != ORVA_CUNZIP_OK) return fallo(z, "FileCount");
  printf("%d entries\n", (int)cuenta);
  for (i = 1; i <= cuenta; ++i) {
    const char* carpeta;
    const char* nombre;
    const char* metodo;
    int64_t tamano = 0;
    uint32_t crc = 0;
    orva_cunzip_date fecha;
    /* Each text lives until the next call that hands one back: printed at once. */
    if (orva_cunzip_FileDirectory(z, i, &carpeta) != ORVA_CUNZIP_OK) return fallo(z, "folder");
    printf("%s%s", carpeta, *carpeta ? "\\" : "");
    if (orva_cunzip_Filename(z, i, &nombre) != ORVA_CUNZIP_OK) return fallo(z, "Filename");
    printf("%s", nombre);
    if (orva_cunzip_FileSize(z, i, &tamano) != ORVA_CUNZIP_OK ||
        orva_cunzip_FileCRC(z, i, &crc) != ORVA_CUNZIP_OK ||
        orva_cunzip_FileDate(z, i, &fecha) != ORVA_CUNZIP_OK ||
        orva_cunzip_FileCompressionMethod(z, i, &metodo) != ORVA_CUNZIP_OK)
      return fallo(z, "entry");
    printf(" %lld %s %08lx %d/%d/%d\n", (long long)tamano, metodo, (unsigned long)crc,
           (int)fecha.day, (int)fecha.month, (int)fecha.year);
  }
  /* Past the last entry: the table's own error. */
  {
    int64_t tamano = 0;
    if (orva_cunzip_FileSize(z, cuenta + 1, &tamano) != ORVA_CUNZIP_E_OUT_OF_RANGE)
      return fallo(z, "past the end");
  }
  printf("entry %d: %d %s\n", (int)(cuenta + 1), (int)orva_cunzip_ErrNumber(z),
         orva_cunzip_ErrDescription(z));
  orva_cunzip_destroy(z);
  return 0;
}
