"""qlcs for Python: strict, replacing or dropping conversion between any two
character sets that qlcs knows, by IANA, iconv or qlcs's own names, with
every fault placed (byte offset, line, bytes, code point).

    import qlcs
    text = qlcs.convert(data, "Shift_JIS", "UTF-8")            # strict
    text = qlcs.convert(data, "Shift_JIS", "UTF-8", errors="replace")
    qlcs.detect(data).encoding                                   # or None
    converter = qlcs.Converter("EUC-JP", "UTF-8")
    out = converter.feed(piece) + converter.feed(rest, last=True)

and, through Python's codecs, ``open(path, encoding="qlcs:Shift_JIS")`` and
``data.decode("qlcs:Shift_JIS")``.

The package calls the engine's C library (libqlcs_engine.so.1) through
ctypes: there is nothing to compile, and it works with any Python 3 that
has ctypes. The library is found through the environment variable
QLCS_ENGINE_LIBRARY, then beside the package, then through the system's
loader; the engine finds the plug-in itself (QLCS_PLUGIN, then the
installed one).
"""

import collections
import ctypes
import threading

from . import _engine
from ._engine import LibraryNotFound

__all__ = [
    "Converter", "ConversionError", "Detected", "EngineError", "Error", "LibraryNotFound",
    "UnknownEncoding", "charsets", "convert", "detect", "resolve", "version",
]


class Error(Exception):
    """Base of every error qlcs raises but LibraryNotFound."""


class ConversionError(Error, UnicodeError):
    """A character that did not convert (strict conversion).

    kind: "malformed", "undefined", "cut off" or "unmappable"; offset: byte
    offset of the fault in the input (from the first byte fed since the
    converter was opened or reset); line: its line, from 1; bytes: the bytes
    at fault; code_point: the character's code point or None; message: one
    line saying all of that; output: what was converted before the fault.
    """

    kind = None
    offset = None
    line = None
    bytes = b""
    code_point = None
    message = ""
    output = b""

    def __str__(self):
        return self.message or super().__str__()


class DecodeFault(ConversionError, UnicodeDecodeError):
    """A fault met while decoding through a "qlcs:" codec."""


class EncodeFault(ConversionError, UnicodeEncodeError):
    """A fault met while encoding through a "qlcs:" codec."""


class UnknownEncoding(Error, LookupError):
    """A name that no character set answers to, or a pair that does not convert."""


class EngineError(Error, OSError):
    """The plug-in or its services could not be loaded, or the engine failed."""


Detected = collections.namedtuple("Detected", "encoding byte_order_mark evidence")
Detected.__doc__ = """What detect() found: encoding is a name that convert() accepts, or
None when undecided; byte_order_mark: the data starts with one; evidence:
one line saying what decided or what was missing."""

_POLICIES = {"strict": _engine.POLICY_STRICT, "replace": _engine.POLICY_REPLACE, "ignore": _engine.POLICY_DROP}


def _policy(errors):
    try:
        return _POLICIES[errors]
    except (KeyError, TypeError):
        raise ValueError("qlcs: errors must be 'strict', 'replace' or 'ignore', not %r" % (errors,)) from None


def _name(name):
    if not isinstance(name, str):
        raise TypeError("qlcs: a character-set name must be a str, not %s" % type(name).__name__)
    if "\0" in name:
        raise UnknownEncoding("qlcs: unknown character set %r" % name)
    return name.encode("utf-8", "surrogateescape")


def _buffer(data):
    """data as bytes (copied only when it is another bytes-like object)."""
    if isinstance(data, bytes):
        return data
    if isinstance(data, str):
        raise TypeError("qlcs: convert bytes, not str (encode it first, or use the 'qlcs:' codecs)")
    return bytes(memoryview(data))


def _text(value):
    return value.decode("utf-8", "replace") if value else ""


def _fault_record(fault):
    return {
        "kind": _engine.FAULT_KINDS.get(fault.kind, "unknown"),
        "offset": fault.offset,
        "line": fault.line,
        "bytes": ctypes.string_at(fault.bytes, fault.length) if fault.bytes and fault.length else b"",
        "code_point": fault.code_point if fault.has_code_point else None,
        "message": _text(fault.message),
    }


def _fill(error, record, output):
    for key, value in record.items():
        setattr(error, key, value)
    error.output = output
    return error


def _open(source, target, policy, byte_order_mark=False, replacement=None):
    """A new engine converter: its address."""
    lib = _engine.library()
    options = _engine.Options()
    lib.qlcs_engine_options_init(ctypes.byref(options))
    options.policy = policy
    options.byte_order_mark = 1 if byte_order_mark else 0
    if replacement is not None:
        options.replacement = replacement
        options.replacement_length = len(replacement)
    handle = ctypes.c_void_p()
    why = _engine.OpenError()
    status = lib.qlcs_engine_open(_name(source), _name(target), ctypes.byref(options), ctypes.byref(handle),
                                  ctypes.byref(why))
    if status == _engine.OPEN_OK and handle.value:
        return handle.value
    message = _text(why.message) or "qlcs: cannot convert from %s to %s" % (source, target)
    if status in (_engine.OPEN_UNKNOWN_NAME, _engine.OPEN_NO_SUCH_PAIR):
        raise UnknownEncoding(message)
    if status in (_engine.OPEN_UNSUPPORTED, _engine.OPEN_BAD_ARGUMENT):
        raise ValueError(message)
    if status == _engine.OPEN_NO_MEMORY:
        raise MemoryError(message)
    raise EngineError(message)


class Converter:
    """An incremental conversion from `source` into `target`.

    feed(piece, last=False) returns the bytes that the piece completes;
    pieces may be cut anywhere, and the output is that of one conversion of
    all of them. errors: "strict" (a character that does not convert raises
    ConversionError), "replace" (U+FFFD into Unicode, the target's "?"
    elsewhere, or `replacement`, UTF-8 text written in the target's
    encoding) or "ignore" (left out); the last two are
    counted in `replaced`.

    After a ConversionError, nothing after the fault is written and the
    converter keeps what it had not yet converted: skip_fault() steps over
    the fault's bytes, and the next feed() (feed(b"", last=True) after the
    last piece) goes on from there. A converter belongs to one thread at a
    time.
    """

    def __init__(self, source, target, errors="strict", byte_order_mark=False, replacement=None):
        if replacement is not None:
            replacement = _buffer(replacement)
        self._lib = _engine.library()
        self._handle = None
        self._handle = _open(source, target, _policy(errors), byte_order_mark, replacement)
        self.source = source
        self.target = target
        self.errors = errors
        self._room = None
        self._pending = b""
        # convert()'s out parameters, made once: short strings pay for little but the call.
        self._output = ctypes.c_void_p()
        self._length = ctypes.c_size_t()
        self._output_ref = ctypes.byref(self._output)
        self._length_ref = ctypes.byref(self._length)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()

    def close(self):
        """Releases the converter; any later call raises ValueError."""
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            self._lib.qlcs_engine_close(handle)

    def _live(self):
        if not self._handle:
            raise ValueError("qlcs: the converter is closed")
        return self._handle

    def _output_room(self, size):
        if self._room is None or len(self._room) < size:
            self._room = ctypes.create_string_buffer(size)
        return self._room

    def feed(self, piece, last=False):
        handle = self._live()
        data = _buffer(piece)
        if self._pending:
            data = self._pending + data
            self._pending = b""
        # Room for the usual growth of a piece at once; bounded, so that a
        # large piece is written in a few rounds rather than one huge block.
        room = self._output_room(min(max(4 * len(data) + 64, 4096), 1 << 20))
        input_pointer = ctypes.c_void_p(ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value)
        input_left = ctypes.c_size_t(len(data))
        output_pointer = ctypes.c_void_p()
        output_left = ctypes.c_size_t()
        written = []
        while True:
            output_pointer.value = ctypes.addressof(room)
            output_left.value = len(room)
            status = self._lib.qlcs_engine_feed(handle, ctypes.byref(input_pointer), ctypes.byref(input_left),
                                                ctypes.byref(output_pointer), ctypes.byref(output_left),
                                                1 if last else 0)
            count = len(room) - output_left.value
            if count:
                written.append(ctypes.string_at(room, count))
            if status != _engine.STATUS_OUTPUT_FULL:
                break
        output = b"".join(written)
        if input_left.value:
            # Not taken (after a fault): kept for the feed after skip_fault().
            self._pending = data[len(data) - input_left.value:]
        if status == _engine.STATUS_FAULT:
            raise self._fault(ConversionError, output)
        if status == _engine.STATUS_FAILED:
            raise EngineError(_text(self._lib.qlcs_engine_error(handle)) or "qlcs: the conversion failed")
        return output

    def _record(self, getter, kind=ConversionError, output=b""):
        """The fault record `getter` fills (fault_get or first_replaced) as
        an exception of `kind`, not raised; None when there is none."""
        record = _engine.Fault()
        if not getter(self._live(), ctypes.byref(record)):
            return None
        fields = _fault_record(record)
        return _fill(kind(fields["message"]), fields, output)

    def _fault(self, kind, output):
        error = self._record(self._lib.qlcs_engine_fault_get, kind, output)
        return error if error is not None else EngineError("qlcs: the conversion stopped without a fault")

    @property
    def fault(self):
        """The fault that stopped the conversion, as a ConversionError, or None."""
        return self._record(self._lib.qlcs_engine_fault_get)

    def skip_fault(self):
        """Steps over the fault's bytes; the next feed() goes on after them."""
        if self._lib.qlcs_engine_skip_fault(self._live()) != _engine.STATUS_INPUT_EMPTY:
            raise EngineError(_text(self._lib.qlcs_engine_error(self._handle)) or "qlcs: no fault to skip")

    @property
    def skipped(self):
        """How many faults skip_fault() stepped over."""
        return self._lib.qlcs_engine_skipped(self._live())

    @property
    def replaced(self):
        """With errors "replace" or "ignore": how many characters were replaced or left out."""
        return self._lib.qlcs_engine_replaced(self._live())

    @property
    def first_replaced(self):
        """The first character replaced or left out, as a ConversionError (not raised), or None."""
        return self._record(self._lib.qlcs_engine_first_replaced)

    def reset(self):
        """Starts a new conversion: offsets, lines, counts from zero, held bytes dropped."""
        self._lib.qlcs_engine_reset(self._live())
        self._pending = b""

    def next_input(self):
        """As reset(), but a byte-order mark already written is not written again."""
        self._lib.qlcs_engine_next_input(self._live())
        self._pending = b""

    def convert(self, data):
        """All of `data` as one conversion started afresh (as reset())."""
        handle = self._handle or self._live()
        if type(data) is not bytes:
            data = _buffer(data)
        self._pending = b""
        lib = self._lib
        status = lib.qlcs_engine_convert(handle, data, len(data), self._output_ref, self._length_ref)
        output = self._output.value
        try:
            result = ctypes.string_at(output, self._length.value) if output else b""
        finally:
            lib.qlcs_engine_free(output)
        if status == _engine.STATUS_FAULT:
            raise self._fault(ConversionError, result)
        if status != _engine.STATUS_INPUT_EMPTY:
            raise EngineError(_text(self._lib.qlcs_engine_error(handle)) or "qlcs: the conversion failed")
        return result


# convert() keeps the converters it opened, per thread (a converter belongs
# to one thread at a time), so that short strings do not pay for opening
# one each time; at most this many per thread, the oldest closed first.
_CACHED_PER_THREAD = 16
_cache = threading.local()


def _cached(source, target, errors, replacement=None):
    try:
        converters = _cache.converters
    except AttributeError:
        converters = _cache.converters = {}
    key = (source, target, errors, replacement)
    converter = converters.get(key)
    if converter is None:
        converter = Converter(source, target, errors, replacement=replacement)
        if len(converters) >= _CACHED_PER_THREAD:
            # The first opened goes first.
            converters.pop(next(iter(converters))).close()
        converters[key] = converter
    return converter


def convert(data, source, target, errors="strict"):
    """`data` (bytes) converted from `source` into `target`.

    errors="strict" raises ConversionError at the first character that does
    not convert (its `output` holds the text before it); "replace" writes
    the target's "?" instead; "ignore" leaves it out.
    """
    if errors != "strict":
        _policy(errors)
    return _cached(source, target, errors).convert(data)


def detect(data, complete=True):
    """The encoding of `data` (all of a text, or its start with complete=False)
    as a Detected: a name that convert() accepts, or None when undecided."""
    data = _buffer(data)
    result = _engine.Detection()
    if _engine.library().qlcs_engine_detect(data, len(data), 1 if complete else 0, None, ctypes.byref(result)) != 0:
        raise EngineError(_text(result.evidence) or "qlcs: detection failed")
    return Detected(_text(result.name) or None, bool(result.byte_order_mark), _text(result.evidence))


def resolve(name):
    """The canonical name of a character-set name, or None when it is unknown."""
    try:
        encoded = _name(name)
    except UnknownEncoding:
        return None
    lib = _engine.library()
    room = ctypes.create_string_buffer(64)
    needed = lib.qlcs_engine_resolve(encoded, room, len(room))
    if needed > len(room):
        room = ctypes.create_string_buffer(needed)
        needed = lib.qlcs_engine_resolve(encoded, room, len(room))
    return room.value.decode("utf-8", "replace") if needed else None


CharSet = collections.namedtuple(
    "CharSet", "name canonical description note is_alias min_bytes max_bytes readable writable")


def charsets():
    """Every name that qlcs knows, as CharSet records, its own names first."""
    lib = _engine.library()
    found = []
    info = _engine.CharsetInfo()
    index = 0
    while lib.qlcs_engine_charset(index, ctypes.byref(info)):
        found.append(CharSet(_text(info.name), _text(info.canonical), _text(info.description),
                             _text(info.note) or None, bool(info.is_alias), info.min_bytes, info.max_bytes,
                             bool(info.readable), bool(info.writable)))
        index += 1
    return found


def version():
    """The engine library's version, "MAJOR.MINOR.PATCH"."""
    return _text(_engine.library().qlcs_engine_version_string())


from . import _codec  # noqa: E402  (registers the "qlcs:" codecs)
