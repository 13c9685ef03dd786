"""The viewer's requests answered directly over HTTP: each one bounded and checked, hostile
queries refused with clear errors, and the values they give the ones stored."""

import json
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
import preview_support as support  # noqa: E402
from http_test import ask, error_of, render_request  # noqa: E402


class ViewerOverHttp(support.StoppedCleanly):
    @classmethod
    def setUpClass(cls):
        cls.footage = support.Footage()
        cls.server = support.PreviewServer(cls.footage.allowed)

    @classmethod
    def tearDownClass(cls):
        cls.stop_server()
        cls.footage.close()

    def pixel(self, query):
        return ask(self.server.port, "GET", "/api/pixel?" + query)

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


if __name__ == "__main__":
    unittest.main()
