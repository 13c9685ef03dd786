"""What the README tells a newcomer to run holds: its package lists are those scripts/setup.sh
installs, its commands work as root (who has no sudo on Debian) and as a user with sudo, its
Python is Debian's, and the program is where the README and the demo say.

    python3 readme_test.py SOURCE_DIR BUILD_DIR
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

SOURCE = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
BUILD = Path(sys.argv[2]) if len(sys.argv) > 2 else SOURCE / "build"
README = (SOURCE / "README.md").read_text()


def setup_packages(*arguments: str) -> set[str]:
    listed = subprocess.run([str(SOURCE / "scripts" / "setup.sh"), "--list", *arguments],
                            check=True, capture_output=True, text=True).stdout
    return set(listed.split())


def table_row_packages(first_cell: str) -> set[str]:
    """The `quoted` names in the second cell of the README's table row that begins so."""
    for line in README.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) == 2 and cells[0] == first_cell:
            return set(re.findall(r"`([^`]+)`", cells[1]))
    raise AssertionError(f"the README has no table row for {first_cell}")


def shell_blocks() -> list[list[str]]:
    """The lines of each ```sh block of the README."""
    return [block.splitlines() for block in re.findall(r"```sh\n(.*?)```", README, re.S)]


class PackageLists(unittest.TestCase):
    def assert_same(self, readme: set[str], setup: set[str], what: str) -> None:
        self.assertFalse(setup - readme, f"the README's {what} lacks what scripts/setup.sh installs")
        self.assertFalse(readme - setup, f"the README's {what} names what scripts/setup.sh does not install")

    def test_the_demo_packages_are_those_of_setup_demo(self) -> None:
        self.assert_same(table_row_packages("`scripts/setup.sh --demo`"), setup_packages("--demo"),
                         "list for the demo")

    def test_the_test_packages_are_the_rest_of_setup(self) -> None:
        self.assert_same(table_row_packages("`scripts/setup.sh`, besides"),
                         setup_packages() - setup_packages("--demo"), "list for the tests")

    def test_the_packages_the_cluster_test_installs_itself_are_set_up(self) -> None:
        script = (SOURCE / "tests" / "farm" / "cluster_test.sh").read_text().replace("\\\n", " ")
        pairs = re.search(r"^for program in ((?:\s*[\w.-]+:[\w.+-]+)+)\s*; do", script, re.M)
        if not pairs:
            self.skipTest("the cluster test names no program:package pairs to install")
        needed = {pair.split(":")[1] for pair in pairs.group(1).split()}
        needed |= set(re.findall(r"missing\+=\(([a-z0-9][a-z0-9.+-]+)\)", script))
        self.assertFalse(needed - setup_packages(), "scripts/setup.sh lacks packages the cluster test installs")


class Commands(unittest.TestCase):
    def test_no_command_needs_sudo_to_exist(self) -> None:
        for block in shell_blocks():
            defined = False
            for line in block:
                command = line.strip()
                self.assertFalse(re.match(r"sudo\b", command),
                                 f"'{command}' fails as root on a machine without sudo: use $as_root")
                if command.startswith("as_root="):
                    defined = True
                if "$as_root" in command and not command.startswith("as_root="):
                    self.assertTrue(defined, f"'{command}' uses $as_root before its block sets it")

    def test_venvs_are_made_with_debians_python(self) -> None:
        made = [line for block in shell_blocks() for line in block if "-m venv" in line]
        self.assertTrue(made, "the README makes no venv")
        for line in made:
            self.assertTrue(line.strip().startswith("/usr/bin/python3 -m venv"),
                            f"'{line.strip()}' takes whichever python3 is first on the PATH")

    def test_the_program_is_where_the_readme_and_the_demo_say(self) -> None:
        path_line = 'export PATH="$PWD/build/cli:$PATH"'
        self.assertIn(path_line, README)
        self.assertIn(path_line.replace("$PATH", "\\$PATH"), (SOURCE / "scripts" / "demo.sh").read_text())
        program = BUILD / "cli" / "vekt-render"
        self.assertTrue(os.access(program, os.X_OK), f"no program at {program}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
