"""The installed package: the plug-ins it carries and finds, the names it takes, its version
and its type stubs."""

import ast
import importlib.metadata
import inspect
import os
import re
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
import vekt

from conftest import REPOSITORY, built_bundles

PACKAGE = Path(vekt.__file__).resolve().parent
BUILT = built_bundles()


def test_the_package_carries_every_plug_in_the_build_makes():
    carried = sorted(Path(info.bundle).name.removesuffix(".ofx.bundle")
                     for info in vekt.plugins())
    assert carried == sorted(BUILT)
    found = {info.short_name: info for info in vekt.plugins()}
    for info in found.values():
        assert Path(info.bundle).is_relative_to(PACKAGE / "plugins"), info.bundle
    time_slice = found["TimeSlice"]
    assert time_slice.hidden and not time_slice.opencl
    assert time_slice.group == "Vekt\\Diagnostics"
    assert found["LinearWipe"].contexts == ("general", "transition")
    assert found["ASC-CDL"].hidden and not found["Invert"].hidden
    assert found["Invert"].identifier == "com.vekt.corvane:Invert"


@pytest.mark.parametrize("name", ["Invert", "invert", "com.vekt.corvane:Invert", "vekt.Invert",
                                  "VEKT.INVERT"])
def test_effects_by_the_names_vekt_render_takes(name):
    effect = vekt.Effect(name)
    assert effect.info.identifier == "com.vekt.corvane:Invert"
    assert effect.name == "Invert"


def copy_bundle(folder: Path, name: str) -> Path:
    bundle = PACKAGE / "plugins" / f"vekt.{name}.ofx.bundle"
    copy = folder / f"vekt.{name}.ofx.bundle"
    shutil.copytree(bundle, copy)
    return copy


def test_a_plugin_path_is_searched_first(tmp_path):
    copy = copy_bundle(tmp_path, "Invert")
    assert vekt.Effect("Invert", plugin_path=tmp_path).info.bundle == str(copy)
    assert vekt.Effect("Invert", plugin_path=[tmp_path / "nothing", str(tmp_path)]).info.bundle \
        == str(copy)
    found = {info.short_name: info.bundle for info in vekt.plugins(tmp_path)}
    assert found["Invert"] == str(copy) and len(found) == len(BUILT)
    assert vekt.Effect("Invert").info.bundle != str(copy)


def test_ofx_plugin_path_finds_others(tmp_path):
    copy = copy_bundle(tmp_path, "Sepia")
    result = subprocess.run(
        [sys.executable, "-c", "import vekt; print(vekt.Effect('Sepia').info.bundle)"],
        capture_output=True, text=True, timeout=120,
        env={**os.environ, "OFX_PLUGIN_PATH": str(tmp_path)})
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(copy)


def test_version_comes_from_the_project():
    declared = re.search(r"project\(vekt VERSION ([0-9.]+)",
                         (REPOSITORY / "CMakeLists.txt").read_text()).group(1)
    assert vekt.__version__ == declared
    assert importlib.metadata.version("vekt") == declared


def test_stubs_ship_and_match_the_module():
    for stub in ("__init__.pyi", "_vekt.pyi", "py.typed"):
        assert (PACKAGE / stub).is_file(), stub
    tree = ast.parse((PACKAGE / "__init__.pyi").read_text())
    stubbed = {node.name: node for node in tree.body
               if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    for name in vekt.__all__:
        assert name in stubbed or f"as {name}" in (PACKAGE / "__init__.pyi").read_text(), name
    render = next(node for node in stubbed["Effect"].body
                  if isinstance(node, ast.FunctionDef) and node.name == "render")
    stub_arguments = [a.arg for a in render.args.args + render.args.kwonlyargs]
    runtime = inspect.signature(vekt.Effect.render)
    assert stub_arguments == [name for name, p in runtime.parameters.items()
                              if p.kind is not p.VAR_KEYWORD]
    assert render.args.kwarg is not None and render.args.kwarg.arg == "params"
    # The stub exports what the module does, and declares no public name it lacks.
    exported = next(node.value for node in tree.body if isinstance(node, ast.Assign)
                    and any(getattr(t, "id", None) == "__all__" for t in node.targets))
    assert ast.literal_eval(exported) == vekt.__all__
    for name in stubbed:
        assert name.startswith("_") or hasattr(vekt, name), name


def test_the_stub_types_the_calls_the_documentation_shows(tmp_path):
    # mypy with the package's stub: depth= by numpy type, float64 and grey arrays, device=.
    snippet = tmp_path / "calls.py"
    snippet.write_text(textwrap.dedent("""
        import numpy as np
        import vekt
        pixels = np.zeros((2, 2, 4), np.float32)
        half = vekt.Effect("Invert", device=0, BlendAmount=0.5).render(pixels, depth=np.float16)
        grey = vekt.Effect("Invert").render(np.zeros((2, 2)), depth=np.float64)
        names: list[str] = [device.name for device in vekt.devices()]
        hints: list[str] = [param.hint + param.units for param in vekt.Effect("Mirror").params]
    """))
    result = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--strict",
                             str(snippet)], capture_output=True, text=True, timeout=300,
                            env={**os.environ, "PYTHONPATH": str(PACKAGE.parent)})
    assert result.returncode == 0, result.stdout + result.stderr


def test_the_module_loads_no_image_library():
    # Arrays in, arrays out: the module reads and writes no image files, so the image library
    # and the program's image-file module are neither linked nor shipped.
    import vekt._vekt as module
    dynamic = subprocess.run(["readelf", "--dynamic", module.__file__], check=True,
                             capture_output=True, text=True).stdout
    needed = [line for line in dynamic.splitlines() if "(NEEDED)" in line]
    assert any("libc.so" in line for line in needed), dynamic
    assert not any("OpenImageIO" in line for line in needed), needed
    assert not list(PACKAGE.rglob("libvekt-image-files.so"))
