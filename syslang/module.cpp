// Module entry: the interpreter calls uc_module_entry once with its VM and
// the module's scope object, which then receives every script function.
#include <stdio.h>

#include "handlers.h"
#include "in_place_check.h"
#include "module.h"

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

// The look-ups as they replace their rows where this interpreter's values
// are not what reading in place takes them for (in_place_check.h): the texts
// stay right, at the accessors' cost.
constexpr uc_function_list_t lookups_by_accessors[] = {
    {"translate", fn_translate_by_accessors},
    {"ntranslate", fn_ntranslate_by_accessors},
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
  using namespace syslang;
  uc_function_list_register(scope, module_functions);
  if (const char *what = in_place_disagreement(vm, interpreter_accessors)) {
    uc_function_list_register(scope, lookups_by_accessors);
    fprintf(stderr,
            "syslang: this interpreter lays out %s otherwise than the module was built for; "
            "translate and ntranslate read their arguments through its functions\n",
            what);
  }
}
#pragma GCC visibility pop
