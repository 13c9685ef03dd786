"""Checks that no function outside the tests is longer than 60 lines, as lizard measures them:

    python3 function_length.py LIZARD ROOT

Reads the C and C++ sources and headers, the OpenCL C kernels, the Python and the JavaScript
under ROOT, but for tests/, build folders and hidden ones. Prints one line per long function,
"<file>:<line>: <function> is <n> lines long", and fails if there is any.
"""

from __future__ import annotations

import csv
import subprocess
import sys
import tempfile
from pathlib import Path

LONGEST = 60
# lizard's languages, and the files of each it reads.
LANGUAGES = {"cpp": {".c", ".cc", ".cpp", ".h", ".hpp"}, "python": {".py"},
             "javascript": {".js"}}
# OpenCL C, which lizard does not know by its extension, is read as C from a copy.
OPENCL_C = ".cl"
EXTENSIONS = set().union(*LANGUAGES.values(), {OPENCL_C})


def sources(root: Path) -> list[Path]:
    found = []
    for path in sorted(root.rglob("*")):
        parts = path.relative_to(root).parts
        if parts[0] == "tests" or parts[0].startswith("build"):
            continue
        if any(part.startswith(".") for part in parts):
            continue
        if path.is_file() and path.suffix in EXTENSIONS:
            found.append(path)
    return found


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    lizard, root = sys.argv[1], Path(sys.argv[2]).resolve()
    if not Path(lizard).is_file():
        print(f"lizard was not found ({lizard}): scripts/setup.sh installs it", file=sys.stderr)
        return 2
    files = sources(root)
    with tempfile.TemporaryDirectory() as copies:
        # Each measured file, by the name lizard is given.
        original = {}
        for number, file in enumerate(files):
            if file.suffix == OPENCL_C:
                copy = Path(copies) / f"{number}.c"
                copy.write_bytes(file.read_bytes())
                original[str(copy)] = file
            else:
                original[str(file)] = file
        languages = [argument for language in LANGUAGES for argument in ("-l", language)]
        measured = subprocess.run([lizard, *languages, "--csv", *original],
                                  capture_output=True, text=True)
    if measured.returncode != 0:
        print(measured.stderr, file=sys.stderr)
        return 2
    # Each row: NLOC, CCN, tokens, parameters, length, location, file, name, signature,
    # first line, last line.
    long = []
    for row in csv.reader(measured.stdout.splitlines()):
        length, file, name, first = int(row[4]), original[row[6]], row[7], row[9]
        if length > LONGEST:
            long.append(f"{file.relative_to(root)}:{first}: {name} is {length} lines long")
    for line in long:
        print(line)
    if long:
        print(f"{len(long)} function(s) longer than {LONGEST} lines: split each into named "
              "steps")
        return 1
    print(f"every function of {len(files)} files is at most {LONGEST} lines long")
    return 0


if __name__ == "__main__":
    sys.exit(main())
