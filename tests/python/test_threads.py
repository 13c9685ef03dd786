"""Renders from several Python threads at once give the same pixels as one at a time, and the
GIL is free while a frame renders."""

import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
import vekt

from support import make_image

JOBS = [
    ("QuickBlur", {"BlendAmount": 0.7}, np.float32),
    ("Mirror", {"Angle": 20.0}, np.uint8),
    ("Sepia", {"dBlendStrength": 0.9}, np.float16),
    ("Pixelate", {"HorizontalPixelization": 0.2}, np.uint16),
    ("TimeSlice", {"outputcolumns": 2, "outputrows": 3}, np.uint8),
]


def render(name, settings, dtype, seed, effect=None):
    pixels = make_image(96, 128, 4, dtype, seed=seed)
    source = [pixels] * 12 if name == "TimeSlice" else pixels
    return (effect or vekt.Effect(name)).render(source, time=1, **settings)


def test_threads_give_the_pixels_of_one_at_a_time():
    work = [(job, seed) for seed in range(4) for job in JOBS]
    alone = [render(*job, seed) for job, seed in work]
    # Effects of their own on each call, and one shared effect per name that the threads take
    # turns with.
    shared = {name: vekt.Effect(name) for name, _, _ in JOBS}
    with ThreadPoolExecutor(max_workers=6) as pool:
        own = list(pool.map(lambda item: render(*item[0], item[1]), work * 2))
        turns = list(pool.map(lambda item: render(*item[0], item[1], shared[item[0][0]]),
                              work * 2))
    for rendered in (own, turns):
        for index, pixels in enumerate(rendered):
            np.testing.assert_array_equal(pixels, alone[index % len(work)])


def test_other_threads_run_while_a_frame_renders():
    effect = vekt.Effect("QuickBlur")
    pixels = make_image(2160, 3840, 4, np.float32)
    effect.render(pixels)  # builds the program first
    rendering = threading.Event()
    done = threading.Event()
    durations = []

    def work():
        rendering.set()
        for _ in range(3):
            start = time.perf_counter()
            effect.render(pixels, BlendAmount=0.5)
            durations.append(time.perf_counter() - start)
        done.set()

    worker = threading.Thread(target=work)
    worker.start()
    rendering.wait()
    # Were the GIL held through a render, this thread would stand still for all of it.
    longest_pause = 0.0
    last = time.perf_counter()
    while not done.is_set():
        now = time.perf_counter()
        longest_pause = max(longest_pause, now - last)
        last = now
    worker.join()
    assert longest_pause < min(durations) / 2, (longest_pause, durations)


def test_callable_sources_on_several_threads():
    def frames_of(seed):
        return lambda frame: make_image(32, 32, 4, np.uint8, seed=seed * 100 + frame)

    effect_settings = {"outputcolumns": 3, "outputrows": 2, "framespacing": 1}
    alone = [vekt.Effect("TimeSlice").render(frames_of(s), time=5, **effect_settings)
             for s in range(6)]
    with ThreadPoolExecutor(max_workers=6) as pool:
        together = list(pool.map(lambda s: vekt.Effect("TimeSlice").render(
            frames_of(s), time=5, **effect_settings), range(6)))
    for one, other in zip(alone, together):
        np.testing.assert_array_equal(one, other)


def test_effects_collected_while_describing_do_not_hang():
    # Effects in reference cycles go when the collector runs, which any new Python object can
    # set off, also one made while parameters or plug-ins are being described.
    code = """
import gc, vekt
described = vekt.Effect("ColorBalance")
for turn in range(40):
    gc.disable()
    for name in ("Invert", "Sepia", "ColorBalance", "TestPattern"):
        effect = vekt.Effect(name)
        effect.cycle = effect
    del effect
    gc.set_threshold(1, 1, 1)
    gc.enable()
    described._effect.params() if turn % 2 else vekt._vekt._plugins([])
print("done")
"""
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "done"


def test_a_source_may_render_with_other_effects_but_not_its_own():
    pixels = make_image(8, 8, 4, np.uint8)
    time_slice = vekt.Effect("TimeSlice")
    invert = vekt.Effect("Invert")
    inverted_frames = time_slice.render(lambda frame: invert.render(pixels), time=3,
                                        outputcolumns=1, outputrows=1)
    np.testing.assert_array_equal(inverted_frames, invert.render(pixels))
    with pytest.raises(RuntimeError, match="cannot render while giving a frame to its own"):
        time_slice.render(lambda frame: time_slice.render(pixels), time=3)
