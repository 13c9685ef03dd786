"""OpenFX image effects on numpy arrays, through Vekt's own OpenFX host.

    import vekt
    inverted = vekt.Effect("Invert").render(source=pixels, BlendAmount=0.5)

Arrays are (height, width, 3) or (height, width, 4) of uint8, uint16, float16 or float32, row 0
at the top; the result has the input's channels and, unless ``depth=`` says otherwise, its type.
"""

from __future__ import annotations

import atexit
import numbers
import os
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Iterable, Mapping, Sequence, Union

from . import _vekt
from ._errors import RenderError, UnknownNameError, UnknownParameterError, UnknownPluginError

__version__: str = _vekt.__version__

__all__ = [
    "Effect",
    "Param",
    "PluginInfo",
    "RenderError",
    "UnknownNameError",
    "UnknownParameterError",
    "UnknownPluginError",
    "device",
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


def device() -> "str | None":
    """The OpenCL device effects render on, or None when none could be opened."""
    return _vekt._device()


_NUMERIC = {"double", "integer", "2D double", "2D integer", "3D double", "3D integer",
            "RGB colour", "RGBA colour"}


@dataclass(frozen=True)
class Param:
    """One parameter: its script name (the keyword ``render`` takes), label, type, default,
    range (None when unbounded) and, for a choice, the labels of its options."""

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
                 tuple(row["choices"]), row["hidden"], row["dimension"], row["integers"])


def _number_text(value: Any, param: Param) -> str:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{param.name} is a {param.type}: give numbers, not "
                        f"{type(value).__name__} {value!r}")
    # Whole numbers go as integers, so that an integer parameter takes 2.0 as 2.
    number = float(value)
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


def _frame_time(frame: Any, name: str) -> float:
    if isinstance(frame, bool) or not isinstance(frame, numbers.Real):
        raise TypeError(f"the keyframes of {name} are {{frame: value}}, and {frame!r} is not a "
                        "frame number")
    return float(frame)


ArrayLike = Any
Source = Union[ArrayLike, Sequence[ArrayLike], Callable[[int], ArrayLike]]


class Effect:
    """An effect found by the names vekt-render takes: short name (``Invert``), identifier
    (``com.vekt.corvane:Invert``) or bundle name (``vekt.Invert``), in any letter case.

    Renders from several threads at once are safe; renders of one Effect take turns.
    """

    def __init__(self, name: str, plugin_path: PathLike = None):
        if not isinstance(name, str):
            raise TypeError(f"an effect is named by a string, not {type(name).__name__}")
        self._effect = _vekt._Effect(name, _folders(plugin_path))
        self.info: PluginInfo = _plugin_info(self._effect.info)
        self._params_lock = threading.Lock()
        self._params: "list[Param] | None" = None

    def __repr__(self) -> str:
        return f"vekt.Effect({self.info.short_name!r})"

    @property
    def name(self) -> str:
        return self.info.short_name

    @property
    def params(self) -> list[Param]:
        """Every parameter that takes a value, as ``vekt-render describe`` lists them."""
        with self._params_lock:
            if self._params is None:
                self._params = [_param(row) for row in self._effect.params()]
            return list(self._params)

    def _settings(self, values: Mapping[str, Any]) -> list:
        by_name = {param.name: param for param in self.params}
        settings = []
        for name, value in values.items():
            param = by_name.get(name)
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
               time: float = 0, depth: "str | None" = None, out: ArrayLike = None,
               opencl: "str | None" = None, **params: Any) -> ArrayLike:
        """Renders one frame and returns it as a new array, or into ``out``.

        Filters take ``source``, transitions ``source_from`` and ``source_to``, generators
        ``size=(width, height)``. A source is an array, or for effects that look at other
        frames (Time Slice) a sequence of arrays by frame number or a callable frame -> array.
        Parameters are keywords by script name: numbers, tuples for colours and 2-D values,
        a choice by label or index, ``{frame: value}`` for keyframes. ``time`` is the frame;
        ``depth`` is byte, short, half or float; ``opencl`` is "images" or "buffers", the
        OpenCL form the host hands the effect (by default its own choice).
        """
        inputs = {}
        for clip, given in (("Source", source), ("SourceFrom", source_from),
                            ("SourceTo", source_to)):
            if given is not None:
                inputs[clip] = given
        if size is not None:
            if (isinstance(size, (str, bytes)) or not isinstance(size, Sequence) or len(size) != 2
                    or not all(isinstance(n, numbers.Integral) and not isinstance(n, bool)
                               for n in size)):
                raise TypeError(f"size= takes (width, height) in whole pixels, not {size!r}")
            size = (int(size[0]), int(size[1]))
        if isinstance(time, bool) or not isinstance(time, numbers.Real):
            raise TypeError(f"time= takes a frame number, not {type(time).__name__}")
        if depth is not None and not isinstance(depth, str):
            depth = getattr(depth, "__name__", None) or str(depth)
        return self._effect.render(inputs, size, float(time), depth, self._settings(params), out,
                                   opencl)
