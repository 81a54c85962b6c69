#!/usr/bin/env python3
"""Writes the charging drive's softplus table, source/dsp/twk_dsp/SoftplusTable.h.

The drive is softplus(z) = ln(exp(z) + 1) = max(z, 0) + g(|z|), with g(a) = ln(1 + exp(-a)).
The engine works in eighths, s = 8|z|, and rounds s to the nearest integer k: segment k covers
|z| within 1/16 of k/8, from 0 up to 37 (past the cut-off of -36.75, below which the drive is
exactly 0, and past the point where g is under half an ulp of z). For each segment the table
holds the polynomial in t = s - k (|t| <= 1/2), of degree 7, that meets g at the eight
Chebyshev nodes of the segment. Indexing on |z| keeps the table to 19 KB, in the first-level
cache beside the engine's other data.

The values at the nodes are computed to 60 digits with Python's decimal module, the
coefficients solved in the same precision and rounded once to double. Only the standard library
is used, so the table can be made again anywhere:

    python3 tools/softplus/generate_softplus_table.py > source/dsp/twk_dsp/SoftplusTable.h
"""

import decimal
import math
import sys
from decimal import Decimal

decimal.getcontext().prec = 60

SEGMENTS_PER_UNIT = 8
LAST_SEGMENT = 296          # centred on |z| = 37
DEGREE = 7


def g(a):
    """ln(1 + exp(-a)) to the context's precision."""
    return (Decimal(1) + (-a).exp()).ln()


def solve(matrix, values):
    """Gaussian elimination with partial pivoting, in Decimal."""
    n = len(values)
    a = [row[:] + [values[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(col + 1, n):
            factor = a[r][col] / a[col][col]
            for k in range(col, n + 1):
                a[r][k] -= factor * a[col][k]
    x = [Decimal(0)] * n
    for r in reversed(range(n)):
        x[r] = (a[r][n] - sum(a[r][k] * x[k] for k in range(r + 1, n))) / a[r][r]
    return x


def segment_coefficients(k):
    """The polynomial in t = 8|z| - k that meets g at the segment's Chebyshev nodes. Segment 0
    holds only |z| >= 0, so its nodes lie on t in [0, 1/2]; the polynomial still serves there."""
    low = Decimal(0) if k == 0 else Decimal("-0.5")
    high = Decimal("0.5")
    middle, half = (low + high) / 2, (high - low) / 2
    nodes = [middle + half * Decimal(repr(math.cos((2 * j + 1) * math.pi / (2 * (DEGREE + 1))))) for j in range(DEGREE + 1)]
    matrix = [[t ** i for i in range(DEGREE + 1)] for t in nodes]
    return solve(matrix, [g((Decimal(k) + t) / SEGMENTS_PER_UNIT) for t in nodes])


def main():
    out = sys.stdout
    count = LAST_SEGMENT + 1
    out.write("#pragma once\n\n")
    out.write("// Made by tools/softplus/generate_softplus_table.py; edit that, not this.\n\n")
    out.write("namespace TWK::DSP::SoftplusTable\n{\n\n")
    out.write(f"constexpr int segmentsPerUnit = {SEGMENTS_PER_UNIT};\n")
    out.write(f"constexpr int numSegments = {count};   // centred on |z| = 0, 1/8, ... {LAST_SEGMENT / SEGMENTS_PER_UNIT}\n")
    out.write(f"constexpr int numCoefficients = {DEGREE + 1};\n\n")
    out.write("// Per segment k, the coefficients of t^0 ... t^7, t being 8|z| - k.\n")
    out.write("alignas (64) constexpr double COEFFICIENTS[numSegments][numCoefficients] = {\n")
    for k in range(count):
        coefficients = [float(c).hex() for c in segment_coefficients(k)]
        out.write("    { " + ", ".join(coefficients) + " },\n")
    out.write("};\n\n} // namespace TWK::DSP::SoftplusTable\n")


if __name__ == "__main__":
    main()
