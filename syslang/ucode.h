// The interpreter's native-module interface, from the interpreter's own
// installed headers (C, included with C linkage). Every function used here is
// resolved from the interpreter process that loads the module; the module
// links against none of them. module.cpp includes <ucode/module.h> itself,
// since that header also defines the module's entry point.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <ucode/types.h>
#include <ucode/vm.h>
}
