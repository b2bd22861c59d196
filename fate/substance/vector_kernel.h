// VECTOR_KERNEL marks a hot loop over contiguous arrays that comes in
// versions for the wider vector units of the processor (AVX-512, AVX2),
// chosen when the program starts, beside the plain x86-64 version. Every
// version does the same operations on every element (the build contracts
// nothing into fused multiply-adds), so all give the same values bit for
// bit. Where the compiler or the system cannot choose at start-up, the mark
// is empty and the plain version serves.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define VECTOR_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VECTOR_KERNEL
#endif
