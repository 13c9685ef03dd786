"""Headless Chromium driven through ChromeDriver, and what the preview page shows in it."""

import base64
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

import preview_support as support

# The bytes of a Uint8Array or of a canvas, as base64, since WebDriver carries strings.
_BASE64 = """
const base64 = (bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(text);
};
"""


def _program(*names):
    for name in names:
        found = shutil.which(name) or shutil.which(name, path="/usr/bin:/usr/lib/chromium")
        if found:
            return found
    raise AssertionError(f"none of {names} is installed (Debian's chromium and chromium-driver)")


class Browser:
    def __init__(self, width=1400, height=900):
        self._profile = tempfile.TemporaryDirectory(prefix="vekt-chromium-")
        options = Options()
        options.binary_location = _program("chromium", "chromium-browser")
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--no-first-run", "--disable-extensions",
                         f"--window-size={width},{height}",
                         f"--user-data-dir={self._profile.name}"):
            options.add_argument(argument)
        self.driver = webdriver.Chrome(service=Service(_program("chromedriver")), options=options)

    def close(self):
        self.driver.quit()
        self._profile.cleanup()

    def script(self, text, *arguments):
        return self.driver.execute_script(text, *arguments)

    def renders(self):
        return self.script("return vektPreview.renders")

    def wait_for_render_after(self, renders):
        """Waits until a frame newer than the `renders`th is shown and nothing is pending."""
        WebDriverWait(self.driver, support.RENDER_WAIT, poll_frequency=0.05).until(
            lambda _: self.script(
                "return vektPreview.renders > arguments[0] && !vektPreview.busy", renders))
        error = self.script("return vektPreview.error")
        if error:
            raise AssertionError("the page shows an error: " + error)

    def wait_for_error(self):
        WebDriverWait(self.driver, support.RENDER_WAIT, poll_frequency=0.05).until(
            lambda _: self.script("return !vektPreview.busy && vektPreview.error !== ''"))
        return self.script("return vektPreview.error")

    def shown(self):
        """The last frame the page received: (width, height, RGBA bytes, command, settings)."""
        last = self.script("return vektPreview.last")
        pixels = base64.b64decode(self.script(_BASE64 + "return base64(vektPreview.last.pixels);"))
        return last["width"], last["height"], pixels, last["command"], last["settings"]

    def canvas(self, element_id):
        """What a canvas of the page holds, as RGBA bytes."""
        return base64.b64decode(self.script(
            _BASE64 + "const c = document.getElementById(arguments[0]);"
            "return base64(new Uint8Array("
            "c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer));", element_id))

    def fetch(self, path, body=None):
        """Fetches `path` from the page: (status, parsed JSON or None)."""
        return self.driver.execute_async_script(
            """
            const [path, body, done] = arguments;
            const init = body === null ? {} : {method: 'POST', body: JSON.stringify(body),
                                               headers: {'Content-Type': 'application/json'}};
            fetch(path, init).then(async (response) => {
              let parsed = null;
              try { parsed = await response.json(); } catch {}
              done([response.status, parsed]);
            });
            """, path, body)


class ServedPage(support.ServedFootage):
    """Tests that share a preview server of their footage and a headless Chromium."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.browser = Browser()
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        super().tearDownClass()
