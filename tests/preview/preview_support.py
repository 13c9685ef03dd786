"""What the preview tests share: small images, a preview server of their own on a free
loopback port, and vekt-render run as a user runs it."""

import http.client
import os
import re
import shlex
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zlib
from pathlib import Path

from PIL import Image

VEKT_RENDER = os.environ["VEKT_RENDER"]
BUNDLE_DIR = os.environ["VEKT_BUNDLE_DIR"]

# The first render of an effect builds its OpenCL program; sanitizer builds are slow too.
RENDER_WAIT = 180
START_WAIT = 120


def write_gradient(path, width, height, seed, alpha=None):
    """An opaque (or `alpha`) RGBA image whose channels vary across it differently."""
    image = Image.new("RGBA", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            pixels[x, y] = (
                (x * 255 // max(1, width - 1) + seed) % 256,
                (y * 255 // max(1, height - 1) + 3 * seed) % 256,
                ((x * 7 + y * 13) * (seed + 1)) % 256,
                255 if alpha is None else alpha(x, y),
            )
    image.save(path)


def write_black_png(path, width, height, marks=None):
    """A large black RGBA PNG, small on disk, written a row at a time, with the pixels `marks`
    gives ({(x, y): (r, g, b, a)}, counted from the top left)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    marks = marks or {}
    packer = zlib.compressobj(1)
    black = b"\x00" + b"\x00\x00\x00\xff" * width
    rows = []
    for y in range(height):
        row = bytearray(black) if any(at == y for _, at in marks) else black
        for (x, at), colour in marks.items():
            if at == y:
                row[1 + 4 * x:5 + 4 * x] = bytes(colour)
        rows.append(packer.compress(bytes(row)))
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n")
        file.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        file.write(chunk(b"IDAT", b"".join(rows) + packer.flush()))
        file.write(chunk(b"IEND", b""))


def ask(port, method, path, body=None, headers=None, timeout=RENDER_WAIT):
    """One request to the server on `port`: (status, headers, body)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        sent = {"Content-Type": "application/json"} if body is not None else {}
        sent.update(headers or {})
        connection.request(method, path, body=body, headers=sent)
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


def rgba_bytes(path):
    """The file's pixels as 8-bit RGBA, rows top to bottom."""
    with Image.open(path) as image:
        return image.convert("RGBA").tobytes(), image.size


class Footage:
    """A folder the preview may read, and beside it a file it may not."""

    def __init__(self):
        self._folder = tempfile.TemporaryDirectory(prefix="vekt-preview-")
        self.root = Path(self._folder.name)
        self.allowed = self.root / "footage"
        (self.allowed / "seq").mkdir(parents=True)
        write_gradient(self.allowed / "photo.png", 48, 32, 0)
        write_gradient(self.allowed / "other.png", 48, 32, 90)
        for frame in (1, 2, 3):
            write_gradient(self.allowed / "seq" / f"plate.{frame:04d}.png", 40, 24, frame * 40)
        (self.allowed / "notes.txt").write_text("not an image")
        self.outside = self.root / "private"
        self.outside.mkdir()
        write_gradient(self.outside / "secret.png", 8, 8, 7)
        os.symlink(self.outside / "secret.png", self.allowed / "link-out.png")
        os.symlink(self.outside, self.allowed / "linked-folder")
        os.symlink(self.allowed / "photo.png", self.allowed / "link-in.png")

    def scratch(self, name):
        return self.root / name

    def close(self):
        self._folder.cleanup()


class PreviewServer:
    """`vekt-render preview` on a free port of 127.0.0.1, stopped as Ctrl-C stops it."""

    def __init__(self, *inputs, extra=()):
        self.process = subprocess.Popen(
            [VEKT_RENDER, "preview", *map(str, inputs), "--port", "0",
             "--plugin-path", BUNDLE_DIR, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []
        self._url_seen = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if not self._url_seen.wait(START_WAIT):
            self.process.kill()
            raise AssertionError("the preview did not print its URL: " + " ".join(self.lines))
        match = re.search(r"Preview at (http://127\.0\.0\.1:(\d+)/)", " ".join(self.lines))
        if match is None:
            self.process.kill()
            raise AssertionError("no loopback URL in: " + " ".join(self.lines))
        self.url = match.group(1)
        self.port = int(match.group(2))

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))
            if line.startswith("Preview at"):
                self._url_seen.set()
        self._url_seen.set()

    def stop(self, sig=signal.SIGINT):
        """Sends `sig` and returns the exit status and the error output."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            status = self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise
        self._reader.join(10)
        errors = self.process.stderr.read()
        self.process.stdout.close()
        self.process.stderr.close()
        return status, errors


def run_command_line(command, output, read=True):
    """Runs a command line the page shows, writing to `output` instead of its own file; returns
    the written pixels when `read`."""
    words = shlex.split(command)
    if words[0] != "vekt-render" or words[1] != "render":
        raise AssertionError("not a vekt-render render command: " + command)
    at = words.index("-o")
    words[at + 1] = str(output)
    done = subprocess.run([VEKT_RENDER, *words[1:]], capture_output=True, text=True,
                          timeout=RENDER_WAIT)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed: {done.stderr}")
    return rgba_bytes(output) if read else None


def render(*arguments, output, read=True):
    """Runs vekt-render render; returns the written pixels when `read` (PNG and such)."""
    done = subprocess.run(
        [VEKT_RENDER, "render", *map(str, arguments), "-o", str(output), "--plugin-path",
         BUNDLE_DIR], capture_output=True, text=True, timeout=RENDER_WAIT)
    if done.returncode != 0:
        raise AssertionError(f"vekt-render render {arguments} failed: {done.stderr}")
    return rgba_bytes(output) if read else None


class StoppedCleanly(unittest.TestCase):
    """Tests whose server must stop on Ctrl-C with status 0, whatever they did to it."""

    server = None

    @classmethod
    def stop_server(cls):
        status, errors = cls.server.stop()
        if status != 0:
            raise AssertionError(f"the preview exited with {status} on Ctrl-C: {errors}")


class ServedFootage(StoppedCleanly):
    """Tests that share a Footage folder (with what add_files puts in it) and a preview server
    of it."""

    @classmethod
    def make_footage(cls):
        return Footage()

    @classmethod
    def add_files(cls, footage):
        pass

    @classmethod
    def setUpClass(cls):
        cls.footage = cls.make_footage()
        try:
            cls.add_files(cls.footage)
            cls.server = PreviewServer(cls.footage.allowed)
        except BaseException:
            cls.footage.close()
            raise
        cls.port = cls.server.port

    @classmethod
    def tearDownClass(cls):
        cls.stop_server()
        cls.footage.close()
