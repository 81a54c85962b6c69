#pragma once

// The engine's one seam with the instruction set. The engine is written in x86 intrinsics;
// every file that uses them has them from here, and nowhere else: on x86-64 the compiler's own
// header, with the attributes that compile one function for AVX2 with FMA or AVX-512 (chosen
// at run time, see FirKernels and FeedbackCircuit); on any other processor (64-bit ARM among
// them) SIMDe's, which maps the same intrinsics to that processor's vectors (NEON's two double
// lanes) or to plain C, the run-time checks answering "no AVX" so the baseline kernels run.
// Beside them: the multiply-add that FMA code fuses, a finite-lanes mask, and the scalar
// conversions whose C++ forms leave out-of-range values undefined.
//
// The intrinsics are written where they run: the FIR kernels (FirKernelsBaseline,
// FirKernelsAvx2), the loop (FeedbackDetector, FeedbackLoopPair.h), the output stage
// (OutputStage.h), the softplus table's lookups (Softplus.h), the VCA's series in lanes
// (AnchoredExp.h), and the engine's input and output mix (VX3QuillonInput, VX3QuillonOutputMix).

#include <cstdlib>
#include <cstring>
#include <limits>

#if defined (__x86_64__) || defined (__i386__)
 #define TWK_X86 1
 #include <immintrin.h>
 #define TWK_TARGET_AVX2_FMA __attribute__ ((target ("avx2,fma")))
 #define TWK_TARGET_AVX512VL __attribute__ ((target ("avx2,fma,avx512f,avx512vl")))
#else
 #define TWK_X86 0
 // The x86 names, SIMDe's types and functions behind them. The AVX kernels still compile
 // (the run-time checks below never choose them), so the attributes are empty.
 #define SIMDE_ENABLE_NATIVE_ALIASES 1
 #include <simde/x86/avx512.h>
 #include <simde/x86/fma.h>
 #define TWK_TARGET_AVX2_FMA
 #define TWK_TARGET_AVX512VL
#endif

#define TWK_ALWAYS_INLINE inline __attribute__ ((always_inline))
#define TWK_NEVER_INLINE __attribute__ ((noinline))

namespace TWK::DSP
{

/** a * b + c. Fused, it is one instruction rounded once, and only code compiled for FMA may ask
    for it; otherwise the product and the sum are rounded in turn, exactly as the expression is
    written (the engine is compiled without contraction). */
template <bool fused>
TWK_ALWAYS_INLINE double mulAdd (double a, double b, double c) noexcept
{
    if constexpr (fused)
        return __builtin_fma (a, b, c);
    else
        return a * b + c;
}

/** min(x, limit) as the processor's minsd gives it: `limit` where x is a NaN. */
inline double minimum (double x, double limit) noexcept
{
    return _mm_cvtsd_f64 (_mm_min_sd (_mm_set_sd (x), _mm_set_sd (limit)));
}

/** The bits of a double, for reading the integer that adding roundingShift leaves in the low bits. */
inline long long bitsOf (double x) noexcept
{
    return _mm_cvtsi128_si64 (_mm_castpd_si128 (_mm_set_sd (x)));
}

/** 1.5 * 2^52: adding it to a value of magnitude at most 2^51 rounds the value to an integer k
    (to nearest, as the processor rounds), held in the sum's low bits: the bits of the sum are
    those of 1.5 * 2^52 plus k, a negative k included. */
constexpr double roundingShift = 0x1.8p52;

/** max(x, 0) without a branch, which the compiler may otherwise choose for std::max: where
    the sign flips at random it would often be mispredicted. A NaN stays a NaN (maxsd gives its
    second operand when either is one). */
inline double positivePart (double x) noexcept
{
    return _mm_cvtsd_f64 (_mm_max_sd (_mm_setzero_pd(), _mm_set_sd (x)));
}

/** All ones where x is not below `limit`, else 0; a NaN on either side is not below. For
    keptWhere(), which keeps or zeroes a value by it without a branch: where x crosses the limit
    at random a branch would often be mispredicted. */
inline __m128d notBelow (double x, double limit) noexcept
{
    return _mm_cmpnlt_sd (_mm_set_sd (x), _mm_set_sd (limit));
}

/** x where `mask` is all ones, else 0. */
inline double keptWhere (__m128d mask, double x) noexcept
{
    return _mm_cvtsd_f64 (_mm_and_pd (mask, _mm_set_sd (x)));
}

/** All ones in the lanes that hold a finite value, zero where an infinity or a NaN is. */
inline __m128d finiteLanes (__m128d x) noexcept
{
    const __m128d magnitude = _mm_and_pd (x, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)));
    return _mm_cmple_pd (magnitude, _mm_set1_pd (std::numeric_limits<double>::max()));   // false for a NaN
}

/** True where the environment variable is set to anything but "" or "0". */
inline bool environmentSwitchIsOn (const char* name) noexcept
{
    const char* setting = std::getenv (name);
    return setting != nullptr && *setting != '\0' && std::strcmp (setting, "0") != 0;
}

/** False where QUILLON_BASELINE_ONLY is on in the environment: the engine then runs its
    baseline kernels only, as on a processor with neither AVX2 nor AVX-512 (and as every other
    processor does), so one machine can render what those give. */
inline bool beyondBaselineAllowed() noexcept
{
    static const bool allowed = ! environmentSwitchIsOn ("QUILLON_BASELINE_ONLY");
    return allowed;
}

/** True where the processor runs AVX2 and FMA instructions (and they are allowed). */
inline bool hasAvx2AndFma() noexcept
{
    if (! beyondBaselineAllowed())
        return false;

   #if TWK_X86
    // An engine may be built by a static initialiser, before the compiler's own start-up code
    // has asked the processor what it has: ask first.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
   #else
    return false;
   #endif
}

/** False where QUILLON_NO_AVX512 is on in the environment: the engine then runs as on a
    processor without AVX-512, so one machine can measure both. */
inline bool avx512Allowed() noexcept
{
    static const bool allowed = ! environmentSwitchIsOn ("QUILLON_NO_AVX512");
    return allowed;
}

/** True where the processor runs AVX-512 Foundation instructions (and they are allowed). */
inline bool hasAvx512() noexcept
{
   #if TWK_X86
    __builtin_cpu_init();
    return beyondBaselineAllowed() && avx512Allowed() && __builtin_cpu_supports ("avx512f");
   #else
    return false;
   #endif
}

/** True where the processor runs AVX2, FMA and AVX-512 on 256-bit registers (VL): the
    resamplers' kernels then reach all 32 registers. */
inline bool hasAvx512Vl() noexcept
{
   #if TWK_X86
    __builtin_cpu_init();
    return hasAvx2AndFma() && hasAvx512() && __builtin_cpu_supports ("avx512vl");
   #else
    return false;
   #endif
}

} // namespace TWK::DSP
