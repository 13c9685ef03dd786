"""Parameters as keywords: described as vekt-render describes them, numbers, tuples for
colours and 2-D values, choices by label or index, keyframes as {frame: value}."""

import numpy as np
import pytest
import vekt

from support import make_image


def by_name(effect):
    return {param.name: param for param in vekt.Effect(effect).params}


@pytest.mark.parametrize("effect,name,expected", [
    ("Invert", "BlendAmount", dict(label="Blend amount", type="double", default=1.0,
                                   minimum=0.0, maximum=1.0, choices=())),
    ("Mirror", "Center", dict(type="2D double", default=(0.5, 0.5), minimum=(0.0, 0.0),
                              maximum=(1.0, 1.0))),
    ("Sepia", "rgbadSepiaTint", dict(type="RGB colour", default=(0.65, 0.65, 0.0))),
    ("ColorBalance", "choice", dict(type="choice", default="Midtones",
                                    choices=("Highlights", "Midtones", "Shadow"))),
    ("ColorBalance", "preserveLuminosity", dict(type="boolean", default=True)),
    ("TimeSlice", "outputcolumns", dict(type="integer", default=4, minimum=1, maximum=8)),
])
def test_params_describe_each_parameter(effect, name, expected):
    param = by_name(effect)[name]
    for field, value in expected.items():
        got = getattr(param, field)
        if isinstance(value, float) or (isinstance(value, tuple) and value
                                        and isinstance(value[0], float)):
            assert got == pytest.approx(value), field
        else:
            assert got == value, field


def test_params_match_vekt_render_describe(vekt_render):
    from support import run_vekt_render
    text = run_vekt_render(vekt_render, "describe", "ColorBalance").stdout
    for param in vekt.Effect("ColorBalance").params:
        assert param.name in text and param.label in text
    for choice in by_name("ColorBalance")["choice"].choices:
        assert choice in text


def test_default_render_equals_render_with_defaults_given():
    pixels = make_image(16, 16, 4, np.float32)
    effect = vekt.Effect("Sepia")
    defaults = {param.name: param.default for param in effect.params}
    np.testing.assert_array_equal(effect.render(pixels), effect.render(pixels, **defaults))


def test_each_call_starts_from_the_defaults():
    pixels = make_image(8, 8, 4, np.float32)
    effect = vekt.Effect("Invert")
    plain = effect.render(pixels)
    assert not np.array_equal(effect.render(pixels, BlendAmount=0.2), plain)
    np.testing.assert_array_equal(effect.render(pixels), plain)


@pytest.mark.parametrize("by_label,by_other", [
    ("Shadow", 2), ("Shadow", "shadow"), ("Highlights", 0), ("Midtones", "MIDTONES"),
])
def test_choice_by_label_index_or_any_case(by_label, by_other):
    pixels = make_image(12, 12, 4, np.float32)
    effect = vekt.Effect("ColorBalance")
    settings = {"redOffset": 0.3}
    labelled = effect.render(pixels, choice=by_label, **settings)
    np.testing.assert_array_equal(labelled, effect.render(pixels, choice=by_other, **settings))
    others = {"Highlights", "Midtones", "Shadow"} - {by_label}
    assert not any(np.array_equal(labelled, effect.render(pixels, choice=o, **settings))
                   for o in others), "each option renders differently"


@pytest.mark.parametrize("colour", [(0.2, 0.4, 0.6, 0.8), [1.0, 0.0, 0.5, 1.0], (0, 1, 0, 1)])
def test_colours_as_tuples(colour):
    filled = vekt.Effect("SolidColor").render(size=(5, 3), depth="float", Color=colour)
    assert filled.shape == (3, 5, 4)
    np.testing.assert_allclose(filled, np.broadcast_to(np.float32(colour), (3, 5, 4)))


@pytest.mark.parametrize("time,expected", [(0, 0.0), (5, 0.5), (10, 1.0), (2.5, 0.25), (20, 1.0),
                                           (-3, 0.0)])
def test_keyframes_interpolate_between_frames(time, expected):
    pixels = make_image(8, 8, 4, np.float32)
    effect = vekt.Effect("Invert")
    keyed = effect.render(pixels, time=time, BlendAmount={0: 0.0, 10: 1.0})
    constant = effect.render(pixels, time=time, BlendAmount=expected)
    np.testing.assert_allclose(keyed, constant, atol=1e-6)


def test_keyframes_of_a_colour_and_a_choice():
    effect = vekt.Effect("SolidColor")
    colour = {0: (0.0, 0.0, 0.0, 1.0), 4: (1.0, 0.5, 0.0, 1.0)}
    middle = effect.render(size=(2, 2), depth="float", time=2, Color=colour)
    np.testing.assert_allclose(middle[0, 0], [0.5, 0.25, 0.0, 1.0], atol=1e-6)
    # A choice holds its value until the next key.
    pattern = vekt.Effect("TestPattern")
    keyed = {0: "Ramp", 10: "Gradient"}
    np.testing.assert_array_equal(pattern.render(size=(32, 8), time=9, Type=keyed),
                                  pattern.render(size=(32, 8), Type="Ramp"))
    np.testing.assert_array_equal(pattern.render(size=(32, 8), time=10, Type=keyed),
                                  pattern.render(size=(32, 8), Type="Gradient"))


def test_numpy_scalars_are_numbers():
    pixels = make_image(8, 8, 4, np.float32)
    effect = vekt.Effect("Mirror")
    np.testing.assert_array_equal(
        effect.render(pixels, Angle=np.float32(30), Center=np.array([0.25, 0.75])),
        effect.render(pixels, Angle=30.0, Center=(0.25, 0.75)))


def test_booleans_and_integers():
    pixels = make_image(12, 12, 4, np.float32)
    mask = vekt.Effect("MaskGenerator")
    assert not np.array_equal(mask.render(pixels, invert=True), mask.render(pixels, invert=False))
    np.testing.assert_array_equal(mask.render(pixels, invert=1), mask.render(pixels, invert=True))
    frames = [make_image(16, 16, 4, np.uint8, seed=s) for s in range(8)]
    time_slice = vekt.Effect("TimeSlice")
    one = time_slice.render(frames, time=2, outputcolumns=1, outputrows=1)
    np.testing.assert_array_equal(one, time_slice.render(frames, time=2, outputcolumns=1.0,
                                                         outputrows=1))


def test_hint_and_units_are_those_vekt_render_describes(vekt_render):
    from support import run_vekt_render
    for effect in ("Mirror", "ClockWipe", "Invert"):
        table = run_vekt_render(vekt_render, "describe", effect).stdout
        rows = {line.split()[0]: line for line in table.splitlines() if line.startswith("  ")}
        for param in vekt.Effect(effect).params:
            if param.hidden:
                continue
            assert param.hint and param.hint in rows[param.name], (effect, param)
            if param.units:
                assert f" {param.units} " in rows[param.name], (effect, param)
    angle = by_name("Mirror")["Angle"]
    assert angle.units == "degrees"
    assert angle.hint == "turns the mirror's axis counterclockwise from horizontal"
    assert by_name("Mirror")["Center"].units == ""


def test_help_of_an_effect_lists_its_parameters():
    import pydoc
    effect = vekt.Effect("Mirror")
    text = pydoc.render_doc(effect, renderer=pydoc.plaintext)
    assert "Mirror (com.vekt.corvane:Mirror)" in text
    for param in effect.params:
        assert f"{param.name} ({param.type}" in text and param.hint in text, param
    assert "double in degrees; default 0.0; from -180.0 to 180.0" in text
    # Each effect has its own; all are Effects, and render() is documented with them.
    assert "Angle" not in (vekt.Effect("Invert").__doc__ or "")
    assert isinstance(effect, vekt.Effect) and "Renders one frame" in text
