"""Attacks on a live `vekt-render preview`, on loopback: a symbolic link flipped while it is
read, slow and idle clients, readers that never read, requests from other sites' pages, and
abused headers and bodies. Each is bounded in time; a normal request must still be answered
at once."""

import json
import os
import socket
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
import numpy  # noqa: E402
import OpenImageIO as oiio  # noqa: E402

import preview_support as support  # noqa: E402

# What a normal request may take while the server is under attack. The tests run beside
# others on shared machines, where any process may miss the processor for a while: of a run of
# such requests, one in ten may take longer, and none more than three times as long.
PROMPT = 1.0


class Promptness:
    def __init__(self):
        self.times = []

    def ask(self, port, what):
        start = time.monotonic()
        status, _, _ = ask(port, "GET", what, timeout=10)
        self.times.append(time.monotonic() - start)
        return status

    def check(self, test):
        late = [took for took in self.times if took >= PROMPT]
        test.assertLessEqual(len(late), len(self.times) // 10,
                             f"{len(late)} of {len(self.times)} took {PROMPT} s or more: {late}")
        test.assertLess(max(self.times), 3 * PROMPT)


ask = support.ask


def raw(port, data, timeout=5):
    """Sends `data` as it is; returns the status and the body of the answer."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        connection.sendall(data)
        return read_answer(connection)


def read_answer(connection):
    answer = b""
    while b"\r\n\r\n" not in answer:
        piece = connection.recv(65536)
        if not piece:
            break
        answer += piece
    head, _, body = answer.partition(b"\r\n\r\n")
    if not head:
        return None, b""
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        piece = connection.recv(65536)
        if not piece:
            break
        body += piece
    return int(head.split(b" ")[1]), body


def error_of(body):
    return json.loads(body)["error"]


def source_path(name, frame=None):
    query = {"input": name}
    if frame is not None:
        query["frame"] = frame
    return "/api/source?" + urllib.parse.urlencode(query)


def sanitized(pid):
    """Whether the server runs under AddressSanitizer, whose memory is not the program's."""
    with open(f"/proc/{pid}/maps") as maps:
        return "asan" in maps.read()


def memory_of(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no {field} for {pid}")


class Attacked(support.ServedFootage):
    @classmethod
    def add_files(cls, footage):
        os.symlink(footage.allowed / "photo.png", footage.allowed / "flip.png")
        # A sequence of a good frame, one cut short whose header says it is small, one whose
        # header claims more than any image, and one that claims a large frame it does not hold.
        (footage.allowed / "bad").mkdir()
        support.write_gradient(footage.allowed / "bad" / "shot.0001.png", 40, 24, 5)
        whole = (footage.allowed / "bad" / "shot.0001.png").read_bytes()
        (footage.allowed / "bad" / "shot.0002.png").write_bytes(whole[:len(whole) // 2])
        support.write_black_png(footage.allowed / "bad" / "shot.0003.png", 2, 2)
        claimed = bytearray((footage.allowed / "bad" / "shot.0003.png").read_bytes())
        claimed[16:24] = (60000).to_bytes(4, "big") * 2
        (footage.allowed / "bad" / "shot.0003.png").write_bytes(claimed)
        claimed[16:24] = (8000).to_bytes(4, "big") * 2
        (footage.allowed / "bad" / "shot.0004.png").write_bytes(claimed)
        # OpenEXR frames, whose size the image library reads from the header: one cut short.
        for frame in (1, 2):
            name = str(footage.allowed / "bad" / f"plate.{frame:04d}.exr")
            out = oiio.ImageOutput.create(name)
            out.open(name, oiio.ImageSpec(64, 32, 4, "half"))
            out.write_image(numpy.random.default_rng(frame).random((32, 64, 4), numpy.float32))
            out.close()
        cut = footage.allowed / "bad" / "plate.0002.exr"
        cut.write_bytes(cut.read_bytes()[:cut.stat().st_size // 2])

    def assert_prompt(self, what="/api/session"):
        start = time.monotonic()
        status, _, _ = ask(self.port, "GET", what, timeout=10)
        took = time.monotonic() - start
        self.assertEqual(status, 200)
        self.assertLess(took, 3 * PROMPT, f"GET {what} took {took:.2f} s")

    def test_a_link_flipped_while_it_is_read_never_shows_the_file_outside(self):
        link = self.footage.allowed / "flip.png"
        inside = self.footage.allowed / "photo.png"
        outside = self.footage.outside / "secret.png"
        secret, _ = support.rgba_bytes(outside)
        flipping = threading.Event()
        flipping.set()

        def flip():
            spare = self.footage.allowed / "flip.png.next"
            while flipping.is_set():
                for target in (outside, inside):
                    os.symlink(target, spare)
                    os.replace(spare, link)

        flipper = threading.Thread(target=flip)
        flipper.start()
        answers = []
        try:
            deadline = time.monotonic() + 4
            while time.monotonic() < deadline:
                status, headers, body = ask(self.port, "GET", source_path("0/flip.png"))
                answers.append((status, headers.get("X-Vekt-Width"), body))
                status, headers, body = ask(self.port, "POST", "/api/render", json.dumps(
                    {"effect": "Invert", "inputs": ["0/flip.png"]}))
                answers.append((status, headers.get("X-Vekt-Width"), body))
        finally:
            flipping.clear()
            flipper.join()
        os.symlink(inside, self.footage.allowed / "flip.png.next")
        os.replace(self.footage.allowed / "flip.png.next", link)
        refused = 0
        for status, width, body in answers:
            self.assertIn(status, (200, 403), body[:200])
            if status == 200:
                self.assertEqual(width, "48")
                self.assertTrue(body != secret, "the file outside was shown")
            else:
                refused += 1
                self.assertIn("leads out", error_of(body))
        self.assertGreater(refused, 0, "the flip was never seen: the race was not run")
        # Once the link points inside again, what was read through it before is not kept.
        expected, _ = support.rgba_bytes(inside)
        for _ in range(5):
            status, headers, body = ask(self.port, "GET", source_path("0/flip.png"))
            self.assertEqual(status, 200, body[:200])
            self.assertTrue(body == expected, "the link's first target is still shown")

    def test_broken_frames_asked_for_at_once_are_each_refused(self):
        answers = []

        def render(name, frame):
            answers.append((name, *ask(self.port, "POST", "/api/render", json.dumps(
                {"effect": "Invert", "inputs": [f"0/bad/{name}"], "frame": frame,
                 "withSource": True, "scopes": True}), timeout=60)))

        # As a playing page asks: several at once, some for the same frame.
        asked = [("shot.####.png", 2), ("shot.####.png", 3), ("shot.####.png", 4),
                 ("shot.####.png", 2), ("plate.####.exr", 2), ("plate.####.exr", 2)]
        askers = [threading.Thread(target=render, args=frame) for frame in asked]
        for asker in askers:
            asker.start()
        for asker in askers:
            asker.join(90)
        self.assertEqual(len(answers), len(askers))
        for name, status, _, body in answers:
            with self.subTest(name=name):
                self.assertIn(status, (404, 503), body[:200])
                if status == 404:
                    self.assertIn(name.split(".")[0] + ".000", error_of(body))
        # Nothing was left waiting for them: the good frame and the others are answered.
        for sequence, frame, wanted in (("shot.####.png", 1, 200), ("shot.####.png", 2, 404),
                                        ("shot.####.png", 3, 404), ("shot.####.png", 4, 404),
                                        ("plate.####.exr", 2, 404), ("plate.####.exr", 2, 404),
                                        ("plate.####.exr", 1, 200)):
            with self.subTest(sequence=sequence, frame=frame):
                status, _, body = ask(self.port, "POST", "/api/render", json.dumps(
                    {"effect": "Invert", "inputs": [f"0/bad/{sequence}"], "frame": frame}),
                    timeout=60)
                self.assertEqual(status, wanted, body[:200])
        self.assert_prompt()

    def test_a_file_rewritten_under_its_name_is_read_again(self):
        target = self.footage.allowed / "rewritten.png"
        support.write_gradient(target, 16, 8, 3)
        status, _, first = ask(self.port, "GET", source_path("0/rewritten.png"))
        self.assertEqual(status, 200)
        support.write_gradient(target, 16, 8, 200)
        expected, _ = support.rgba_bytes(target)
        status, _, second = ask(self.port, "GET", source_path("0/rewritten.png"))
        self.assertEqual(status, 200)
        self.assertTrue(first != second and second == expected, "the file's old pixels are shown")

    def test_requests_from_other_sites_pages_are_refused(self):
        render = json.dumps({"effect": "Invert", "inputs": ["0/photo.png"]})
        apis = [("GET", "/api/session", None), ("GET", source_path("0/photo.png"), None),
                ("POST", "/api/render", render)]
        others = [{"Origin": "http://attacker.example"},
                  {"Origin": "null"},
                  {"Origin": f"http://localhost:{self.port + 1}"},
                  {"Sec-Fetch-Site": "cross-site"},
                  {"Sec-Fetch-Site": "same-site"},
                  {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate"}]
        for method, path, body in apis:
            for headers in others:
                with self.subTest(path=path[:30], headers=headers):
                    status, _, answer = ask(self.port, method, path, body, headers)
                    self.assertEqual(status, 403, answer[:200])
                    self.assertIn("other sites", error_of(answer))
            with self.subTest(path=path[:30], headers="own origin"):
                status, _, answer = ask(self.port, method, path, body, {
                    "Origin": f"http://127.0.0.1:{self.port}", "Sec-Fetch-Site": "same-origin"})
                self.assertEqual(status, 200, answer[:200])
        # A link on another site may open the page, which may not be framed anywhere.
        status, headers, _ = ask(self.port, "GET", "/", headers={
            "Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate"})
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("X-Frame-Options"), "DENY")
        self.assertIn("frame-ancestors 'none'", headers.get("Content-Security-Policy"))
        status, _, _ = ask(self.port, "GET", "/preview.js",
                           headers={"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "no-cors"})
        self.assertEqual(status, 403)

    def test_abused_headers_and_values_are_refused_with_a_message(self):
        port = self.port
        host = f"Host: 127.0.0.1:{port}\r\n".encode()
        cases = [
            (b"GET /api/session HTTP/1.1\r\n" + host + host + b"\r\n", 400, "one Host"),
            (b"GET /api/session HTTP/1.1\r\n\r\n", 400, "one Host"),
            (b"GET /api/source?input=0/photo.png&frame=4294967298 HTTP/1.1\r\n" + host +
             b"\r\n", 400, "frame"),
            (b"GET /api/source?input=0/photo.png&frame=1.5 HTTP/1.1\r\n" + host + b"\r\n", 400,
             "frame"),
            (b"GET /api/source?input=0/photo.png&frame=1e308 HTTP/1.1\r\n" + host + b"\r\n", 400,
             "frame"),
            (b"GET /api/source?input=0/%FF%FE.png HTTP/1.1\r\n" + host + b"\r\n", 400, "UTF-8"),
            (b"POST /api/render HTTP/1.1\r\n" + host + b"Content-Type: application/json\r\n"
             b"Content-Length: abc\r\n\r\n", 400, "Content-Length"),
            (b"POST /api/render HTTP/1.1\r\n" + host + b"Content-Type: application/json\r\n"
             b"Content-Length: 99999999999999999999999\r\n\r\n", 400, "Content-Length"),
        ]
        for request, status, says in cases:
            with self.subTest(request=request[:60]):
                got, body = raw(port, request)
                self.assertEqual(got, status, body[:200])
                self.assertIn(says, error_of(body))
        bodies = [
            ({"effect": "Invert", "inputs": ["0/seq/plate.####.png"], "frame": 4294967298},
             "beyond the frame numbers"),
            ({"effect": "Invert", "inputs": ["0/seq/plate.####.png"], "frame": 1.5},
             "not a whole number"),
            ({"effect": "Invert", "inputs": ["0/seq/plate.####.png"], "frame": 1e308},
             "not a whole number"),
            ({"effect": "Invert", "inputs": ["0/seq/plate.####.png"], "frame": -2**63},
             "beyond the frame numbers"),
            ({"effect": "Invert", "inputs": ["0/photo.png"], "withSource": 1},
             "withSource is not true or false"),
            ({"effect": "Invert", "inputs": ["0/photo.png"], "scopes": "true"},
             "scopes is not true or false"),
            ({"effect": "Invert", "inputs": ["0/photo.png"], "scopes": None},
             "scopes is not true or false"),
            ({"effect": "Invert", "inputs": ["0/photo.png"], "frameRate": "yes"},
             "frameRate is not true or false"),
            ({"effect": "Invert", "inputs": ["0/photo.png"], "step": 0}, "step is not a whole"),
            ({"effect": "Invert", "inputs": ["0/photo.png"], "step": 17}, "step is not a whole"),
            ({"effect": "Invert", "inputs": ["0/photo.png"], "step": 1.5}, "step is not a whole"),
            ({"effect": "Invert", "inputs": ["0/photo.png"], "step": 2**64}, "step is not a whole"),
        ]
        for request, says in bodies:
            with self.subTest(request=request):
                got, _, body = ask(port, "POST", "/api/render", json.dumps(request))
                self.assertEqual(got, 400, body[:200])
                self.assertIn(says, error_of(body))
        for effect in (b'"\xff\xfe"', b'"Inv\xc3"', b'"\\udcff"'):
            with self.subTest(effect=effect):
                got, _, body = ask(port, "POST", "/api/render",
                                   b'{"effect": ' + effect + b', "inputs": []}')
                self.assertEqual(got, 400, body[:200])
                self.assertTrue(error_of(body))

    def test_a_file_name_that_is_not_utf8_leaves_the_session_whole(self):
        name = os.path.join(os.fsencode(self.footage.allowed), b"bad\xff.png")
        support.write_gradient(os.fsdecode(name), 4, 4, 1)
        try:
            status, _, body = ask(self.port, "GET", "/api/session")
            self.assertEqual(status, 200, body[:200])
            shown = [choice["shown"] for choice in json.loads(body)["inputs"]]
            self.assertIn("footage/bad\ufffd.png", shown)
            self.assertIn("footage/photo.png", shown)
        finally:
            os.remove(name)

    def test_bodies_are_bounded_while_they_are_read(self):
        port = self.port
        head = (f"POST /api/render HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                "Content-Type: application/json\r\n").encode()
        # Without a Content-Length the answer comes at once, not after a timeout.
        # The connection then ends, since what follows is no request.
        with socket.create_connection(("127.0.0.1", port), timeout=5) as connection:
            start = time.monotonic()
            connection.sendall(head + b"\r\n")
            status, body = read_answer(connection)
            self.assertEqual(connection.recv(1), b"")
            self.assertLess(time.monotonic() - start, 3 * PROMPT)
        self.assertEqual(status, 411, body[:200])
        self.assertIn("Content-Length", error_of(body))
        # 20 MB in chunks: refused before it is read.
        with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
            connection.sendall(head + b"Transfer-Encoding: chunked\r\n\r\n")
            piece = b"%x\r\n%s\r\n" % (65536, b" " * 65536)
            sent = 0
            status = None
            connection.settimeout(0.05)
            start = time.monotonic()
            while sent < 20 * 1024 * 1024 and time.monotonic() - start < 10:
                try:
                    connection.sendall(piece)
                    sent += len(piece)
                except OSError:
                    break
                try:
                    if connection.recv(1, socket.MSG_PEEK):
                        break
                except socket.timeout:
                    pass
            connection.settimeout(5)
            status, body = read_answer(connection)
        self.assertIn(status, (411, 413), body[:200])
        self.assertLess(sent, 20 * 1024 * 1024)
        self.assert_prompt()

    def test_slow_and_idle_clients_do_not_hold_up_a_request(self):
        port = self.port
        stop = threading.Event()
        held = []
        cut_off = []

        def slow():
            connection = socket.create_connection(("127.0.0.1", port), timeout=30)
            held.append(connection)
            request = f"GET /api/session HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" + "X: y\r\n" * 50
            start = time.monotonic()
            try:
                for byte in request.encode():
                    if stop.is_set():
                        return
                    connection.send(bytes([byte]))
                    time.sleep(1)
            except OSError:
                cut_off.append(time.monotonic() - start)

        slow_clients = [threading.Thread(target=slow) for _ in range(12)]
        try:
            for client in slow_clients:
                client.start()
            for _ in range(31):
                held.append(socket.create_connection(("127.0.0.1", port), timeout=30))
            for _ in range(16):
                connection = socket.create_connection(("127.0.0.1", port), timeout=30)
                connection.sendall(
                    f"GET /api/session HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
                read_answer(connection)
                held.append(connection)
            heavy = json.dumps({"effect": "TestPattern", "inputs": [], "size": "2048x2048"})
            rendered = []

            def render():
                status, _, body = ask(port, "POST", "/api/render", heavy)
                rendered.append((status, body[:200] if status != 200 else b""))

            renders = [threading.Thread(target=render) for _ in range(10)]
            for render in renders:
                render.start()
            prompt = Promptness()
            # Through the idle clients' time and past the slow clients' time to send a request.
            deadline = time.monotonic() + 8
            while time.monotonic() < deadline:
                for what in ("/", "/api/session"):
                    self.assertEqual(prompt.ask(port, what), 200)
                time.sleep(0.5)
            for render in renders:
                render.join(support.RENDER_WAIT)
            # Renders past the few that may wait are told at once to try again.
            self.assertEqual(len(rendered), len(renders))
            for status, body in rendered:
                self.assertIn(status, (200, 503), body)
            self.assertIn(200, [status for status, _ in rendered])
            print(f"\nslowest answer under slow, idle and heavy clients: "
                  f"{max(prompt.times) * 1000:.0f} ms", file=sys.stderr)
            prompt.check(self)
            # A request that takes longer than the server allows is cut off.
            self.assertEqual(len(cut_off), len(slow_clients))
            for took in cut_off:
                self.assertLess(took, 9)
        finally:
            stop.set()
            for client in slow_clients:
                client.join(30)
            for connection in held:
                connection.close()


class ReadersThatNeverRead(support.ServedFootage):
    """A very large image asked for by clients that never read the answer."""

    @classmethod
    def add_files(cls, footage):
        support.write_black_png(footage.allowed / "huge.png", 16384, 8192)
        support.write_black_png(footage.allowed / "large.png", 2048, 2048)

    def test_memory_stays_bounded_and_requests_are_answered(self):
        port = self.server.port
        pid = self.server.process.pid
        if sanitized(pid):
            self.skipTest("an AddressSanitizer build's memory is not the program's")
        readers = []
        try:
            for _ in range(8):
                reader = socket.create_connection(("127.0.0.1", port), timeout=30)
                reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                reader.sendall((f"GET {source_path('0/huge.png')} HTTP/1.1\r\n"
                                f"Host: 127.0.0.1:{port}\r\n\r\n").encode())
                readers.append(reader)
            prompt = Promptness()
            deadline = time.monotonic() + 12
            while time.monotonic() < deadline:
                self.assertEqual(prompt.ask(port, "/"), 200)
                time.sleep(0.5)
            prompt.check(self)
            peak = memory_of(pid, "VmHWM")
            print(f"\npeak memory of the preview with 8 readers that never read: "
                  f"{peak >> 20} MB", file=sys.stderr)
            self.assertLess(peak, 1 << 30, f"the server held {peak >> 20} MB at its peak")
        finally:
            for reader in readers:
                reader.close()
        status, headers, body = ask(port, "GET", source_path("0/huge.png"))
        self.assertEqual(status, 200, body[:200])
        width, height = int(headers["X-Vekt-Width"]), int(headers["X-Vekt-Height"])
        self.assertLessEqual(width * height, 4096 * 4096)
        self.assertEqual(width * height * 4, len(body))
        self.assertEqual(body[:8], b"\x00\x00\x00\xff" * 2)


    def test_answers_that_are_not_read_do_not_hold_up_renders(self):
        port = self.server.port
        readers = []
        try:
            # More than may wait to render, fewer than the frames and bytes that may be sent.
            for _ in range(7):
                reader = socket.create_connection(("127.0.0.1", port), timeout=30)
                reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                reader.sendall((f"GET {source_path('0/large.png')} HTTP/1.1\r\n"
                                f"Host: 127.0.0.1:{port}\r\n\r\n").encode())
                readers.append(reader)
            for reader in readers:
                self.assertTrue(reader.recv(12).startswith(b"HTTP/1.1 "))
            status, _, body = ask(port, "POST", "/api/render", json.dumps(
                {"effect": "Invert", "inputs": ["0/photo.png"]}), timeout=60)
            self.assertEqual(status, 200, body[:200])
        finally:
            for reader in readers:
                reader.close()


if __name__ == "__main__":
    unittest.main()
