"""The OpenFX standard's own samples, built by the main build, rendered through vekt.Effect on
numpy arrays: each that needs no interactive host gives what its source computes; those that
need overlays, the draw suite or OpenGL are refused with the reason."""

import os

import numpy as np
import pytest

import vekt

SAMPLES = os.environ.get("VEKT_OPENFX_SAMPLES")
pytestmark = pytest.mark.skipif(
    SAMPLES is None, reason="VEKT_OPENFX_SAMPLES is not set: it names the folder the build "
    "installs the OpenFX standard's samples in (build/tests/openfx_samples/plugins)")

HEIGHT, WIDTH = 8, 16


def varied() -> np.ndarray:
    """A different colour in every pixel, alpha varying too, 8 bits a channel."""
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    return np.stack([(x * 16 + 3) % 256, (y * 30 + 5) % 256, (x * y * 7 + 11) % 256,
                     120 + x * 8 + y], axis=-1).astype(np.uint8)


def scaled(channels: np.ndarray, scale: float) -> np.ndarray:
    """The samples' gain: the product in float, clamped to the range and cut to an integer."""
    return np.clip(channels.astype(np.float32) * np.float32(scale), 0, 255).astype(np.uint8)


def colour_scaled(pixels: np.ndarray, scale: float) -> np.ndarray:
    return np.concatenate([scaled(pixels[..., :3], scale), pixels[..., 3:]], axis=-1)


def lerp(start: np.ndarray, end: np.ndarray, blend: float) -> np.ndarray:
    """The samples' blend: the difference times the blend, plus the first, cut to an integer."""
    start = start.astype(np.float32)
    return ((end.astype(np.float32) - start) * np.float32(blend) + start).astype(np.uint8)


def bytes_addressed(pixels: np.ndarray) -> np.ndarray:
    """What DepthConverter copies at bytes: its address steps one byte, not one pixel, a
    column, so output pixel x is the four bytes of its row from byte x on."""
    rows = pixels.reshape(HEIGHT, WIDTH * 4)
    return np.stack([rows[:, x:x + 4] for x in range(WIDTH)], axis=1)


def rectangle(height: int, width: int) -> np.ndarray:
    """Corners at 0.4 and 0.6 of the frame, opaque black (the default colour) inside,
    transparent elsewhere."""
    expected = np.zeros((height, width, 4), np.uint8)
    expected[int(height * 0.4):int(height * 0.6), int(width * 0.4):int(width * 0.6), 3] = 255
    return expected


def dot(height: int, width: int) -> np.ndarray:
    """Radius 0.02 of the width about the middle: (1 - d²/r²) of white in every channel; rows
    counted from the bottom as the plug-in does."""
    row, x = np.mgrid[0:height, 0:width].astype(np.float32)
    y = height - 1 - row
    radius = np.float32(width * 0.02)
    val = ((x - width / 2) ** 2 + (y - height / 2) ** 2) / (radius * radius)
    level = np.where(val < 1, ((1 - val) * 255).astype(np.float32), 0).astype(np.uint8)
    return np.repeat(level[..., None], 4, axis=-1)


def retimed(frame: int) -> np.ndarray:
    level = min(frame, 2) * 100
    return np.full((4, 4, 4), (level, level, level, 255), np.uint8)


SOURCE = varied()
OTHER = SOURCE[:, ::-1].copy()

# (case, identifier, render's arguments, the pixels the sample's source computes)
FILTERS = [
    ("Invert", "uk.co.thefoundry.OfxInvertExample", {}, 255 - SOURCE),
    ("InvertSupport", "net.sf.openfx.invertPlugin", {}, 255 - SOURCE),
    # Rendered as frames, without fields.
    ("Field", "net.sf.openfx.fieldPlugin", {}, 255 - SOURCE),
    ("GenericTest", "net.sf.openfx.GenericTestPlugin", {}, 255 - SOURCE),
    ("Gain", "uk.co.thefoundry.BasicGainPlugin", {"scale": 2}, scaled(SOURCE, 2)),
    # The support library's gain scales colour, not alpha.
    ("GainSupport", "net.sf.openfx.basicPlugin", {"scale": 2}, colour_scaled(SOURCE, 2)),
    # Red "some" scales by a half, green's first option by 0, blue_1.0 by 1.
    ("ChoiceParams", "org.openfx.ChoiceParamPlugin",
     {"red_choice": "Red: some", "green_choice": 0, "blue_choice": "blue_1.0"},
     np.stack([scaled(SOURCE[..., 0], 0.5), np.zeros_like(SOURCE[..., 1]), SOURCE[..., 2],
               SOURCE[..., 3]], axis=-1)),
    # Red "lots" (by index), green "lots" (listed second, valued third), blue_0.5 a half.
    ("ChoiceParamsSupport", "org.openeffects.support.choiceParamsPlugin",
     {"red_choice": 2, "green_choice": "green: lots", "blue_choice": "blue_0.5"},
     np.stack([SOURCE[..., 0], SOURCE[..., 1], scaled(SOURCE[..., 2], 0.5), SOURCE[..., 3]],
              axis=-1)),
    # Colour to the power 1 + 0, alpha to the power 0 of its byte value: 1.
    ("Gamma", "net.sf.openfx.gammaexample", {},
     np.concatenate([SOURCE[..., :3], np.ones_like(SOURCE[..., 3:])], axis=-1)),
    ("ColourspaceBasic", "io.aswf.openfx.example.ColourspacePluginBasic", {}, SOURCE),
    ("ColourspaceCore", "io.aswf.openfx.example.ColourspacePluginCore", {}, SOURCE),
    ("ColourspaceFull", "io.aswf.openfx.example.ColourspacePluginFull", {}, SOURCE),
    ("DepthConverter", "uk.co.thefoundry.DepthConverterExample", {}, bytes_addressed(SOURCE)),
    # The rest give other sources than one array.
    ("Rectangle", "uk.co.thefoundry.GeneratorExample", {"size": (100, 50)}, rectangle(50, 100)),
    ("Dot", "net.sf.openfx.dotexample", {"size": (100, 50)}, dot(50, 100)),
    ("CrossFade", "net.sf.openfx.crossFade",
     {"source_from": SOURCE, "source_to": OTHER, "Transition": 0.25}, lerp(SOURCE, OTHER, 0.25)),
    # At speed 0.5, frame 1 shows source time 0.5: halfway from frame 0 to frame 1.
    ("Retimer", "net.sf.openfx.retimer",
     {"source_callable": retimed, "time": 1, "Speed": 0.5}, lerp(retimed(0), retimed(1), 0.5)),
    ("RetimerWhole", "net.sf.openfx.retimer",
     {"source_callable": retimed, "time": 2, "Speed": 0.5}, retimed(1)),
]


@pytest.mark.parametrize("identifier, arguments, expected",
                         [case[1:] for case in FILTERS], ids=[case[0] for case in FILTERS])
def test_a_sample_renders_what_its_source_computes(identifier, arguments, expected):
    arguments = dict(arguments)
    if "source_callable" in arguments:
        arguments["source"] = arguments.pop("source_callable")
    elif "size" not in arguments and "source_from" not in arguments:
        arguments["source"] = SOURCE
    rendered = vekt.Effect(identifier, plugin_path=[SAMPLES]).render(**arguments)
    assert rendered.dtype == np.uint8
    np.testing.assert_array_equal(rendered, expected)


@pytest.mark.parametrize("opencl", [None, "images", "buffers"])
def test_gpu_gain_scales_colour_on_opencl(opencl):
    source = SOURCE.astype(np.float32) / 255
    rendered = vekt.Effect("com.OpenFXSample.GPUGain", plugin_path=[SAMPLES]).render(
        source, opencl=opencl, scale=2)
    assert rendered.dtype == np.float32
    np.testing.assert_array_equal(rendered[..., :3], source[..., :3] * 2)
    np.testing.assert_array_equal(rendered[..., 3], source[..., 3])


@pytest.mark.parametrize("identifier, reason", [
    ("uk.co.thefoundry.CustomParamPlugin",
     "it asked for OfxInteractSuite v1, which this host does not have"),
    ("uk.co.thefoundry.BasicDrawSuitePlugin",
     "it asked for OfxInteractSuite v1, OfxDrawSuite v1, which this host does not have"),
    ("com.genarts:OpenGLSamplePlugin", "renders only with OpenGL"),
])
def test_a_sample_that_needs_an_interactive_host_is_refused_with_the_reason(identifier, reason):
    with pytest.raises(vekt.PluginError) as raised:
        vekt.Effect(identifier, plugin_path=[SAMPLES])
    assert str(raised.value).startswith(f"cannot use {identifier}: "), raised.value
    assert reason in str(raised.value), raised.value
    assert identifier not in [plugin.identifier for plugin in vekt.plugins([SAMPLES])]


def test_a_string_choice_takes_an_option_not_an_index():
    choices = vekt.Effect("org.openfx.ChoiceParamPlugin", plugin_path=[SAMPLES])
    with pytest.raises(TypeError) as raised:
        choices.render(SOURCE, blue_choice=1)
    assert "blue_choice is a string choice: give an option's value or label" in str(raised.value)
