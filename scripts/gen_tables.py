#!/usr/bin/env python3
"""Writes engine/Tables.cpp, the constant tables of Position.

Run from the repository root: python3 scripts/gen_tables.py > engine/Tables.cpp
Square index s = (8 - rank) * 8 + file, so a8 = 0 and h1 = 63; "north" is toward rank 8.
"""

MASK = (1 << 64) - 1
DEBRUIJN = 0x07EDD5E59A4E28C2


def sq(f, r):
    """Square index of file 0..7 and rank 1..8."""
    return (8 - r) * 8 + f


def coords(s):
    return s % 8, 8 - s // 8


def bit(s):
    return 1 << s


def name(s):
    f, r = coords(s)
    return "abcdefgh"[f] + str(r)


def parse(n):
    return sq("abcdefgh".index(n[0]), int(n[1]))


def pawn_table(df, dr, zero_ranks, only_rank=None):
    out = []
    for s in range(64):
        f, r = coords(s)
        t = 0
        if r not in zero_ranks and (only_rank is None or r == only_rank):
            nf, nr = f + df, r + dr
            if 0 <= nf < 8 and 1 <= nr <= 8:
                t = bit(sq(nf, nr))
        out.append(t)
    return out


def pawn_attacks():
    table = []
    for c in (0, 1):
        row = []
        ahead = 1 if c == 0 else -1
        for s in range(64):
            f, r = coords(s)
            m = 0
            if not ((c == 0 and r >= 7) or (c == 1 and r <= 2)):
                for df in (-1, 1):
                    nf, nr = f + df, r + ahead
                    if 0 <= nf < 8 and 1 <= nr <= 8:
                        m |= bit(sq(nf, nr))
            row.append(m)
        table.append(row)
    return table


def runs(per_square):
    """Flattens per-square target lists into (list, FROM, TO)."""
    flat, lo, hi = [], [], []
    for s in range(64):
        lo.append(len(flat))
        flat.extend(bit(t) for t in per_square[s])
        hi.append(len(flat))
    return flat, lo, hi


def ray(df, dr):
    out = []
    for s in range(64):
        f, r = coords(s)
        targets = []
        f, r = f + df, r + dr
        while 0 <= f < 8 and 1 <= r <= 8:
            targets.append(sq(f, r))
            f, r = f + df, r + dr
        out.append(targets)
    return out


def steps(order, special):
    out = []
    for s in range(64):
        if name(s) in special:
            out.append([parse(n) for n in special[name(s)]])
            continue
        f, r = coords(s)
        out.append([sq(f + df, r + dr) for df, dr in order if 0 <= f + df < 8 and 1 <= r + dr <= 8])
    return out


KNIGHT_ORDER = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
KNIGHT_SPECIAL = {
    "b6": ["a8", "c8", "d7", "d5", "c4", "a4"],
    "b1": ["a3", "c3", "d2"],
    "g1": ["h3", "f3", "e2"],
    "h1": ["g3", "f2"],
    "h2": ["g4", "f3", "f1"],
}
KING_ORDER = [(1, 1), (1, 0), (1, -1), (0, -1), (-1, -1), (-1, 0), (-1, 1), (0, 1)]


def king_special():
    # On h1 to h7 the north step comes first, then the usual order.
    special = {}
    for r in range(1, 8):
        s = sq(7, r)
        f = 7
        first = [(0, 1)]
        rest = [d for d in KING_ORDER if d != (0, 1)]
        special[name(s)] = [name(sq(f + df, r + dr)) for df, dr in first + rest
                            if 0 <= f + df < 8 and 1 <= r + dr <= 8]
    return special


def fmt_u64(values, indent="    "):
    lines = []
    for i in range(0, len(values), 4):
        lines.append(indent + ", ".join("0x%016XULL" % v for v in values[i:i + 4]) + ",")
    return "\n".join(lines)


def fmt_int(values, indent="    "):
    lines = []
    for i in range(0, len(values), 16):
        lines.append(indent + ", ".join("%d" % v for v in values[i:i + 16]) + ",")
    return "\n".join(lines)


def u64_array(decl, values):
    return "const u64 Position::%s = {\n%s\n};\n" % (decl, fmt_u64(values))


def int_array(decl, values):
    return "const int Position::%s = {\n%s\n};\n" % (decl, fmt_int(values))


def main():
    out = []
    out.append("// Constant tables of Position: single bits, bit scan, pawn, ray, knight and king targets.\n"
               "// Written by scripts/gen_tables.py; edit the script, not this file.\n"
               '#include "engine/Position.h"\n')
    out.append(u64_array("BIN[64]", [bit(s) for s in range(64)]))
    index64 = [0] * 64
    for s in range(64):
        index64[((bit(s) * DEBRUIJN) & MASK) >> 58] = s
    out.append(int_array("index64[64]", index64))

    out.append(u64_array("TARGET_WHITE_V1[64]", pawn_table(0, 1, (1, 8))))
    out.append(u64_array("TARGET_WHITE_V2[64]", pawn_table(0, 2, (), only_rank=2)))
    out.append(u64_array("TARGET_WHITE_V3[64]", pawn_table(1, 1, (1, 8))))
    out.append(u64_array("TARGET_WHITE_V4[64]", pawn_table(-1, 1, (1, 8))))
    out.append(u64_array("TARGET_BLACK_V1[64]", pawn_table(0, -1, (1, 8))))
    out.append(u64_array("TARGET_BLACK_V2[64]", pawn_table(0, -2, (), only_rank=7)))
    out.append(u64_array("TARGET_BLACK_V3[64]", pawn_table(1, -1, (1, 8))))
    out.append(u64_array("TARGET_BLACK_V4[64]", pawn_table(-1, -1, (1, 8))))
    pa = pawn_attacks()
    out.append("const u64 Position::PAWN_ATTACKS[2][64] = {{\n%s\n}, {\n%s\n}};\n"
               % (fmt_u64(pa[0]), fmt_u64(pa[1])))

    directions = [("N", 0, 1, 224), ("E", 1, 0, 224), ("S", 0, -1, 224), ("W", -1, 0, 224),
                  ("NE", 1, 1, 140), ("SE", 1, -1, 140), ("SW", -1, -1, 140), ("NW", -1, 1, 140)]
    for d, df, dr, length in directions:
        flat, lo, hi = runs(ray(df, dr))
        assert len(flat) == length
        out.append(u64_array("TARGET_%sx[%d]" % (d, length), flat))
        out.append(int_array("TARGET_%sx_FROM[64]" % d, lo))
        out.append(int_array("TARGET_%sx_TO[64]" % d, hi))

    flat, lo, hi = runs(steps(KNIGHT_ORDER, KNIGHT_SPECIAL))
    assert len(flat) == 336
    out.append(u64_array("KN_TARGET3x[336]", flat))
    out.append(int_array("KN_TARGET3x_FROM[64]", lo))
    out.append(int_array("KN_TARGET3x_TO[64]", hi))

    flat, lo, hi = runs(steps(KING_ORDER, king_special()))
    assert len(flat) == 420
    out.append(u64_array("K_TARGET2x[420]", flat))
    out.append(int_array("K_TARGET2x_FROM[64]", lo))
    out.append(int_array("K_TARGET2x_TO[64]", hi))

    out.append("const u64 Position::promotionRow[2] = {0x00000000000000FFULL, 0xFF00000000000000ULL};\n")
    out.append("const u16 Position::castlingR1[2] = {12, 3};\n")
    print("\n".join(out), end="")


if __name__ == "__main__":
    main()
