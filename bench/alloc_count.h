// Counts the calls of the global operator new in the benchmark program, so
// that a benchmark can report how often its measured step allocates.
#pragma once

#include <cstdint>

namespace bench {

// Number of global operator new calls since the program started.
std::uint64_t Allocations();

}  // namespace bench
