"""The README's two-line Python example gives what vekt-render writes for the same file."""

import re

import numpy as np

from conftest import REPOSITORY
from support import make_image, read_image, run_vekt_render, write_image


def readme_example() -> str:
    readme = (REPOSITORY / "README.md").read_text()
    section = readme.split("## Using vekt from Python", 1)[1]
    return re.search(r"```python\n(.*?)```", section, re.DOTALL).group(1)


def test_the_two_line_example_equals_vekt_render(tmp_path, vekt_render, monkeypatch):
    example = readme_example()
    assert len(example.strip().splitlines()) == 2
    write_image(tmp_path / "photo.png", make_image(27, 43, 3, np.uint8))
    run_vekt_render(vekt_render, "render", "Invert", "-i", str(tmp_path / "photo.png"),
                    "-o", str(tmp_path / "inverted.png"))
    monkeypatch.chdir(tmp_path)
    names = {}
    exec(compile(example, "README.md", "exec"), names)
    written = read_image(tmp_path / "inverted.png")
    inverted = names["inverted"]
    assert inverted.shape == (27, 43, 3)
    np.testing.assert_array_equal(inverted, written[..., :3])
    np.testing.assert_array_equal(inverted, 255 - read_image(tmp_path / "photo.png"))
