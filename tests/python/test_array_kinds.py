"""Arrays as numpy and image libraries hand them over: float64, grey and grey with alpha,
big-endian, and frames of a sequence; the result keeps the input's layout and the type the
module promises, whatever depth the plug-in renders at."""

import numpy as np
import pytest
import vekt

from support import make_image


def identity():
    # Brightness and Contrast at 0 and 0 is exactly the identity at every depth.
    return vekt.Effect("BrightnessAndContrast")


def test_float64_renders_at_float32_and_comes_back_as_float64():
    pixels = make_image(7, 9, 4, np.float64)
    inverted = vekt.Effect("Invert").render(pixels)
    assert inverted.dtype == np.float64 and inverted.shape == pixels.shape
    expected = pixels.astype(np.float32).astype(np.float64)
    expected[..., :3] = 1.0 - expected[..., :3]
    np.testing.assert_allclose(inverted, expected, atol=1e-6)
    # depth= says otherwise: float32 as asked, or float64 asked for by name or type.
    assert vekt.Effect("Invert").render(pixels, depth="float").dtype == np.float32
    assert vekt.Effect("Invert").render(pixels, depth="uint8").dtype == np.uint8
    for depth in ("float64", np.float64):
        rendered = vekt.Effect("Invert").render(make_image(7, 9, 4, np.uint8), depth=depth)
        assert rendered.dtype == np.float64


# Each grey layout, what the effect is handed (grey as red, green and blue, alpha opaque
# without one) and the result laid out as the input.
GREY_LAYOUTS = [
    ("H x W", lambda grey, alpha: grey, lambda rgba: rgba[..., 0]),
    ("H x W x 1", lambda grey, alpha: grey[..., None], lambda rgba: rgba[..., 0:1]),
    ("H x W x 2", lambda grey, alpha: np.stack([grey, alpha], -1), lambda rgba: rgba[..., ::3]),
]


@pytest.mark.parametrize("dtype", [np.uint8, np.float32, np.float64],
                         ids=lambda t: np.dtype(t).name)
@pytest.mark.parametrize("name,make,expect", GREY_LAYOUTS, ids=[l[0] for l in GREY_LAYOUTS])
def test_grey_is_rendered_as_vekt_render_reads_a_grey_file(name, make, expect, dtype):
    channels = make_image(6, 10, 4, dtype)
    grey, alpha = channels[..., 0], channels[..., 3]
    given = make(grey, alpha)
    # The same effect on the colour image vekt-render would make of the grey file.
    colour = np.stack([grey, grey, grey, alpha if given.ndim == 3 and given.shape[2] == 2
                       else np.full_like(grey, np.iinfo(dtype).max
                                         if np.issubdtype(np.dtype(dtype), np.integer) else 1)],
                      -1)
    settings = dict(BlendAmount=0.75)
    rendered = vekt.Effect("Invert").render(given, **settings)
    reference = vekt.Effect("Invert").render(colour, **settings)
    assert rendered.shape == given.shape and rendered.dtype == given.dtype
    np.testing.assert_array_equal(rendered, expect(reference))
    # Into out= of the input's layout too.
    out = np.zeros_like(given)
    assert vekt.Effect("Invert").render(given, out=out, **settings) is out
    np.testing.assert_array_equal(out, rendered)


def test_grey_sequences_keep_their_layout():
    frames = [np.full((4, 6), value, np.uint8) for value in (10, 20, 30)]
    rendered = vekt.Effect("Invert").render(frames, time=1)
    assert rendered.shape == (4, 6)
    assert (rendered == 255 - 20).all()
    rendered = vekt.Effect("Invert").render(lambda frame: frames[frame].astype(np.float64) / 255,
                                            time=2)
    assert rendered.dtype == np.float64 and rendered.shape == (4, 6)
    np.testing.assert_allclose(rendered, 1 - 30 / 255, atol=1e-6)

    class Frames:
        """A sequence by its methods alone, as many frame readers are."""

        def __len__(self):
            return len(frames)

        def __getitem__(self, frame):
            return frames[frame][..., None]

    rendered = vekt.Effect("Invert").render(Frames(), time=0)
    assert rendered.shape == (4, 6, 1) and (rendered == 255 - 10).all()


def test_big_endian_arrays_render_as_their_values():
    pixels = make_image(5, 7, 4, np.uint16)
    swapped = pixels.astype(pixels.dtype.newbyteorder(">"))
    rendered = identity().render(swapped)
    assert rendered.dtype == np.uint16
    np.testing.assert_array_equal(rendered, pixels)


@pytest.mark.parametrize("given,message", [
    (np.zeros((4, 4, 4), object), "holds Python objects (dtype object)"),
    (np.zeros((4, 4), dtype=[("r", np.uint8), ("g", np.uint8)]),
     "is a structured array (fields r, g)"),
])
def test_arrays_of_other_kinds_are_refused_saying_what_they_are(given, message):
    for source in (given, [given], lambda frame: given):
        with pytest.raises(TypeError) as raised:
            vekt.Effect("Invert").render(source)
        assert message in str(raised.value)


@pytest.mark.parametrize("depth,dtype", [
    (None, np.float32), ("float", np.float32), ("short", np.uint16), ("half", np.float16),
    (np.float64, np.float64),
])
def test_the_result_has_the_promised_type_when_the_plugin_renders_bytes(depth, dtype):
    # Time Slice renders 8-bit only and says so in its clip preferences; the result is still
    # the input's type, or the one depth= asks for, with the values the bytes stand for.
    frames = [np.full((4, 4, 4), value, np.float32) for value in (0.0, 0.2, 0.4, 0.6)]
    rendered = vekt.Effect("TimeSlice").render(frames, time=0, depth=depth, outputcolumns=2,
                                               outputrows=2)
    assert rendered.dtype == np.dtype(dtype)
    as_bytes = vekt.Effect("TimeSlice").render(frames, time=0, depth="byte", outputcolumns=2,
                                               outputrows=2)
    white = np.iinfo(dtype).max if np.issubdtype(np.dtype(dtype), np.integer) else 1.0
    np.testing.assert_allclose(rendered.astype(np.float64), as_bytes / 255 * white,
                               atol=white * 1e-3)


def test_frames_of_a_clip_must_be_of_one_size_and_type():
    cases = [
        (lambda frame: np.zeros((4 + frame % 2, 6, 4), np.float32), "every frame of a clip must be"
         " of one size and type"),
        ([np.zeros((4, 6, 4), np.float32), np.zeros((4, 6, 4), np.uint8)] * 8,
         "is 6x4 uint8, and the first frame 6x4 float32"),
    ]
    for frames, message in cases:
        with pytest.raises(ValueError) as raised:
            vekt.Effect("TimeSlice").render(frames, time=0, outputcolumns=2, outputrows=2)
        assert message in str(raised.value)
