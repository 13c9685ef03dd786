"""Shared pieces of the Python suite: the installed `vekt`, the vekt-render of the same
source, and image files written and read through OpenImageIO."""

import os
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]


def _built(variable: str, default: Path) -> Path:
    path = Path(os.environ.get(variable, default))
    if not path.exists():
        pytest.fail(f"{path} does not exist: build the project first or set {variable}")
    return path


def built_bundles() -> list[str]:
    """The plug-in bundles the build makes ("vekt.Invert", ...): what every "every effect"
    list of the suite is, read when the tests are collected."""
    path = Path(os.environ.get("VEKT_PLUGIN_BUNDLES",
                               REPOSITORY / "build" / "tests" / "plugin_bundles.txt"))
    if not path.exists():
        raise FileNotFoundError(f"{path} does not exist: build the project with its tests "
                                "first or set VEKT_PLUGIN_BUNDLES")
    return [line for line in path.read_text().splitlines() if line]


@pytest.fixture(scope="session")
def vekt_render() -> Path:
    return _built("VEKT_RENDER", REPOSITORY / "build" / "cli" / "vekt-render")


@pytest.fixture(scope="session")
def broken_build_shim() -> Path:
    return _built("VEKT_BROKEN_BUILD_SHIM",
                  REPOSITORY / "build" / "tests" / "cli" / "libvekt_broken_build_shim.so")


@pytest.fixture(scope="session")
def image_limit_shim() -> Path:
    return _built("VEKT_IMAGE_LIMIT_SHIM",
                  REPOSITORY / "build" / "tests" / "support" / "libvekt_image_limit_shim.so")


@pytest.fixture(scope="session")
def faulty_plugins() -> Path:
    """The folder of test.Faulty, whose plug-ins crash or let an exception out in an action
    the host sends outside a render, beside sound ones (tests/plugin_faults)."""
    return _built("VEKT_FAULTY_PLUGINS", REPOSITORY / "build" / "tests" / "plugin_faults" / "faulty")


@pytest.fixture(scope="session")
def broken_plugins() -> Path:
    """Folders of one broken bundle each: NullEntry, CrashOnLoad, ExitOnDescribe."""
    return _built("VEKT_BROKEN_PLUGINS", REPOSITORY / "build" / "tests" / "cli" / "broken_plugins")
