// A text placed at the very end of a readable page, followed by a page that
// cannot be read: any read past the text's last byte faults at once, in every
// build type.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

class guarded_text {
 public:
  explicit guarded_text(const std::string &text) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    if (text.size() > page_) throw std::length_error("text longer than a page");
    void *m = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<char *>(m);
    mprotect(base_ + page_, page_, PROT_NONE);
    data_ = base_ + page_ - text.size();
    std::memcpy(data_, text.data(), text.size());
    size_ = text.size();
  }
  ~guarded_text() { munmap(base_, 2 * page_); }
  guarded_text(const guarded_text &) = delete;
  guarded_text &operator=(const guarded_text &) = delete;

  const char *data() const { return data_; }
  uint32_t size() const { return uint32_t(size_); }

 private:
  size_t page_ = 0;
  char *base_ = nullptr;
  char *data_ = nullptr;
  size_t size_ = 0;
};
