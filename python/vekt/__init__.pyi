import os
from dataclasses import dataclass
from typing import Any, Callable, Mapping, Sequence, Union

import numpy as np
import numpy.typing as npt

from ._errors import RenderError as RenderError
from ._errors import UnknownNameError as UnknownNameError
from ._errors import UnknownParameterError as UnknownParameterError
from ._errors import UnknownPluginError as UnknownPluginError

__version__: str

PathLike = Union[str, os.PathLike[str], Sequence[Union[str, os.PathLike[str]]], None]
Pixels = npt.NDArray[Union[np.uint8, np.uint16, np.float16, np.float32]]
Source = Union[Pixels, Sequence[Pixels], Callable[[int], Pixels]]
Value = Union[float, int, bool, str, tuple[float, ...]]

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

def plugins(plugin_path: PathLike = None) -> list[PluginInfo]: ...
def device() -> str | None: ...

class Effect:
    info: PluginInfo
    def __init__(self, name: str, plugin_path: PathLike = None) -> None: ...
    @property
    def name(self) -> str: ...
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
        depth: str | None = None,
        out: Pixels | None = None,
        opencl: str | None = None,
        **params: Value | Mapping[float, Value],
    ) -> Pixels: ...
