#!/usr/bin/env python3
"""Runs the filter generator and fails when
  * its output differs from the committed header, or
  * it does not reproduce the elliptic tables typed by hand into the core (input stage
    low-passes and the limiter's offset filter), which fixes its section layout rules.
Usage: check_filter_generator.py REPO_ROOT
"""

import importlib.util
import os
import re
import sys

NUMBER = re.compile(r"-?\d+\.\d*(?:e[-+]?\d+)?|-?\d+e[-+]?\d+")

# The elliptic solver's last bits differ between processors and LAPACK builds; the
# committed header matches when its text is the same and every number agrees to this.
HEADER_RELATIVE_TOLERANCE = 1e-12


def headersMatch(committed, generated):
    if NUMBER.split(committed) != NUMBER.split(generated):
        return False
    committedNumbers = [float(v) for v in NUMBER.findall(committed)]
    generatedNumbers = [float(v) for v in NUMBER.findall(generated)]
    return len(committedNumbers) == len(generatedNumbers) and all(
        abs(a - b) <= HEADER_RELATIVE_TOLERANCE * max(abs(a), abs(b), 1e-300)
        for a, b in zip(committedNumbers, generatedNumbers))


def loadGenerator(root):
    path = os.path.join(root, "tools", "filter_design", "generate_filter_coefficients.py")
    moduleSpec = importlib.util.spec_from_file_location("generate_filter_coefficients", path)
    module = importlib.util.module_from_spec(moduleSpec)
    moduleSpec.loader.exec_module(module)
    return module


# { g, c1, a1, a2 } per section, as the core carries them.
HAND_TYPED_TABLES = [
    ("input low-pass 18.5 kHz", (10, 0.15, 80.0, 18500.0), [
        (1.0866921493581536, 1.6546594281967386, 1.4123845374204467, 0.9188822784347058),
        (1.3595218336520551, 1.7351419839055646, 1.2204753796257357, 0.7998596636306058),
        (2.0317132353279104, 1.8627423421402398, 0.7819057368539563, 0.5363107685438552),
        (5.94711213562006, 1.9808206224859757, 0.060962876363912344, 0.10556372439661091),
        (0.006846270612524199, 1.6196477659218813, 1.4940507970687333, 0.9780379807615335)]),
    ("frame low-pass 20 kHz", (10, 0.1, 80.0, 20000.0), [
        (1.1293148479766042, 1.8211918177080553, 1.6565690549473893, 0.9315348565875387),
        (1.456064060611533, 1.8650957472634244, 1.5072808393528254, 0.8289661611149121),
        (2.3350630015757248, 1.931753431285701, 1.1473782446286567, 0.5876158000774155),
        (7.653562817241264, 1.9906615701050863, 0.47762790457580295, 0.14041443020964586),
        (0.007490269426569382, 1.8015590411785674, 1.7213390519164857, 0.9815248471560923)]),
    ("offset filter 4 kHz", (10, 0.1, 85.0, 4000.0), [
        (0.7011805687798216, -1.5780990107273116, -1.6888326088488221, 0.9306505677833241),
        (0.5813224142882534, -1.4463718326143769, -1.6756582454562294, 0.8602045274744616),
        (0.3708865053139557, -1.0086869427312202, -1.664784349541823, 0.769720868583333),
        (0.2706264652349722, 0.8506022320375286, -1.6574216234556092, 0.6969561115683731),
        (0.00484059249938207, -1.6205255273946328, -1.708405315619517, 0.9794362558107245)]),
]

# The hand-typed tables come from another elliptic solver; agreement to this relative
# tolerance shows the same pole/zero pairing, section order and gain split.
RELATIVE_TOLERANCE = 1e-6


def main(argv):
    root = argv[1]
    generator = loadGenerator(root)
    failures = []

    committedPath = os.path.join(root, "engine", "core", "GeneratedFilterCoefficients.h")
    with open(committedPath, encoding="utf-8") as f:
        committed = f.read()
    if not headersMatch(committed, generator.generateHeader()):
        failures.append("engine/core/GeneratedFilterCoefficients.h differs from the generator's output; "
                        "run tools/filter_design/generate_filter_coefficients.py " + committedPath)

    for name, args, table in HAND_TYPED_TABLES:
        designed = generator.designEllipticLowPass(*args)
        for index, (mine, typed) in enumerate(zip(designed, table)):
            for label, a, b in zip(("g", "c1", "a1", "a2"), mine, typed):
                if abs(a - b) > RELATIVE_TOLERANCE * abs(b):
                    failures.append("%s section %d %s: designed %r, table %r" % (name, index + 1, label, a, b))

    for line in failures:
        print("FAIL:", line)
    print("filter generator check: " + ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
