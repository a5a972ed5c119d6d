/*
 * Sends one transaction through the ORVA connection control, directly or through the proxy
 * the settings name, and prints the answer and how the send ended.
 *
 *   conexiones-trx URL SECONDS MESSAGE
 *
 * Build: cc trx.c $(pkg-config --cflags --libs orva-conexiones)
 * The settings store and the log are those of $ORVA_INSTALL_DIR (else the installed suite).
 * Exit status: 0 answered, 1 no answer in time, 2 not sent, 3 usage or interface error.
 */
#include <orva/conexiones.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts the turns the control gave the host while it waited. */
static void eventos(void* user_data) { ++*(int*)user_data; }

static int fallo(orva_conectar* c, const char* que) {
  fprintf(stderr, "conexiones-trx: error: %s: %d %s\n", que, (int)orva_conectar_ErrNumber(c),
          orva_conectar_ErrDescription(c));
  orva_conectar_destroy(c);
  return 3;
}

int main(int argc, char** argv) {
  orva_conectar* c;
  const char* answer;
  size_t length;
  const char* causa;
  int desenlace = ORVA_CONECTAR_FALLO;
  int turnos = 0;

  if (argc != 4) {
    fprintf(stderr, "usage: conexiones-trx URL SECONDS MESSAGE\n");
    return 3;
  }
  c = orva_conectar_create();
  if (c == NULL) return 3;
  if (orva_conectar_set_DireccionHost(c, argv[1]) != ORVA_CONECTAR_OK) return fallo(c, "url");
  if (orva_conectar_set_tiempoConec(c, (int16_t)atoi(argv[2])) != ORVA_CONECTAR_OK)
    return fallo(c, "tiempoConec");
  if (orva_conectar_OnEventos(c, eventos, &turnos) != ORVA_CONECTAR_OK)
    return fallo(c, "OnEventos");

  if (orva_conectar_generarTrx(c, argv[3], strlen(argv[3]), &answer, &length) != ORVA_CONECTAR_OK)
    return fallo(c, "generarTrx");
  printf("answer (%lu bytes): %s\n", (unsigned long)length, answer);
  if (orva_conectar_Desenlace(c, &desenlace) != ORVA_CONECTAR_OK) return fallo(c, "Desenlace");
  if (orva_conectar_Causa(c, &causa, NULL) != ORVA_CONECTAR_OK) return fallo(c, "Causa");
  printf("desenlace: %d\n", desenlace);
  if (*causa != '\0') printf("causa: %s\n", causa);

  orva_conectar_destroy(c);
  return desenlace;
}
