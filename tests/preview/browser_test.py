"""The preview page in headless Chromium: controls built from the effects' descriptions,
frames that follow them, the command line that writes the same frame, and files outside the
allowed folder refused."""

import os
import sys
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.dirname(__file__))
import browser_support  # noqa: E402
import preview_support as support  # noqa: E402


class PreviewPage(browser_support.ServedPage):
    def setUp(self):
        self.page = self.browser
        self.page.driver.get(self.server.url)
        self.page.wait_for_render_after(0)

    # What the page's controls are.
    def find(self, css):
        return self.page.driver.find_element(By.CSS_SELECTOR, css)

    def control(self, param, css):
        return self.find(f'#params [data-param="{param}"] {css}')

    def acting(self, action):
        """Does `action`, then waits for the frame it asked for."""
        renders = self.page.renders()
        action()
        self.page.wait_for_render_after(renders)
        return self.page.shown()

    def choose_effect(self, name):
        return self.acting(lambda: Select(self.find("#effect")).select_by_value(name))

    def choose(self, menu, value):
        """Chooses a menu's option; a change renders the frame again."""
        if self.find(menu).get_attribute("value") == value:
            return self.page.shown()
        return self.acting(lambda: Select(self.find(menu)).select_by_value(value))

    def click_along(self, element, fraction):
        """Clicks a slider's track at `fraction` of its width, as a user moves it."""
        width = element.size["width"]
        ActionChains(self.page.driver).move_to_element_with_offset(
            element, int((fraction - 0.5) * width), 0).click().perform()

    def type_into(self, element, text):
        element.send_keys(Keys.CONTROL, "a")
        element.send_keys(text)

    def assert_reproduced(self, shown):
        """The command line the page shows writes exactly the frame it shows."""
        width, height, pixels, command, _ = shown
        self.assertEqual(self.find("#command").get_attribute("value"), command)
        written, size = support.run_command_line(command, self.footage.scratch("again.png"))
        self.assertEqual(size, (width, height))
        self.assertEqual(written, pixels, command)

    def test_a_slider_changes_the_frame_to_what_vekt_render_writes(self):
        self.choose_effect("Invert")
        first = self.choose("#source", "0/photo.png")
        source, _ = support.rgba_bytes(self.footage.allowed / "photo.png")
        self.assertEqual(first[2], bytes(255 - b if i % 4 != 3 else b for i, b in enumerate(source)))

        slider = self.control("BlendAmount", "input[type=range]")
        moved = self.acting(lambda: self.click_along(slider, 0.25))
        width, height, pixels, command, settings = moved
        self.assertNotEqual(pixels, first[2])
        [setting] = settings
        self.assertTrue(setting.startswith("BlendAmount="), setting)
        blend = float(setting.split("=")[1])
        self.assertAlmostEqual(blend, 0.25, delta=0.05)
        self.assertEqual(self.control("BlendAmount", "input[type=number]").get_attribute("value"),
                         setting.split("=")[1])
        # An independent reference: the colours mixed with their inverses, alpha kept.
        for i, (got, was) in enumerate(zip(pixels, source)):
            expected = was if i % 4 == 3 else round(was + blend * (255 - 2 * was))
            self.assertLessEqual(abs(got - expected), 1, f"byte {i}")
        self.assertIn("-i " + str(self.footage.allowed / "photo.png"), command)
        self.assert_reproduced(moved)
        # The shown canvas holds the frame (opaque, so the browser keeps every value).
        self.assertEqual(self.page.canvas("after"), pixels)
        self.assertEqual(self.page.canvas("before"), source)
        device = self.find("#device").text
        self.assertTrue(device.startswith("OpenCL device: ") and "none" not in device, device)
        self.assertRegex(self.find("#timing").text, r"rendered in [0-9.]+ ms, request to image")

    def test_a_choice_menu_offers_the_labels_and_renders_the_one_chosen(self):
        self.choose_effect("TestPattern")
        self.acting(lambda: (self.type_into(self.find("#width"), "64"),
                             self.type_into(self.find("#height"), "36\t")))
        menu = Select(self.control("Type", "select"))
        labels = [option.text for option in menu.options]
        self.assertIn("Gradient", labels)
        self.assertEqual(menu.first_selected_option.text, "SMPTE Bars (NTSC)")
        bars = self.page.shown()
        self.assertEqual(bars[:2], (64, 36))
        ramp = self.acting(lambda: menu.select_by_visible_text("Ramp"))
        self.assertNotEqual(ramp[2], bars[2])
        self.assertEqual(ramp[4], ["Type=Ramp"])
        expected, _ = support.render("TestPattern", "--size", "64x36", "--set", "Type=Ramp",
                                     output=self.footage.scratch("ramp.png"))
        self.assertEqual(ramp[2], expected)
        self.assertEqual(self.page.canvas("after"), expected)
        # A generator's frame is shown whole, with no input to split it against.
        self.assertEqual(self.page.script(
            "return getComputedStyle(document.getElementById('after')).clipPath"), "none")
        self.assertFalse(self.find("#split").is_displayed())
        self.assert_reproduced(ramp)

    def test_a_colour_picker_sets_the_colour(self):
        self.choose_effect("SolidColor")
        picker = self.control("Color", "input[type=color]")
        self.assertEqual(picker.get_attribute("value"), "#ffffff")
        shown = self.acting(lambda: self.page.script(
            "arguments[0].value = '#336699';"
            "arguments[0].dispatchEvent(new Event('input', {bubbles: true}));", picker))
        fields = self.page.driver.find_elements(
            By.CSS_SELECTOR, '#params [data-param="Color"] input[type=number]')
        self.assertEqual([float(f.get_attribute("value")) for f in fields],
                         [0x33 / 255, 0x66 / 255, 0x99 / 255, 1.0])
        width, height, pixels, _, settings = shown
        self.assertEqual(settings, ["Color=0.2,0.4,0.6,1"])
        self.assertEqual(pixels, bytes([0x33, 0x66, 0x99, 255]) * (width * height))
        self.assert_reproduced(shown)
        # Translucent: shown as the PNG that the command writes holds it.
        translucent = self.acting(lambda: self.type_into(fields[3], "0.5"))
        self.assertEqual(translucent[4], ["Color=0.2,0.4,0.6,0.5"])
        self.assertEqual(set(translucent[2][3::4]), {128})
        # Straight colours, as the generator renders them: not divided by alpha.
        self.assertEqual(translucent[2][:4], bytes([0x33, 0x66, 0x99, 128]))
        self.assert_reproduced(translucent)

    def test_two_value_fields_and_a_check_box(self):
        self.choose_effect("Mirror")
        centre = self.page.driver.find_elements(
            By.CSS_SELECTOR, '#params [data-param="Center"] input[type=number]')
        self.assertEqual([c.get_attribute("value") for c in centre], ["0.5", "0.5"])
        self.type_into(centre[0], "0.3")
        mirrored = self.acting(lambda: self.click_along(
            self.control("Angle", "input[type=range]"), 0.6))
        self.assertIn("Center=0.3,0.5", mirrored[4])
        self.assert_reproduced(mirrored)

        balanced = self.choose_effect("ColorBalance")
        box = self.control("preserveLuminosity", "input[type=checkbox]")
        self.assertTrue(box.is_selected())
        self.type_into(self.control("redOffset", "input[type=number]"), "0.4")
        unpreserved = self.acting(box.click)
        self.assertEqual(unpreserved[4], ["redOffset=0.4", "preserveLuminosity=false"])
        self.assertNotEqual(unpreserved[2], balanced[2])
        self.assert_reproduced(unpreserved)

    def test_a_transition_between_two_inputs(self):
        self.choose_effect("LinearWipe")
        self.choose("#from", "0/photo.png")
        self.choose("#to", "0/other.png")
        wiped = self.acting(lambda: self.click_along(
            self.control("Transition", "input[type=range]"), 0.4))
        self.assertTrue(any(s.startswith("Transition=") for s in wiped[4]), wiped[4])
        self.assertIn("--from", wiped[3])
        self.assert_reproduced(wiped)

    def test_a_sequence_with_a_frame_slider(self):
        self.choose_effect("Invert")
        self.choose("#source", "0/seq/plate.####.png")
        frame = self.find("#frame")
        self.assertTrue(frame.is_displayed())
        self.assertEqual((frame.get_attribute("min"), frame.get_attribute("max")), ("1", "3"))
        second = self.acting(lambda: frame.send_keys(Keys.ARROW_RIGHT))
        self.assertIn("--frames 2", second[3])
        source, _ = support.rgba_bytes(self.footage.allowed / "seq" / "plate.0002.png")
        self.assertEqual(self.page.canvas("before"), source)
        self.assert_reproduced(second)

    def test_only_the_latest_of_quick_changes_renders(self):
        self.choose_effect("Invert")
        renders = self.page.renders()
        self.page.script(
            "const slider = arguments[0];"
            "for (let i = 1; i <= 30; ++i) {"
            "  slider.value = i / 40;"
            "  slider.dispatchEvent(new Event('input', {bubbles: true}));"
            "}", self.control("BlendAmount", "input[type=range]"))
        self.page.wait_for_render_after(renders)
        # The first change went at once; the other 29 waited and only the last was sent.
        self.assertEqual(self.page.renders() - renders, 2)
        self.assertEqual(self.page.shown()[4], ["BlendAmount=0.75"])
        self.assert_reproduced(self.page.shown())

    def test_the_split_follows_the_pointer(self):
        self.choose_effect("Invert")
        handle = self.find("#split")
        stage = self.find("#stage")
        ActionChains(self.page.driver).click_and_hold(handle).move_to_element_with_offset(
            stage, -stage.size["width"] // 4, 0).release().perform()
        clip = self.page.script("return document.getElementById('after').style.clipPath")
        left = float(clip.split()[-1].rstrip("%)"))
        self.assertAlmostEqual(left, 25, delta=3)

    def test_files_outside_the_folder_are_refused_and_bad_values_shown(self):
        for name in ("0/../private/secret.png", "0/link-out.png", "/etc/passwd"):
            with self.subTest(name=name):
                status, answer = self.page.fetch(
                    "/api/source?input=" + name.replace("/", "%2F"))
                self.assertEqual(status, 403)
                self.assertTrue(answer["error"])
                status, answer = self.page.fetch(
                    "/api/render", {"effect": "Invert", "inputs": [name]})
                self.assertEqual(status, 403)
        self.choose_effect("Invert")
        field = self.control("BlendAmount", "input[type=number]")
        self.type_into(field, "7")
        self.assertIn("BlendAmount must be from 0 to 1, not 7", self.page.wait_for_error())
        self.assertIn("must be from 0 to 1", self.find("#error").text)

    def test_a_refused_value_leaves_the_last_accepted_one_everywhere(self):
        self.choose_effect("Invert")
        slider = self.control("BlendAmount", "input[type=range]")
        field = self.control("BlendAmount", "input[type=number]")
        accepted = self.acting(lambda: self.type_into(field, "0.25"))
        self.assertEqual(accepted[4], ["BlendAmount=0.25"])
        # "1.5" typed a key at a time: "1" (the default) is accepted on the way, "1.5" refused.
        for typed, last, settings in (("7", "0.25", ["BlendAmount=0.25"]), ("1.5", "1", [])):
            with self.subTest(typed=typed):
                field.send_keys(Keys.CONTROL, "a")
                for key in typed:
                    field.send_keys(key)
                self.assertIn(f"BlendAmount must be from 0 to 1, not {typed}",
                              self.page.wait_for_error())
                self.assertEqual(slider.get_attribute("value"), last)
                field.send_keys(Keys.TAB)
                self.assertEqual(field.get_attribute("value"), last)
                self.assertEqual(slider.get_attribute("value"), last)
                shown = self.page.shown()
                self.assertEqual(shown[4], settings)
                self.assert_reproduced(shown)
        # An unfinished number renders nothing and, once left, shows the accepted one again.
        renders = self.page.renders()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys("-")
        field.send_keys(Keys.TAB)
        self.assertEqual(field.get_attribute("value"), "1")
        self.assertEqual(self.page.renders(), renders)


if __name__ == "__main__":
    unittest.main()
