"""Python codecs named "qlcs:NAME": text in any character set that qlcs knows,
decoded and encoded by the engine (through UTF-8), so that

    open(path, encoding="qlcs:Shift_JIS")
    data.decode("qlcs:EUC-JP"), text.encode("qlcs:ISO-2022-JP", "replace")

convert as qlcs does. "strict", "replace" and "ignore" are the engine's own
(decoding replaces with U+FFFD, encoding with the target's "?"); any other
error handler registered with Python ("surrogateescape", "backslashreplace",
...) is called at each fault, as Python's own codecs call it.
"""

import codecs
import io

import qlcs

PREFIX = "qlcs:"
_UTF8 = "UTF-8"
_REPLACEMENT_CHARACTER = "\ufffd".encode("utf-8")
_NATIVE = ("strict", "replace", "ignore")


def _decoding_converter(source, errors):
    replacement = _REPLACEMENT_CHARACTER if errors == "replace" else None
    return qlcs.Converter(source, _UTF8, errors, replacement=replacement)


def _fault_error(kind, encoding, subject, start, end, fault):
    """A UnicodeDecodeError or UnicodeEncodeError over subject[start, end)
    that is also the qlcs.ConversionError `fault`."""
    start = min(max(start, 0), len(subject))
    error = kind(encoding, subject, start, min(max(end, start + 1), len(subject)), fault.message)
    for key in ("kind", "offset", "line", "bytes", "code_point", "message", "output"):
        setattr(error, key, getattr(fault, key))
    return error


class _Decoding:
    """Decoding of one stream: the engine into UTF-8, then Python's UTF-8."""

    def __init__(self, encoding, source, errors):
        self.encoding = encoding
        native = errors in _NATIVE
        self.handler = None if native else codecs.lookup_error(errors)
        self.converter = _decoding_converter(source, errors if native else "strict")
        self.fed = 0  # bytes fed to the engine since its last reset
        self.utf8 = codecs.getincrementaldecoder("utf-8")()

    def reset(self):
        self.converter.reset()
        self.utf8.reset()
        self.fed = 0

    def decode(self, data, final):
        data = bytes(data)
        text = []
        piece = data
        shift = -self.fed  # the engine's offset plus shift is the place in data
        while True:
            try:
                text.append(self.utf8.decode(self.converter.feed(piece, last=final), final))
                break
            except qlcs.ConversionError as fault:
                text.append(self.utf8.decode(fault.output))
                place = fault.offset + shift
                error = _fault_error(qlcs.DecodeFault, self.encoding, data, place, place + len(fault.bytes), fault)
                if self.handler is None:
                    raise error from None
                replacement, resume = self.handler(error)
                text.append(replacement)
                if resume < 0:
                    resume += len(data)
                if fault.bytes and resume == place + len(fault.bytes):
                    self.converter.skip_fault()
                    piece = b""
                else:
                    # The handler goes on elsewhere: a new conversion from there.
                    self.converter.next_input()
                    self.utf8.reset()
                    shift = resume
                    piece = data[resume:]
        self.fed = len(data) - shift
        if final:
            self.reset()
        return "".join(text)


def _has_lone_surrogates(text):
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        return True
    return False



class _Encoding:
    """Encoding of one stream: Python's UTF-8, then the engine from UTF-8.

    Each call is a whole conversion of its text (which holds whole
    characters), so that a stateful target such as ISO-2022-JP is back in
    its initial state at the end of every piece written; a byte-order mark
    is written once, at the start of the stream."""

    def __init__(self, encoding, target, errors, by_character=False):
        self.encoding = encoding
        self.target = target
        self.errors = errors
        # by_character: every handler, the engine's own too, called by Python
        # at each fault, with the character of the text that it stands for.
        native = errors in _NATIVE and not by_character
        self.handler = None if native else codecs.lookup_error(errors)
        self.converter = qlcs.Converter(_UTF8, target, errors if native else "strict")
        self.lone_surrogates = None

    def reset(self):
        self.converter.reset()

    def continue_stream(self):
        """Goes on after text written before (appending to a file): no
        byte-order mark at the start. A conversion of one letter writes the
        mark where one is due, and its output is dropped."""
        self.converter.reset()
        try:
            self.converter.feed(b"a", last=True)
        except qlcs.ConversionError:
            pass
        self.converter.next_input()

    def encode(self, text):
        if self.handler is None and self.errors != "strict" and _has_lone_surrogates(text):
            # The engine would see the three bytes of a lone surrogate's
            # UTF-8 form and replace each: Python's own handler replaces or
            # drops the one character.
            if self.lone_surrogates is None:
                self.lone_surrogates = _Encoding(self.encoding, self.target, self.errors, by_character=True)
            return self.lone_surrogates.encode(text)
        written = []
        start = 0  # the character of `text` that the current conversion began at
        while True:
            utf8 = text[start:].encode("utf-8", "surrogatepass")
            try:
                written.append(self.converter.feed(utf8, last=True))
                self.converter.next_input()
                break
            except qlcs.ConversionError as fault:
                written.append(fault.output)
                self.converter.next_input()
                place = start + len(utf8[:fault.offset].decode("utf-8", "surrogatepass"))
                error = _fault_error(qlcs.EncodeFault, self.encoding, text, place, place + 1, fault)
                if self.handler is None:
                    raise error from None
                replacement, resume = self.handler(error)
                if resume < 0:
                    resume += len(text)
                if isinstance(replacement, str):
                    # Encoded strictly, as Python's own codecs encode it.
                    replacement = _Encoding(self.encoding, self.target, "strict").encode(replacement)
                written.append(bytes(replacement))
                start = resume
        return b"".join(written)


class Codec(codecs.Codec):
    name = None
    charset = None

    # The engine's own handlers go through the converters that qlcs.convert
    # keeps, so that short strings do not open one each time.
    def encode(self, text, errors="strict"):
        if errors not in _NATIVE or (errors != "strict" and _has_lone_surrogates(text)):
            return _Encoding(self.name, self.charset, errors, by_character=True).encode(text), len(text)
        utf8 = text.encode("utf-8", "surrogatepass")
        try:
            return qlcs._cached(_UTF8, self.charset, errors).convert(utf8), len(text)
        except qlcs.ConversionError as fault:
            place = len(utf8[:fault.offset].decode("utf-8", "surrogatepass"))
            raise _fault_error(qlcs.EncodeFault, self.name, text, place, place + 1, fault) from None

    def decode(self, data, errors="strict"):
        data = bytes(data)
        if errors not in _NATIVE:
            return _Decoding(self.name, self.charset, errors).decode(data, True), len(data)
        replacement = _REPLACEMENT_CHARACTER if errors == "replace" else None
        try:
            return qlcs._cached(self.charset, _UTF8, errors, replacement).convert(data).decode("utf-8"), len(data)
        except qlcs.ConversionError as fault:
            raise _fault_error(qlcs.DecodeFault, self.name, data, fault.offset, fault.offset + len(fault.bytes),
                               fault) from None


class IncrementalEncoder(codecs.IncrementalEncoder):
    name = None
    charset = None

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._encoding = _Encoding(self.name, self.charset, errors)

    def encode(self, text, final=False):
        return self._encoding.encode(text)

    def reset(self):
        self._encoding.reset()

    def setstate(self, state):
        # io.TextIOWrapper sets 0 when it opens a file to append to it, or
        # seeks away from its start: the text goes on without a mark.
        if state == 0:
            self._encoding.continue_stream()


class IncrementalDecoder(codecs.IncrementalDecoder):
    name = None
    charset = None
    single_byte = False

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._decoding = _Decoding(self.name, self.charset, errors)

    def decode(self, data, final=False):
        return self._decoding.decode(data, final)

    def reset(self):
        self._decoding.reset()

    # The engine may hold the first bytes of a character cut between two
    # pieces (or a shift state) and cannot hand them back, so the decoder
    # cannot say where in the bytes it stands. io.TextIOWrapper works out
    # tell() from this state; rather than a place inside a character, from
    # which seek() would go on reading the wrong text, the state carries the
    # flag 1, which setstate() refuses: tell() fails with one clear line.
    # Sets of one byte per character hold nothing: their places are exact.
    def getstate(self):
        return (b"", 0 if self.single_byte else 1)

    def setstate(self, state):
        if state[1]:
            raise io.UnsupportedOperation(
                "%s: a text file read through this codec cannot tell its place; seek(0) "
                "goes back to the start" % self.name)
        self.reset()


def _search(normalized):
    # Python hands search functions the name lower-cased, with runs of
    # punctuation (":" and "-" among them) turned into "_".
    for prefix in ("qlcs:", "qlcs_"):
        if normalized.startswith(prefix):
            break
    else:
        return None
    # Without the engine library no "qlcs:" name can be looked up: that
    # error (qlcs.LibraryNotFound, an OSError) is the one the caller sees.
    canonical = qlcs.resolve(normalized[len(prefix):])
    if canonical is None:
        return None
    name = PREFIX + canonical
    widths = [c.max_bytes for c in qlcs.charsets() if c.canonical == canonical]
    members = {"name": name, "charset": canonical, "single_byte": bool(widths) and max(widths) == 1}
    codec = type("Codec", (Codec,), members)()
    # No stream reader or writer: open() and io.TextIOWrapper use the
    # incremental coders, which keep a character cut between two reads.
    return codecs.CodecInfo(name=name, encode=codec.encode, decode=codec.decode,
                            incrementalencoder=type("IncrementalEncoder", (IncrementalEncoder,), members),
                            incrementaldecoder=type("IncrementalDecoder", (IncrementalDecoder,), members))


codecs.register(_search)
