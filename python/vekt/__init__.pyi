import os
from dataclasses import dataclass
from typing import Any, Callable, Mapping, Sequence, Union

import numpy as np
import numpy.typing as npt

from ._errors import PluginError as PluginError
from ._errors import RenderError as RenderError
from ._errors import UnknownNameError as UnknownNameError
from ._errors import UnknownParameterError as UnknownParameterError
from ._errors import UnknownPluginError as UnknownPluginError

__version__: str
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

PathLike = Union[str, os.PathLike[str], Sequence[Union[str, os.PathLike[str]]], None]
DeviceChoice = Union[int, str, None]
_Pixels = npt.NDArray[Union[np.uint8, np.uint16, np.float16, np.float32, np.float64]]
ArrayLike = Any
Source = Union[_Pixels, Sequence[_Pixels], Callable[[int], _Pixels]]
_Depth = Union[str, type[np.uint8], type[np.uint16], type[np.float16], type[np.float32],
               type[np.float64]]
_Value = Union[float, int, bool, str, tuple[float, ...]]

@dataclass(frozen=True)
class PluginInfo:
    short_name: str
    identifier: str
    bundle_name: str
    label: str
    group: str
    contexts: tuple[str, ...]
    hidden: bool
    bundle: str
    opencl: bool

@dataclass(frozen=True)
class Param:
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

@dataclass(frozen=True)
class Device:
    index: int
    name: str
    platform: str

def plugins(plugin_path: PathLike = None) -> list[PluginInfo]: ...
def plugin_problems(plugin_path: PathLike = None) -> list[str]: ...
def devices() -> list[Device]: ...
def device() -> str | None: ...

class Effect:
    info: PluginInfo
    def __init__(
        self,
        name: str,
        plugin_path: PathLike = None,
        *,
        device: DeviceChoice = None,
        **settings: _Value | Mapping[float, _Value],
    ) -> None: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    @property
    def name(self) -> str: ...
    @property
    def settings(self) -> dict[str, Any]: ...
    @property
    def params(self) -> list[Param]: ...
    def render(
        self,
        source: Source | None = None,
        *,
        source_from: Source | None = None,
        source_to: Source | None = None,
        size: tuple[int, int] | None = None,
        time: float = 0,
        depth: _Depth | None = None,
        out: _Pixels | None = None,
        opencl: str | None = None,
        **params: _Value | Mapping[float, _Value],
    ) -> _Pixels: ...
