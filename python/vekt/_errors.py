"""The exceptions vekt raises beyond Python's own ValueError and TypeError."""


class UnknownNameError(LookupError):
    """No plug-in or parameter has the name given; the message lists near matches."""


class UnknownPluginError(UnknownNameError):
    """No plug-in found has the name given."""


class UnknownParameterError(UnknownNameError):
    """The effect has no parameter of the name given."""


class PluginError(RuntimeError):
    """A plug-in was found but could not be loaded or described; the message says why."""


class RenderError(RuntimeError):
    """A render failed; ``build_log`` holds the OpenCL build log when the program did not build."""

    build_log: "str | None" = None
