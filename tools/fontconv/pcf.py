"""Minimal reader for X11 PCF bitmap fonts (optionally gzip-compressed).

Reads only what a fixed-cell console font needs: the font ascent/descent,
each glyph's metrics and bitmap, and the encoding table, and places every
glyph in a cell of the font's full height.
"""

import gzip
import struct

PCF_PROPERTIES = 1 << 0
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_ACCELERATORS = 1 << 1

PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MSB = 1 << 2
PCF_BIT_MSB = 1 << 3


class PcfError(Exception):
    pass


class _Table:
    """A PCF table: its format word decides the byte order of what follows."""

    def __init__(self, data, offset):
        self.data = data
        self.pos = offset
        (self.format,) = struct.unpack_from("<i", data, offset)
        self.pos += 4
        self.endian = ">" if self.format & PCF_BYTE_MSB else "<"

    def read(self, fmt):
        values = struct.unpack_from(self.endian + fmt, self.data, self.pos)
        self.pos += struct.calcsize(self.endian + fmt)
        return values


def _bit_reverse(byte):
    return int(f"{byte:08b}"[::-1], 2)


class PcfFont:
    """Glyphs of a PCF font, keyed by encoding (Unicode for iso10646 fonts).

    cell(code) gives the glyph as `height` rows of `width` pixels each, as
    integers whose most significant of `width` bits is the leftmost pixel.
    """

    def __init__(self, path):
        opener = gzip.open if str(path).endswith(".gz") else open
        with opener(path, "rb") as f:
            data = f.read()
        if data[:4] != b"\x01fcp":
            raise PcfError(f"{path}: not a PCF font")
        (count,) = struct.unpack_from("<i", data, 4)
        tables = {}
        for i in range(count):
            kind, _fmt, _size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
            tables[kind] = offset
        for needed in (PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS):
            if needed not in tables:
                raise PcfError(f"{path}: table {needed:#x} missing")

        accel = tables.get(PCF_BDF_ACCELERATORS, tables.get(PCF_ACCELERATORS))
        if accel is None:
            raise PcfError(f"{path}: no accelerator table")
        self._read_accelerators(data, accel)
        self.properties = (
            self._read_properties(data, tables[PCF_PROPERTIES]) if PCF_PROPERTIES in tables else {}
        )
        metrics = self._read_metrics(data, tables[PCF_METRICS])
        bitmaps = self._read_bitmaps(data, tables[PCF_BITMAPS], metrics)
        self._encoding = self._read_encodings(data, tables[PCF_BDF_ENCODINGS])
        self._metrics = metrics
        self._bitmaps = bitmaps
        self.height = self.ascent + self.descent
        widths = {m[2] for m in metrics}
        if len(widths) != 1:
            raise PcfError(f"{path}: not a fixed-width font")
        self.width = widths.pop()

    @staticmethod
    def _read_properties(data, offset):
        t = _Table(data, offset)
        (count,) = t.read("i")
        entries = [t.read("iBi") for _ in range(count)]
        t.pos += (4 - count % 4) % 4  # the entries are padded to a 4-byte boundary
        (size,) = t.read("i")
        strings = data[t.pos:t.pos + size]

        def string_at(pos):
            return strings[pos:strings.index(b"\0", pos)].decode("latin-1")

        return {
            string_at(name): string_at(value) if is_string else value
            for name, is_string, value in entries
        }

    def _read_accelerators(self, data, offset):
        t = _Table(data, offset)
        t.read("8B")  # flags: noOverlap, constantMetrics, ... padding
        self.ascent, self.descent, _overlap = t.read("iii")

    @staticmethod
    def _read_metrics(data, offset):
        t = _Table(data, offset)
        result = []
        if t.format & PCF_COMPRESSED_METRICS:
            (count,) = t.read("h")
            for _ in range(count):
                lsb, rsb, width, ascent, descent = (v - 0x80 for v in t.read("5B"))
                result.append((lsb, rsb, width, ascent, descent))
        else:
            (count,) = t.read("i")
            for _ in range(count):
                lsb, rsb, width, ascent, descent, _attr = t.read("6h")
                result.append((lsb, rsb, width, ascent, descent))
        return result

    @staticmethod
    def _read_bitmaps(data, offset, metrics):
        t = _Table(data, offset)
        (count,) = t.read("i")
        if count != len(metrics):
            raise PcfError("bitmap and metrics counts differ")
        offsets = t.read(f"{count}i")
        sizes = t.read("4i")
        pad = 1 << (t.format & 3)
        unit = 1 << ((t.format >> 4) & 3)
        raw = bytearray(data[t.pos:t.pos + sizes[t.format & 3]])
        if not t.format & PCF_BIT_MSB:
            raw = bytearray(_bit_reverse(b) for b in raw)
        if bool(t.format & PCF_BYTE_MSB) != bool(t.format & PCF_BIT_MSB) and unit > 1:
            for i in range(0, len(raw), unit):
                raw[i:i + unit] = raw[i:i + unit][::-1]
        glyphs = []
        for index, (lsb, rsb, _w, ascent, descent) in enumerate(metrics):
            ink_width = rsb - lsb
            stride = ((ink_width + 7) // 8 + pad - 1) // pad * pad
            rows = []
            for r in range(ascent + descent):
                start = offsets[index] + r * stride
                row = int.from_bytes(raw[start:start + stride], "big")
                # Keep only the ink_width leftmost bits of the padded row.
                rows.append(row >> (stride * 8 - ink_width) if ink_width else 0)
            glyphs.append(rows)
        return glyphs

    @staticmethod
    def _read_encodings(data, offset):
        t = _Table(data, offset)
        min2, max2, min1, max1, _default = t.read("5h")
        span = max2 - min2 + 1
        indices = t.read(f"{span * (max1 - min1 + 1)}H")
        encoding = {}
        for i, glyph in enumerate(indices):
            if glyph != 0xFFFF:
                encoding[(min1 + i // span) * 256 + min2 + i % span] = glyph
        return encoding

    def has(self, code):
        return code in self._encoding

    def cell(self, code):
        index = self._encoding.get(code)
        if index is None:
            raise KeyError(f"U+{code:04X} not in font")
        lsb, rsb, _w, ascent, _descent = self._metrics[index]
        ink_width = rsb - lsb
        rows = [0] * self.height
        top = self.ascent - ascent
        for r, bits in enumerate(self._bitmaps[index]):
            y = top + r
            if 0 <= y < self.height:
                shift = self.width - lsb - ink_width
                rows[y] = (bits << shift if shift >= 0 else bits >> -shift) & ((1 << self.width) - 1)
        return rows
