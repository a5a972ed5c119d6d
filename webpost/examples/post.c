/*
 * Posts one text with the ORVA HTTP POST component and prints the answer's body, or why
 * there was none.
 *
 *   webpost-post URL DATA [PROXY USER PASSWORD]
 *
 * Build: cc post.c $(pkg-config --cflags --libs orva-webpost)
 * Exit status: 0 an answer came, 1 none came, 2 usage or interface error.
 */
#include <orva/webpost.h>
#include <stdio.h>
#include <string.h>

static int fallo(orva_webpost* w, const char* que) {
  fprintf(stderr, "webpost-post: error: %s: %d %s\n", que, (int)orva_webpost_ErrNumber(w),
          orva_webpost_ErrDescription(w));
  orva_webpost_destroy(w);
  return 2;
}

int main(int argc, char** argv) {
  orva_webpost* w;
  const char* answer;
  size_t length = 0;
  int failure = ORVA_WEBPOST_FAILURE_OTHER;

  if (argc != 3 && argc != 6) {
    fprintf(stderr, "usage: webpost-post URL DATA [PROXY USER PASSWORD]\n");
    return 2;
  }
  w = orva_webpost_create();
  if (w == NULL) return 2;
  if (argc == 6 && (orva_webpost_set_ProxyName(w, argv[3]) != ORVA_WEBPOST_OK ||
                    orva_webpost_set_UserName(w, argv[4]) != ORVA_WEBPOST_OK ||
                    orva_webpost_set_Password(w, argv[5]) != ORVA_WEBPOST_OK))
    return fallo(w, "proxy");
  if (orva_webpost_set_RequestTimeout(w, 10) != ORVA_WEBPOST_OK) return fallo(w, "timeout");
  if (orva_webpost_execute(w, argv[1], "POST", argv[2], strlen(argv[2]), "", &answer, &length) !=
      ORVA_WEBPOST_OK)
    return fallo(w, "execute");
  printf("answer (%lu bytes): %s\n", (unsigned long)length, answer);
  if (orva_webpost_LastFailure(w, &failure) != ORVA_WEBPOST_OK) return fallo(w, "LastFailure");
  if (failure != ORVA_WEBPOST_FAILURE_NONE) {
    const char* why;
    if (orva_webpost_LastError(w, &why) != ORVA_WEBPOST_OK) return fallo(w, "LastError");
    printf("failure %d: %s\n", failure, why);
  }
  orva_webpost_destroy(w);
  return failure == ORVA_WEBPOST_FAILURE_NONE ? 0 : 1;
}
