/*
 * Holds the shared output state and the single exit path. Members print inside objects whose
 * braces depend on out_mode. Every failure goes through exit_with_status, which closes the device
 * and completes an error object; fail keeps its formatted text in a fixed buffer for that object.
 */
#include "result.h"

#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int dev_fd = -1;
poe_link controller;
int out_mode = 1;
bool obj_open = false;
const char *err_text = nullptr;

namespace {
// Holds at most 254 characters and the terminator.
char err_buf[255];
}  // namespace

namespace {
void close_device() {
  if (dev_fd >= 0) {
    close(dev_fd);
    dev_fd = -1;
  }
}
}  // namespace

void exit_with_status(int code) {
  close_device();
  if (code == 0) exit(0);
  // With no opening brace printed yet, the error object opens its own, so the output is still one
  // complete object.
  if (!obj_open) fputs("{\n", stdout);
  if (err_text != nullptr)
    printf("  error: %d,\n  err_descr: \"%s\"\n", code, err_text);
  else
    printf("  error: %d\n", code);
  fputs("}\n", stdout);
  exit(code);
}

void exit_after_object(int code, const char *descr) {
  close_device();
  fflush(stdout);
  fprintf(stderr, "%s\n", descr);
  exit(code);
}

namespace {
void format_err_text(const char *fmt, va_list ap) {
  // Messages longer than 254 characters are cut.
  vsnprintf(err_buf, sizeof err_buf, fmt, ap);
  err_text = err_buf;
}
}  // namespace

void fail(int code, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  format_err_text(fmt, ap);
  va_end(ap);
  exit_with_status(code);
}

void fail_diag(int code, const char *fmt, ...) {
  // Flushing first puts the pending object lines ahead of the message when both streams share one
  // terminal or file.
  fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  exit_with_status(code);
}

void check(int code) {
  if (code != 0) fail(code, "%s", controller.err);
}

void open_object() {
  if (out_mode <= 0) return;
  fputs("{\n", stdout);
  obj_open = true;
}

void close_object() {
  if (out_mode > 0) fputs("}\n", stdout);
}

const char *line_end() { return out_mode == 0 ? "," : ""; }
