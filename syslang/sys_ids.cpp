// Process signalling and the real user and group ids.
//
// Script integers are 64-bit. A value outside the range of the libc type is
// refused with false instead of being narrowed: narrowing would turn
// 4294967295 into pid -1 (signal every process) and 4294967296 into uid 0.
#include <signal.h>
#include <unistd.h>

#include <cstdint>

#include "handlers.h"
#include "module.h"

namespace syslang {
namespace {

constexpr int64_t id_max = UINT32_MAX;

bool fits_int(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool fits_id(int64_t v) { return v >= 0 && v <= id_max; }

uc_value_t *result_of(int rc) { return ucv_boolean_new(rc == 0); }

}  // namespace

uc_value_t *fn_kill(uc_vm_t *vm, size_t nargs) {
  uc_value_t *pid = uc_fn_arg(0);
  uc_value_t *sig = uc_fn_arg(1);
  if (!is_integer(pid) || !is_integer(sig)) return nullptr;

  const int64_t p = ucv_int64_get(pid);
  const int64_t s = ucv_int64_get(sig);
  if (!fits_int(p) || !fits_int(s)) return ucv_boolean_new(false);
  return result_of(kill(static_cast<pid_t>(p), static_cast<int>(s)));
}

uc_value_t *fn_setgid(uc_vm_t *vm, size_t nargs) {
  uc_value_t *id = uc_fn_arg(0);
  if (!is_integer(id)) return nullptr;

  const int64_t v = ucv_int64_get(id);
  if (!fits_id(v)) return ucv_boolean_new(false);
  return result_of(setgid(static_cast<gid_t>(v)));
}

uc_value_t *fn_setuid(uc_vm_t *vm, size_t nargs) {
  uc_value_t *id = uc_fn_arg(0);
  if (!is_integer(id)) return nullptr;

  const int64_t v = ucv_int64_get(id);
  if (!fits_id(v)) return ucv_boolean_new(false);
  return result_of(setuid(static_cast<uid_t>(v)));
}

uc_value_t *fn_getgid(uc_vm_t *, size_t) { return ucv_int64_new(getgid()); }

uc_value_t *fn_getuid(uc_vm_t *, size_t) { return ucv_int64_new(getuid()); }

}  // namespace syslang
