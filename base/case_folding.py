#!/usr/bin/env python3
"""Writes case_folding_table.inc: every character whose case folding differs from itself,
with the UTF-8 bytes it folds to (Unicode full case folding, statuses C and F, which is what
Python's str.casefold gives), in the order of the characters.

Run from anywhere: python3 base/case_folding.py. The table follows the Unicode version of
the Python that runs it, which the file's first line names.
"""
import os
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))


def c_bytes(text):
    return "".join(f"\\x{b:02X}" for b in text.encode("utf-8"))


def main():
    rows = []
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        folded = chr(cp).casefold()
        if folded != chr(cp):
            data = folded.encode("utf-8")
            assert 0 < len(data) <= 6 and b"\0" not in data
            rows.append(f'    {{0x{cp:04X}, "{c_bytes(folded)}"}},')
    with open(os.path.join(HERE, "case_folding_table.inc"), "w", encoding="ascii") as f:
        f.write(f"// Unicode {unicodedata.unidata_version} full case folding of the characters above U+007F "
                "that fold to other text.\n")
        f.write("// Written by base/case_folding.py; do not edit.\n")
        f.write("\n".join(rows))
        f.write("\n")


if __name__ == "__main__":
    main()
