"""opencl= tells the host which OpenCL form to hand an effect: both give the same pixels, and
anything else is refused."""

import numpy as np
import pytest
import vekt

from support import make_image


@pytest.mark.parametrize("dtype", [np.uint8, np.float32], ids=lambda t: np.dtype(t).name)
def test_images_and_buffers_render_alike(dtype):
    pixels = make_image(23, 13, 4, dtype)
    mirror = vekt.Effect("Mirror")
    on_images = mirror.render(pixels, opencl="images", Angle=33)
    on_buffers = mirror.render(pixels, opencl="buffers", Angle=33)
    # Filtered reads: the image sampler's against four reads, within a millionth.
    tolerance = 0 if dtype == np.uint8 else 1e-6
    np.testing.assert_allclose(on_images, on_buffers, rtol=0, atol=tolerance)
    assert not np.array_equal(on_images, pixels)
    invert = vekt.Effect("Invert")
    np.testing.assert_array_equal(invert.render(pixels, opencl="images"),
                                  invert.render(pixels, opencl="buffers"))


def test_another_form_is_refused():
    with pytest.raises(TypeError, match='opencl= takes "images" or "buffers"'):
        vekt.Effect("Invert").render(make_image(4, 4, 4, np.float32), opencl="textures")
