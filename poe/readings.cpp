#include "readings.h"

#include "protocols.h"

namespace {

// Protocols 3 and 4 count 5/12 of a degree per unit: the whole twelfths
// give 5 degrees each and the remainder adds this many more.
constexpr int twelfths_extra[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4};

}  // namespace

float to_volts(int proto, unsigned raw) {
  switch (protocol_of(proto).scale) {
    case reading_scale::protocol_2:
      return static_cast<float>(raw * 35.7 / 1024);
    case reading_scale::protocol_3:
      return static_cast<float>(raw / 100.0);
    default:
      return 0;
  }
}

int to_celsius(int proto, unsigned raw) {
  const int r = static_cast<int>(raw);
  switch (protocol_of(proto).scale) {
    case reading_scale::protocol_2:
      return r - 273;
    case reading_scale::protocol_3:
      return 5 * (r / 12) - 273 + twelfths_extra[r % 12];
    default:
      return 0;
  }
}
