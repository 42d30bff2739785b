#!/usr/bin/env python3
"""Trace and picture hashes of skarvel-sim over a fixed set of runs, to prove a change leaves every bit alone.

    golden.py SIM record FILE     writes one line a run: name, trace hash, hash of its shots, shot count
    golden.py SIM check FILE      runs the same set and names every run that differs; exit status 1 if any

The set: every scenario in tests/scenarios as it is, each again at all three resolutions with a picture after
every 10th frame, and sixteen-player matches on seeded random input at all three resolutions. Extra
environment (a forced portable drawing path, say) is passed through to the simulator."""
import hashlib, os, re, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "..", "tests", "scenarios")
SHOT_EVERY = 10


def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 8


def sixteen_players(seed, resolution, frames, clock_step):
    rnd = lcg(seed)
    lines = ["players 16", "clock_step %d" % clock_step, "resolution %d" % resolution]
    lines += ["seat %d %d P%d" % (i, i, i) for i in range(16)]
    bits = [0] * 16
    lengths = [0, 10, 16, 17, 20, 33, 50, 100, 140]
    for f in range(frames):
        for i in range(16):
            if next(rnd) % 6 == 0:
                bits[i] = next(rnd) % 128
        ms = lengths[next(rnd) % len(lengths)]
        space = " space" if next(rnd) % 40 == 0 else ""
        lines.append("frame %d %s%s" % (ms, " ".join(map(str, bits)), space))
        if (f + 1) % SHOT_EVERY == 0:
            lines.append("shot SHOT")
    return lines


def with_shots(lines, resolution):
    """The scenario at a resolution, its own shots dropped and one after every 10th frame."""
    out, frames = [], 0
    for line in lines:
        word = line.split("#")[0].split()
        if not word or word[0] in ("resolution", "shot"):
            continue
        if word[0] == "frame" and frames == 0:
            out.append("resolution %d" % resolution)
        out.append(line)
        if word[0] == "frame":
            frames += 1
            if frames % SHOT_EVERY == 0:
                out.append("shot SHOT")
    return out


def runs():
    for name in sorted(os.listdir(SCENARIOS)):
        if not name.endswith(".scn"):
            continue
        with open(os.path.join(SCENARIOS, name)) as f:
            lines = f.read().splitlines()
        yield name, lines
        for r in range(3):
            yield "%s/r%d/every%d" % (name, r, SHOT_EVERY), with_shots(lines, r)
    for r in range(3):
        yield "sixteen/r%d/seed7" % r, sixteen_players(7, r, 900, 10)
        yield "sixteen/r%d/seed11/clock400" % r, sixteen_players(11, r, 900, 400)


def run_one(sim, lines, tmp):
    """Each shot line gets its own file name; returns the trace hash, the shots' hash and their count."""
    shots, text = [], []
    for line in lines:
        word = line.split("#")[0].split()
        if word and word[0] == "shot":
            path = os.path.join(tmp, "shot%05d.bmp" % len(shots))
            shots.append(path)
            line = "shot " + path
        text.append(line)
    scn = os.path.join(tmp, "run.scn")
    with open(scn, "w") as f:
        f.write("\n".join(text) + "\n")
    out = subprocess.run([sim, scn], capture_output=True, check=True, cwd=os.path.dirname(sim)).stdout
    pictures = hashlib.sha256()
    for path in shots:
        with open(path, "rb") as f:
            pictures.update(hashlib.sha256(f.read()).digest())
        os.unlink(path)
    return hashlib.sha256(out).hexdigest(), pictures.hexdigest(), len(shots)


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("record", "check"):
        sys.stderr.write(__doc__)
        return 2
    sim, mode, path = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, lines in runs():
            trace, pictures, count = run_one(sim, lines, tmp)
            results.append("%s %s %s %d" % (name, trace, pictures, count))
    if mode == "record":
        with open(path, "w") as f:
            f.write("\n".join(results) + "\n")
        print("recorded %d runs" % len(results))
        return 0
    with open(path) as f:
        expected = f.read().splitlines()
    bad = [e.split()[0] for e, got in zip(expected, results) if e != got]
    if len(expected) != len(results):
        bad.append("(run count %d, expected %d)" % (len(results), len(expected)))
    for name in bad:
        print("DIFFERS: " + name)
    print("%d runs, %d differ" % (len(results), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
