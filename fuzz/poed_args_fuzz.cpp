// The arguments of poed's bus methods from arbitrary bytes: the fields of a
// call's data attribute, as a caller on the bus may send them, checked as
// info, apply and set check them. Checks: nothing is read outside the
// message, and an accepted set names a port from 0 and one of the modes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "poe/ports.h"
#include "poed/args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFF) return 0;
  // A block of exactly the attribute's size, so that a read past it is caught.
  auto *msg = static_cast<blob_attr *>(malloc(sizeof(blob_attr) + size));
  if (msg == nullptr) return 0;
  msg->id_len = cpu_to_be32((UBUS_ATTR_DATA << BLOB_ATTR_ID_SHIFT) |
                            static_cast<uint32_t>(sizeof(blob_attr) + size));
  if (size > 0) memcpy(blob_data(msg), data, size);
  check_no_arguments(msg);
  int port = -1, mode = -1;
  if (check_set_arguments(msg, port, mode) == UBUS_STATUS_OK &&
      (port < 0 || mode < 0 || mode >= mode_count))
    abort();
  free(msg);
  return 0;
}
