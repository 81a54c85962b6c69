#pragma once

#include <emmintrin.h>

// glibc's vector math library (libmvec): the SSE2-ABI variants take two doubles in one
// register. glibc picks the best implementation for the processor when the library loads,
// so the baseline x86-64 build still gets the SSE4 and AVX2 code where it runs on them.
// glibc documents them as accurate to within 4 ulp.
extern "C" __m128d _ZGVbN2v_exp (__m128d);
extern "C" __m128d _ZGVbN2v_log (__m128d);

namespace TWK::DSP
{

/** exp and log of two doubles at once, for the two channels of a stereo pair. */
inline __m128d expPair (__m128d x) noexcept { return _ZGVbN2v_exp (x); }
inline __m128d logPair (__m128d x) noexcept { return _ZGVbN2v_log (x); }

} // namespace TWK::DSP
