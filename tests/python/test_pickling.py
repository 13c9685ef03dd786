"""An Effect pickles as its name, plug-in path, device and settings, and is opened again where
it is unpickled: in this process, or in the workers of a multiprocessing pool."""

import multiprocessing
import pickle
import shutil
from pathlib import Path

import numpy as np
import pytest
import vekt

from support import make_image

PACKAGE = Path(vekt.__file__).resolve().parent


def test_an_unpickled_effect_renders_as_the_pickled_one(tmp_path):
    copy = tmp_path / "vekt.Invert.ofx.bundle"
    shutil.copytree(PACKAGE / "plugins" / "vekt.Invert.ofx.bundle", copy)
    effect = vekt.Effect("invert", plugin_path=tmp_path, device=0, BlendAmount=0.25)
    again = pickle.loads(pickle.dumps(effect))
    assert isinstance(again, vekt.Effect) and again is not effect
    assert again.info == effect.info and again.info.bundle == str(copy)
    assert again.settings == {"BlendAmount": 0.25}
    pixels = make_image(6, 5, 4, np.float32)
    np.testing.assert_array_equal(again.render(pixels), effect.render(pixels))
    # The settings are where renders start: a keyword of render() still wins.
    np.testing.assert_array_equal(again.render(pixels, BlendAmount=0.0), pixels)


def test_settings_are_checked_when_the_effect_is_made():
    with pytest.raises(TypeError, match="BlendAmount is a double"):
        vekt.Effect("Invert", BlendAmount="half")
    with pytest.raises(vekt.UnknownParameterError, match="did you mean BlendAmount"):
        vekt.Effect("Invert", BlendAmont=0.5).render(np.zeros((2, 2, 4), np.float32))


def render_in_worker(job):
    effect, pixels = job
    return effect.render(pixels)


def test_effects_go_to_the_workers_of_a_pool():
    # Workers are started afresh, as with Dask or Ray, rather than forked from a process whose
    # OpenCL runtime has threads of its own.
    effects = [vekt.Effect("Mirror", Angle=angle) for angle in (0.0, 30.0, 90.0)]
    pixels = make_image(8, 12, 4, np.uint8)
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        rendered = pool.map(render_in_worker, [(effect, pixels) for effect in effects],
                            chunksize=1)
        # A bound render goes as its effect does, as the README shows.
        by_method = pool.map(effects[1].render, [pixels])
    for effect, there in zip(effects, rendered):
        np.testing.assert_array_equal(there, effect.render(pixels))
    assert not np.array_equal(rendered[0], rendered[1])
    np.testing.assert_array_equal(by_method[0], rendered[1])
