"""The engine's C interface (libqlcs_engine.so.1) declared for ctypes.

The library is loaded on first use, not at import, so that ``import qlcs``
works everywhere and a missing library is reported where it is needed. It
is looked for, in order:

1. the file that the environment variable ``QLCS_ENGINE_LIBRARY`` names;
2. ``libqlcs_engine.so.1`` beside this package;
3. ``libqlcs_engine.so.1`` through the system's dynamic loader.
"""

import ctypes
import os
import threading

SONAME = "libqlcs_engine.so.1"
ENVIRONMENT_VARIABLE = "QLCS_ENGINE_LIBRARY"

# qlcs_engine_policy
POLICY_STRICT = 0
POLICY_REPLACE = 1
POLICY_DROP = 2

# qlcs_engine_open_status
OPEN_OK = 0
OPEN_UNKNOWN_NAME = 1
OPEN_NO_SUCH_PAIR = 2
OPEN_PLUGIN_NOT_FOUND = 3
OPEN_SERVICES_FAILED = 4
OPEN_UNSUPPORTED = 5
OPEN_BAD_ARGUMENT = 6
OPEN_NO_MEMORY = 7

# qlcs_engine_status
STATUS_INPUT_EMPTY = 0
STATUS_OUTPUT_FULL = 1
STATUS_FAULT = 2
STATUS_FAILED = 3

# qlcs_engine_fault_kind, as the exceptions name them
FAULT_KINDS = {0: "malformed", 1: "undefined", 2: "cut off", 3: "unmappable"}


class Options(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_size_t),
        ("policy", ctypes.c_int),
        ("byte_order_mark", ctypes.c_int),
        ("line_end", ctypes.c_int),
        ("replacement", ctypes.c_char_p),
        ("replacement_length", ctypes.c_size_t),
        ("block_size", ctypes.c_size_t),
        ("plugin_path", ctypes.c_char_p),
        ("base_dir", ctypes.c_char_p),
    ]


class OpenError(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("message", ctypes.c_char * 512)]


class Fault(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("offset", ctypes.c_uint64),
        ("line", ctypes.c_uint64),
        ("bytes", ctypes.c_void_p),
        ("length", ctypes.c_size_t),
        ("has_code_point", ctypes.c_int),
        ("code_point", ctypes.c_uint32),
        ("message", ctypes.c_char_p),
    ]


class CharsetInfo(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("canonical", ctypes.c_char_p),
        ("description", ctypes.c_char_p),
        ("note", ctypes.c_char_p),
        ("is_alias", ctypes.c_int),
        ("min_bytes", ctypes.c_uint),
        ("max_bytes", ctypes.c_uint),
        ("readable", ctypes.c_int),
        ("writable", ctypes.c_int),
        ("line_ends_rewritable", ctypes.c_int),
    ]


class Detection(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char * 64),
        ("byte_order_mark", ctypes.c_int),
        ("evidence", ctypes.c_char * 256),
    ]


_P = ctypes.c_void_p
_SIGNATURES = {
    "qlcs_engine_version": (ctypes.c_ulong, []),
    "qlcs_engine_version_string": (ctypes.c_char_p, []),
    "qlcs_engine_default_plugin": (ctypes.c_char_p, []),
    "qlcs_engine_options_init": (None, [ctypes.POINTER(Options)]),
    "qlcs_engine_open": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(Options),
                                        ctypes.POINTER(_P), ctypes.POINTER(OpenError)]),
    "qlcs_engine_close": (None, [_P]),
    "qlcs_engine_feed": (ctypes.c_int, [_P, ctypes.POINTER(_P), ctypes.POINTER(ctypes.c_size_t),
                                        ctypes.POINTER(_P), ctypes.POINTER(ctypes.c_size_t), ctypes.c_int]),
    "qlcs_engine_convert": (ctypes.c_int, [_P, ctypes.c_char_p, ctypes.c_size_t,
                                           ctypes.POINTER(_P), ctypes.POINTER(ctypes.c_size_t)]),
    "qlcs_engine_free": (None, [_P]),
    "qlcs_engine_fault_get": (ctypes.c_int, [_P, ctypes.POINTER(Fault)]),
    "qlcs_engine_skip_fault": (ctypes.c_int, [_P]),
    "qlcs_engine_skipped": (ctypes.c_uint64, [_P]),
    "qlcs_engine_replaced": (ctypes.c_uint64, [_P]),
    "qlcs_engine_first_replaced": (ctypes.c_int, [_P, ctypes.POINTER(Fault)]),
    "qlcs_engine_error": (ctypes.c_char_p, [_P]),
    "qlcs_engine_reset": (None, [_P]),
    "qlcs_engine_next_input": (None, [_P]),
    "qlcs_engine_resolve": (ctypes.c_size_t, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]),
    "qlcs_engine_charset": (ctypes.c_int, [ctypes.c_size_t, ctypes.POINTER(CharsetInfo)]),
    "qlcs_engine_detect": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_char_p,
                                          ctypes.POINTER(Detection)]),
}


class LibraryNotFound(OSError):
    """The engine's shared library could not be loaded from any place tried."""


def candidates():
    """The places tried for the library, in order, as (what, path) pairs."""
    found = []
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        found.append((ENVIRONMENT_VARIABLE, named))
    found.append(("beside the package", os.path.join(os.path.dirname(os.path.abspath(__file__)), SONAME)))
    found.append(("the system's loader", SONAME))
    return found


def _load():
    tried = []
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    for what, path in candidates():
        # A named library that does not load is an error of its own: falling
        # back to another would convert with a library the caller did not ask for.
        if what == "beside the package" and not os.path.exists(path):
            continue
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            tried.append("%s (%s): %s" % (path, what, error))
            if what == ENVIRONMENT_VARIABLE and named:
                break
            continue
        try:
            for name, (restype, argtypes) in _SIGNATURES.items():
                function = getattr(library, name)
                function.restype = restype
                function.argtypes = argtypes
        except AttributeError as error:
            tried.append("%s (%s): not the qlcs engine: %s" % (path, what, error))
            if what == ENVIRONMENT_VARIABLE and named:
                break
            continue
        return library
    raise LibraryNotFound("qlcs: cannot load the engine library %s (set %s to its path); tried: %s"
                          % (SONAME, ENVIRONMENT_VARIABLE, "; ".join(tried)))


_library = None
_lock = threading.Lock()


def library():
    """The loaded library (loaded on the first call)."""
    global _library
    if _library is None:
        with _lock:
            if _library is None:
                _library = _load()
    return _library
