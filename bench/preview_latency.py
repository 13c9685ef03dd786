#!/usr/bin/python3
"""The preview page's request-to-image time at 1920x1080 in headless Chromium: from the page's
fetch of a render to the frame's bytes received, and to the frame drawn with its scopes
(histogram, waveform, vectorscope), for a point-wise effect (Invert) and Quick Blur, each change
made only once the frame before it has come back (one request in flight).

    bench/preview_latency.py [--frames N] [--vekt-render PATH] [--plugin-path FOLDER]
"""

import argparse
import os
import random
import statistics
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "preview"))

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--frames", type=int, default=40, help="changes timed per effect")
parser.add_argument("--vekt-render", default=str(HERE.parent / "build" / "cli" / "vekt-render"))
parser.add_argument("--plugin-path", default=str(HERE.parent / "build" / "plugins"))
arguments = parser.parse_args()
os.environ.setdefault("VEKT_RENDER", arguments.vekt_render)
os.environ.setdefault("VEKT_BUNDLE_DIR", arguments.plugin_path)

from PIL import Image  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

import browser_support  # noqa: E402
import preview_support as support  # noqa: E402

# Effect, and the slider moved between frames.
EFFECTS = [("Invert", "BlendAmount"), ("QuickBlur", None)]


def photo(path):
    """A 1920x1080 frame with detail everywhere, so no stage can skip work."""
    generator = random.Random(1)
    noise = bytes(generator.getrandbits(8) for _ in range(1920 * 1080 * 3))
    Image.frombytes("RGB", (1920, 1080), noise).convert("RGBA").save(path, compress_level=1)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    with tempfile.TemporaryDirectory(prefix="vekt-preview-bench-") as folder:
        photo(Path(folder) / "frame.png")
        server = support.PreviewServer(folder)
        browser = browser_support.Browser()
        try:
            browser.driver.get(server.url)
            browser.wait_for_render_after(0)
            device = browser.driver.find_element(By.ID, "device").text
            print(f"{device}; {arguments.frames} changes per effect at 1920x1080, byte")
            print(f"{'effect':<10} {'request to image ms':>40}   {'render ms (server)':>18}"
                  f"   {'drawn with scopes ms':>20}")
            print(f"{'':<10} {'median':>9} {'p10':>9} {'p90':>9} {'min':>9}   {'median':>18}"
                  f"   {'median':>9} {'p90':>10}")
            for effect, slider_name in EFFECTS:
                renders = browser.renders()
                Select(browser.driver.find_element(By.ID, "effect")).select_by_value(effect)
                browser.wait_for_render_after(renders)
                received, rendered, drawn = [], [], []
                for change in range(arguments.frames + 3):
                    renders = browser.renders()
                    # A value that differs each time; parameter-less effects render again on
                    # a size field's change event, which asks for the same frame.
                    browser.script(
                        "const [name, value] = arguments;"
                        "const row = document.querySelector(`#params [data-param='${name}'] input[type=range]`);"
                        "if (row) { row.value = value; row.dispatchEvent(new Event('input')); }"
                        "else document.getElementById('width').dispatchEvent(new Event('change'));",
                        slider_name or "", 0.2 + 0.6 * (change % 7) / 7)
                    browser.wait_for_render_after(renders)
                    if change < 3:
                        continue  # the first frames after the program is built
                    received.append(browser.script("return vektPreview.timings.at(-1)"))
                    rendered.append(browser.script("return vektPreview.last.renderMs"))
                    drawn.append(browser.script("return vektPreview.drawnTimings.at(-1)"))
                print(f"{effect:<10} {statistics.median(received):9.1f} {percentile(received, 0.1):9.1f}"
                      f" {percentile(received, 0.9):9.1f} {min(received):9.1f}   "
                      f"{statistics.median(rendered):18.1f}   {statistics.median(drawn):9.1f}"
                      f" {percentile(drawn, 0.9):10.1f}")
        finally:
            browser.close()
            server.stop()


if __name__ == "__main__":
    main()
