// Simulated SPI user-space devices: which paths are devices, which open
// descriptors refer to one, and what their requests do.
#pragma once

namespace poesim {

// Whether the path names a simulated device: the two board defaults and the
// paths listed in the configuration's devices= key.
bool is_device_path(const char *path);

// Opens a simulated device: a tracked descriptor, or -1 with errno set when
// the configuration marks the path unopenable.
int open_device(const char *path, int flags);

bool is_device_fd(int fd);
void forget_device(int fd);

// Handles a request on a tracked descriptor, with libc's ioctl result rules.
int device_ioctl(int fd, unsigned long request, void *arg);

}  // namespace poesim
