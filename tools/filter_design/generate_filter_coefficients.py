#!/usr/bin/env python3
"""Designs the processing core's fixed filters that are known only by their design
rule and writes them as C++ constants.

Usage: generate_filter_coefficients.py [OUTPUT_HEADER]
Without an argument the header is printed to standard output.

Every filter is designed for 48 kHz. Elliptic low-passes come from scipy.signal.ellip
(bilinear transform, passband edge at the stated frequency) and are written as five
direct form II sections with the gain at the input and numerator 1, c1, 1:
    w = g*x - a1*w1 - a2*w2,  y = w + c1*w1 + w2.
Section layout, kept identical to the core's hand-written elliptic tables:
  * the pole pair of highest Q is matched with the zero pair nearest the passband
    edge, the next with the next nearest, and so on;
  * sections run in falling Q, except that the highest-Q section comes last;
  * section i has unit gain at the Nyquist frequency times the DC-over-Nyquist gain
    ratio of the section before it (the first takes that of the last), and the first
    also carries the passband-ripple DC gain, so the cascade's DC gain is -ripple dB.
The smoothing windows are four-term Blackman-Harris windows normalised to a sum of 1
and then set to the core's exact centre and end values (see makeWindow).
"""

import sys

import numpy as np
from scipy import signal

SAMPLE_RATE = 48000.0


def designEllipticLowPass(order, rippleDb, attenuationDb, passbandEdgeHz, sampleRate=SAMPLE_RATE):
    """Returns a list of sections, each (g, c1, a1, a2), in cascade order."""
    zeros, poles, _ = signal.ellip(order, rippleDb, attenuationDb, passbandEdgeHz / (sampleRate / 2.0),
                                   btype="lowpass", output="zpk")
    upperPoles = sorted((p for p in poles if p.imag > 0), key=lambda p: -abs(p))
    edge = np.pi * passbandEdgeHz / (sampleRate / 2.0)
    upperZeros = sorted((z for z in zeros if z.imag > 0), key=lambda z: abs(np.angle(z) - edge))
    if len(upperPoles) * 2 != order or len(upperZeros) * 2 != order:
        raise ValueError("only even orders with complex pole and zero pairs are supported")

    pairs = [(-2.0 * z.real, -2.0 * p.real, abs(p) ** 2) for p, z in zip(upperPoles, upperZeros)]
    pairs = pairs[1:] + pairs[:1]  # highest Q last

    def nyquistGain(c1, a1, a2):
        return (2.0 - c1) / (1.0 - a1 + a2)

    def dcGain(c1, a1, a2):
        return (2.0 + c1) / (1.0 + a1 + a2)

    sections = []
    for i, (c1, a1, a2) in enumerate(pairs):
        previous = pairs[i - 1]
        g = nyquistGain(*previous) / dcGain(*previous) / nyquistGain(c1, a1, a2)
        if i == 0:
            g *= 10.0 ** (-rippleDb / 20.0)
        sections.append((g, c1, a1, a2))
    return sections


def blackmanHarris(length):
    n = np.arange(length)
    x = 2.0 * np.pi * n / (length - 1)
    return 0.35875 - 0.48829 * np.cos(x) + 0.14128 * np.cos(2 * x) - 0.01168 * np.cos(3 * x)


def makeWindow(length, centreValue, endValue):
    """Symmetric Blackman-Harris shape summing to 1 whose centre and end taps hold the
    exact values the core's window tables are known by; the other taps share the rest
    of the unit sum in proportion to the normalised Blackman-Harris taps."""
    shape = blackmanHarris(length)
    shape = shape / shape.sum()
    centre = length // 2
    window = shape.copy()
    inner = [k for k in range(length) if k not in (0, centre, length - 1)]
    rest = 1.0 - centreValue - 2.0 * endValue
    window[inner] = shape[inner] * (rest / shape[inner].sum())
    window[0] = window[-1] = endValue
    window[centre] = centreValue
    for k in range(centre):  # exact symmetry, whatever the rounding of the scaling
        window[length - 1 - k] = window[k]
    return window


ELLIPTIC_FILTERS = [
    ("codecLowPass15k", "10th-order elliptic low-pass, 0.1 dB ripple up to 15 kHz, 85 dB stopband "
     "(HE-AAC and MP3 band limit)", (10, 0.1, 85.0, 15000.0)),
    ("codecLowPass18k5", "10th-order elliptic low-pass, 0.1 dB ripple up to 18.5 kHz, 85 dB stopband "
     "(AAC band limit)", (10, 0.1, 85.0, 18500.0)),
    ("hfDetectorLowPass14k5", "10th-order elliptic low-pass, 0.15 dB ripple up to 14.5 kHz, 80 dB stopband "
     "(HF peak detector)", (10, 0.15, 80.0, 14500.0)),
    ("hfSecondPathLowPass16k", "10th-order elliptic low-pass, 0.15 dB ripple up to 16 kHz, 80 dB stopband "
     "(HF second emphasis path)", (10, 0.15, 80.0, 16000.0)),
    ("limiterLowPass19k", "10th-order elliptic low-pass, 0.1 dB ripple up to 19 kHz, 85 dB stopband "
     "(limiter input)", (10, 0.1, 85.0, 19000.0)),
]

WINDOWS = [
    ("reductionWindow", "107-tap window of the limiter's reduction average", 107,
     0.02629712213424743, 1.5775109173966546e-06),
    ("divisorWindow", "103-tap window of the limiter's divisor average", 103,
     0.027334190666062137, 1.6351829227607266e-06),
]


def formatDouble(value):
    text = repr(float(value))
    if "e" not in text and "." not in text and "inf" not in text and "nan" not in text:
        text += ".0"
    return text


def generateHeader():
    lines = [
        "// Generated by tools/filter_design/generate_filter_coefficients.py. Do not edit by hand:",
        "// change the generator and run it again (a test fails when the two differ).",
        "#pragma once",
        "",
        "namespace tarsine::generated",
        "{",
        "// Elliptic sections in cascade order, each { g, c1, a1, a2 }: direct form II with the",
        "// gain at the input, numerator 1, c1, 1, denominator 1, a1, a2.",
        "constexpr int ellipticSectionCount = 5;",
        "",
    ]
    for name, description, args in ELLIPTIC_FILTERS:
        sections = designEllipticLowPass(*args)
        lines.append("// " + description)
        lines.append("constexpr double %s[ellipticSectionCount][4] = {" % name)
        for section in sections:
            lines.append("    { " + ", ".join(formatDouble(v) for v in section) + " },")
        lines.append("};")
        lines.append("")
    for name, description, length, centre, end in WINDOWS:
        window = makeWindow(length, centre, end)
        lines.append("// " + description + ": symmetric, sums to 1")
        lines.append("constexpr int %sLength = %d;" % (name, length))
        lines.append("constexpr double %s[%sLength] = {" % (name, name))
        for start in range(0, length, 3):
            lines.append("    " + " ".join(formatDouble(v) + "," for v in window[start:start + 3]))
        lines.append("};")
        lines.append("")
    lines.append("} // namespace tarsine::generated")
    return "\n".join(lines) + "\n"


def main(argv):
    header = generateHeader()
    if len(argv) > 1:
        with open(argv[1], "w", encoding="utf-8") as out:
            out.write(header)
    else:
        sys.stdout.write(header)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
