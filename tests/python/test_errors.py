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
    ("one dimension", lambda: invert(source=np.zeros((8,), np.float32)), ValueError,
     "must have the shape (height, width), or (height, width, channels) with 1 to 4 channels, "
     "not (8,)"),
    ("five channels", lambda: invert(source=np.zeros((8, 8, 5), np.uint8)), ValueError,
     "not (8, 8, 5)"),
    ("no pixels", lambda: invert(source=np.zeros((0, 8, 4), np.uint8)), ValueError,
     "has no pixels"),
    ("sizes differ", lambda: vekt.Effect("LinearWipe").render(
        source_from=PIXELS, source_to=np.zeros((4, 8, 4), np.float32)), ValueError,
     "must be of one size"),
    ("out of the wrong shape", lambda: invert(source=PIXELS, out=np.zeros((4, 8, 4), np.float32)),
     ValueError, "out= must have the shape (8, 8, 3 or 4)"),
    ("bad generator size", lambda: vekt.Effect("SolidColor").render(size=(0, 4)), ValueError,
     "size= must be two positive numbers"),
    ("unknown depth", lambda: invert(source=PIXELS, depth="quad"), ValueError,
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
    ("complex pixels", lambda: invert(source=np.zeros((8, 8, 4), np.complex64)), TypeError,
     "must hold uint8, uint16, float16, float32 or float64 values, not complex64"),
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
    # Values beyond what the host takes, and arrays it cannot read as pixels.
    ("a number beyond a double", lambda: invert(source=PIXELS, BlendAmount=10**400), ValueError,
     "BlendAmount takes numbers a double holds"),
    ("a colour part beyond a double",
     lambda: vekt.Effect("SolidColor").render(size=(4, 4), Color=(1, 1, 10**400, 1)),
     ValueError, "Color takes numbers a double holds"),
    ("an empty dict as a value", lambda: invert(source=PIXELS, BlendAmount={}), ValueError,
     "BlendAmount={} gives no keyframes"),
    ("a dict as a keyframe's value", lambda: invert(source=PIXELS, BlendAmount={0: {1: 0.5}}),
     TypeError, "BlendAmount is a double: give numbers, not dict"),
    ("a time beyond the frames", lambda: invert(source=PIXELS, time=10**30), ValueError,
     "time=: frame numbers go from -999999999 to 999999999"),
    ("a time beyond a double", lambda: invert(source=PIXELS, time=10**400), ValueError,
     "frame numbers go from"),
    ("an infinite time", lambda: invert(source=PIXELS, time=float("inf")), ValueError,
     "frame numbers go from"),
    ("a keyframe beyond the frames", lambda: invert(source=PIXELS, BlendAmount={10**30: 0.5}),
     ValueError, "a keyframe of BlendAmount: frame numbers go from"),
    ("an object array", lambda: invert(source=np.zeros((8, 8, 4), object)), TypeError,
     "source= holds Python objects (dtype object)"),
    ("a structured array",
     lambda: invert(source=np.zeros((8, 8), dtype=[("r", "f4"), ("g", "f4")])), TypeError,
     "source= is a structured array (fields r, g)"),
    ("Time Slice frames of two sizes", lambda: vekt.Effect("TimeSlice").render(
        [np.zeros((4 + frame % 2, 4, 4), np.uint8) for frame in range(16)]), ValueError,
     "source at frame 1 is 4x5 uint8, and the first frame 4x4 uint8"),
    ("a generator given a source", lambda: vekt.Effect("SolidColor").render(PIXELS), TypeError,
     "SolidColor is a generator: give it no source, only the size"),
    ("a filter given a size", lambda: invert(size=(4, 4)), TypeError,
     "Invert is a filter: give it an image with source="),
    ("a transition given one source", lambda: vekt.Effect("ClockWipe").render(PIXELS), TypeError,
     "ClockWipe is a transition: give it source_from= and source_to="),
    ("a generator beyond the largest image",
     lambda: vekt.Effect("SolidColor").render(size=(16385, 4)), ValueError,
     "SolidColor cannot render this image: it is 16385 x 4 pixels, and the largest image is "
     "16384 pixels a side"),
    # A callable's own exception comes through as it was raised.
    ("callable raises", lambda: invert(source=raising_frame), KeyError, "no frame 0 here"),
]


@pytest.mark.parametrize("call,error,message", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_bad_input_raises(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
    # The module's errors speak of its own calls, never of the command line's.
    for other in ("vekt-render", "--set", "--size", "-i ", "--from"):
        assert other not in str(raised.value), raised.value


@pytest.mark.parametrize("broken,reason", [
    ("NullEntry", "has no main entry point"),
    ("CrashOnLoad", "crashed while it was loaded or described"),
    ("ExitOnDescribe", "ended the program while it was loaded or described"),
])
def test_a_plugin_that_does_not_load_is_a_plugin_error_not_an_unknown_name(broken_plugins,
                                                                          broken, reason):
    with pytest.raises(vekt.PluginError) as raised:
        vekt.Effect(f"test.{broken}", plugin_path=broken_plugins / broken)
    assert str(raised.value).startswith(f"cannot use test.{broken}: ")
    assert reason in str(raised.value)
    assert not isinstance(raised.value, LookupError)
    # The others of the folder are still there.
    assert vekt.Effect("Invert", plugin_path=broken_plugins / broken).name == "Invert"


@pytest.mark.parametrize("faulty,reason", [
    ("CrashInContext", "crashed while it was described in the filter context"),
    ("CrashOnCreate", "crashed while an instance was made in the filter context"),
    ("CrashInClipPreferences", "crashed in OfxImageEffectActionGetClipPreferences, sent to an "
     "instance in the filter context at float depth"),
    ("SegvInFramesNeeded", "crashed in OfxImageEffectActionGetFramesNeeded"),
    ("ThrowInClipPreferences", "let a C++ exception out of OfxImageEffectActionGetClipPreferences"),
    ("CrashOnDestroy", "crashed in OfxActionDestroyInstance"),
    ("CrashOnUnload", "crashed while it was unloaded"),
    ("ThrowInDescribe", "did not load (kOfxStatFailed); it let a C++ exception out of "
     "OfxActionDescribe"),
])
def test_a_plugin_faulty_outside_a_render_is_a_plugin_error_naming_it_and_the_action(
        faulty_plugins, faulty, reason):
    identifier = f"com.vekt.test:{faulty}"
    with pytest.raises(vekt.PluginError) as raised:
        vekt.Effect(identifier, plugin_path=faulty_plugins)
    assert str(raised.value).startswith(f"cannot use {identifier}: {identifier} in "), raised.value
    assert reason in str(raised.value), raised.value
    # The interpreter lives on, and the sound plug-in of the bundle, and those faulty only in
    # actions never sent outside a render, render.
    for usable in ("Sound", "CrashInTimeDomain", "CrashInIsIdentity", "CrashInInstanceChanged",
                   "CrashOnLevel"):
        rendered = vekt.Effect(usable, plugin_path=faulty_plugins).render(PIXELS)
        assert np.allclose(rendered, [0.5, 0.5, 0.5, 1.0]), (usable, rendered)


def test_an_exception_out_of_a_render_is_a_render_error(faulty_plugins):
    with pytest.raises(vekt.RenderError) as raised:
        vekt.Effect("ThrowInRender", plugin_path=faulty_plugins).render(PIXELS)
    assert str(raised.value) == ("Throw In Render could not render frame 0 (kOfxStatFailed): "
                                 "com.vekt.test:ThrowInRender let a C++ exception out of "
                                 "OfxImageEffectActionRender"), raised.value


def test_an_unknown_plugin_names_where_the_module_lists_them(tmp_path):
    with pytest.raises(vekt.UnknownPluginError) as raised:
        vekt.Effect("NoSuchEffect")
    assert str(raised.value) == 'unknown plug-in "NoSuchEffect" (vekt.plugins() lists them all)'
    broken = tmp_path / "Broken.ofx.bundle" / "Contents" / "Linux-x86-64"
    broken.mkdir(parents=True)
    (broken / "Broken.ofx").write_bytes(b"not a shared library")
    with pytest.raises(vekt.UnknownPluginError) as raised:
        vekt.Effect("Nothing", plugin_path=tmp_path)
    assert str(raised.value).endswith(
        "; 1 plug-in could not be loaded (vekt.plugin_problems() names them)"), raised.value
    problems = vekt.plugin_problems(tmp_path)
    assert len(problems) == 1 and "Broken.ofx" in problems[0], problems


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


def test_an_image_larger_than_the_device_holds_is_a_value_error_naming_the_limit(
        image_limit_shim):
    # The shim makes the device say its largest image is 64 x 48; one pixel more either way is
    # refused before the render starts, as vekt-render refuses such a file, and the limit itself
    # renders. Time Slice renders on the CPU, where the device's limit does not hold.
    result = run_python("""
        import numpy as np, vekt
        for name, height, width in (("Invert", 48, 65), ("Invert", 49, 64), ("Invert", 48, 64),
                                    ("TimeSlice", 49, 65)):
            image = np.full((height, width, 4), 0.25, np.float32)
            try:
                rendered = vekt.Effect(name).render(image)
                print("RENDERED", name, rendered.shape)
            except ValueError as error:
                print("ERROR", error)
    """, LD_PRELOAD=f"{image_limit_shim} libOpenCL.so.1", VEKT_TEST_IMAGE2D_MAX_WIDTH="64",
        VEKT_TEST_IMAGE2D_MAX_HEIGHT="48")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    errors = [line for line in lines if line.startswith("ERROR")]
    assert len(errors) == 2, result.stdout
    for error, size, how in zip(errors, ("65 x 48", "64 x 49"), ("wider", "taller")):
        assert error.startswith(f"ERROR Invert cannot render this image: it is {size} pixels, "
                                f"{how} than the largest image the OpenCL device"), error
        assert error.endswith("holds (64 x 48)"), error
    assert lines[-2:] == ["RENDERED Invert (48, 64, 4)", "RENDERED TimeSlice (49, 65, 4)"], \
        result.stdout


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
