"""Helpers of the Python suite: vekt-render runs, and image files written and read through
OpenImageIO."""

import subprocess
from pathlib import Path

import numpy as np
import OpenImageIO as oiio


def run_vekt_render(program: Path, *arguments: str) -> subprocess.CompletedProcess:
    result = subprocess.run([str(program), *arguments], capture_output=True, text=True,
                            timeout=300)
    assert result.returncode == 0, f"vekt-render {' '.join(arguments)}:\n{result.stderr}"
    return result


def write_image(path: Path, pixels: np.ndarray) -> None:
    """Writes the pixels as the file stores them: colours not multiplied by alpha."""
    types = {np.uint8: oiio.UINT8, np.uint16: oiio.UINT16, np.float16: oiio.HALF,
             np.float32: oiio.FLOAT}
    layout = oiio.ImageSpec(pixels.shape[1], pixels.shape[0], pixels.shape[2],
                          types[pixels.dtype.type])
    if pixels.shape[2] == 4 and path.suffix != ".exr":
        layout.attribute("oiio:UnassociatedAlpha", 1)
    output = oiio.ImageOutput.create(str(path))
    assert output is not None, oiio.geterror()
    assert output.open(str(path), layout), output.geterror()
    assert output.write_image(np.ascontiguousarray(pixels)), output.geterror()
    output.close()


def read_image(path: Path) -> np.ndarray:
    """The file's pixels as stored, at the file's own type, row 0 at the top."""
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    image = oiio.ImageInput.open(str(path), config)
    assert image is not None, oiio.geterror()
    pixels = image.read_image(image.spec().format)
    image.close()
    return pixels


def make_image(height: int, width: int, channels: int, dtype, seed: int = 7) -> np.ndarray:
    """A gradient with noise, different in every row and column, so that a flip or a
    transposition shows."""
    generator = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([x / max(width - 1, 1), y / max(height - 1, 1), (x + 2 * y) % 7 / 6,
                     0.25 + 0.75 * ((x * y) % 5) / 4], axis=-1)[..., :channels]
    values = np.clip(base * 0.8 + generator.random(base.shape) * 0.2, 0.0, 1.0)
    if np.issubdtype(np.dtype(dtype), np.integer):
        return np.round(values * np.iinfo(dtype).max).astype(dtype)
    return values.astype(dtype)
