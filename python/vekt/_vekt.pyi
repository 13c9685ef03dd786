from typing import Any

__version__: str

def _set_up(packaged_plugins: str) -> None: ...
def _tear_down() -> None: ...
def _plugins(folders: list[str]) -> tuple[list[dict[str, Any]], list[str]]: ...
def _device() -> str | None: ...

class _Setting:
    name: str
    time: float | None
    value: str
    def __init__(self) -> None: ...

class _Effect:
    info: dict[str, Any]
    def __init__(self, name: str, folders: list[str]) -> None: ...
    def params(self) -> list[dict[str, Any]]: ...
    def render(
        self,
        inputs: dict[str, Any],
        size: tuple[int, int] | None,
        time: float,
        depth: str | None,
        settings: list[_Setting],
        out: Any | None,
        opencl: str | None = None,
    ) -> Any: ...
