/*
 * Builds a network management request (type 0800, STAN and terminal) through the msgforge
 * C interface, parses the bytes back as a receiver would, and prints what it read. Then it
 * shows how a reported error reaches a C caller under both RaiseErr settings.
 *
 *   cc iso0800.c $(pkg-config --cflags --libs msgforge) -o iso0800
 */
#include <msgforge.h>

#include <stdio.h>
#include <string.h>

static void print_hex(const char* label, const char* data, size_t length) {
  size_t i;
  printf("%s (%zu bytes):", label, length);
  for (i = 0; i < length; ++i) printf(" %02X", (unsigned char)data[i]);
  printf("\n");
}

static void on_error(void* user_data, int16_t number, const char* description) {
  printf("%s event: %d %s\n", (const char*)user_data, number, description);
}

/* Reports a failing call with the number and description the object kept. */
static int check(msgforge_iso* iso, msgforge_status status, const char* what) {
  if (status != MSGFORGE_OK) {
    fprintf(stderr, "iso0800: error: %s: status %d, error %d: %s\n", what, (int)status,
            msgforge_iso_ErrNumber(iso), msgforge_iso_ErrDescription(iso));
    return 0;
  }
  return 1;
}

int main(void) {
  static const int bits[] = {11, 41};
  msgforge_iso* sender = msgforge_iso_create();
  msgforge_iso* receiver = msgforge_iso_create();
  const char* message;
  int32_t message_length = 0;
  int16_t type = 0;
  size_t i;
  int ok = sender != NULL && receiver != NULL;

  /* 1. Build: STAN 123456 and terminal TERM0001 under FMT_BCD. */
  ok = ok && check(sender, msgforge_iso_AddISOField(sender, 11, "123456", 6), "bit 11");
  ok = ok && check(sender, msgforge_iso_AddISOField(sender, 41, "TERM0001", 8), "bit 41");
  ok = ok && check(sender,
                   msgforge_iso_GetFormatedMessage(sender, 800, &message, &message_length, NULL, 0),
                   "build");
  if (!ok) return 1;
  print_hex("message", message, (size_t)message_length);

  /* 2. Parse it back and read every present field. */
  ok =
      check(receiver, msgforge_iso_SetReceivedMessage(receiver, message, (size_t)message_length, 0),
            "parse") &&
      check(receiver, msgforge_iso_GetReceivedMsgNumber(receiver, &type), "type");
  if (!ok) return 1;
  printf("type: %d\n", type);
  for (i = 0; i < sizeof bits / sizeof bits[0]; ++i) {
    const char *name, *format, *value;
    size_t name_length, format_length, value_length;
    char name_copy[64], format_copy[32];
    if (!check(receiver, msgforge_iso_GetMultiPropBuffer(receiver, bits[i], &name, &name_length),
               "name"))
      return 1;
    snprintf(name_copy, sizeof name_copy, "%.*s", (int)name_length, name);
    if (!check(receiver, msgforge_iso_GetISOFormatName(receiver, bits[i], &format, &format_length),
               "format"))
      return 1;
    snprintf(format_copy, sizeof format_copy, "%.*s", (int)format_length, format);
    if (!check(receiver, msgforge_iso_GetISOField(receiver, bits[i], &value, &value_length),
               "field"))
      return 1;
    printf("bit %d (%s, %s): %.*s\n", bits[i], name_copy, format_copy, (int)value_length, value);
  }

  /* 3. A bit without a format: an event with RaiseErr false, a failed call with it true. */
  msgforge_iso_OnError(sender, on_error, "RaiseErr false");
  msgforge_iso_AddISOField(sender, 5, "1", 1);
  msgforge_iso_set_RaiseErr(sender, 1);
  if (msgforge_iso_AddISOField(sender, 6, "1", 1) == MSGFORGE_E_REPORTED) {
    printf("RaiseErr true status: %d %s\n", msgforge_iso_ErrNumber(sender),
           msgforge_iso_ErrDescription(sender));
  }

  msgforge_iso_destroy(sender);
  msgforge_iso_destroy(receiver);
  return 0;
}
