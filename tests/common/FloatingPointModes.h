#pragma once

// The processor's floating-point control register, read in the test's own thread: where the
// flush-to-zero modes stand (x86's MXCSR, 64-bit ARM's FPCR).

#if defined (__x86_64__) || defined (__i386__)
 #include <xmmintrin.h>
#endif

namespace TWK::Test
{

#if defined (__x86_64__) || defined (__i386__)
/** Flush-to-zero and denormals-are-zero in MXCSR. */
inline constexpr unsigned long long flushModes = 0x8000 | 0x0040;
inline unsigned long long floatingPointControl() noexcept   { return _mm_getcsr(); }
#elif defined (__aarch64__)
/** FZ (flush-to-zero, inputs and results alike) in FPCR. */
inline constexpr unsigned long long flushModes = 1ull << 24;
inline unsigned long long floatingPointControl() noexcept   { return __builtin_aarch64_get_fpcr64(); }
#else
 #error "no floating-point control register known for this processor"
#endif

} // namespace TWK::Test
