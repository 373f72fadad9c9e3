#pragma once

#include <cstdint>

// Milliseconds from a steady clock, kept as unsigned 32 bits so that it wraps like
// the tick counter that elapsed times are taken from; subtract modulo 2^32.
std::uint32_t steadyTickMs();
