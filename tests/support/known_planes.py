"""The known answers of known_planes.h, read from that header, so that the
Python tests check the same bits as the C and C++ ones without a copy.

Each `static const double NAME[N] = {...};` becomes a tuple of numbers (hex
floats decoded exactly, integer literals as ints), each `static const char NAME[] = "...";` a str."""

import os
import re
import struct

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "known_planes.h")


def _number(token):
    """An int for an integer literal (the tests hand those to the binding as
    Python ints), else the float the literal names."""
    token = token.strip()
    if re.fullmatch(r"-?\d+", token):
        return int(token)
    if "0x" in token.lower():
        return float.fromhex(token)
    return float(token)


def read(path=HEADER):
    """{name: tuple of floats or str} of the header's constants."""
    with open(path) as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    constants = {}
    for name, body in re.findall(r"static const double (\w+)\[\d*\]\s*=\s*\{([^}]*)\};", text):
        constants[name] = tuple(_number(v) for v in body.split(","))
    for name, body in re.findall(r'static const char (\w+)\[\]\s*=\s*"((?:[^"\\]|\\.)*)";', text):
        constants[name] = body.encode().decode("unicode_escape")
    return constants


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def triples(flat):
    return [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]


_KNOWN = read()

# The first example: four points without weights, and its plane's bits.
FIRST_EXAMPLE_POINTS = triples(_KNOWN["kFirstExamplePoints"])
FIRST_EXAMPLE_PLANE = _KNOWN["kFirstExamplePlane"]
FIRST_EXAMPLE_BITS = tuple(bits(v) for v in FIRST_EXAMPLE_PLANE)
FIRST_EXAMPLE_TEXT = _KNOWN["kFirstExampleText"]
