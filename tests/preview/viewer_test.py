"""The preview page as a viewer, in headless Chromium: zoom about the cursor, pan, 1:1 and fit,
the values stored under the cursor, channels, before/after and the keys."""

import os
import sys
import unittest

import numpy
import OpenImageIO as oiio
import PyOpenColorIO as ocio
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
import browser_support  # noqa: E402
import preview_support as support  # noqa: E402


def write_image(path, pixels, format, frames_per_second=None):
    """Writes `pixels` (rows top to bottom, RGBA) as the file's own type at `format`, stating
    `frames_per_second` (numerator, denominator) in its header when given."""
    height, width, channels = pixels.shape
    out = oiio.ImageOutput.create(str(path))
    assert out is not None, oiio.geterror()
    header = oiio.ImageSpec(width, height, channels, format)
    header.attribute("oiio:UnassociatedAlpha", 1)  # the values as given, not divided by alpha
    if frames_per_second is not None:
        header.attribute("FramesPerSecond", oiio.TypeRational, frames_per_second)
    assert out.open(str(path), header), out.geterror()
    assert out.write_image(pixels), out.geterror()
    out.close()


def linear_test_image(width, height):
    """Linear light from -0.25 to 4 across, with alpha falling down the rows."""
    x = numpy.linspace(-0.25, 4.0, width, dtype=numpy.float32)
    y = numpy.linspace(0.0, 1.0, height, dtype=numpy.float32)
    pixels = numpy.zeros((height, width, 4), numpy.float32)
    pixels[..., 0] = x[None, :]
    pixels[..., 1] = x[None, :] * 0.5
    pixels[..., 2] = y[:, None]
    pixels[..., 3] = 1.0
    return pixels


def display_bytes(values):
    """Display values as the page shows them: 0 to 1 in 256 steps."""
    return numpy.clip(numpy.floor(values * 255 + 0.5), 0, 255).astype(numpy.uint8)


def through_ocio(processor, pixels):
    shown = numpy.ascontiguousarray(pixels, numpy.float32).copy()
    processor.applyRGBA(shown)
    return shown


def srgb_processor(exposure=0.0):
    """OpenColorIO's own sRGB encoding of linear light, after an exposure in stops."""
    group = ocio.GroupTransform()
    gain = 2.0 ** exposure
    group.appendTransform(ocio.MatrixTransform(
        [gain, 0, 0, 0, 0, gain, 0, 0, 0, 0, gain, 0, 0, 0, 0, 1]))
    group.appendTransform(ocio.ExponentWithLinearTransform(
        gamma=[2.4, 2.4, 2.4, 1.0], offset=[0.055, 0.055, 0.055, 0.0],
        direction=ocio.TRANSFORM_DIR_INVERSE))
    return ocio.Config.CreateRaw().getProcessor(group).getDefaultCPUProcessor()


GAMMA_CONFIG = """ocio_profile_version: 2
roles:
  default: linear
  scene_linear: linear
displays:
  Monitor:
    - !<View> {name: Gamma 2.2, colorspace: gamma22}
    - !<View> {name: Raw, colorspace: linear}
colorspaces:
  - !<ColorSpace>
    name: linear
  - !<ColorSpace>
    name: gamma22
    from_scene_reference: !<ExponentTransform> {value: [2.2, 2.2, 2.2, 1], direction: inverse}
"""


class ViewerFootage:
    def __init__(self):
        self.base = support.Footage()
        self.folder = self.allowed = self.base.allowed
        self.linear = linear_test_image(64, 16)
        write_image(self.folder / "linear.exr", self.linear, "float")
        wide = numpy.zeros((10, 20, 4), numpy.uint16)
        wide[..., 0] = numpy.arange(20)[None, :] * 3000
        wide[..., 1] = numpy.arange(10)[:, None] * 6000 + 7
        wide[..., 2] = 65535
        wide[..., 3] = 40000
        self.wide = wide
        write_image(self.folder / "wide.png", wide, "uint16")
        ramp = numpy.zeros((16, 256, 4), numpy.uint8)
        ramp[..., :3] = numpy.arange(256, dtype=numpy.uint8)[None, :, None]
        ramp[..., 3] = 255
        write_image(self.folder / "ramp.png", ramp, "uint8")
        (self.folder / "shot").mkdir()
        for frame in (1, 2, 3):
            write_image(self.folder / "shot" / f"shot.{frame:04d}.exr",
                        linear_test_image(16, 8) * frame, "half", (24000, 1001))

    def close(self):
        self.base.close()


class ViewerPage(browser_support.ServedPage):
    @classmethod
    def make_footage(cls):
        return ViewerFootage()

    def setUp(self):
        self.page = self.browser
        self.driver = self.page.driver
        self.driver.get(self.server.url)
        self.page.wait_for_render_after(0)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def acting(self, action):
        renders = self.page.renders()
        action()
        self.page.wait_for_render_after(renders)
        return self.page.shown()

    def show(self, effect, source):
        if self.find("#effect").get_attribute("value") != effect:
            self.acting(lambda: Select(self.find("#effect")).select_by_value(effect))
        if self.find("#source").get_attribute("value") != source:
            self.acting(lambda: Select(self.find("#source")).select_by_value(source))

    def state(self):
        return self.page.script("return vektViewer.state")

    def keys(self, *keys):
        self.page.script("document.activeElement.blur()")
        ActionChains(self.driver).send_keys(*keys).perform()

    def point_at(self, x, y):
        """Moves the cursor over the middle of image pixel (x, y), counted from the top left."""
        state = self.state()
        viewer = self.find("#viewer")
        ActionChains(self.driver).move_to_element_with_offset(
            viewer, int(state["left"] + (x + 0.5) * state["scale"] - viewer.size["width"] / 2),
            int(state["top"] + (y + 0.5) * state["scale"] - viewer.size["height"] / 2)).perform()

    def pixel_under_cursor(self, x, y):
        WebDriverWait(self.driver, support.RENDER_WAIT, poll_frequency=0.05).until(
            lambda _: self.page.script(
                "const p = vektViewer.pixel;"
                "return p !== null && p.x === arguments[0] && p.y === arguments[1] &&"
                "  p.frameId === vektPreview.last.frameId", x, y))
        return self.page.script("return vektViewer.pixel")

    def test_zoom_about_the_cursor_pan_fit_and_one_to_one(self):
        self.show("Invert", "0/photo.png")
        fitted = self.state()
        self.assertTrue(fitted["fitted"])
        self.assertEqual(fitted["scale"], 8)  # 48x32 in a larger viewer: enlarged, at most 8 times
        self.assertEqual(self.page.script(
            "return getComputedStyle(document.getElementById('after')).imageRendering"), "pixelated")
        self.point_at(30, 20)
        self.assertEqual(self.pixel_under_cursor(30, 20)["x"], 30)

        # The wheel zooms in about the cursor: the same pixel stays under it.
        viewer = self.find("#viewer")
        ActionChains(self.driver).move_to_element_with_offset(viewer, 0, 0).perform()
        before = self.state()
        centre = before["pointer"]
        ActionChains(self.driver).scroll_from_origin(
            ScrollOrigin.from_element(viewer), 0, -200).perform()
        zoomed = self.state()
        self.assertAlmostEqual(zoomed["scale"], before["scale"] * 2, places=6)
        for axis, key in (("x", "left"), ("y", "top")):
            image_before = (centre[axis] - before[key]) / before["scale"]
            image_after = (centre[axis] - zoomed[key]) / zoomed["scale"]
            self.assertAlmostEqual(image_before, image_after, places=3)
        self.assertFalse(zoomed["fitted"])

        # Dragging pans by as much as the pointer moved.
        ActionChains(self.driver).move_to_element_with_offset(viewer, 10, 10).click_and_hold() \
            .move_by_offset(-60, 25).release().perform()
        panned = self.state()
        self.assertEqual((panned["left"] - zoomed["left"], panned["top"] - zoomed["top"]), (-60, 25))

        # Keys: 1:1, fit, zoom in and out.
        self.keys("1")
        self.assertEqual(self.state()["scale"], 1)
        self.assertEqual(self.find("#stage").size["width"], 48)
        self.assertEqual(self.find("#zoom").text, "100%")
        self.assertEqual(self.page.script(
            "return getComputedStyle(document.getElementById('after')).imageRendering"), "auto")
        self.keys("+")
        self.assertEqual(self.state()["scale"], 2)
        self.keys("-", "-")
        self.assertEqual(self.state()["scale"], 0.5)
        self.keys("f")
        self.assertEqual(self.state()["scale"], fitted["scale"])
        self.assertEqual((self.state()["left"], self.state()["top"]), (fitted["left"], fitted["top"]))

        # Full screen shows the picture, its bar and its values alone.
        self.keys(Keys.SHIFT, "F")
        WebDriverWait(self.driver, 10).until(lambda _: self.page.script(
            "return document.fullscreenElement && document.fullscreenElement.tagName === 'MAIN'"))
        self.keys(Keys.SHIFT, "F")
        WebDriverWait(self.driver, 10).until(
            lambda _: self.page.script("return document.fullscreenElement === null"))

    def test_values_under_the_cursor_are_the_stored_ones(self):
        photo, (width, _) = support.rgba_bytes(self.footage.folder / "photo.png")
        self.show("Invert", "0/photo.png")
        for x, y in ((0, 0), (47, 31), (13, 7)):
            with self.subTest(file="photo.png", x=x, y=y):
                self.point_at(x, y)
                pixel = self.pixel_under_cursor(x, y)
                expected = list(photo[(y * width + x) * 4:(y * width + x) * 4 + 4])
                self.assertEqual(pixel["origin"], "top left")
                self.assertEqual(pixel["source"], {"depth": "8-bit", "channels": "RGBA",
                                                   "values": expected})
                self.assertEqual(pixel["result"]["values"],
                                 [255 - v for v in expected[:3]] + expected[3:])
                self.assertIn(f"x {x}, y {y}", self.find("#pixel-where").text)
                self.assertIn("RGBA " + " ".join(map(str, expected)),
                              self.find("#pixel-source").text)

        self.show("Invert", "0/wide.png")
        for x, y in ((0, 0), (19, 9), (5, 3)):
            with self.subTest(file="wide.png", x=x, y=y):
                self.point_at(x, y)
                pixel = self.pixel_under_cursor(x, y)
                expected = [int(v) for v in self.footage.wide[y, x]]
                self.assertEqual(pixel["source"]["depth"], "16-bit")
                self.assertEqual(pixel["source"]["values"], expected)

        self.show("Invert", "0/linear.exr")
        for x, y in ((0, 0), (63, 15), (40, 5)):
            with self.subTest(file="linear.exr", x=x, y=y):
                self.point_at(x, y)
                pixel = self.pixel_under_cursor(x, y)
                self.assertEqual(pixel["source"]["depth"], "float")
                numpy.testing.assert_allclose(pixel["source"]["values"],
                                              self.footage.linear[y, x], rtol=1e-6)
                self.assertEqual(pixel["result"]["depth"], "float")

    def test_channels_alone_and_alpha(self):
        self.show("Invert", "0/photo.png")
        colour = self.page.canvas("after")
        for key, pick in (("r", 0), ("g", 1), ("b", 2), ("a", 3)):
            with self.subTest(key=key):
                self.keys(key)
                self.assertEqual(self.page.script("return vektViewer.state.channel"), key)
                shown = self.page.canvas("after")
                self.assertEqual(shown[0::4], colour[pick::4])
                self.assertEqual(shown[1::4], colour[pick::4])
                self.assertEqual(set(shown[3::4]), {255})
        self.keys("y")
        luma = self.page.canvas("after")
        for i in range(0, len(colour), 4 * 97):
            expected = 0.2126 * colour[i] + 0.7152 * colour[i + 1] + 0.0722 * colour[i + 2]
            self.assertLessEqual(abs(luma[i] - expected), 1)
        self.keys("y")
        self.assertEqual(self.page.canvas("after"), colour)
        self.assertEqual(self.find("#channel").text, "RGB")

    def test_before_after_by_key_and_a_split_that_takes_focus(self):
        self.show("Invert", "0/photo.png")
        self.keys("x")
        self.assertEqual(self.state()["compare"], "before")
        self.assertFalse(self.find("#after").is_displayed())
        self.assertTrue(self.find("#before").is_displayed())
        self.assertEqual(self.find("#compare").text, "Input")
        self.keys("x")
        self.assertEqual(self.state()["compare"], "after")
        self.assertFalse(self.find("#before").is_displayed())
        self.assertEqual(self.page.script(
            "return getComputedStyle(document.getElementById('after')).clipPath"), "none")
        self.keys("w")
        split = self.find("#split")
        self.assertTrue(split.is_displayed())
        self.assertEqual(self.find("#label-before").text, "Input")
        self.assertEqual(self.find("#label-after").text, "Result")
        # Tab reaches the split; arrows move it.
        self.page.script("document.getElementById('help-button').focus()")
        ActionChains(self.driver).send_keys(Keys.TAB).perform()
        self.assertEqual(self.page.script("return document.activeElement.id"), "split")
        split.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.SHIFT + Keys.ARROW_LEFT)
        self.assertAlmostEqual(self.state()["split"], 0.42, places=6)
        self.assertEqual(split.get_attribute("aria-valuenow"), "42")
        self.assertIn("42%", self.page.script(
            "return document.getElementById('after').style.clipPath"))

    def test_snapshots_a_and_b_switched_by_a_key(self):
        self.show("Invert", "0/photo.png")
        field = self.find('#params [data-param="BlendAmount"] input[type=number]')
        kept = {}
        for slot, value in (("A", "0.25"), ("B", "0.75")):
            self.acting(lambda: (field.send_keys(Keys.CONTROL, "a"), field.send_keys(value)))
            self.keys(Keys.SHIFT, slot)
            kept[slot] = self.find(f"#snapshot-{slot.lower()}").get_attribute("value")
            self.assertIn(f"--set BlendAmount={value}", kept[slot])
        for slot, value in (("A", "0.25"), ("B", "0.75"), ("A", "0.25")):
            with self.subTest(slot=slot):
                shown = self.acting(lambda: self.keys("v"))
                self.assertEqual(shown[4], [f"BlendAmount={value}"])
                self.assertEqual(shown[3], kept[slot])
                self.assertEqual(field.get_attribute("value"), value)
                self.assertIn("shown", self.find(f"#snapshot-{slot.lower()}").find_element(
                    By.XPATH, "..").get_attribute("class"))
                written, _ = support.run_command_line(
                    kept[slot], self.footage.base.scratch(f"{slot}.png"))
                self.assertEqual(written, shown[2])
        # The buttons do the same.
        shown = self.acting(self.find("#show-b").click)
        self.assertEqual(shown[4], ["BlendAmount=0.75"])

    def canvas_pixels(self, element_id):
        frame = self.page.script("return vektViewer.state") and self.page.canvas(element_id)
        return numpy.frombuffer(frame, numpy.uint8).reshape(self.footage.linear.shape)

    def assert_shown_as(self, element_id, expected):
        shown = self.canvas_pixels(element_id).astype(int)
        difference = numpy.abs(shown - expected.astype(int))
        self.assertLessEqual(difference.max(), 1)
        self.assertLess(difference.mean(), 0.05)

    def test_a_linear_exr_through_opencolorio_displays(self):
        self.show("Invert", "0/linear.exr")
        menu = Select(self.find("#display"))
        self.assertEqual([o.text for o in menu.options], ["As stored", "sRGB", "Rec.1886 / Rec.709"])
        self.assertEqual(menu.first_selected_option.text, "sRGB")
        linear = self.footage.linear
        srgb = through_ocio(srgb_processor(), linear)
        self.assert_shown_as("before", display_bytes(srgb))
        # An independent check of the curve itself.
        x = linear[..., :3]
        formula = numpy.where(x <= 0.0031308, 12.92 * x,
                              1.055 * numpy.abs(x) ** (1 / 2.4) - 0.055)
        numpy.testing.assert_allclose(srgb[..., :3][x > 0.0031308], formula[x > 0.0031308],
                                      atol=2e-4)
        # What the display clipped: the input here, and the result of inverting it (1 - x).
        for shown, where in ((srgb, "the input"),
                             (through_ocio(srgb_processor(), 1 - linear), "the result")):
            above = int(numpy.any(shown[..., :3] > 1.0, axis=2).sum())
            below = int((numpy.any(shown[..., :3] < 0.0, axis=2) &
                         ~numpy.any(shown[..., :3] > 1.0, axis=2)).sum())
            self.assertGreater(above, 0)
            self.assertIn(f"Clipped in {where}: {above} pixels above the display's range, "
                          f"{below} below", self.find("#clipped").text)

        # A stop up, by keys.
        self.acting(lambda: self.keys("]", "]"))
        self.assertEqual(self.find("#exposure").get_attribute("value"), "1")
        self.assert_shown_as("before", display_bytes(through_ocio(srgb_processor(1.0), linear)))
        # Clipped values marked: above red, below blue.
        self.acting(lambda: self.keys("k"))
        marked = self.canvas_pixels("before")
        brighter = through_ocio(srgb_processor(1.0), linear)[..., :3]
        over = numpy.any(brighter > 1.0, axis=2)
        self.assertTrue((marked[over] == [255, 0, 0, 255]).all())
        self.acting(lambda: self.keys("k", "0"))

        # Rec.1886 is a pure 2.4 power.
        self.acting(lambda: menu.select_by_visible_text("Rec.1886 / Rec.709"))
        expected = numpy.concatenate(
            [numpy.clip(linear[..., :3], 0, None) ** (1 / 2.4), linear[..., 3:]], axis=2)
        self.assert_shown_as("before", display_bytes(expected))
        # A gamma after the display.
        gamma = self.find("#gamma")
        self.acting(lambda: (gamma.send_keys(Keys.CONTROL, "a"), gamma.send_keys("2")))
        self.assert_shown_as("before", display_bytes(numpy.concatenate(
            [expected[..., :3] ** 0.5, linear[..., 3:]], axis=2)))
        # As stored: the values clamped to 0-1, as byte images are.
        self.acting(lambda: menu.select_by_visible_text("As stored"))
        self.assert_shown_as("before", display_bytes(numpy.clip(linear, 0, 1)))
        self.assertEqual(self.find("#clipped").text, "")

    def scopes(self):
        return self.page.script(
            "const s = vektViewer.scopes;"
            "return {histogram: s.histogram.map((h) => Array.from(h)),"
            "        waveform: Array.from(s.waveform), columns: s.waveformColumns,"
            "        vectorscope: Array.from(s.vectorscope)};")

    def test_scopes_of_a_ramp_follow_each_render(self):
        self.show("Invert", "0/ramp.png")
        field = self.find('#params [data-param="BlendAmount"] input[type=number]')
        for blend, rising in (("1", False), ("0", True)):
            with self.subTest(blend=blend):
                if field.get_attribute("value") != blend:
                    self.acting(lambda: (field.send_keys(Keys.CONTROL, "a"), field.send_keys(blend)))
                scopes = self.scopes()
                self.assertEqual(scopes["columns"], 256)
                # Every value once a column, 16 rows: a flat histogram in each channel.
                for counts in scopes["histogram"]:
                    self.assertEqual(counts, [16] * 256)
                # The waveform of a ramp is a line: one level a column, moving one way.
                waveform = numpy.array(scopes["waveform"]).reshape(128, 256)
                levels = []
                for column in range(256):
                    lit = numpy.nonzero(waveform[:, column])[0]
                    self.assertEqual(len(lit), 1, f"column {column}")
                    self.assertEqual(waveform[lit[0], column], 16)
                    levels.append(lit[0])
                steps = numpy.diff(levels)
                self.assertTrue(((steps <= 0) if rising else (steps >= 0)).all())
                self.assertEqual(abs(levels[-1] - levels[0]), 127)
                # Drawn so: one lit pixel a column.
                drawn = numpy.frombuffer(self.page.canvas("waveform"), numpy.uint8).reshape(128, 256, 4)
                self.assertTrue((numpy.count_nonzero(drawn[..., 1], axis=0) == 1).all())
                # Grey has no colour: the vectorscope's one dot is its centre.
                vectorscope = numpy.array(scopes["vectorscope"]).reshape(128, 128)
                self.assertEqual(vectorscope[64, 64], 256 * 16)
        self.keys("s")
        self.assertFalse(self.find("#scopes").is_displayed())
        self.keys("s")
        self.assertTrue(self.find("#scopes").is_displayed())

    def test_a_reload_or_a_shared_link_shows_the_same(self):
        self.show("Invert", "0/photo.png")
        field = self.find('#params [data-param="BlendAmount"] input[type=number]')
        self.acting(lambda: (field.send_keys(Keys.CONTROL, "a"), field.send_keys("0.25")))
        shown = self.acting(lambda: self.keys("]"))
        address = self.driver.current_url
        self.assertIn("effect=Invert", address)
        self.assertIn("set=BlendAmount%3D0.25", address)
        self.assertIn("exposure=0.5", address)
        for how in ("reload", "link"):
            with self.subTest(how=how):
                if how == "reload":
                    self.driver.refresh()
                else:
                    self.driver.get("about:blank")
                    self.driver.get(address)
                self.page.wait_for_render_after(0)
                again = self.page.shown()
                self.assertEqual(again[4], ["BlendAmount=0.25"])
                self.assertEqual(again[2], shown[2])
                self.assertEqual(again[3], shown[3])
                self.assertEqual(self.find("#source").get_attribute("value"), "0/photo.png")
                self.assertEqual(self.find("#exposure").get_attribute("value"), "0.5")
                self.assertEqual(self.find(
                    '#params [data-param="BlendAmount"] input[type=number]').get_attribute("value"),
                    "0.25")
        # A link naming what this preview does not have shows what it can.
        self.driver.get(self.server.url + "#effect=Nothing&set=x%3D1")
        self.page.wait_for_render_after(0)
        self.driver.get(self.server.url + "#effect=Invert&source=0%2Fnone.png&set=BlendAmount%3D7")
        self.assertIn("BlendAmount must be from 0 to 1", self.page.wait_for_error())
        self.driver.get("about:blank")

    def test_the_frame_shown_saved_beside_its_input(self):
        self.show("Invert", "0/photo.png")
        name = self.find("#save-name")
        name.send_keys("photo-saved.png")
        self.find("#save").click()
        WebDriverWait(self.driver, support.RENDER_WAIT).until(
            lambda _: self.page.script("return vektPreview.saved || ''"))
        saved = self.footage.folder / "photo-saved.png"
        self.assertEqual(self.find("#saved").text, f"Saved {saved}")
        written, _ = support.rgba_bytes(saved)
        self.assertEqual(written, self.page.shown()[2])
        # Again: the file there is not replaced.
        self.page.script("vektPreview.saved = ''")
        self.keys(Keys.SHIFT, "S")
        WebDriverWait(self.driver, support.RENDER_WAIT).until(
            lambda _: self.page.script("return vektPreview.saved || ''"))
        self.assertIn("is there already", self.find("#saved").text)
        saved.unlink()

    def test_keyframes_give_what_the_command_line_gives_at_three_frames(self):
        self.show("Invert", "0/seq/plate.####.png")
        field = self.find('#params [data-param="BlendAmount"] input[type=number]')
        self.acting(lambda: (field.send_keys(Keys.CONTROL, "a"), field.send_keys("0.2")))
        self.acting(lambda: self.find('#params [data-param="BlendAmount"] button.key').click())
        self.acting(lambda: self.keys(".", "."))
        self.assertEqual(self.find("#frame-number").text, "3")
        # A keyed parameter moved: a key at this frame.
        shown = self.acting(lambda: (field.send_keys(Keys.CONTROL, "a"), field.send_keys("0.8")))
        self.assertEqual(shown[4], ["BlendAmount@1=0.2", "BlendAmount@3=0.8"])
        self.assertIn("--frames 3 --set BlendAmount@1=0.2 --set BlendAmount@3=0.8", shown[3])
        self.assertEqual(self.find("#python").get_attribute("value"),
                         'vekt.Effect("Invert").render(source=pixels, time=3, '
                         'BlendAmount={1: 0.2, 3: 0.8})')
        row = self.find('#params [data-param="BlendAmount"]')
        self.assertIn("on-key", row.get_attribute("class"))
        for frame, step, value in ((2, ",", 0.5), (1, ",", 0.2), (3, ".", 0.8)):
            with self.subTest(frame=frame):
                keys = (step,) if frame != 3 else (step, step)
                shown = self.acting(lambda: self.keys(*keys))
                self.assertEqual(self.find("#frame-number").text, str(frame))
                self.assertIn(f"--frames {frame} ", shown[3])
                # The control shows the host's value between the keys.
                self.assertAlmostEqual(float(field.get_attribute("value")), value, delta=0.01)
                self.assertEqual("on-key" in row.get_attribute("class"), frame != 2)
                written, _ = support.run_command_line(
                    shown[3], self.footage.base.scratch(f"keyed{frame}.png"))
                self.assertEqual(written, shown[2])
        # The key removed again: one key left, a value for all time.
        shown = self.acting(lambda: self.keys(Keys.SHIFT, "K"))
        self.assertEqual(shown[4], ["BlendAmount@1=0.2"])

    def test_a_sequence_plays_dropping_frames_and_shows_its_rate(self):
        self.show("Invert", "0/seq/plate.####.png")
        fps = self.find("#fps")
        fps.send_keys(Keys.CONTROL, "a")
        fps.send_keys("30")
        # Shown at a quarter of its size, a playing frame comes as every fourth pixel.
        self.keys("f")
        scale = self.state()["scale"]
        while self.state()["scale"] > scale / 16:
            self.keys("-")
        renders = self.page.renders()
        self.keys(" ")
        WebDriverWait(self.driver, support.RENDER_WAIT, poll_frequency=0.05).until(
            lambda _: self.page.renders() >= renders + 6)
        played = self.page.script("return vektPreview.playback")
        if self.state()["scale"] <= 0.25:
            self.assertEqual(self.page.script(
                "const c = document.getElementById('after'); return [c.width, c.height]"), [10, 6])
            self.assertEqual(self.page.script("return vektPreview.last.width"), 40)
        self.assertTrue(played["playing"])
        self.assertGreater(played["achieved"], 0)
        self.assertLessEqual(played["achieved"], 31)
        self.assertRegex(self.find("#played").text,
                         r"^[0-9.]+ of 30 frames a second, [0-9]+ dropped$")
        self.assertEqual(self.find("#play").text, "Stop")
        self.keys(" ")
        self.page.wait_for_render_after(self.page.renders() - 1)
        stopped = self.page.renders()
        self.driver.implicitly_wait(0)
        import time
        time.sleep(0.5)
        self.assertEqual(self.page.renders(), stopped)
        self.assertEqual(self.find("#play").text, "Play")
        # Frames asked for ahead, several at a time; the input shown is of the frame shown.
        self.assertGreater(played["lastAsked"], played["lastShown"])
        frame = int(self.find("#frame-number").text)
        source, _ = support.rgba_bytes(self.footage.folder / "seq" / f"plate.{frame:04d}.png")
        self.assertEqual(self.page.canvas("before"), source)
        self.keys("f")
        # Whatever frame it stopped at, the command line writes it, and its values are read.
        self.assert_reproduced_frame()
        self.point_at(5, 7)
        self.assertEqual(self.pixel_under_cursor(5, 7)["source"]["values"],
                         list(source[(7 * 40 + 5) * 4:(7 * 40 + 5) * 4 + 4]))

    def test_the_rate_a_file_states_is_the_rate_played(self):
        self.show("Invert", "0/shot/shot.####.exr")
        fps = self.find("#fps")
        self.assertEqual(fps.get_attribute("value"), "23.976")
        self.assertIn("23.976", fps.get_attribute("title"))
        # Still the user's to set: a render of the same input keeps what was typed.
        fps.send_keys(Keys.CONTROL, "a")
        fps.send_keys("12")
        field = self.find('#params [data-param="BlendAmount"] input[type=number]')
        self.acting(lambda: (field.send_keys(Keys.CONTROL, "a"), field.send_keys("0.5")))
        self.assertEqual(fps.get_attribute("value"), "12")
        # A file that states no rate leaves the field as it is; the shot again gives its own.
        self.show("Invert", "0/photo.png")
        self.assertEqual(fps.get_attribute("value"), "12")
        self.assertEqual(fps.get_attribute("title"), "")
        self.show("Invert", "0/shot/shot.####.exr")
        self.assertEqual(fps.get_attribute("value"), "23.976")

    def assert_reproduced_frame(self):
        shown = self.page.shown()
        written, _ = support.run_command_line(shown[3], self.footage.base.scratch("stopped.png"))
        self.assertEqual(written, shown[2])

    def test_help_lists_the_keys(self):
        self.keys("?")
        help_box = self.find("#help")
        self.assertTrue(help_box.is_displayed())
        listed = [term.text for term in help_box.find_elements(By.TAG_NAME, "dt")]
        for key in ("+ / =", "-", "1", "f", "F", "r g b a y", "x", "w", "?", "A", "B", "v",
                    "[ / ]", "0", "d", "k", "s", "S", "K", "Space", ", / ."):
            self.assertIn(key, listed)
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertFalse(help_box.is_displayed())
        # Keys typed into a field stay there.
        self.keys("+")
        field = self.find("#params input[type=number]")
        field.send_keys("f")
        self.assertFalse(self.state()["fitted"])
        self.assertFalse(self.find("#help").is_displayed())


if __name__ == "__main__":
    unittest.main()


class ViewerWithAConfig(support.StoppedCleanly):
    """A config named by --ocio: its displays and views, through its own processor."""

    def test_the_views_of_a_config(self):
        footage = ViewerFootage()
        config = footage.base.scratch("gamma.ocio")
        config.write_text(GAMMA_CONFIG)
        type(self).server = support.PreviewServer(footage.folder, extra=("--ocio", str(config)))
        browser = browser_support.Browser()
        try:
            browser.driver.get(self.server.url)
            browser.wait_for_render_after(0)
            self.assertEqual(browser.driver.find_element(By.ID, "source").get_attribute("value"),
                             "0/linear.exr")
            menu = Select(browser.driver.find_element(By.ID, "display"))
            self.assertEqual([o.text for o in menu.options],
                             ["As stored", "Monitor / Gamma 2.2", "Monitor / Raw"])
            processor = ocio.Config.CreateFromFile(str(config)).getProcessor(
                "scene_linear", "Monitor", "Gamma 2.2",
                ocio.TRANSFORM_DIR_FORWARD).getDefaultCPUProcessor()
            expected = display_bytes(through_ocio(processor, footage.linear))
            shown = numpy.frombuffer(browser.canvas("before"), numpy.uint8).reshape(expected.shape)
            self.assertLessEqual(numpy.abs(shown.astype(int) - expected).max(), 1)
        finally:
            browser.close()
            self.stop_server()
        # $OCIO names a config as it does for OpenColorIO's own programs.
        os.environ["OCIO"] = str(config)
        try:
            type(self).server = support.PreviewServer(footage.folder)
        finally:
            del os.environ["OCIO"]
        try:
            import json
            import urllib.request
            with urllib.request.urlopen(self.server.url + "api/session") as answer:
                described = json.load(answer)
            self.assertEqual(described["displays"], ["Monitor / Gamma 2.2", "Monitor / Raw"])
            self.assertEqual(described["colourConfig"], str(config))
        finally:
            self.stop_server()
            footage.base.close()
