#!/usr/bin/env python3
"""Writes demo.mid: sixteen bars at 120 beats per minute on channel 1, four bars for each sound of the
example bank: pad chords, the same chords through the arpeggio patch, a bass line, a lead melody.
Each section starts with a program change; the bank is selected once at the start."""
import os
import struct

PPQN = 480
BAR = 4 * PPQN
CHORDS = [[57, 60, 64, 69], [53, 57, 60, 65], [48, 55, 60, 64], [50, 55, 59, 62]]  # Am F C G
BASS_ROOTS = [45, 41, 36, 43]
LEAD = [  # (beat offset in the section, length in beats, note)
    (0, 1.5, 69), (1.5, 0.5, 72), (2, 1, 74), (3, 1, 76),
    (4, 2, 79), (6, 1, 76), (7, 1, 74),
    (8, 1.5, 72), (9.5, 0.5, 74), (10, 1, 72), (11, 1, 69),
    (12, 3, 67), (15, 1, 69),
]
PAD, BASS, LEAD_SOUND, ARP = 0, 1, 2, 3


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def main():
    events = []  # (tick, order, bytes): note-offs sort before note-ons at the same tick

    def note(start, length, key, velocity=96):
        events.append((start, 1, bytes([0x90, key, velocity])))
        events.append((start + length, 0, bytes([0x80, key, 0])))

    def program(tick, number):
        events.append((tick, 0, bytes([0xC0, number])))

    events.append((0, 0, bytes([0xB0, 0, 0])))
    events.append((0, 0, bytes([0xB0, 32, 0])))
    gap = PPQN // 8  # each chord lets go just before the next
    for section, sound in enumerate([PAD, ARP]):
        start = section * 4 * BAR
        program(start, sound)
        for i, chord in enumerate(CHORDS):
            # The last chord lets go early, so its release has died down before the next sound comes in.
            length = BAR - gap if i < len(CHORDS) - 1 else BAR // 2
            for key in chord:
                note(start + i * BAR, length, key, 80)
    start = 8 * BAR
    program(start, BASS)
    for i, root in enumerate(BASS_ROOTS):
        for step, shift in enumerate([0, 0, 12, 0, 0, 12, 0, 7]):
            note(start + i * BAR + step * PPQN // 2, PPQN // 2 - gap, root + shift, 100)
    start = 12 * BAR
    program(start, LEAD_SOUND)
    for beat, length, key in LEAD:
        note(start + int(beat * PPQN), int(length * PPQN) - gap, key, 100)

    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    track += varlen(0) + bytes([0xFF, 0x51, 3]) + (500000).to_bytes(3, "big")  # 120 bpm
    track += varlen(0) + bytes([0xFF, 0x58, 4, 4, 2, 24, 8])  # 4/4
    last = 0
    for tick, _, data in events:
        track += varlen(tick - last) + data
        last = tick
    track += varlen(16 * BAR - last) + bytes([0xFF, 0x2F, 0])
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQN) + b"MTrk" + struct.pack(">I", len(track)) + track
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.mid")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
