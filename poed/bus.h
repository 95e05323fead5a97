// The bus: poed's connection, kept up whatever ubusd does (lost, it is
// made again every second with the library's own reconnect, which adds the
// object `poe` again), and the object with its methods: `info` answered at
// once from the state, `set` and `apply` answered when their sequences
// end (deferred replies).
#pragma once

extern "C" {
#include <libubus.h>
}

// Connects to the bus at `socket` (nullptr: the system's), or keeps trying
// every second, and publishes `poe`. `listener` is called whenever the
// object gets its first subscriber. False when the object cannot be added.
bool bus_start(const char *socket, void (*listener)());
void bus_stop();

// Whether a notification reaches anyone: connected, with a subscriber.
bool bus_listening();
// Sends a notification of the object to its subscribers, if connected.
void bus_notify(const char *type, blob_attr *data);
