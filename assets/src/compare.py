"""Compares rebuilt assets with the committed ones: models, maps and data byte for byte; sounds sample by
sample within one step of 16 bits (a sine rounded differently by another C library)."""
import os
import sys
import wave


def samples(path):
    with wave.open(path, "rb") as w:
        data = w.readframes(w.getnframes())
        return w.getnchannels(), w.getframerate(), [int.from_bytes(data[i:i + 2], "little", signed=True)
                                                    for i in range(0, len(data), 2)]


def main(committed, rebuilt):
    bad = 0
    checked = 0
    for folder in ("models", "maps", "sounds"):
        for name in sorted(os.listdir(os.path.join(rebuilt, folder))):
            new = os.path.join(rebuilt, folder, name)
            old = os.path.join(committed, folder, name)
            checked += 1
            if not os.path.exists(old):
                print("new file, not committed: %s/%s" % (folder, name))
                bad += 1
            elif name.endswith(".wav"):
                a, b = samples(old), samples(new)
                if a[:2] != b[:2] or len(a[2]) != len(b[2]):
                    print("differs in format or length: %s/%s" % (folder, name))
                    bad += 1
                else:
                    worst = max((abs(x - y) for x, y in zip(a[2], b[2])), default=0)
                    if worst > 1:
                        print("differs by %d steps: %s/%s" % (worst, folder, name))
                        bad += 1
            elif open(old, "rb").read() != open(new, "rb").read():
                print("differs: %s/%s" % (folder, name))
                bad += 1
    print("%d files rebuilt, %d differ" % (checked, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
