// Built into every executable that uses the harness. A module that keeps the
// text of a short string past the life of the variable holding it reads a
// dead stack frame; let the sanitizer see that also when the frame has
// returned. (The sanitizer takes this hook from the executable only.)
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
  return "detect_stack_use_after_return=1";
}
#endif
