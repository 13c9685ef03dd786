#!/usr/bin/python3
"""Takes the picture of the preview page in the README (docs/preview.png): the demo's source
image through Sepia, in headless Chromium, zoomed in about a point with the values under the
cursor, the scopes and a snapshot kept.

    scripts/preview_screenshot.py [--vekt-render PATH] [--plugin-path FOLDER]
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "preview"))

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--vekt-render", default=str(ROOT / "build" / "cli" / "vekt-render"))
parser.add_argument("--plugin-path", default=str(ROOT / "build" / "plugins"))
parser.add_argument("--output", default=str(ROOT / "docs" / "preview.png"))
arguments = parser.parse_args()
os.environ.setdefault("VEKT_RENDER", arguments.vekt_render)
os.environ.setdefault("VEKT_BUNDLE_DIR", arguments.plugin_path)

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

import browser_support  # noqa: E402
import preview_support as support  # noqa: E402


def main():
    with tempfile.TemporaryDirectory(prefix="vekt-preview-shot-") as folder:
        gallery = Path(folder) / "gallery"
        subprocess.run([arguments.vekt_render, "demo", str(gallery), "--size", "960x540",
                        "--plugin-path", arguments.plugin_path], check=True,
                       stdout=subprocess.DEVNULL)
        footage = Path(folder) / "footage"
        footage.mkdir()
        (gallery / "source.png").rename(footage / "source.png")
        server = support.PreviewServer(footage)
        browser = browser_support.Browser(1600, 900)
        try:
            driver = browser.driver
            driver.get(server.url)
            browser.wait_for_render_after(0)
            renders = browser.renders()
            Select(driver.find_element(By.ID, "effect")).select_by_value("Sepia")
            browser.wait_for_render_after(renders)
            renders = browser.renders()
            browser.script(
                "for (const [name, value] of [['dBlendStrength', 0.9], ['dFalloff', 0.1]]) {"
                "  const slider = document.querySelector(`#params [data-param='${name}'] input[type=range]`);"
                "  slider.value = value;"
                "  slider.dispatchEvent(new Event('input'));"
                "}")
            browser.wait_for_render_after(renders)
            viewer = driver.find_element(By.ID, "viewer")
            browser.script("document.activeElement.blur()")
            ActionChains(driver).send_keys("A").perform()
            ActionChains(driver).scroll_from_origin(
                ScrollOrigin.from_element(viewer, -60, -20), 0, -100).perform()
            ActionChains(driver).move_to_element_with_offset(viewer, -40, 10).perform()
            browser.script("return new Promise((done) => setTimeout(done, 500))")
            driver.save_screenshot(arguments.output)
        finally:
            browser.close()
            server.stop()
    print("Wrote", arguments.output)


if __name__ == "__main__":
    main()
