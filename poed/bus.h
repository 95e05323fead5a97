// The bus object `poe`: info answered from the owner's state, set and apply
// driving the controller at once; notifications of the changes.
#pragma once

extern "C" {
#include <libubus.h>
}

#include "state.h"

// The state the object answers from; main owns it.
extern controller_state state;

// Adds the object to the bus.
int add_poe_object(ubus_context *ctx);
