#!/usr/bin/python3
"""The preview page playing a 1920x1080 PNG sequence with Invert in headless Chromium: the
rate it shows frames at when asked for 24 (and more) a second, and how many it drops.

    bench/preview_playback.py [--seconds S] [--vekt-render PATH] [--plugin-path FOLDER]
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


def main():
    with tempfile.TemporaryDirectory(prefix="vekt-preview-play-") as folder:
        sequence(Path(folder), arguments.frames)
        server = support.PreviewServer(folder)
        browser = browser_support.Browser()
        try:
            driver = browser.driver
            driver.get(server.url)
            browser.wait_for_render_after(0)
            renders = browser.renders()
            Select(driver.find_element(By.ID, "effect")).select_by_value("Invert")
            browser.wait_for_render_after(renders)
            device = driver.find_element(By.ID, "device").text
            print(f"{device}; {arguments.frames} frames of 1920x1080 8-bit PNG, Invert, scopes on")
            print(f"{'asked fps':>10} {'achieved fps':>13} {'dropped':>8} {'shown':>6}")
            for rate in (24, 30, 60):
                fps = driver.find_element(By.ID, "fps")
                browser.script("arguments[0].value = arguments[1];", fps, str(rate))
                browser.script("document.activeElement.blur()")
                before = browser.renders()
                ActionChains(driver).send_keys(" ").perform()
                time.sleep(arguments.seconds)
                played = browser.script("return vektPreview.playback")
                shown = browser.renders() - before
                ActionChains(driver).send_keys(" ").perform()
                browser.wait_for_render_after(browser.renders() - 1)
                print(f"{rate:>10} {shown / arguments.seconds:>13.1f} {played['dropped']:>8}"
                      f" {shown:>6}")
        finally:
            browser.close()
            server.stop()


if __name__ == "__main__":
    main()
