#pragma once

#include <cstdint>

namespace korvenel {

// The run-time library's pseudo-random numbers. One generator for the program, used from
// the main thread only.

// Seeds the generator afresh from a high-resolution clock.
void Randomize();

// Returns the next value of the generator, uniform over 0 .. Range - 1; 0 when Range <= 0.
int32_t Random(int32_t Range);

}  // namespace korvenel
