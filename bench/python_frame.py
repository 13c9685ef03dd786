"""One frame of Invert and of Quick Blur at 3840 x 2160 float, rendered from Python through
`import vekt` and from C++ through the same host (vekt-host-frame), each a new source frame
uploaded and the output read back, in turns. Prints the median frame times and their ratio.

    python bench/python_frame.py build/bench/vekt-host-frame [FRAMES]
"""

import statistics
import subprocess
import sys
import time

import numpy as np
import vekt

WIDTH, HEIGHT = 3840, 2160
ROUNDS = 5


def sources():
    index = np.arange(WIDTH * HEIGHT * 4, dtype=np.float32) % 97 / 200
    return [(index + level).reshape(HEIGHT, WIDTH, 4) for level in (0.1, 0.3)]


def python_frames(effect: vekt.Effect, frames: int, pixels) -> list[float]:
    effect.render(pixels[0])  # builds the program
    times = []
    for frame in range(frames):
        start = time.perf_counter()
        effect.render(pixels[frame % 2])
        times.append((time.perf_counter() - start) * 1000)
    return times


def main() -> None:
    peer = sys.argv[1]
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    print(f"{'effect':<12}{'Python ms':>12}{'C++ ms':>10}{'ratio':>8}")
    pixels = sources()
    for name in ("Invert", "QuickBlur"):
        effect = vekt.Effect(name)
        # Turns of each, so that a busy spell of the machine falls on both.
        python, cpp = [], []
        for _ in range(ROUNDS):
            python += python_frames(effect, frames, pixels)
            cpp.append(float(subprocess.run([peer, name, str(WIDTH), str(HEIGHT), str(frames)],
                                            check=True, capture_output=True, text=True).stdout))
        python_ms, cpp_ms = statistics.median(python), statistics.median(cpp)
        print(f"{name:<12}{python_ms:>12.1f}{cpp_ms:>10.1f}{python_ms / cpp_ms:>8.2f}")


if __name__ == "__main__":
    main()
