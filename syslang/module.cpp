// Module entry: the interpreter calls uc_module_entry once with its VM and
// the module's scope object, which then receives every script function.
#include "module.h"
#include "handlers.h"
#include "in_place_check.h"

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

// An interpreter whose values are not what reading in place takes them for
// (in_place_check.h) fails the module's require or import with the exception
// below, rather than a script getting wrong texts. The functions are still
// registered, so that an import of them meets that exception and not the
// interpreter's own report of a name the module lacks; no script gets them.
extern "C" __attribute__((weak)) void uc_module_init(uc_vm_t *vm, uc_value_t *scope) {
  using namespace syslang;
  uc_function_list_register(scope, module_functions);
  if (const char *what = in_place_disagreement(vm, interpreter_accessors))
    uc_vm_raise_exception(vm, EXCEPTION_RUNTIME,
                          "syslang: this interpreter lays out %s otherwise than the module was "
                          "built for; rebuild the module against its headers",
                          what);
}
#pragma GCC visibility pop
