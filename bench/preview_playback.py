#!/usr/bin/python3
"""The preview page playing a 1920x1080 PNG sequence through an effect in headless Chromium:
the rate it shows frames at when asked for 24 (and more) a second, and how many it drops.

    bench/preview_playback.py [--seconds S] [--effect NAME ...] [--vekt-render PATH]
                              [--plugin-path FOLDER]
"""

import argparse
import os
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "preview"))

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--seconds", type=float, default=4.0, help="played at each rate")
parser.add_argument("--frames", type=int, default=24, help="frames in the sequence")
parser.add_argument("--effect", action="append", help="played through (Invert by default); "
                    "may be given more than once")
parser.add_argument("--vekt-render", default=str(HERE.parent / "build" / "cli" / "vekt-render"))
parser.add_argument("--plugin-path", default=str(HERE.parent / "build" / "plugins"))
arguments = parser.parse_args()
os.environ.setdefault("VEKT_RENDER", arguments.vekt_render)
os.environ.setdefault("VEKT_BUNDLE_DIR", arguments.plugin_path)

import numpy  # noqa: E402
from PIL import Image  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

import browser_support  # noqa: E402
import preview_support as support  # noqa: E402


def sequence(folder, frames):
    """Noise frames, so that no stage can skip work."""
    generator = numpy.random.default_rng(1)
    for frame in range(1, frames + 1):
        noise = generator.integers(0, 256, (1080, 1920, 3), dtype=numpy.uint8)
        Image.fromarray(noise).convert("RGBA").save(folder / f"plate.{frame:04d}.png",
                                                    compress_level=1)


def play(browser, effect):
    driver = browser.driver
    renders = browser.renders()
    Select(driver.find_element(By.ID, "effect")).select_by_value(effect)
    browser.wait_for_render_after(renders)
    print(f"{effect}, {driver.find_element(By.ID, 'device').text}")
    print(f"{'asked fps':>10} {'achieved fps':>13} {'dropped':>8} {'shown':>6} {'render ms':>10}")
    for rate in (24, 30, 60):
        fps = driver.find_element(By.ID, "fps")
        browser.script("arguments[0].value = arguments[1];", fps, str(rate))
        browser.script("document.activeElement.blur()")
        ActionChains(driver).send_keys(" ").perform()
        # The first second fills the requests in flight.
        time.sleep(1)
        before = browser.renders()
        dropped = browser.script("return vektPreview.playback.dropped")
        time.sleep(arguments.seconds)
        played = browser.script("return vektPreview.playback")
        shown = browser.renders() - before
        render = browser.script("return vektPreview.last.renderMs")
        ActionChains(driver).send_keys(" ").perform()
        browser.wait_for_render_after(browser.renders() - 1)
        print(f"{rate:>10} {shown / arguments.seconds:>13.1f} {played['dropped'] - dropped:>8}"
              f" {shown:>6} {render:>10.1f}")


def main():
    with tempfile.TemporaryDirectory(prefix="vekt-preview-play-") as folder:
        sequence(Path(folder), arguments.frames)
        server = support.PreviewServer(folder)
        browser = browser_support.Browser()
        try:
            driver = browser.driver
            driver.get(server.url)
            browser.wait_for_render_after(0)
            print(f"{arguments.frames} frames of 1920x1080 8-bit PNG, split view, scopes on")
            for effect in arguments.effect or ["Invert"]:
                play(browser, effect)
        finally:
            browser.close()
            server.stop()


if __name__ == "__main__":
    main()
