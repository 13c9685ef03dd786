"""Checks the vekt package installed from a wheel for what another Debian 12 machine needs:
run with the Python of the venv it is installed in, after `pip install vekt-*.whl`.

- every binary in it (the module, each plug-in bundle) is stripped of symbols and debug
  information, and has no RPATH or RUNPATH that could point into the machine it was built on;
- every shared library they need is found, and each comes from a Debian package that is not a
  development package (-dev), so the runtime packages alone are enough;
- its metadata names the licence, BSD-3-Clause, and carries the LICENSE file;
- it imports and finds all of its own plug-ins inside itself.
"""

from __future__ import annotations

import importlib.metadata
import subprocess
import sys
from pathlib import Path


def elf_files(folder: Path) -> list[Path]:
    return sorted(p for p in folder.rglob("*") if p.is_file() and p.read_bytes()[:4] == b"\x7fELF")


def problems_of_binary(binary: Path) -> list[str]:
    found = []
    sections = subprocess.run(["readelf", "-S", "-W", str(binary)], check=True, capture_output=True,
                              text=True).stdout
    for kept in (".symtab", ".debug_info", ".debug_line"):
        if f" {kept} " in sections:
            found.append(f"{binary} keeps {kept}")
    dynamic = subprocess.run(["readelf", "-d", "-W", str(binary)], check=True, capture_output=True,
                             text=True).stdout
    for line in dynamic.splitlines():
        if "(RPATH)" in line or "(RUNPATH)" in line:
            found.append(f"{binary} has {line.strip()}")
    return found


def libraries_needed(binary: Path) -> dict[str, str]:
    """Each library ldd resolves for the binary, by name, to its path ('' when not found)."""
    resolved = {}
    out = subprocess.run(["ldd", str(binary)], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        name, arrow, rest = line.strip().partition(" => ")
        if not arrow:
            continue
        resolved[name] = "" if rest.startswith("not found") else rest.split(" (")[0]
    return resolved


def owning_package(path: str) -> str:
    """The Debian package that installed the file, by its path or the path it resolves to."""
    for candidate in dict.fromkeys([path, str(Path(path).resolve())]):
        owner = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if owner.returncode == 0:
            return owner.stdout.split(":")[0].split(",")[0].strip()
    return ""


def main() -> int:
    import vekt

    package = Path(vekt.__file__).resolve().parent
    problems = []
    binaries = elf_files(package)
    if not any(b.name.startswith("_vekt") for b in binaries):
        problems.append(f"no extension module in {package}")
    bundles = [b for b in binaries if b.suffix == ".ofx"]
    runtime_packages = set()
    for binary in binaries:
        problems += problems_of_binary(binary)
        for name, path in libraries_needed(binary).items():
            if not path:
                problems.append(f"{binary.name} needs {name}, which is not found")
                continue
            owner = owning_package(path)
            if not owner:
                problems.append(f"{binary.name} needs {path}, which no Debian package installed")
            elif owner.endswith("-dev"):
                problems.append(f"{binary.name} needs {path}, from the development package {owner}")
            else:
                runtime_packages.add(owner)

    metadata = importlib.metadata.metadata("vekt")
    if metadata.get("License-Expression") != "BSD-3-Clause":
        problems.append(f"the metadata's licence is {metadata.get('License-Expression')!r}, not BSD-3-Clause")
    licence_files = [f for f in importlib.metadata.files("vekt") or [] if f.name == "LICENSE"]
    if not licence_files or "BSD 3-Clause" not in licence_files[0].read_text():
        problems.append("the installed package carries no LICENSE with the BSD 3-Clause text")

    inside = [p for p in vekt.plugins() if Path(p.bundle).resolve().is_relative_to(package)]
    if not bundles or len(inside) != len(bundles):
        problems.append(f"{len(bundles)} bundles inside the package, of which vekt.plugins() lists {len(inside)}")

    for problem in problems:
        print(f"wheel_check: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"wheel_check: {len(binaries)} binaries stripped, needing only {', '.join(sorted(runtime_packages))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
