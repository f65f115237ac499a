// The remote's secrets: random bytes from the kernel, their hex form, the
// hash kept in place of a session token, and a comparison whose time does
// not depend on where two texts differ.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace plinka::remote {

// A monotonic clock in milliseconds; the tests give one they move by hand.
using Clock = std::function<int64_t()>;
Clock steadyClock();

// n random bytes from the kernel's generator (getrandom), as 2n lowercase hex
// digits.
std::string randomHex(size_t n);
// A number in [0, bound), every value equally likely (bound > 0).
uint32_t randomBelow(uint32_t bound);
// SHA-256 of the text, as 64 lowercase hex digits.
std::string sha256Hex(const std::string& text);
// True when a and b are the same text. The time taken depends only on the
// lengths, never on the position of the first difference.
bool equalInConstantTime(const std::string& a, const std::string& b);

}  // namespace plinka::remote
