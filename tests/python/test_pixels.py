"""Arrays in and out: every depth and channel count round-trips, rows stay in the order image
libraries use, any strides are read, and out= is written."""

import numpy as np
import pytest
import vekt

from support import make_image

DTYPES = [np.uint8, np.uint16, np.float16, np.float32]


def identity():
    # Brightness and Contrast at 0 and 0 is exactly the identity at every depth.
    return vekt.Effect("BrightnessAndContrast")


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("dtype", DTYPES, ids=lambda t: np.dtype(t).name)
def test_depth_and_channels_round_trip(dtype, channels):
    pixels = make_image(17, 29, channels, dtype)
    rendered = identity().render(pixels)
    assert rendered.dtype == np.dtype(dtype)
    assert rendered.shape == pixels.shape
    np.testing.assert_array_equal(rendered, pixels)


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda t: np.dtype(t).name)
def test_invert_at_each_depth(dtype):
    pixels = make_image(9, 11, 4, dtype)
    rendered = vekt.Effect("Invert").render(pixels)
    white = np.iinfo(dtype).max if np.issubdtype(np.dtype(dtype), np.integer) else 1.0
    expected = pixels.astype(np.float64)
    expected[..., :3] = white - expected[..., :3]
    tolerance = 1e-3 if dtype == np.float16 else 1e-6
    np.testing.assert_allclose(rendered.astype(np.float64), expected, atol=tolerance * white)


@pytest.mark.parametrize("depth,dtype,scale", [
    ("float", np.float32, 1 / 255), ("half", np.float16, 1 / 255), ("short", np.uint16, 257),
    ("byte", np.uint8, 1), (np.float32, np.float32, 1 / 255), ("uint16", np.uint16, 257),
])
def test_depth_argument_chooses_the_output_type(depth, dtype, scale):
    pixels = make_image(8, 10, 4, np.uint8)
    rendered = identity().render(pixels, depth=depth)
    assert rendered.dtype == np.dtype(dtype)
    tolerance = 1e-3 if dtype == np.float16 else 1e-6
    np.testing.assert_allclose(rendered.astype(np.float64), pixels * scale, rtol=tolerance)


def test_row_zero_is_the_top():
    # SMPTE bars start at the top left with 75% grey, and the bottom row starts with -I, which
    # has no red, so a flipped frame shows.
    bars = vekt.Effect("TestPattern").render(size=(64, 48), depth="float")
    np.testing.assert_allclose(bars[0, 0, :3], [0.75, 0.75, 0.75], atol=0.01)
    assert bars[-1, 0, 0] < 0.05 and bars[-1, 0, 2] > 0.3
    # Mirror at angle 0 keeps the lower half (OpenFX's first rows) and reflects it upwards;
    # at 90 degrees it keeps the right half.
    pixels = make_image(6, 8, 4, np.float32)
    mirrored = vekt.Effect("Mirror").render(pixels, Angle=0.0, Center=(0.5, 0.5))
    np.testing.assert_array_equal(mirrored[3:], pixels[3:])
    np.testing.assert_allclose(mirrored[:3], pixels[3:][::-1], atol=1e-6)
    mirrored = vekt.Effect("Mirror").render(pixels, Angle=90.0, Center=(0.5, 0.5))
    np.testing.assert_array_equal(mirrored[:, 4:], pixels[:, 4:])
    np.testing.assert_allclose(mirrored[:, :4], pixels[:, 4:][:, ::-1], atol=1e-6)


@pytest.mark.parametrize("view", [
    lambda a: a[::-1], lambda a: a[:, ::2], lambda a: a[..., [2, 1, 0, 3]],
    lambda a: np.asfortranarray(a), lambda a: a.transpose(1, 0, 2),
], ids=["flipped", "every-other-column", "reordered-channels", "fortran", "transposed"])
def test_any_strides_are_read_as_indexed(view):
    pixels = view(make_image(12, 16, 4, np.float32))
    np.testing.assert_array_equal(identity().render(pixels), np.ascontiguousarray(pixels))


@pytest.mark.parametrize("channels", [3, 4])
def test_out_receives_the_frame(channels):
    pixels = make_image(10, 14, 4, np.uint16)
    expected = vekt.Effect("Invert").render(pixels)
    out = np.zeros((10, 14, channels), np.uint16)
    returned = vekt.Effect("Invert").render(pixels, out=out)
    assert returned is out
    np.testing.assert_array_equal(out, expected[..., :channels])


def test_out_may_be_a_strided_view():
    pixels = make_image(10, 14, 4, np.float32)
    expected = identity().render(pixels)
    target = np.full((20, 14, 4), -1.0, np.float32)
    identity().render(pixels, out=target[::2])
    np.testing.assert_array_equal(target[::2], expected)
    assert (target[1::2] == -1.0).all(), "rows between the view's are untouched"


def test_returned_array_owns_its_pixels():
    effect = vekt.Effect("Invert")
    first = effect.render(make_image(8, 8, 4, np.uint8, seed=1))
    kept = first.copy()
    effect.render(make_image(8, 8, 4, np.uint8, seed=2))
    np.testing.assert_array_equal(first, kept)
    del effect
    np.testing.assert_array_equal(first, kept)


def test_time_chooses_the_frame_of_a_sequence():
    frames = [np.full((4, 4, 4), value, np.uint8) for value in (10, 20, 30)]
    for frame, pixels in enumerate(frames):
        np.testing.assert_array_equal(identity().render(frames, time=frame), pixels)


def test_every_call_renders_the_array_as_it_is_now():
    # The host keeps a frame on the device while it stays the same; an array changed in place,
    # or another of the same size, is a new frame.
    effect = identity()
    pixels = make_image(8, 8, 4, np.float32)
    other = make_image(8, 8, 4, np.float32, seed=3)
    for turn in range(3):
        np.testing.assert_array_equal(effect.render(pixels), pixels)
        np.testing.assert_array_equal(effect.render(other), other)
        pixels[2:5] = 0.5 + turn / 10
        np.testing.assert_array_equal(effect.render(pixels), pixels)
        kept = effect.render(pixels)
        pixels[0] = 0.25 + turn / 10
        np.testing.assert_array_equal(effect.render(pixels), pixels)
        assert not np.array_equal(kept, pixels)
    # A transition's two clips each keep their own frames.
    wipe = vekt.Effect("LinearWipe")
    for transition in (0.0, 1.0, 0.0):
        expected = pixels if transition == 0.0 else other
        np.testing.assert_array_equal(
            wipe.render(source_from=pixels, source_to=other, Transition=transition), expected)
