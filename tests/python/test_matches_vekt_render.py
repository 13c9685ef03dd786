"""Every effect the build makes renders from Python with the same pixels as vekt-render gives
for the same file and settings."""

from pathlib import Path

import numpy as np
import pytest
import vekt

from conftest import built_bundles
from support import make_image, read_image, run_vekt_render, write_image

# The settings an effect is compared at; one not named here is compared at its defaults.
FILTER_SETTINGS = [
    ("ASC-CDL", {"slope_R": 1.2, "offset_G": 0.05, "power_B": 0.8, "saturation": 0.7}),
    ("BlackAndWhite", {"BlendAmount": 0.3}),
    ("BrightnessAndContrast", {"brightness": 0.1, "contrast": 0.3, "center": 0.4}),
    ("ColorBalance", {"redOffset": 0.2, "blueOffset": -0.1, "choice": "Shadow",
                      "preserveLuminosity": False}),
    ("HslAdjust", {"AddToHue": 0.2, "Saturation": 1.3, "Luminance": 0.8}),
    ("Invert", {"BlendAmount": 0.25}),
    ("MaskGenerator", {"colorMask": "Green", "invert": True, "lowIn": 0.1, "highIn": 0.9,
                       "lowOut": 0.05, "highOut": 0.95}),
    ("Mirror", {"Angle": 30.0, "Center": (0.4, 0.6)}),
    ("Pixelate", {"HorizontalPixelization": 0.3, "VerticalPixelization": 0.2}),
    ("QuickBlur", {"BlendAmount": 0.1}),
    ("Sepia", {"rgbadSepiaTint": (0.7, 0.5, 0.2), "dBlendStrength": 0.8, "dFalloff": 0.1}),
    ("Sharpen", {"Amount": 0.6}),
    ("Threshold", {"Threshold": 0.45}),
]
TRANSITION_SETTINGS = [
    ("LinearWipe", {"Transition": 0.4, "Angle": 30.0, "Feather": 0.2}),
    ("ClockWipe", {"Transition": 0.6, "nClockwise": "Counterclockwise", "fangle": 20.0}),
]
# vekt-render writes a generator's translucent pixels to a PNG divided by alpha, as the format
# stores them, so those are compared through OpenEXR, which keeps them as rendered.
GENERATOR_SETTINGS = [
    ("SolidColor", {"Color": (0.2, 0.4, 0.6, 1.0)}, "png", "byte"),
    ("SolidColor", {"Color": (0.2, 0.4, 0.6, 1.0)}, "exr", "float"),
    ("SolidColor", {"Color": (0.2, 0.4, 0.6, 0.8)}, "exr", "float"),
    ("SolidColor", {"Color": (0.2, 0.4, 0.6, 0.8)}, "exr", "half"),
    ("TestPattern", {"Type": "SMPTE Bars (NTSC)"}, "png", "byte"),
    ("TestPattern", {"Type": "SMPTE Bars (NTSC)"}, "exr", "float"),
    ("TestPattern", {"Type": "Pluge and Porches"}, "png", "byte"),
    ("TestPattern", {"Type": 4}, "png", "byte"),
]
# Files as vekt-render reads them and the depth it renders at.
FORMATS = [("png", np.uint8), ("exr", np.float32)]


def built_effects():
    """Each effect the build makes, by short name, with the first of the contexts vekt-render
    drives it in."""
    effects = {}
    for bundle in built_bundles():
        info = vekt.Effect(bundle).info
        kind = next((c for c in ("filter", "transition", "generator") if c in info.contexts),
                    None)
        assert kind is not None, f"{info.short_name} has no context vekt-render drives"
        effects[info.short_name] = kind
    return effects


def cases(kind, named, at_defaults):
    """The settings of every built effect of the kind: its own, else its defaults."""
    built = [name for name, its_kind in EFFECTS.items() if its_kind == kind]
    unknown = {case[0] for case in named} - set(EFFECTS)
    assert not unknown, f"settings for effects the build does not make: {unknown}"
    given = [case for case in named if case[0] in built]
    return given + [(name, *at_defaults) for name in built
                    if name not in {case[0] for case in given}]


EFFECTS = built_effects()
FILTERS = cases("filter", FILTER_SETTINGS, ({},))
TRANSITIONS = cases("transition", TRANSITION_SETTINGS, ({},))
GENERATORS = (cases("generator", GENERATOR_SETTINGS, ({}, "png", "byte"))
              + [(name, {}, "exr", "float") for name, kind in EFFECTS.items()
                 if kind == "generator" and name not in {g[0] for g in GENERATOR_SETTINGS}])


def set_options(settings):
    options = []
    for name, value in settings.items():
        if isinstance(value, bool):
            text = "true" if value else "false"
        elif isinstance(value, tuple):
            text = ",".join(repr(part) for part in value)
        else:
            text = str(value)
        options += ["--set", f"{name}={text}"]
    return options


def assert_same_pixels(python: np.ndarray, program: np.ndarray) -> None:
    assert python.dtype == program.dtype
    assert python.shape[:2] == program.shape[:2]
    channels = min(python.shape[2], program.shape[2])
    np.testing.assert_array_equal(python[..., :channels], program[..., :channels])


@pytest.mark.parametrize("extension,dtype", FORMATS)
@pytest.mark.parametrize("name,settings", FILTERS, ids=[name for name, _ in FILTERS])
def test_filter(tmp_path: Path, vekt_render, name, settings, extension, dtype):
    # Time Slice renders bytes, which vekt-render stores in OpenEXR as half, while Python gives
    # the input's type unless asked for another.
    depth = "half" if (name, extension) == ("TimeSlice", "exr") else None
    source = tmp_path / f"source.{extension}"
    write_image(source, make_image(23, 37, 4, dtype))
    output = tmp_path / f"output.{extension}"
    run_vekt_render(vekt_render, "render", name, "-i", str(source), "-o", str(output),
                    *set_options(settings))
    rendered = vekt.Effect(name).render(source=read_image(source), depth=depth, **settings)
    assert_same_pixels(rendered, read_image(output))


@pytest.mark.parametrize("extension,dtype", FORMATS)
@pytest.mark.parametrize("name,settings", TRANSITIONS, ids=[name for name, _ in TRANSITIONS])
def test_transition(tmp_path: Path, vekt_render, name, settings, extension, dtype):
    first, second = tmp_path / f"a.{extension}", tmp_path / f"b.{extension}"
    write_image(first, make_image(31, 41, 4, dtype, seed=1))
    write_image(second, make_image(31, 41, 4, dtype, seed=2))
    output = tmp_path / f"output.{extension}"
    run_vekt_render(vekt_render, "render", name, "--from", str(first), "--to", str(second),
                    "-o", str(output), *set_options(settings))
    rendered = vekt.Effect(name).render(source_from=read_image(first),
                                        source_to=read_image(second), **settings)
    assert_same_pixels(rendered, read_image(output))


@pytest.mark.parametrize("name,settings,extension,depth", GENERATORS,
                         ids=[f"{g[0]}-{i}-{g[3]}" for i, g in enumerate(GENERATORS)])
def test_generator(tmp_path: Path, vekt_render, name, settings, extension, depth):
    output = tmp_path / f"output.{extension}"
    run_vekt_render(vekt_render, "render", name, "--size", "64x36", "--depth", depth,
                    "-o", str(output), *set_options(settings))
    rendered = vekt.Effect(name).render(size=(64, 36), depth=depth, **settings)
    assert_same_pixels(rendered, read_image(output))


def test_rgb_file_comes_back_rgb(tmp_path: Path, vekt_render):
    source = tmp_path / "source.png"
    write_image(source, make_image(20, 30, 3, np.uint8))
    output = tmp_path / "output.png"
    run_vekt_render(vekt_render, "render", "Mirror", "-i", str(source), "-o", str(output),
                    "--set", "Angle=45")
    pixels = read_image(source)
    assert pixels.shape[2] == 3
    rendered = vekt.Effect("Mirror").render(pixels, Angle=45)
    assert rendered.shape == (20, 30, 3)
    assert_same_pixels(rendered, read_image(output))


@pytest.mark.parametrize("as_sequence", [False, True], ids=["callable", "sequence"])
def test_time_slice_takes_other_frames_from_python(tmp_path: Path, vekt_render, as_sequence):
    frames = {frame: make_image(24, 32, 4, np.uint8, seed=frame) for frame in range(0, 10)}
    for frame, pixels in frames.items():
        write_image(tmp_path / f"shot.{frame:04d}.png", pixels)
    output = tmp_path / "slices.png"
    settings = {"framespacing": 2, "frameoffset": -1, "outputcolumns": 2, "outputrows": 2}
    run_vekt_render(vekt_render, "render", "TimeSlice", "-i", str(tmp_path / "shot.####.png"),
                    "--frames", "3", "-o", str(output), *set_options(settings))

    read = {frame: read_image(tmp_path / f"shot.{frame:04d}.png") for frame in frames}
    asked = []

    def frame_at(frame):
        asked.append(frame)
        return read[frame]

    source = [read[frame] for frame in sorted(read)] if as_sequence else frame_at
    rendered = vekt.Effect("TimeSlice").render(source, time=3, **settings)
    assert_same_pixels(rendered, read_image(output))
    if not as_sequence:
        assert len(set(asked)) > 1, "Time Slice should have asked for other frames"
