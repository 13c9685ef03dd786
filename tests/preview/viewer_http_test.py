"""The viewer's requests answered directly over HTTP: each one bounded and checked, hostile
queries refused with clear errors, and the values they give the ones stored."""

import json
import os
import sys
import unittest
import urllib.parse

import numpy

sys.path.insert(0, os.path.dirname(__file__))
import preview_support as support  # noqa: E402
from http_test import ask, error_of, render_request  # noqa: E402


def expected_scopes(rgba, width, height):
    """The viewer's scopes of 8-bit RGBA bytes, counted here: histograms, waveform, vectorscope."""
    pixels = numpy.frombuffer(rgba, numpy.uint8).reshape(height, width, 4).astype(int)
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    histograms = [numpy.bincount(c.ravel(), minlength=256) for c in (r, g, b)]
    columns = min(256, width)
    luma = (218 * r + 732 * g + 74 * b) >> 10
    level = 127 - ((luma * 128) >> 8)
    band = (numpy.arange(width) * columns) // width
    waveform = numpy.zeros((128, columns), int)
    numpy.add.at(waveform, (level, numpy.broadcast_to(band, level.shape)), 1)
    spread = 126 / 255
    cb = numpy.floor((-0.1146 * r - 0.3854 * g + 0.5 * b) * spread + 0.5).astype(int)
    cr = numpy.floor((0.5 * r - 0.4542 * g - 0.0458 * b) * spread + 0.5).astype(int)
    vectorscope = numpy.zeros((128, 128), int)
    numpy.add.at(vectorscope, (64 - cr, 64 + cb), 1)
    return numpy.concatenate([*histograms, waveform.ravel(), vectorscope.ravel()])


class ViewerOverHttp(support.ServedFootage):
    def pixel(self, query):
        return ask(self.server.port, "GET", "/api/pixel?" + query)

    def test_a_render_answers_its_input_and_the_scopes_of_both(self):
        port = self.server.port
        status, headers, body = render_request(port, {
            "effect": "Invert", "inputs": ["0/photo.png"], "withSource": True, "scopes": True})
        self.assertEqual(status, 200, body[:200])
        self.assertEqual((headers["X-Vekt-Width"], headers["X-Vekt-Height"]), ("48", "32"))
        self.assertEqual((headers["X-Vekt-Source-Width"], headers["X-Vekt-Source-Height"]),
                         ("48", "32"))
        # A waveform column a pixel, for frames narrower than its 256 columns.
        self.assertEqual(headers["X-Vekt-Scope-Columns"], "48,48")
        frame = 48 * 32 * 4
        scope_counts = 3 * 256 + 48 * 128 + 128 * 128
        self.assertEqual(len(body), 2 * frame + 2 * 4 * scope_counts)
        _, _, alone = render_request(port, {"effect": "Invert", "inputs": ["0/photo.png"]})
        self.assertEqual(body[:frame], alone)
        source, _ = support.rgba_bytes(self.footage.allowed / "photo.png")
        self.assertEqual(body[frame:2 * frame], source)
        counts = numpy.frombuffer(body[2 * frame:], numpy.uint32).reshape(2, scope_counts)
        for pixels, scopes in ((alone, counts[0]), (source, counts[1])):
            expected = expected_scopes(pixels, 48, 32)
            numpy.testing.assert_array_equal(scopes[:768 + 48 * 128], expected[:768 + 48 * 128])
            # Cb and Cr rounded to the nearest cell: a pixel on a cell's edge may fall either way.
            vectorscope, reference = scopes[768 + 48 * 128:], expected[768 + 48 * 128:]
            self.assertEqual(vectorscope.sum(), 48 * 32)
            self.assertLessEqual(numpy.abs(vectorscope.astype(int) - reference).sum(), 2 * 16)
        # Every second pixel of every second row, as a playing page asks for them.
        status, headers, halves = render_request(port, {
            "effect": "Invert", "inputs": ["0/photo.png"], "withSource": True, "step": 2})
        self.assertEqual(status, 200, halves[:200])
        for part in ("", "Source-"):
            self.assertEqual([headers[f"X-Vekt-{part}{name}"] for name in
                              ("Width", "Height", "Step", "Frame-Width", "Frame-Height")],
                             ["24", "16", "2", "48", "32"])
        for whole, half in ((alone, halves[:24 * 16 * 4]), (source, halves[24 * 16 * 4:])):
            every_second = numpy.frombuffer(whole, numpy.uint8).reshape(32, 48, 4)[::2, ::2]
            self.assertEqual(half, every_second.tobytes())
        # The input's own request gives the same frame and scopes.
        status, headers, answered = ask(port, "GET", "/api/source?input=0%2Fphoto.png&scopes=true")
        self.assertEqual(headers["X-Vekt-Scope-Columns"], "48")
        self.assertEqual(answered, source + counts[1].tobytes())
        # A PNG file states no frame rate.
        _, headers, _ = render_request(port, {
            "effect": "Invert", "inputs": ["0/photo.png"], "frameRate": True})
        self.assertNotIn("X-Vekt-Frames-Per-Second", headers)
        # A generator has no input to send.
        status, headers, body = render_request(port, {
            "effect": "TestPattern", "inputs": [], "size": "300x20", "withSource": True,
            "frameRate": True})
        self.assertNotIn("X-Vekt-Frames-Per-Second", headers)
        self.assertEqual(status, 200, body[:200])
        self.assertNotIn("X-Vekt-Source-Width", headers)
        self.assertNotIn("X-Vekt-Scope-Columns", headers)
        self.assertEqual(len(body), 300 * 20 * 4)

    def test_the_values_of_a_frame_shown_reduced_are_those_of_the_whole_frame(self):
        marks = {(4099, 4099): (10, 20, 30, 255), (1, 4098): (200, 100, 50, 255),
                 (4098, 2): (7, 8, 9, 255)}
        support.write_black_png(self.footage.allowed / "big.png", 4100, 4100, marks)
        port = self.server.port
        status, headers, body = render_request(port, {"effect": "Invert", "inputs": ["0/big.png"]})
        self.assertEqual(status, 200, body[:200])
        # Shown as every second pixel of every second row, from the top left.
        self.assertEqual([headers[f"X-Vekt-{name}"] for name in
                          ("Width", "Height", "Step", "Frame-Width", "Frame-Height")],
                         ["2050", "2050", "2", "4100", "4100"])
        self.assertEqual(len(body), 2050 * 2050 * 4)
        for (x, y), colour in [*marks.items(), ((4098, 4098), (0, 0, 0, 255))]:
            with self.subTest(x=x, y=y):
                status, _, answer = self.pixel(f"x={x}&y={y}")
                self.assertEqual(status, 200, answer[:200])
                answer = json.loads(answer)
                self.assertEqual((answer["width"], answer["height"]), (4100, 4100))
                self.assertEqual(answer["source"]["values"], list(colour))
                self.assertEqual(answer["result"]["values"],
                                 [255 - c for c in colour[:3]] + [255])
        shown = numpy.frombuffer(body, numpy.uint8).reshape(2050, 2050, 4)
        self.assertEqual(list(shown[1, 2048]), [255, 255, 255, 255])
        self.assertEqual(list(shown[2049, 0]), [255, 255, 255, 255])
        self.assertEqual(list(shown[1, 2049]), [255 - 7, 255 - 8, 255 - 9, 255])

    def test_a_pixel_before_any_render_is_refused(self):
        server = support.PreviewServer(self.footage.allowed)
        try:
            status, _, body = ask(server.port, "GET", "/api/pixel?x=0&y=0")
            self.assertEqual(status, 400)
            self.assertIn("no frame has been rendered", error_of(body))
        finally:
            self.assertEqual(server.stop()[0], 0)

    def test_pixel_queries_are_checked(self):
        status, headers, _ = render_request(
            self.server.port, {"effect": "Invert", "inputs": ["0/photo.png"]})
        self.assertEqual(status, 200)
        frame_id = int(headers["X-Vekt-Frame-Id"])
        cases = [
            ("", "say which x="),
            ("x=1", "say which y="),
            ("x=-1&y=0", "not a number from 0 to"),
            ("x=1&y=99999999999999999999", "not a number from 0 to"),
            ("x=1&y=65537", "not a number from 0 to"),
            ("x=1e3&y=0", "not a number"),
            ("x=0x10&y=0", "not a number"),
            ("x=%20&y=0", "not a number"),
            ("x=1&y=1%00", "not a number"),
            ("x=" + "9" * 5000 + "&y=0", "not a number"),
        ]
        for query, says in cases:
            with self.subTest(query=query[:40]):
                status, _, body = self.pixel(query)
                self.assertEqual(status, 400, body[:200])
                self.assertIn(says, error_of(body))
                self.assertLess(len(body), 400)
        # Outside the frame: no values, not a neighbour's and not memory beyond the image.
        for query in ("x=48&y=0", "x=0&y=32", "x=65536&y=65536"):
            with self.subTest(query=query):
                status, _, body = self.pixel(query)
                self.assertEqual(status, 200)
                answer = json.loads(body)
                self.assertEqual(answer["frameId"], frame_id)
                self.assertEqual(answer["result"]["values"], [])
                self.assertEqual(answer["source"]["values"], [])

    def test_a_pixel_is_the_one_stored_in_the_file_and_the_render(self):
        status, headers, _ = render_request(
            self.server.port, {"effect": "Invert", "inputs": ["0/photo.png"]})
        self.assertEqual(status, 200)
        photo, (width, _) = support.rgba_bytes(self.footage.allowed / "photo.png")
        for x, y in ((0, 0), (47, 31), (20, 3)):
            status, _, body = self.pixel(urllib.parse.urlencode({"x": x, "y": y}))
            answer = json.loads(body)
            stored = list(photo[(y * width + x) * 4:][:4])
            self.assertEqual(answer["source"]["values"], stored)
            self.assertEqual(answer["result"]["values"], [255 - v for v in stored[:3]] + [255])
            self.assertEqual(answer["frameId"], int(headers["X-Vekt-Frame-Id"]))
        # A generator has no input to read.
        status, headers, _ = render_request(
            self.server.port, {"effect": "SolidColor", "size": "4x2",
                               "settings": ["Color=0.2,0.4,0.6,1"]})
        self.assertEqual(status, 200)
        answer = json.loads(self.pixel("x=3&y=1")[2])
        self.assertIsNone(answer["source"])
        self.assertEqual(answer["result"]["values"], [51, 102, 153, 255])

    def save(self, request):
        return ask(self.server.port, "POST", "/api/save",
                   request if isinstance(request, str) else json.dumps(request))

    def test_saving_writes_only_new_files_beside_an_input(self):
        status, headers, shown = render_request(
            self.server.port, {"effect": "Invert", "inputs": ["0/seq/plate.####.png"], "frame": 2})
        self.assertEqual(status, 200)
        frame_id = int(headers["X-Vekt-Frame-Id"])
        outside = self.footage.outside / "secret.png"
        before = outside.read_bytes()
        os.symlink(outside, self.footage.allowed / "seq" / "trap.png")
        cases = [
            ({"beside": "0/seq/plate.####.png", "name": "../out.png"}, 400, "plain file name"),
            ({"beside": "0/seq/plate.####.png", "name": "a/b.png"}, 400, "plain file name"),
            ({"beside": "0/seq/plate.####.png", "name": ".hidden.png"}, 400, "plain file name"),
            ({"beside": "0/seq/plate.####.png", "name": "x.png\u0000.txt"}, 400, "plain file name"),
            ({"beside": "0/seq/plate.####.png", "name": "x" * 130 + ".png"}, 400, "plain file name"),
            ({"beside": "0/seq/plate.####.png", "name": "notes.txt"}, 400, ".png, .exr, .tif"),
            ({"beside": "0/seq/plate.####.png", "name": ""}, 400, "plain file name"),
            ({"beside": "0/seq/plate.####.png", "name": "trap.png"}, 409, "is there already"),
            ({"beside": "0/seq/plate.####.png", "name": "plate.0001.png"}, 409, "is there already"),
            ({"beside": "0/../private/secret.png", "name": "x.png"}, 403, "climbs out"),
            ({"beside": "0/link-out.png", "name": "x.png"}, 403, "leads out"),
            ({"beside": "/tmp", "name": "x.png"}, 403, "names no input"),
            ({"beside": "0/seq/plate.####.png", "name": "late.png", "frameId": frame_id - 1},
             409, "another frame"),
            ({"beside": "0/seq/plate.####.png"}, 400, "not the JSON expected"),
            ({"beside": 3, "name": "x.png"}, 400, "not the JSON expected"),
            ({"beside": "0/" + "a" * 5000, "name": "x.png"}, 400, "too long"),
            ("[1]", 400, "not a JSON object"),
            ("{", 400, "not the JSON expected"),
        ]
        for request, status, says in cases:
            with self.subTest(request=str(request)[:60]):
                if isinstance(request, dict):
                    request.setdefault("frameId", frame_id)
                got, _, body = self.save(request)
                self.assertEqual(got, status, body[:200])
                self.assertIn(says, error_of(body))
        self.assertEqual(outside.read_bytes(), before)
        self.assertEqual(sorted(p.name for p in self.footage.outside.iterdir()), ["secret.png"])
        self.assertFalse((self.footage.root / "out.png").exists())

        got, _, body = self.save({"beside": "0/seq/plate.####.png", "name": "kept.png",
                                  "frameId": frame_id})
        self.assertEqual(got, 200, body[:200])
        saved = self.footage.allowed / "seq" / "kept.png"
        self.assertEqual(json.loads(body)["saved"], str(saved))
        self.assertEqual(support.rgba_bytes(saved)[0], shown)
        got, _, body = ask(self.server.port, "POST", "/api/save", "{}",
                           headers={"Content-Type": "text/plain"})
        self.assertEqual(got, 400)
        saved.unlink()
        (self.footage.allowed / "seq" / "trap.png").unlink()

    def test_view_settings_are_checked(self):
        render = {"effect": "Invert", "inputs": ["0/photo.png"]}
        cases = [
            ({"display": "Nowhere"}, "no display is called \"Nowhere\""),
            ({"display": "x" * 300}, "too long"),
            ({"display": 7}, "not the JSON expected"),
            ({"exposure": 21}, "exposure is from -20 to 20"),
            ({"exposure": -1e308}, "exposure is from -20 to 20"),
            ({"exposure": "1"}, "not the JSON expected"),
            ({"gamma": 0}, "gamma is from 0.1 to 10"),
            ({"gamma": 1e9}, "gamma is from 0.1 to 10"),
            ({"clipping": "yes"}, "not the JSON expected"),
            ([], "not a JSON object"),
        ]
        float_folder = self.footage.scratch("float-view")
        float_folder.mkdir(exist_ok=True)
        support.render("SolidColor", "--size", "8x4", "--depth", "float", "--set",
                       "Color=2,0.5,-1,1", output=float_folder / "bright.exr", read=False)
        server = support.PreviewServer(float_folder)
        try:
            for view, says in cases:
                with self.subTest(view=str(view)[:40]):
                    request = dict(render, inputs=["0/bright.exr"], view=view)
                    status, _, body = render_request(server.port, request)
                    self.assertEqual(status, 400, body[:200])
                    self.assertIn(says, error_of(body))
            for query, says in (("exposure=nan", "exposure is from"), ("exposure=inf", "exposure is from"),
                                ("exposure=1e400", "not a number"), ("gamma=-0", "gamma is from"),
                                ("gamma=2x", "not a number"), ("display=%00", "no display")):
                with self.subTest(query=query):
                    status, _, body = ask(server.port, "GET",
                                          "/api/source?input=0%2Fbright.exr&" + query)
                    self.assertEqual(status, 400, body[:200])
                    self.assertIn(says, error_of(body))
            # A byte input is shown as stored whatever the display; a float one through it.
            status, headers, body = render_request(self.server.port, dict(render, view={"display": "sRGB"}))
            self.assertEqual(status, 200)
            self.assertNotIn("X-Vekt-Clipped", headers)
            status, headers, body = render_request(
                server.port, {"effect": "Invert", "inputs": ["0/bright.exr"],
                              "view": {"display": "sRGB", "exposure": -1}})
            self.assertEqual(status, 200, body[:200])
            # 1 - (2, 0.5, -1) = (-1, 0.5, 2), at -1 stop (-0.5, 0.25, 1): below the range.
            self.assertEqual(headers["X-Vekt-Clipped"], "0,32")
            self.assertEqual(body[:4], bytes([0, 137, 255, 255]))
        finally:
            self.assertEqual(server.stop()[0], 0)

    def test_a_config_that_cannot_be_read_stops_the_preview(self):
        import subprocess
        broken = self.footage.scratch("broken.ocio")
        broken.write_text("ocio_profile_version: 2\ncolorspaces: [\n")
        for config, says in ((broken, "cannot use the OpenColorIO config"),
                             (self.footage.scratch("none.ocio"), "does not exist")):
            with self.subTest(config=config.name):
                done = subprocess.run(
                    [support.VEKT_RENDER, "preview", str(self.footage.allowed), "--port", "0",
                     "--ocio", str(config)], capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(says, done.stderr)


if __name__ == "__main__":
    unittest.main()
