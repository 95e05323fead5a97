// Diagnostic action: send hexadecimal bytes as they stand and show the answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "actions.h"
#include "options.h"
#include "result.h"

namespace {

// Two characters per byte at the least (a digit and a separator), so the
// option text never holds more bytes than this.
constexpr size_t max_request = (raw_hex_val_max + 1) / 2;

void print_bytes(const char *key, const uint8_t *bytes, size_t n) {
  printf("  %s: \"", key);
  for (size_t i = 0; i < n; ++i) printf("%s0x%02X", i ? " " : "", bytes[i]);
}

}  // namespace

void raw_send() {
  const opt_row &row = option_by_name("raw_hex_val");
  if (!opt_set[row.id]) fail_diag(-5, "No needed parameter '%s' !\n", "raw_hex_val");

  uint8_t request[max_request];
  size_t count = 0;
  const char *text = row.sval;
  unsigned value;
  int used;
  while (count < max_request && sscanf(text, "%x%n", &value, &used) == 1) {
    request[count++] = static_cast<uint8_t>(value);
    text += used;
  }
  if (count == 0) return;

  uint8_t *answer = nullptr;
  const int code = raw_xfer(controller, request, count, answer);
  // A link that cannot be set up sent nothing: the error object stands alone.
  if (controller.setup_pending) check(code);
  open_object();
  printf("  %s: %s,\n", "action", "\"raw_send\"");
  print_bytes("tx", request, count);
  fputs("\",\n", stdout);
  print_bytes("rx", answer, answer ? count : 0);
  fputs("\"\n", stdout);
  close_object();
  free(answer);
  // A failed transfer keeps its object, with nothing received, and still
  // fails the run.
  if (code != 0) exit_after_object(code, controller.err);
}
