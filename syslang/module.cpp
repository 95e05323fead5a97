// Module entry: the interpreter calls uc_module_entry once with its VM and
// the module's scope object, which then receives every script function.
#include "module.h"
#include "handlers.h"

namespace syslang {
namespace {

// Script-visible names and their handlers. The interpreter's registration
// helper adds them from the last row to the first.
constexpr uc_function_list_t module_functions[] = {
    {"load_catalog", fn_load_catalog},
    {"close_catalog", fn_close_catalog},
    {"change_catalog", fn_change_catalog},
    {"get_translations", fn_get_translations},
    {"translate", fn_translate},
    {"ntranslate", fn_ntranslate},
    {"hash", fn_hash},
    {"getspnam", fn_getspnam},
    {"getpwnam", fn_getpwnam},
    {"crypt", fn_crypt},
    {"getuid", fn_getuid},
    {"setuid", fn_setuid},
    {"getgid", fn_getgid},
    {"setgid", fn_setgid},
    {"kill", fn_kill},
    {"uname", fn_uname},
    {"sysinfo", fn_sysinfo},
    {"statvfs", fn_statvfs},
};

}  // namespace

}  // namespace syslang

// The interpreter's header defines uc_module_entry, which calls the weakly
// bound uc_module_init below; both are the module's exported interface.
#pragma GCC visibility push(default)
extern "C" {
#include <ucode/module.h>
}

extern "C" __attribute__((weak)) void uc_module_init(uc_vm_t *vm, uc_value_t *scope) {
  (void)vm;
  using syslang::module_functions;
  uc_function_list_register(scope, module_functions);
}
#pragma GCC visibility pop
