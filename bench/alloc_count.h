// Counts the calls of the global operator new in the benchmark program, so
// that a benchmark can report how often its measured step allocates.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// Number of global operator new calls since the program started.
std::uint64_t Allocations();

// The allocations since allocBefore per iteration of the measured loop.
inline benchmark::Counter AllocationsPerStep(std::uint64_t allocBefore) {
  return benchmark::Counter(static_cast<double>(Allocations() - allocBefore),
                            benchmark::Counter::kAvgIterations);
}

// The time of one iteration divided among its elements (segments, layers,
// compounds).
inline benchmark::Counter TimePerElement(double elements) {
  return benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

}  // namespace bench
