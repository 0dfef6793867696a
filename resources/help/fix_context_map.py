#!/usr/bin/env python3
"""Makes the context map of a .chm compiled by chmcmd usable by HTML Help.

    fix_context_map.py PROJECT.hhp FILE.chm

HTML Help resolves a context number through the file #IVB: pairs of a context
number and an offset into #STRINGS, where the topic's file name stands. chmcmd
(Free Pascal 3.2) stores there the absolute path of the topic on the build
machine, "/build/dir/task-editor.htm", which HTML Help reads as a path inside
the .chm and does not find. The string ends with the right name, so the fix is
a new #IVB whose offsets point past the project folder's path, at
"task-editor.htm".

Both #IVB and #STRINGS sit in the LZX-compressed section. #STRINGS stays as it
is: the offsets of chmcmd's strings follow from the project (chmcmd adds the
topic paths first, in [FILES] order, before any other string). The new #IVB is
appended to the uncompressed section 0 and its directory entry is pointed
there; the old copy stays in the compressed section, unused. The test of the
help file reads the result back through Windows' own .chm reader.

PROJECT.hhp must be given by the same absolute path that chmcmd was given:
chmcmd builds the stored paths from it.
"""

import os
import struct
import sys


class ChmError(Exception):
    pass


def hhp_sections(path):
    """The sections of a project file: name (upper case) -> list of lines."""
    sections = {}
    current = None
    with open(path, encoding="latin-1") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1].strip().upper(), [])
            elif current is not None:
                current.append(line)
    return sections


def mapped_topics(project):
    """(context number, file) pairs in the order chmcmd writes them to #IVB:
    the order of [FILES], for files that [ALIAS] names and [MAP] numbers."""
    sections = hhp_sections(project)
    files = [line.replace("\\", "/") for line in sections.get("FILES", [])]
    names = {}  # file (upper case) -> context name; the last alias wins
    for line in sections.get("ALIAS", []):
        key, sep, value = line.partition("=")
        if sep:
            names[value.strip().upper()] = key.strip()
    numbers = {}  # context name (upper case) -> number
    for line in sections.get("MAP", []):
        parts = line.split()
        if len(parts) == 3 and parts[0].upper() == "#DEFINE":
            numbers[parts[1].upper()] = int(parts[2], 0)
    topics = []
    for name in files:
        context = numbers.get(names.get(name.upper(), "").upper(), 0)
        if context != 0:
            topics.append((context, name))
    return topics


def strings_offsets(texts):
    """Where chmcmd's writer puts each text (bytes) in #STRINGS: after a leading NUL,
    one after the other, NUL-terminated, a repeated text only once, and a text
    that would cross a 4096-byte block starting the next block (its test as
    written, so that the offsets agree with what it really wrote)."""
    offsets = {}
    position = 1
    for text in texts:
        if text in offsets:
            continue
        size = len(text)
        next_block = (position & 0xF000) + 0x1000
        if size + 1 > next_block:
            position = next_block
        offsets[text] = position
        position += size + 1
    return offsets


def read_encint(data, pos):
    value = 0
    while True:
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, pos


def encint(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


class Chm:
    """The parts of an ITSF file that the fix touches."""

    PMGL_HEADER = 20
    QUICKREF_EVERY = 5  # 1 + 2**density, density 2 as chmcmd writes it

    def __init__(self, data):
        self.data = bytearray(data)
        if self.data[:4] != b"ITSF" or struct.unpack_from("<I", self.data, 4)[0] != 3:
            raise ChmError("not an ITSF version 3 file")
        self.header0 = struct.unpack_from("<Q", self.data, 0x38)[0]
        self.directory = struct.unpack_from("<Q", self.data, 0x48)[0]
        self.content = struct.unpack_from("<Q", self.data, 0x58)[0]
        itsp = self.directory
        if self.data[itsp:itsp + 4] != b"ITSP":
            raise ChmError("no ITSP directory header")
        header_size, = struct.unpack_from("<I", self.data, itsp + 8)
        self.chunk_size, = struct.unpack_from("<I", self.data, itsp + 0x10)
        self.first_pmgl, = struct.unpack_from("<i", self.data, itsp + 0x20)
        self.chunks = itsp + header_size
        file_size = struct.unpack_from("<Q", self.data, self.header0 + 8)[0]
        if file_size != len(self.data):
            raise ChmError("the file size in the header (%d) is not the file's (%d)" % (file_size, len(self.data)))

    def chunk_at(self, index):
        return self.chunks + index * self.chunk_size

    def entries(self, index):
        """The entries of one PMGL chunk: [name, section, offset, length]."""
        start = self.chunk_at(index)
        if self.data[start:start + 4] != b"PMGL":
            raise ChmError("chunk %d is not a PMGL chunk" % index)
        free, = struct.unpack_from("<I", self.data, start + 4)
        pos, end = start + self.PMGL_HEADER, start + self.chunk_size - free
        result = []
        while pos < end:
            length, pos = read_encint(self.data, pos)
            name = bytes(self.data[pos:pos + length]).decode("utf-8")
            pos += length
            section, pos = read_encint(self.data, pos)
            offset, pos = read_encint(self.data, pos)
            size, pos = read_encint(self.data, pos)
            result.append([name, section, offset, size])
        return result

    def find(self, wanted):
        """(chunk index, entries, position) of the entry named `wanted`."""
        index = self.first_pmgl
        while index >= 0:
            entries = self.entries(index)
            for position, entry in enumerate(entries):
                if entry[0] == wanted:
                    return index, entries, position
            index, = struct.unpack_from("<i", self.data, self.chunk_at(index) + 16)
        raise ChmError("the file has no entry " + wanted)

    def rewrite_chunk(self, index, entries):
        """Writes the entries back as chmcmd lays out a PMGL chunk: entries
        after the header, a quick-reference offset for every fifth entry and
        the entry count at the chunk's end, free space in between."""
        start = self.chunk_at(index)
        body = bytearray()
        quickrefs = []
        for number, (name, section, offset, size) in enumerate(entries, 1):
            encoded = name.encode("utf-8")
            entry = encint(len(encoded)) + encoded + encint(section) + encint(offset) + encint(size)
            if number % self.QUICKREF_EVERY == 0:
                quickrefs.append(len(body))
            body += entry
        used = self.PMGL_HEADER + len(body)
        if used + 2 * (len(quickrefs) + 1) > self.chunk_size:
            raise ChmError("the directory chunk has no room for the new entry")
        chunk = bytearray(self.chunk_size)
        chunk[:self.PMGL_HEADER] = self.data[start:start + self.PMGL_HEADER]
        struct.pack_into("<I", chunk, 4, self.chunk_size - used)
        chunk[self.PMGL_HEADER:used] = body
        for number, value in enumerate(quickrefs, 1):
            struct.pack_into("<H", chunk, self.chunk_size - 2 - 2 * number, value)
        struct.pack_into("<H", chunk, self.chunk_size - 2, len(entries))
        self.data[start:start + self.chunk_size] = chunk

    def replace_with_uncompressed(self, name, payload):
        """Points the entry `name` at `payload`, appended to section 0."""
        index, entries, position = self.find(name)
        entries[position][1:] = [0, len(self.data) - self.content, len(payload)]
        self.rewrite_chunk(index, entries)
        self.data += payload
        struct.pack_into("<Q", self.data, self.header0 + 8, len(self.data))


def fix(project, chm_path):
    project = os.path.abspath(project)
    # The paths as chmcmd stored them: the folder's bytes, the names' bytes
    # as the project file holds them (read as Latin-1, which keeps each byte).
    base = os.fsencode(os.path.dirname(project)) + b"/"
    topics = mapped_topics(project)
    if not topics:
        raise ChmError(project + " maps no context")
    paths = {name: base + name.encode("latin-1") for _, name in topics}
    offsets = strings_offsets(paths[name] for _, name in topics)
    with open(chm_path, "rb") as f:
        chm = Chm(f.read())
    _, entries, position = chm.find("/#IVB")
    if entries[position][3] != 4 + 8 * len(topics):
        raise ChmError("chmcmd wrote %d bytes of #IVB for %d contexts" % (entries[position][3], len(topics)))
    for _, name in topics:
        chm.find("/" + name)  # the topic itself must be there
    ivb = struct.pack("<I", 8 * len(topics))
    for context, name in topics:
        ivb += struct.pack("<II", context, offsets[paths[name]] + len(base))
    chm.replace_with_uncompressed("/#IVB", ivb)
    with open(chm_path, "wb") as f:
        f.write(chm.data)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        fix(argv[1], argv[2])
    except (ChmError, OSError, ValueError) as e:
        sys.stderr.write("fix_context_map: %s: %s\n" % (argv[2], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
