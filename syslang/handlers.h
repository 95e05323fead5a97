// Handlers of the script functions. Each fetches all its arguments first,
// then tests them; a wrong argument kind gives null before any system call.
#pragma once

#include "ucode.h"

namespace syslang {

uc_value_t *fn_load_catalog(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_close_catalog(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_change_catalog(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_get_translations(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_translate(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_ntranslate(uc_vm_t *vm, size_t nargs);

uc_value_t *fn_hash(uc_vm_t *vm, size_t nargs);

uc_value_t *fn_getspnam(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_getpwnam(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_crypt(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_getuid(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_setuid(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_getgid(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_setgid(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_kill(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_uname(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_sysinfo(uc_vm_t *vm, size_t nargs);
uc_value_t *fn_statvfs(uc_vm_t *vm, size_t nargs);

}  // namespace syslang
