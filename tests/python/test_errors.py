"""Bad input raises the matching Python exception with a message naming the thing; a failed
render raises vekt.RenderError with the build log; nothing crashes the interpreter."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest
import vekt

PIXELS = np.zeros((8, 8, 4), np.float32)


def invert(**arguments):
    return vekt.Effect("Invert").render(**arguments)


def raising_frame(frame):
    raise KeyError(f"no frame {frame} here")


CASES = [
    # What is looked up by a name that none has.
    ("unknown plug-in", lambda: vekt.Effect("Invrt"), vekt.UnknownPluginError,
     'unknown plug-in "Invrt"; did you mean Invert?'),
    ("unknown parameter", lambda: invert(source=PIXELS, BlendAmont=0.5),
     vekt.UnknownParameterError, 'unknown parameter "BlendAmont"; did you mean BlendAmount?'),
    ("unknown keyed parameter", lambda: invert(source=PIXELS, Blend={0: 0.5}),
     vekt.UnknownParameterError, "did you mean BlendAmount"),
    # Values out of range, arrays of the wrong shape.
    ("out of range", lambda: invert(source=PIXELS, BlendAmount=1.5), ValueError,
     "BlendAmount must be from 0 to 1, not 1.5"),
    ("not a finite number", lambda: invert(source=PIXELS, BlendAmount=float("nan")), ValueError,
     '"nan" is not a number (for BlendAmount)'),
    ("keyframe out of range", lambda: invert(source=PIXELS, BlendAmount={0: 0.0, 5: -1.0}),
     ValueError, "BlendAmount must be from 0 to 1"),
    ("unknown choice", lambda: vekt.Effect("TestPattern").render(size=(4, 4), Type="Plaid"),
     ValueError, '"Plaid" is not an option of Type'),
    ("choice index out of range",
     lambda: vekt.Effect("TestPattern").render(size=(4, 4), Type=99), ValueError,
     '"99" is not an option of Type'),
    ("colour of the wrong length",
     lambda: vekt.Effect("SolidColor").render(size=(4, 4), Color=(1.0, 0.0)), ValueError,
     "give 4 numbers, not 2"),
    ("whole numbers", lambda: vekt.Effect("TimeSlice").render(PIXELS, outputrows=1.5),
     ValueError, "outputrows takes whole numbers"),
    ("two dimensions", lambda: invert(source=np.zeros((8, 8), np.float32)), ValueError,
     "must have the shape (height, width, 3) or (height, width, 4), not (8, 8)"),
    ("two channels", lambda: invert(source=np.zeros((8, 8, 2), np.uint8)), ValueError,
     "not (8, 8, 2)"),
    ("no pixels", lambda: invert(source=np.zeros((0, 8, 4), np.uint8)), ValueError,
     "has no pixels"),
    ("sizes differ", lambda: vekt.Effect("LinearWipe").render(
        source_from=PIXELS, source_to=np.zeros((4, 8, 4), np.float32)), ValueError,
     "must be of one size"),
    ("out of the wrong shape", lambda: invert(source=PIXELS, out=np.zeros((4, 8, 4), np.float32)),
     ValueError, "out= must have the shape (8, 8, 3 or 4)"),
    ("bad generator size", lambda: vekt.Effect("SolidColor").render(size=(0, 4)), ValueError,
     "size= must be two positive numbers"),
    ("unknown depth", lambda: invert(source=PIXELS, depth="double"), ValueError,
     'depth= takes byte, short, half or float'),
    ("frame past a sequence", lambda: invert(source=[PIXELS, PIXELS], time=2), ValueError,
     "the sequence has frames 0 to 1 only"),
    # Wrong types.
    ("string for a number", lambda: invert(source=PIXELS, BlendAmount="half"), TypeError,
     "BlendAmount is a double: give numbers, not str"),
    ("number for a colour", lambda: vekt.Effect("SolidColor").render(size=(4, 4), Color=0.5),
     TypeError, "Color is a RGBA colour: give a tuple of 4 numbers"),
    ("float for a choice", lambda: vekt.Effect("TestPattern").render(size=(4, 4), Type=1.5),
     TypeError, "Type is a choice: give an option's label or index"),
    ("string for a boolean", lambda: vekt.Effect("MaskGenerator").render(PIXELS, invert="yes"),
     TypeError, "invert is a boolean"),
    ("float64 pixels", lambda: invert(source=np.zeros((8, 8, 4))), TypeError,
     "must hold uint8, uint16, float16 or float32 values"),
    ("not an array", lambda: invert(source="photo.png"), TypeError,
     "source= takes a numpy array, a sequence of arrays or a callable"),
    ("out of another type", lambda: invert(source=PIXELS, out=np.zeros((8, 8, 4), np.uint8)),
     TypeError, "out= must hold float32 values, as the render gives them"),
    ("filter without a source", lambda: invert(), TypeError, "Invert"),
    ("transition missing a source", lambda: vekt.Effect("LinearWipe").render(source_from=PIXELS),
     TypeError, "source_from= needs source_to="),
    ("generator without a size", lambda: vekt.Effect("SolidColor").render(), TypeError,
     "give the size of the image to make"),
    ("size for a filter", lambda: invert(source=PIXELS, size=(8, 8)), TypeError,
     "size= is for generators"),
    ("size not whole", lambda: vekt.Effect("SolidColor").render(size=(4.5, 4)), TypeError,
     "size= takes (width, height)"),
    ("keyframe time not a number", lambda: invert(source=PIXELS, BlendAmount={"a": 0.5}),
     TypeError, "is not a frame number"),
    ("frame of the wrong kind", lambda: invert(source=lambda frame: "pixels"), TypeError,
     "source at frame 0 must be a numpy array, not str"),
    ("name not a string", lambda: vekt.Effect(3), TypeError, "an effect is named by a string"),
    # A callable's own exception comes through as it was raised.
    ("callable raises", lambda: invert(source=raising_frame), KeyError, "no frame 0 here"),
]


@pytest.mark.parametrize("call,error,message", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_bad_input_raises(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_unknown_names_are_lookup_errors():
    assert issubclass(vekt.UnknownPluginError, LookupError)
    assert issubclass(vekt.UnknownParameterError, LookupError)
    with pytest.raises(LookupError):
        vekt.Effect("NoSuchEffect")


def test_other_frames_fail_after_the_first():
    # Time Slice asks for frames beyond the current one; the callable's error on one of them
    # is raised once the render returns.
    def frame_at(frame):
        if frame != 0:
            raise ValueError(f"frame {frame} is not on disk")
        return np.zeros((8, 8, 4), np.uint8)

    with pytest.raises(ValueError, match="is not on disk"):
        vekt.Effect("TimeSlice").render(frame_at, time=0)
    # The effect still renders afterwards.
    assert vekt.Effect("TimeSlice").render(np.zeros((8, 8, 4), np.uint8)).shape == (8, 8, 4)


def run_python(code, **environment):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, timeout=300, env={**os.environ, **environment})


def test_failed_build_raises_render_error_with_the_log(broken_build_shim):
    # The shim puts a compiler error into every program it passes on to the OpenCL loader,
    # which is preloaded behind it because Python loads extension modules privately.
    result = run_python("""
        import numpy as np, vekt
        try:
            vekt.Effect("Invert").render(np.zeros((4, 4, 4), np.uint8))
        except vekt.RenderError as error:
            print("MESSAGE", error)
            print("LOG", error.build_log)
    """, LD_PRELOAD=f"{broken_build_shim} libOpenCL.so.1")
    assert result.returncode == 0, result.stderr
    assert "MESSAGE the OpenCL program of Invert did not build" in result.stdout
    assert "the test made this program fail to build" in result.stdout.split("LOG", 1)[1]


def test_an_image_larger_than_the_device_holds_raises_render_error_naming_the_limit(
        image_limit_shim):
    # The shim makes the device say its largest image is 64 x 48; one pixel more either way is
    # refused by the host before any image is made, and the limit itself renders. Buffers have
    # no such limit, so the render asks for images.
    result = run_python("""
        import numpy as np, vekt
        for height, width in ((48, 65), (49, 64), (48, 64)):
            image = np.full((height, width, 4), 0.25, np.float32)
            try:
                rendered = vekt.Effect("Invert").render(image, opencl="images")
                print("RENDERED", rendered.shape, float(rendered[0, 0, 0]))
            except vekt.RenderError as error:
                print("ERROR", error)
    """, LD_PRELOAD=f"{image_limit_shim} libOpenCL.so.1", VEKT_TEST_IMAGE2D_MAX_WIDTH="64",
        VEKT_TEST_IMAGE2D_MAX_HEIGHT="48")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    errors = [line for line in lines if line.startswith("ERROR")]
    assert len(errors) == 2, result.stdout
    for error, size, how in zip(errors, ("65 x 48", "64 x 49"), ("wider", "taller")):
        assert error.startswith("ERROR Invert could not render frame 0"), error
        assert f"no OpenCL image for a window of {size} pixels: it is {how} than the largest " \
               f"image the OpenCL device" in error, error
        assert error.endswith("holds (64 x 48)"), error
    assert lines[-1] == "RENDERED (48, 64, 4) 0.75", result.stdout


def test_interpreter_survives_every_bad_call_and_exits_cleanly():
    # Each case again in a fresh interpreter, and an exit with effects and arrays still alive.
    result = run_python("""
        import sys
        sys.path.insert(0, %r)
        import test_errors
        for name, call, error, message in test_errors.CASES:
            try:
                call()
            except error:
                pass
            else:
                raise SystemExit(name + " raised nothing")
        import numpy as np, vekt
        kept = vekt.Effect("QuickBlur"), vekt.Effect("QuickBlur").render(np.ones((8, 8, 4), np.uint8))
        print("survived")
    """ % os.path.dirname(__file__))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "survived"


def test_without_an_opencl_device_gpu_effects_raise_render_error(tmp_path):
    # An ICD loader with no drivers to load: the machine has no OpenCL device at all.
    result = run_python("""
        import numpy as np, vekt
        print("DEVICE", vekt.device())
        try:
            vekt.Effect("Invert").render(np.zeros((4, 4, 4), np.uint8))
        except vekt.RenderError as error:
            print("ERROR", error)
        print("CPU", vekt.Effect("TimeSlice").render(np.zeros((4, 4, 4), np.uint8)).shape)
    """, OCL_ICD_VENDORS=str(tmp_path))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert "DEVICE None" in lines
    assert any(line.startswith("ERROR Invert could not render frame 0") and
               "no OpenCL device" in line for line in lines), result.stdout
    assert "CPU (4, 4, 4)" in lines
