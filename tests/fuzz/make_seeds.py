#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the test fixtures:
the listing files of tests/data/listings (each behind the byte that selects
its host type) and the string literals of the tests that exercise each
parser. Usage: make_seeds.py SOURCE_DIR OUTPUT_DIR"""
import hashlib
import os
import re
import sys

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"', "'": "'", "a": "\a"}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                digits = re.match(r"[0-9a-fA-F]{1,2}", text[i + 2:])
                if digits:
                    out.append(chr(int(digits.group(0), 16)))
                    i += 2 + len(digits.group(0))
                    continue
            out.append(ESCAPES.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out).encode("latin-1", "replace")


def literals(source, *paths):
    found = []
    for path in paths:
        with open(os.path.join(source, path), encoding="latin-1") as f:
            found += [unescape(m.group(1)) for m in LITERAL.finditer(f.read())]
    return [value for value in found if value]


def write(output, target, seeds):
    folder = os.path.join(output, target)
    os.makedirs(folder, exist_ok=True)
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(seed)
    return len(set(seeds))


def listing_seeds(source):
    seeds = []
    root = os.path.join(source, "tests/data/listings")
    for folder in sorted(os.listdir(root)):
        for name in sorted(os.listdir(os.path.join(root, folder))):
            with open(os.path.join(root, folder, name), "rb") as f:
                text = f.read()
            host_type, vlink, longdir = 6010, 1, 1
            for line in text.split(b"\n"):
                if line.startswith(b"@type "):
                    host_type = int(line.split()[1])
                elif line.startswith(b"@vlink "):
                    vlink = int(line.split()[1])
                elif line.startswith(b"@longdir "):
                    longdir = int(line.split()[1])
            listing = text.split(b"== listing\n", 1)[-1].split(b"== entries\n", 1)[0]
            selector = host_type - 6000 if 6000 <= host_type <= 6040 else 10
            for sort in (1, 3):
                switches = (1 if vlink else 0) | (2 if longdir else 0) | (sort << 3)
                seeds.append(bytes([selector, switches]) + listing)
    return seeds


def main():
    source, output = sys.argv[1], sys.argv[2]
    counts = {}
    counts["listing_parser_fuzzer"] = write(output, "listing_parser_fuzzer", listing_seeds(source))

    replies = [v for v in literals(source, "tests/unit/engine/command_engine_test.cpp",
                                   "tests/protocol/host_detection_test.cpp",
                                   "tests/unit/engine/host_detection_tables_test.cpp",
                                   "tests/protocol/logon_test.cpp")
               if re.match(rb"\d\d", v)]
    streams = [b"\1" + v + (b"" if v.endswith(b"\n") else b"\r\n") for v in replies]
    streams += [b"\0" + v for v in replies]
    streams.append(b"\1" + b"".join(v.rstrip(b"\r\n") + b"\r\n" for v in replies[:40]))
    counts["reply_reader_fuzzer"] = write(output, "reply_reader_fuzzer", streams)

    passive = [v for v in literals(source, "tests/unit/engine/passive_reply_test.cpp",
                                   "tests/unit/engine/transfer_progress_test.cpp",
                                   "tests/protocol/data_connection_test.cpp",
                                   "tests/protocol/file_transfer_faults_test.cpp")
               if v[:1] in (b"1", b"2")]
    counts["passive_reply_fuzzer"] = write(output, "passive_reply_fuzzer", passive)

    ini = [v + b"\0_config_\0HOST" for v in literals(source, "tests/unit/platform/ini_test.cpp",
                                                   "tests/unit/config/config_file_test.cpp",
                                                   "tests/unit/config/session_profile_test.cpp")
           if b"=" in v or b"[" in v]
    with open(os.path.join(source, "demo/KORVAL.INI"), "rb") as f:
        ini.append(f.read() + b"\0demo\0PWD")
    counts["ini_reader_fuzzer"] = write(output, "ini_reader_fuzzer", ini)

    command_lines = literals(source, "tests/unit/config/batch_arguments_test.cpp",
                             "tests/integration/batch_program_test.cpp")
    command_lines += [b"-i KORVAL.INI -p demo -u anna -w secret -quiet host:/pub/a.txt local:a.txt",
                      b"-ascii -s ftp://anna:se%40cret@127.0.0.1:2121/a.txt -d local:b.txt"]
    counts["command_line_fuzzer"] = write(output, "command_line_fuzzer", command_lines)

    names = literals(source, "tests/unit/engine/destination_naming_test.cpp")
    table = b"TXT=DOC\nfinal=final\nLIS=lst\n"
    counts["destination_naming_fuzzer"] = write(
        output, "destination_naming_fuzzer",
        [bytes([i % 32]) + name.replace(b"\0", b"") + b"\0" + table for i, name in enumerate(names)])
    print(" ".join("%s:%d" % item for item in sorted(counts.items())))


if __name__ == "__main__":
    main()
