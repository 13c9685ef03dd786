"""OpenFX image effects on numpy arrays, through Vekt's own OpenFX host.

    import vekt
    inverted = vekt.Effect("Invert").render(source=pixels, BlendAmount=0.5)

Arrays are (height, width) or (height, width, 1) for grey, (height, width, 2) for grey and
alpha, (height, width, 3) or (height, width, 4) for colour, of uint8, uint16, float16, float32 or
float64, row 0 at the top. Grey is handed to an effect as red, green and blue alike, as
vekt-render reads a grey file, and the result's grey is its red. float64 is rendered at float32.
The result has the input's layout and, unless ``depth=`` says otherwise, its type (float64 in,
float64 out), whatever depth the plug-in renders at.
"""

from __future__ import annotations

import atexit
import inspect
import math
import numbers
import os
import re
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Iterable, Mapping, Sequence, Union

import numpy as np

from . import _vekt
from ._errors import (PluginError, RenderError, UnknownNameError, UnknownParameterError,
                      UnknownPluginError)

__version__: str = _vekt.__version__

__all__ = [
    "Device",
    "Effect",
    "Param",
    "PluginError",
    "PluginInfo",
    "RenderError",
    "UnknownNameError",
    "UnknownParameterError",
    "UnknownPluginError",
    "device",
    "devices",
    "plugin_problems",
    "plugins",
]

_vekt._set_up(os.fspath(Path(__file__).resolve().parent / "plugins"))
atexit.register(_vekt._tear_down)

PathLike = Union[str, os.PathLike, Sequence[Union[str, os.PathLike]], None]


def _folders(plugin_path: PathLike) -> list[str]:
    if plugin_path is None:
        return []
    if isinstance(plugin_path, (str, os.PathLike)):
        return [os.fspath(plugin_path)]
    return [os.fspath(folder) for folder in plugin_path]


@dataclass(frozen=True)
class PluginInfo:
    """One plug-in found: its names, group, the contexts it renders in, whether it is hidden."""

    short_name: str
    identifier: str
    bundle_name: str
    label: str
    group: str
    contexts: tuple[str, ...]
    hidden: bool
    bundle: str
    opencl: bool


def _plugin_info(row: Mapping[str, Any]) -> PluginInfo:
    return PluginInfo(**{**row, "contexts": tuple(row["contexts"])})


def plugins(plugin_path: PathLike = None) -> list[PluginInfo]:
    """Every image-effect plug-in found in ``plugin_path``, then the folders of OFX_PLUGIN_PATH,
    then those that come with this package, then /usr/OFX/Plugins; the first of an identifier
    wins."""
    rows, _problems = _vekt._plugins(_folders(plugin_path))
    return [_plugin_info(row) for row in rows]


def plugin_problems(plugin_path: PathLike = None) -> list[str]:
    """The bundles and plug-ins of the same folders that were found but could not be loaded or
    described, each with the reason."""
    _rows, problems = _vekt._plugins(_folders(plugin_path))
    return list(problems)


@dataclass(frozen=True)
class Device:
    """One OpenCL device with image support: its place in ``devices()``, name and platform."""

    index: int
    name: str
    platform: str


def devices() -> list[Device]:
    """The OpenCL devices ``device=`` chooses from, as ``vekt-render devices`` lists them; the
    first is the default."""
    return [Device(index, name, platform)
            for index, (name, platform) in enumerate(_vekt._devices())]


def device() -> "str | None":
    """The OpenCL device effects render on, or None when none could be opened."""
    return _vekt._device()


DeviceChoice = Union[int, str, None]


def _device_name(choice: DeviceChoice) -> "str | None":
    """The name that picks the device chosen, by the rule of vekt-render's --device: the first
    whose name contains it. An index is a place in devices()."""
    if choice is None:
        return None
    if isinstance(choice, bool) or not isinstance(choice, (numbers.Integral, str)):
        raise TypeError(f"device= takes an index into vekt.devices() or a name, not "
                        f"{type(choice).__name__} {choice!r}")
    if isinstance(choice, str):
        if not choice:
            raise ValueError("device= takes a device's name, or part of it, not an empty string")
        return choice
    listed = devices()
    if not 0 <= int(choice) < len(listed):
        names = ", ".join(f"{found.index} {found.name}" for found in listed) or "none"
        raise ValueError(f"device={int(choice)} is no device's index; the devices are: {names}")
    return listed[int(choice)].name


_NUMERIC = {"double", "integer", "2D double", "2D integer", "3D double", "3D integer",
            "RGB colour", "RGBA colour"}


@dataclass(frozen=True)
class Param:
    """One parameter: its script name (the keyword ``render`` takes), label, type, default,
    range (None when unbounded), for a choice the labels of its options, the plug-in's one-line
    hint and the units of its value ("degrees", "frames", "pixels"; empty for others)."""

    name: str
    label: str
    type: str
    default: Any
    minimum: Any
    maximum: Any
    choices: tuple[str, ...]
    hidden: bool
    dimension: int
    integers: bool
    hint: str = ""
    units: str = ""

    def _shaped(self, values: Sequence[float]) -> Any:
        if self.type == "choice":
            return self.choices[int(values[0])] if self.choices else int(values[0])
        if self.type == "boolean":
            return bool(values[0])
        converted = tuple(int(v) if self.integers else float(v) for v in values)
        return converted[0] if len(converted) == 1 else converted


def _param(row: Mapping[str, Any]) -> Param:
    probe = Param(row["name"], row["label"], row["type"], None, None, None,
                  tuple(row["choices"]), row["hidden"], row["dimension"], row["integers"])
    default = row["default"] if isinstance(row["default"], str) else probe._shaped(row["default"])
    minimum = probe._shaped(row["minimum"]) if row["minimum"] and probe.type in _NUMERIC else None
    maximum = probe._shaped(row["maximum"]) if row["maximum"] and probe.type in _NUMERIC else None
    return Param(row["name"], row["label"], row["type"], default, minimum, maximum,
                 tuple(row["choices"]), row["hidden"], row["dimension"], row["integers"],
                 row["hint"], row["units"])


def _param_text(param: Param) -> str:
    """One parameter as an effect's docstring lists it."""
    kind = param.type + (f" in {param.units}" if param.units else "")
    facts = [kind, f"default {param.default!r}"]
    if param.minimum is not None:
        facts.append(f"from {param.minimum!r} to {param.maximum!r}")
    if param.choices:
        facts.append("one of " + ", ".join(param.choices))
    text = f"    {param.name} ({'; '.join(facts)})"
    if param.label != param.name:
        text += f"\n        {param.label}"
    if param.hint:
        text += f"\n        {param.hint}"
    return text


def _number_text(value: Any, param: Param) -> str:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{param.name} is a {param.type}: give numbers, not "
                        f"{type(value).__name__} {value!r}")
    # Whole numbers go as integers, so that an integer parameter takes 2.0 as 2.
    try:
        number = float(value)
    except OverflowError:
        raise ValueError(f"{param.name} takes numbers a double holds, and {value!r} is beyond "
                         "them") from None
    return str(int(number)) if param.integers and number.is_integer() else repr(number)


def _value_text(param: Param, value: Any) -> str:
    """The value as vekt-render's --set takes it, once its Python type fits the parameter."""
    kind = param.type
    if kind == "string":
        if not isinstance(value, str):
            raise TypeError(f"{param.name} is a string, not {type(value).__name__} {value!r}")
        return value
    if kind == "boolean":
        if isinstance(value, bool) or (isinstance(value, numbers.Integral) and value in (0, 1)):
            return "true" if value else "false"
        raise TypeError(f"{param.name} is a boolean: give True or False, not {value!r}")
    if kind == "choice":
        if isinstance(value, str):
            return value
        if isinstance(value, numbers.Integral) and not isinstance(value, bool):
            return str(int(value))
        raise TypeError(f"{param.name} is a choice: give an option's label or index, not "
                        f"{type(value).__name__} {value!r}")
    if kind == "string choice":
        if isinstance(value, str):
            return value
        raise TypeError(f"{param.name} is a string choice: give an option's value or label, "
                        f"not {type(value).__name__} {value!r}")
    if param.dimension == 1:
        return _number_text(value, param)
    if isinstance(value, (str, bytes, Mapping)) or not isinstance(value, Iterable):
        raise TypeError(f"{param.name} is a {kind}: give a tuple of {param.dimension} numbers, "
                        f"not {type(value).__name__} {value!r}")
    value = list(value)
    if len(value) != param.dimension:
        raise ValueError(f"{param.name} is a {kind}: give {param.dimension} numbers, not "
                         f"{len(value)}")
    return ",".join(_number_text(part, param) for part in value)


_LARGEST_FRAME: int = _vekt._largest_frame


def _checked_time(time: Any, what: str) -> float:
    """A frame number within the frames vekt-render takes, as a float."""
    try:
        number = float(time)
    except OverflowError:
        number = math.inf
    if not math.isfinite(number) or abs(number) > _LARGEST_FRAME:
        raise ValueError(f"{what}: frame numbers go from -{_LARGEST_FRAME} to {_LARGEST_FRAME}, "
                         f"not {time!r}")
    return number


def _frame_time(frame: Any, name: str) -> float:
    if isinstance(frame, bool) or not isinstance(frame, numbers.Real):
        raise TypeError(f"the keyframes of {name} are {{frame: value}}, and {frame!r} is not a "
                        "frame number")
    return _checked_time(frame, f"a keyframe of {name}")


_DTYPES = {np.dtype(np.uint8), np.dtype(np.uint16), np.dtype(np.float16), np.dtype(np.float32)}


@dataclass(frozen=True)
class _Layout:
    """How an array given lays out its pixels, so that the result is laid out as it was."""

    ndim: int
    channels: int
    float64: bool

    def shaped(self, rendered: np.ndarray) -> np.ndarray:
        if self.channels == 2:
            rendered = rendered[..., ::3]
        elif self.channels == 1:
            rendered = rendered[..., 0] if self.ndim == 2 else rendered[..., 0:1]
        return rendered


def _pixels(given: Any, what: str) -> "tuple[Any, _Layout | None]":
    """A numpy array as the host takes it, 3 or 4 channels of a type it renders, and its layout;
    anything else unchanged, for the module to accept or refuse."""
    if not isinstance(given, np.ndarray):
        return given, None
    dtype = given.dtype
    if dtype.fields is not None:
        raise TypeError(f"{what} is a structured array (fields {', '.join(dtype.names or ())}): "
                        "give plain numbers, such as "
                        "numpy.lib.recfunctions.structured_to_unstructured(array)")
    if dtype.kind == "O":
        raise TypeError(f"{what} holds Python objects (dtype object): give numbers, such as "
                        "array.astype(numpy.float32)")
    if not dtype.isnative:
        given = given.astype(dtype.newbyteorder("="))
    float64 = given.dtype == np.float64
    if float64:
        given = given.astype(np.float32)
    elif given.dtype not in _DTYPES:
        raise TypeError(f"{what} must hold uint8, uint16, float16, float32 or float64 values, "
                        f"not {given.dtype}")
    ndim = given.ndim
    if ndim == 2:
        given = given[..., np.newaxis]
    elif ndim != 3 or not 1 <= given.shape[2] <= 4:
        raise ValueError(f"{what} must have the shape (height, width), or (height, width, "
                         f"channels) with 1 to 4 channels, not {given.shape}")
    return _as_colour(given), _Layout(ndim, given.shape[2], float64)


def _as_colour(pixels: np.ndarray) -> np.ndarray:
    """Grey as red, green and blue alike, with its alpha if it has one."""
    if pixels.shape[2] == 1:
        grey = pixels[..., 0]
        return np.lib.stride_tricks.as_strided(grey, shape=grey.shape + (3,),
                                               strides=grey.strides + (0,), writeable=False)
    if pixels.shape[2] == 2:
        grey, alpha = pixels[..., 0], pixels[..., 1]
        return np.stack([grey, grey, grey, alpha], axis=-1)
    return pixels


class _SequenceFrames:
    """A sequence of frames, each converted as a still array is when fetched."""

    def __init__(self, frames: Sequence[Any], what: str):
        self._frames = frames
        self._what = what
        self.layout: "_Layout | None" = None

    def __len__(self) -> int:
        return len(self._frames)

    def __getitem__(self, index: int) -> Any:
        return self._converted(self._frames[index], index)

    def _converted(self, frame: Any, index: Any) -> Any:
        converted, layout = _pixels(frame, f"{self._what} at frame {index}")
        if self.layout is None:
            self.layout = layout
        return converted


class _CallableFrames(_SequenceFrames):
    def __call__(self, frame: Any) -> Any:
        return self._converted(self._frames(frame), frame)  # type: ignore[operator]


def _source(given: Any, what: str) -> "tuple[Any, Any]":
    """The source as the module takes it, and what knows its layout once the first frame is
    fetched."""
    if isinstance(given, np.ndarray):
        converted, layout = _pixels(given, what + "=")
        return converted, layout
    if callable(given):
        frames: _SequenceFrames = _CallableFrames(given, what)
    elif (hasattr(given, "__getitem__") and hasattr(given, "__len__")
          and not isinstance(given, (str, bytes, Mapping))):
        frames = _SequenceFrames(given, what)
    else:
        return given, None
    return frames, frames


_RENDER_DEPTHS = {"float64": "float", "double": "float"}


ArrayLike = Any
Source = Union[ArrayLike, Sequence[ArrayLike], Callable[[int], ArrayLike]]


class Effect:
    """An effect found by the names vekt-render takes: short name (``Invert``), identifier
    (``com.vekt.corvane:Invert``) or bundle name (``vekt.Invert``), in any letter case.

    ``device=`` chooses the OpenCL device by its index in ``vekt.devices()`` or by name (the
    first whose name contains it), as vekt-render's ``--device``; without it,
    ``VEKT_OPENCL_DEVICE`` chooses by name, else the first device is used. Plug-ins share one
    device a process: the first effect's choice holds for every other.

    Keywords beyond these are settings that every render of the effect starts from, as
    ``render`` takes them. An Effect pickles as its name, plug-in path, device and settings,
    and is opened again where it is unpickled, such as in another process.

    Renders from several threads at once are safe; renders of one Effect take turns.
    """

    def __init__(self, name: str, plugin_path: PathLike = None, *,
                 device: DeviceChoice = None, **settings: Any):
        if not isinstance(name, str):
            raise TypeError(f"an effect is named by a string, not {type(name).__name__}")
        chosen = _device_name(device)
        if chosen is not None:
            _vekt._choose_device(chosen)
        self._opened = (name, _folders(plugin_path), device)
        self._effect = _vekt._Effect(name, self._opened[1])
        self.info: PluginInfo = _plugin_info(self._effect.info)
        self._params_lock = threading.Lock()
        self._params: "list[Param] | None" = None
        self._defaults = dict(settings)
        self._settings(self._defaults)
        self.__class__ = _effect_class(self)

    def __repr__(self) -> str:
        return f"vekt.Effect({self.info.short_name!r})"

    def __reduce__(self) -> "tuple[Any, ...]":
        name, folders, device = self._opened
        return (_reopened, (name, folders, device, dict(self._defaults)))

    @property
    def name(self) -> str:
        return self.info.short_name

    @property
    def settings(self) -> dict[str, Any]:
        """The settings every render starts from, as given to the constructor."""
        return dict(self._defaults)

    @property
    def params(self) -> list[Param]:
        """Every parameter that takes a value, as ``vekt-render describe`` lists them."""
        with self._params_lock:
            if self._params is None:
                self._params = [_param(row) for row in self._effect.params()]
            return list(self._params)

    def _settings(self, values: Mapping[str, Any]) -> list:
        if not values:
            return []
        by_name = {param.name: param for param in self.params}
        settings = []
        for name, value in values.items():
            param = by_name.get(name)
            if isinstance(value, Mapping) and not value:
                raise ValueError(f"{name}={{}} gives no keyframes: give {{frame: value, ...}} "
                                 "or a value")
            keyed = value.items() if isinstance(value, Mapping) else [(None, value)]
            for frame, keyed_value in keyed:
                setting = _vekt._Setting()
                setting.name = name
                setting.time = None if frame is None else _frame_time(frame, name)
                # An unknown name goes to the host unchanged, which says what was meant.
                setting.value = (_value_text(param, keyed_value) if param is not None
                                 else str(keyed_value))
                settings.append(setting)
        return settings

    def render(self, source: Source = None, *, source_from: Source = None,
               source_to: Source = None, size: "tuple[int, int] | None" = None,
               time: float = 0, depth: Any = None, out: ArrayLike = None,
               opencl: "str | None" = None, **params: Any) -> ArrayLike:
        """Renders one frame and returns it as a new array, or into ``out``.

        Filters take ``source``, transitions ``source_from`` and ``source_to``, generators
        ``size=(width, height)``. A source is an array, or for effects that look at other
        frames (Time Slice) a sequence of arrays by frame number or a callable frame -> array;
        every frame of a source must be of one size and type. Parameters are keywords by script
        name, over the settings the effect was made with: numbers, tuples for colours and 2-D
        values, a choice by label or index, ``{frame: value}`` for keyframes. ``time`` is the
        frame. ``depth`` is the result's type: byte, short, half, float or float64 (or uint8,
        uint16, float16, float32, numpy's types); float64 is rendered at float32. ``opencl`` is
        "images" or "buffers", the OpenCL form the host hands the effect (by default its own
        choice).
        """
        inputs = {}
        layouts = []
        for clip, given, what in (("Source", source, "source"),
                                  ("SourceFrom", source_from, "source_from"),
                                  ("SourceTo", source_to, "source_to")):
            if given is not None:
                inputs[clip], layout = _source(given, what)
                layouts.append(layout)
        size = _checked_size(size)
        if isinstance(time, bool) or not isinstance(time, numbers.Real):
            raise TypeError(f"time= takes a frame number, not {type(time).__name__}")
        frame = _checked_time(time, "time=")
        if depth is not None and not isinstance(depth, str):
            depth = getattr(depth, "__name__", None) or str(depth)
        render_depth = _RENDER_DEPTHS.get(depth, depth) if depth is not None else None
        settings = self._settings({**self._defaults, **params})
        first = layouts[0] if layouts else None
        float64 = depth in _RENDER_DEPTHS or (depth is None and isinstance(first, _Layout)
                                              and first.float64)
        # The module fills ``out`` itself when the result is laid out as the host's images
        # are; otherwise the result is made, laid out and copied in.
        plain = out is None or (not float64 and all(
            isinstance(layout, _Layout) and layout.channels >= 3 for layout in layouts))
        if not plain and not isinstance(out, np.ndarray):
            raise TypeError("out= takes a writable numpy array")
        rendered = self._effect.render(inputs, size, frame, render_depth, settings,
                                       out if plain else None, opencl)
        if out is not None and plain:
            return rendered
        layout = first.layout if isinstance(first, _SequenceFrames) else first
        if layout is not None:
            rendered = layout.shaped(rendered)
            float64 = float64 or (depth is None and layout.float64)
        if float64:
            rendered = rendered.astype(np.float64)
        return rendered if out is None else _filled(out, rendered)


def _checked_size(size: Any) -> "tuple[int, int] | None":
    if size is None:
        return None
    if (isinstance(size, (str, bytes)) or not isinstance(size, Sequence) or len(size) != 2
            or not all(isinstance(n, numbers.Integral) and not isinstance(n, bool)
                       for n in size)):
        raise TypeError(f"size= takes (width, height) in whole pixels, not {size!r}")
    return (int(size[0]), int(size[1]))


def _filled(out: Any, rendered: np.ndarray) -> Any:
    """``out`` holding the result, which must fit it exactly."""
    if not isinstance(out, np.ndarray) or not out.flags.writeable:
        raise TypeError("out= takes a writable numpy array")
    if out.dtype != rendered.dtype:
        raise TypeError(f"out= must hold {rendered.dtype} values, as the render gives them")
    if out.shape != rendered.shape:
        raise ValueError(f"out= must have the shape {rendered.shape}")
    out[...] = rendered
    return out


_EFFECT_CLASSES: dict = {}
_EFFECT_CLASSES_LOCK = threading.Lock()


def _effect_class(effect: Effect) -> type:
    """A class of the effect's own, whose docstring lists its parameters, so that ``help()``
    of an effect says what it takes."""
    key = (effect.info.identifier, effect.info.bundle)
    with _EFFECT_CLASSES_LOCK:
        found = _EFFECT_CLASSES.get(key)
    if found is not None:
        return found
    try:
        listed = [_param_text(param) for param in effect.params if not param.hidden]
        params = "\n".join(listed) if listed else "    none"
    except RenderError as error:
        params = f"    not known: {error}"
    info = effect.info
    doc = (f"{info.label} ({info.identifier}) of {info.group or 'no group'}, in the "
           f"{', '.join(info.contexts)} contexts.\n\nParameters, as render() takes them:\n"
           f"{params}\n\n" + inspect.cleandoc(Effect.__doc__ or ""))
    name = re.sub(r"\W", "_", info.short_name) or "Effect"
    made = type(name, (Effect,), {"__doc__": doc, "__module__": __name__})
    with _EFFECT_CLASSES_LOCK:
        return _EFFECT_CLASSES.setdefault(key, made)


def _reopened(name: str, folders: list, device: DeviceChoice, settings: dict) -> Effect:
    return Effect(name, folders, device=device, **settings)
