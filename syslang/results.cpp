// Result strings kept per catalog entry (results.h).
#include "results.h"

#include <stdlib.h>

namespace syslang {
namespace {

// Bytes the kept strings take now, by the count described in results.h.
size_t result_bytes = 0;

// What the interpreter allocates for a string of `length` bytes: the
// string's header, the bytes and a terminating zero.
size_t string_cost(uint32_t length) { return sizeof(uc_string_t) + length + 1 + 16; }

// The interpreter keeps texts shorter than a pointer less its tag byte
// inside the value.
bool held_in_value(uint32_t length) { return length + 1 < sizeof(void *); }

// The first kept result of an archive makes its table; false when memory
// ran out (then nothing is kept for it).
bool add_table(catalog_archive *a) {
  a->results = static_cast<uc_value_t **>(calloc(a->count, sizeof(uc_value_t *)));
  return a->results != nullptr;
}

}  // namespace

uc_value_t *new_entry_result(catalog_archive *a, const index_entry *e) {
  const char *value = reinterpret_cast<const char *>(a->map + entry_value_offset(e));
  const uint32_t length = entry_value_length(e);
  const bool inside = held_in_value(length);
  if (!inside && result_bytes + string_cost(length) > result_budget)
    return ucv_string_new_length(value, length);
  if (a->results == nullptr && !add_table(a)) return ucv_string_new_length(value, length);
  uc_value_t *kept = ucv_string_new_length(value, length);
  if (!inside) result_bytes += string_cost(length);
  a->results[e - a->index] = kept;
  return ucv_get(kept);
}

void release_results(catalog_archive *a) {
  if (a->results == nullptr) return;
  for (uint32_t i = 0; i < a->count; ++i) {
    uc_value_t *kept = a->results[i];
    if (kept == nullptr) continue;
    const uint32_t length = uint32_t(ucv_string_length(kept));
    if (!held_in_value(length)) result_bytes -= string_cost(length);
    ucv_put(kept);
  }
  free(a->results);
  a->results = nullptr;
}

}  // namespace syslang
