"""The preview server answered directly over HTTP: paths from outside the allowed folders and
bad values refused with clear errors, bounded requests, and a clean stop."""

import json
import os
import signal
import socket
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
import preview_support as support  # noqa: E402


ask = support.ask


def render_request(port, request):
    return ask(port, "POST", "/api/render", json.dumps(request))


def error_of(body):
    return json.loads(body)["error"]


class PreviewOverHttp(support.ServedFootage):
    def test_refuses_paths_that_leave_the_folder(self):
        cases = [
            ("0/../private/secret.png", 403, "climbs out"),
            ("0/seq/../../private/secret.png", 403, "climbs out"),
            ("0//etc/passwd", 403, "absolute"),
            ("/etc/passwd", 403, "names no input"),
            ("0/link-out.png", 403, "leads out"),
            ("0/linked-folder/secret.png", 403, "leads out"),
            ("0/linked-folder/../footage/photo.png", 403, "climbs out"),
            ("1/photo.png", 403, "names no input"),
            ("-1/photo.png", 403, "names no input"),
            ("0", 403, "folder"),
            ("0/seq", 403, "not named as an image"),
            ("0/notes.txt", 403, "not named as an image"),
            ("0/missing.png", 404, "does not exist"),
            ("0/photo.png\x00.txt", 403, "NUL"),
            ("0/" + "a/" * 600 + "x.png", 403, "too long"),
        ]
        for name, status, says in cases:
            with self.subTest(name=name[:60]):
                query = urllib.parse.urlencode({"input": name})
                got, _, body = ask(self.server.port, "GET", "/api/source?" + query)
                self.assertEqual(got, status, body[:200])
                self.assertIn(says, error_of(body))
                got, _, body = render_request(
                    self.server.port, {"effect": "Invert", "inputs": [name]})
                self.assertEqual(got, status, body[:200])
                self.assertNotIn(b"\x00" * 16, body)

    def test_reads_files_inside_the_folder_also_through_links_that_stay_inside(self):
        expected, (width, height) = support.rgba_bytes(self.footage.allowed / "photo.png")
        for name in ("0/photo.png", "0/link-in.png", "0/./photo.png"):
            with self.subTest(name=name):
                status, headers, body = ask(
                    self.server.port, "GET", "/api/source?" + urllib.parse.urlencode({"input": name}))
                self.assertEqual(status, 200, body[:200])
                self.assertEqual((int(headers["X-Vekt-Width"]), int(headers["X-Vekt-Height"])),
                                 (width, height))
                self.assertEqual(body, expected)

    def test_lists_only_images_found_inside(self):
        status, _, body = ask(self.server.port, "GET", "/api/session")
        self.assertEqual(status, 200)
        inputs = {entry["name"]: entry["frames"] for entry in json.loads(body)["inputs"]}
        self.assertEqual(inputs, {"0/link-in.png": [], "0/other.png": [], "0/photo.png": [],
                                  "0/seq/plate.####.png": [1, 2, 3]})

    def test_builds_each_program_once_and_renders_what_set_renders(self):
        def built():
            return json.loads(ask(self.server.port, "GET", "/api/session")[2])["programsBuilt"]

        frames = []
        for blend in ("0.1", "0.6", "0.1"):
            status, headers, body = render_request(self.server.port, {
                "effect": "Sepia", "inputs": ["0/photo.png"], "settings": [f"dBlendStrength={blend}"]})
            self.assertEqual(status, 200, body[:200])
            frames.append(body)
            if len(frames) == 1:
                after_first = built()
            command = urllib.parse.unquote(headers["X-Vekt-Command"])
            written, _ = support.run_command_line(command, self.footage.scratch("sepia.png"))
            self.assertEqual(written, body, command)
        self.assertEqual(built(), after_first)
        self.assertNotEqual(frames[0], frames[1])
        self.assertEqual(frames[0], frames[2])

    def test_a_transition_left_unset_shows_and_says_half_way(self):
        for settings, expected in (([], "Transition=0.5"), (["Transition=0.25"], "Transition=0.25")):
            with self.subTest(settings=settings):
                status, headers, body = render_request(self.server.port, {
                    "effect": "LinearWipe", "inputs": ["0/photo.png", "0/other.png"],
                    "settings": settings})
                self.assertEqual(status, 200, body[:200])
                command = urllib.parse.unquote(headers["X-Vekt-Command"])
                self.assertEqual(command.count("--set Transition="), 1, command)
                self.assertIn("--set " + expected, command)
                written, _ = support.run_command_line(command, self.footage.scratch("wipe.png"))
                self.assertEqual(written, body, command)

    def test_refuses_bad_values_as_set_does(self):
        good = {"effect": "Invert", "inputs": ["0/photo.png"]}
        cases = [
            ({"settings": ["BlendAmount=7"]}, 400, "BlendAmount must be from 0 to 1, not 7"),
            ({"settings": ["BlendAmount=abc"]}, 400, "\"abc\" is not a number"),
            ({"settings": ["BlendAmount=nan"]}, 400, "is not a number"),
            ({"settings": ["Nope=1"]}, 400, "unknown parameter \"Nope\""),
            ({"settings": ["BlendAmount"]}, 400, "NAME=VALUE"),
            ({"settings": ["BlendAmount@x=0.5"]}, 400, "\"x\" is not a time"),
            ({"settings": ["BlendAmount@nan=0.5"]}, 400, "\"nan\" is not a time"),
            ({"settings": ["BlendAmount@3=7"]}, 400, "BlendAmount must be from 0 to 1, not 7"),
            ({"settings": ["BlendAmount=0.5"] * 300}, 400, "too many settings"),
            ({"settings": ["BlendAmount=" + "1" * 5000]}, 400, "too long"),
            ({"effect": "Nothing"}, 400, "no effect is called \"Nothing\""),
            ({"inputs": []}, 400, "takes 1 input, not 0"),
            ({"inputs": ["0/photo.png", "0/other.png"]}, 400, "takes 1 input, not 2"),
            ({"effect": 5}, 400, "not the JSON expected"),
            ({"settings": "BlendAmount=1"}, 400, "settings is not a list"),
            ({"frame": "one"}, 400, "not the JSON expected"),
        ]
        for change, status, says in cases:
            with self.subTest(change=str(change)[:60]):
                request = dict(good, **change)
                got, _, body = render_request(self.server.port, request)
                self.assertEqual(got, status, body[:200])
                self.assertIn(says, error_of(body))

        others = [
            ({"effect": "Mirror", "inputs": ["0/photo.png"], "settings": ["Center=0.5"]}, "takes 2 numbers"),
            ({"effect": "TestPattern", "size": "16x16", "settings": ["Type=Plaid"]}, "is not an option of Type"),
            ({"effect": "TestPattern", "size": "99999x10"}, "WIDTHxHEIGHT"),
            ({"effect": "TestPattern", "size": "4097x10"}, "at most 4096"),
            ({"effect": "TestPattern", "size": "wide"}, "WIDTHxHEIGHT"),
            ({"effect": "Invert", "inputs": ["0/seq/plate.####.png"], "frame": 9}, "has no frame 9"),
        ]
        for request, says in others:
            with self.subTest(request=str(request)[:60]):
                got, _, body = render_request(self.server.port, request)
                self.assertEqual(got, 400, body[:200])
                self.assertIn(says, error_of(body))

    def test_refuses_malformed_and_oversized_requests(self):
        port = self.server.port
        cases = [
            ("POST", "/api/render", b"{not json", {"Content-Type": "application/json"}, 400),
            ("POST", "/api/render", b"[1, 2]", {"Content-Type": "application/json"}, 400),
            ("POST", "/api/render", b'{"effect": "Invert"}', {"Content-Type": "text/plain"}, 415),
            ("POST", "/api/render", b"{" + b" " * (70 * 1024) + b"}",
             {"Content-Type": "application/json"}, 413),
            ("GET", "/api/source", None, {}, 400),
            ("GET", "/api/source?input=0/photo.png&frame=one", None, {}, 400),
            ("GET", "/etc/passwd", None, {}, 404),
            ("GET", "/../../etc/passwd", None, {}, 404),
            ("GET", "/api/session", None, {"Host": "attacker.example:%d" % port}, 403),
            ("GET", "/api/session", None, {"X-Padding": "a" * 20000}, 400),
            ("GET", "/" + "a" * 20000, None, {}, 414),
        ]
        for method, path, body, headers, status in cases:
            with self.subTest(method=method, path=path[:40], status=status):
                got, answer_headers, answer = ask(port, method, path, body, headers)
                self.assertEqual(got, status, answer[:200])
                self.assertEqual(answer_headers.get("Content-Type"), "application/json")
                self.assertTrue(error_of(answer))
        # Still serving after all that.
        status, _, _ = render_request(port, {"effect": "Invert", "inputs": ["0/photo.png"]})
        self.assertEqual(status, 200)

    def test_threads_do_not_grow_with_connections(self):
        task_folder = f"/proc/{self.server.process.pid}/task"
        ask(self.server.port, "GET", "/api/session")
        before = len(os.listdir(task_folder))
        idle = []
        try:
            # Past the bound, connections wait in the listening socket's short backlog, and
            # then are not taken at all.
            for _ in range(60):
                try:
                    idle.append(socket.create_connection(("127.0.0.1", self.server.port), timeout=1))
                except OSError:
                    break
            time.sleep(0.5)
            during = len(os.listdir(task_folder))
        finally:
            for connection in idle:
                connection.close()
        self.assertLessEqual(during, before)
        status, _, _ = ask(self.server.port, "GET", "/api/session")
        self.assertEqual(status, 200)


class Stopping(unittest.TestCase):
    def setUp(self):
        self.footage = support.Footage()

    def tearDown(self):
        self.footage.close()

    def test_stops_cleanly_on_interrupt_and_terminate(self):
        # SIGQUIT too, after a render has put LLVM's handlers on it.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                server = support.PreviewServer(self.footage.allowed)
                # A server left running by a failed check would outlive the test.
                self.addCleanup(server.process.kill)
                status, _, _ = render_request(
                    server.port, {"effect": "Invert", "inputs": ["0/photo.png"]})
                self.assertEqual(status, 200)
                status, errors = server.stop(sig)
                self.assertEqual(status, 0, errors)
                self.assertIn("Preview stopped", server.lines)
                with self.assertRaises(OSError):
                    socket.create_connection(("127.0.0.1", server.port), timeout=2).close()

    def test_a_named_file_is_all_it_may_read(self):
        server = support.PreviewServer(self.footage.allowed / "photo.png")
        try:
            status, _, body = ask(server.port, "GET", "/api/session")
            self.assertEqual([i["name"] for i in json.loads(body)["inputs"]], ["0"])
            for name, status_wanted in (("0", 200), ("0/other.png", 403), ("0/../other.png", 403)):
                with self.subTest(name=name):
                    status, _, body = ask(server.port, "GET", "/api/source?" +
                                          urllib.parse.urlencode({"input": name}))
                    self.assertEqual(status, status_wanted, body[:200])
        finally:
            self.assertEqual(server.stop()[0], 0)

    def test_a_named_sequence_is_read_only_while_its_frames_stay_inside(self):
        pattern = self.footage.allowed / "seq" / "plate.####.png"
        server = support.PreviewServer(pattern)
        try:
            status, _, body = ask(server.port, "GET", "/api/session")
            self.assertEqual(json.loads(body)["inputs"], [{"name": "0", "shown": "plate.####.png",
                                                           "frames": [1, 2, 3]}])
            expected, _ = support.rgba_bytes(self.footage.allowed / "seq" / "plate.0002.png")
            status, _, body = ask(server.port, "GET", "/api/source?input=0&frame=2")
            self.assertEqual((status, body), (200, expected))
            status, _, body = render_request(
                server.port, {"effect": "Invert", "inputs": ["0"], "frame": 3})
            self.assertEqual(status, 200, body[:200])
            for name in ("0/plate.0001.png", "0/../photo.png"):
                with self.subTest(name=name):
                    status, _, body = ask(server.port, "GET", "/api/source?" +
                                          urllib.parse.urlencode({"input": name}))
                    self.assertEqual(status, 403, body[:200])
        finally:
            self.assertEqual(server.stop()[0], 0)

        # A frame swapped for a link out after the sequence was opened is refused too.
        server = support.PreviewServer(self.footage.allowed)
        try:
            name = "0/seq/plate.####.png"
            query = "/api/source?" + urllib.parse.urlencode({"input": name, "frame": 3})
            self.assertEqual(ask(server.port, "GET", query)[0], 200)
            frame = self.footage.allowed / "seq" / "plate.0002.png"
            kept = frame.read_bytes()
            frame.unlink()
            os.symlink(self.footage.outside / "secret.png", frame)
            for request in (lambda: ask(server.port, "GET", "/api/source?" + urllib.parse.urlencode(
                                {"input": name, "frame": 2})),
                            lambda: render_request(server.port, {"effect": "Invert",
                                                                 "inputs": [name], "frame": 2})):
                status, _, body = request()
                self.assertEqual(status, 403, body[:200])
                self.assertIn("leads out", error_of(body))
            frame.unlink()
            frame.write_bytes(kept)
        finally:
            self.assertEqual(server.stop()[0], 0)

        # A frame that is a link out of the folder spoils the whole sequence.
        os.symlink(self.footage.outside / "secret.png",
                   self.footage.allowed / "seq" / "plate.0004.png")
        for inputs in ([pattern], [self.footage.allowed]):
            with self.subTest(inputs=inputs):
                server = support.PreviewServer(*inputs)
                try:
                    name = "0" if inputs == [pattern] else "0/seq/plate.####.png"
                    status, _, body = ask(server.port, "GET", "/api/source?" +
                                          urllib.parse.urlencode({"input": name, "frame": 4}))
                    self.assertEqual(status, 403, body[:200])
                    self.assertIn("leads out", error_of(body))
                finally:
                    self.assertEqual(server.stop()[0], 0)

    def test_a_float_input_renders_at_its_depth_and_shows_in_bytes(self):
        folder = self.footage.scratch("float")
        folder.mkdir()
        support.render("SolidColor", "--size", "16x8", "--depth", "float", "--set",
                       "Color=0.25,0.5,1,1", output=folder / "flat.exr", read=False)
        server = support.PreviewServer(folder)
        try:
            status, headers, body = render_request(
                server.port, {"effect": "Invert", "inputs": ["0/flat.exr"]})
            self.assertEqual(status, 200, body[:200])
            self.assertEqual(body, bytes([191, 128, 0, 255]) * (16 * 8))
            command = urllib.parse.unquote(headers["X-Vekt-Command"])
            self.assertIn("-o preview.exr", command)
            written = folder / "again.exr"
            support.run_command_line(command, written, read=False)
            self.assertGreater(written.stat().st_size, 0)
        finally:
            self.assertEqual(server.stop()[0], 0)

    def test_refuses_inputs_that_do_not_exist(self):
        import subprocess
        done = subprocess.run([support.VEKT_RENDER, "preview", str(self.footage.root / "nothing")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertIn("nothing does not exist", done.stderr)


if __name__ == "__main__":
    unittest.main()
