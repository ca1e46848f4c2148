#!/usr/bin/env python3
"""Writes the seed corpora of the wire, record and link finder fuzz targets from the tests' own
fixtures: the hex byte strings of the frame, codec and record tests, and the texts of the link
finder's and the application's link tests.

Usage: text_seeds.py SOURCE_DIR GENERATED_DIR CORPUS_DIR; writes CORPUS_DIR/<target>/<sha1 of the
seed>. GENERATED_DIR holds the record listings the build generates (the order in which the record
fuzz target's first byte picks a record).
"""

import hashlib
import pathlib
import re
import sys

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# A run of string literals that C++ joins into one, comments between them allowed.
JOINED = re.compile(r'"(?:[^"\\\n]|\\.)*"(?:\s*(?://[^\n]*\n)?\s*"(?:[^"\\\n]|\\.)*")*')
HEX = re.compile(r"^[0-9a-fA-F\s]+$")
DECODED_RECORD = re.compile(r"(\w+)::fromBytes\(\s*hex\(\s*(" + JOINED.pattern + r")\s*\)")
RECORD_LIST = re.compile(r'#include "shared/proto/messages/(\w+)_records\.inc"')


def c_string(literal_run):
    """The bytes of a run of joined C++ string literals (UTF-8 source, simple escapes)."""
    out = bytearray()
    for body in LITERAL.findall(literal_run):
        i = 0
        raw = body.encode("utf-8")
        while i < len(raw):
            if raw[i] == 0x5C and i + 1 < len(raw):  # backslash
                nxt = chr(raw[i + 1])
                if nxt == "x":
                    j = i + 2
                    while j < len(raw) and chr(raw[j]) in "0123456789abcdefABCDEF":
                        j += 1
                    out.append(int(raw[i + 2 : j], 16) & 0xFF)
                    i = j
                    continue
                if nxt == "u" and i + 6 <= len(raw):
                    out += chr(int(raw[i + 2 : i + 6], 16)).encode("utf-8", "surrogatepass")
                    i += 6
                    continue
                out += {"n": b"\n", "t": b"\t", "r": b"\r", "0": b"\0"}.get(nxt, nxt.encode())
                i += 2
            else:
                out.append(raw[i])
                i += 1
    return bytes(out)


def hex_bytes(literal_run):
    text = c_string(literal_run).decode("latin-1")
    if not HEX.match(text):
        return None
    digits = "".join(text.split())
    if len(digits) < 2 or len(digits) % 2:
        return None
    return bytes.fromhex(digits)


def write(folder, seed):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)


def record_names(source, generated):
    """The record names in the order records_fuzz picks them by its first byte."""
    fuzz_source = (source / "fuzz/shared/records_fuzz.cpp").read_text()
    names = []
    for stem in RECORD_LIST.findall(fuzz_source):
        listing = generated / f"shared/proto/messages/{stem}_records.inc"
        names += re.findall(r"TOVIK_RECORD\((\w+)\)", listing.read_text())
    return names


def main():
    source, generated, corpus = (pathlib.Path(arg) for arg in sys.argv[1:4])
    tests = source / "tests"

    wire = corpus / "wire_fuzz"
    for path in sorted((tests / "shared").rglob("*.cpp")):
        for run in JOINED.findall(path.read_text()):
            seed = hex_bytes(run)
            if seed:
                # The first byte picks the chunk size; the frame cutter reads from the second.
                write(wire, seed)
                write(wire, b"\x07" + seed)

    names = record_names(source, generated)
    index = {name: i for i, name in enumerate(names)}
    records = corpus / "records_fuzz"
    for path in sorted((tests / "shared/proto").rglob("*.cpp")):
        for name, run in DECODED_RECORD.findall(path.read_text()):
            seed = hex_bytes(run)
            if seed is not None and name in index:
                write(records, bytes([index[name]]) + seed)
    # Every record at least once, empty.
    for i in range(len(names)):
        write(records, bytes([i]))

    links = corpus / "link_detector_fuzz"
    for path in [tests / "native/vexo/link_detector_test.cpp",
                 tests / "app/models/custom_scheme_links_test.cpp",
                 tests / "app/models/x_url_test.cpp"]:
        for run in JOINED.findall(path.read_text()):
            text = c_string(run).decode("utf-8", errors="replace")
            if text:
                # The target reads UTF-16 code units, little-endian.
                write(links, text.encode("utf-16-le"))


if __name__ == "__main__":
    main()
