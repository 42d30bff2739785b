#!/usr/bin/env python3
"""Writes the scenarios whose inputs depend on the game's own course (chasing the puck, power-ups under
players). Run from anywhere: generate.py PATH/TO/skarvel-sim [NAME...]. The output is deterministic.

generate.py PATH/TO/skarvel-sim --random SEED [SEED...] writes random/SEED.scn for each seed: random players,
seats, frame lengths, keys and pictures, with power-ups placed under players and their takers swinging. The
same seed always gives the same file."""
import json, math, os, random, subprocess, sys, tempfile

SIM = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
REACH = 35
KIND_NAMES = ["baseball", "axe", "mirror", "gravity_left", "gravity_right", "network", "invisibility"]


def run(lines):
    with tempfile.NamedTemporaryFile("w", suffix=".scn", delete=False) as f:
        # Only the trace is wanted here: pictures would land in the working folder.
        f.write("\n".join(l for l in lines if not l.startswith("shot ")) + "\n")
        path = f.name
    out = subprocess.run([SIM, path], capture_output=True, text=True, check=True).stdout
    os.unlink(path)
    return [json.loads(l) for l in out.splitlines()]


def frame(ms, bits, space=False):
    return "frame %d %s%s" % (ms, " ".join(str(b) for b in bits), " space" if space else "")


def rand_next(state):
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return state, (state >> 16) & 0x7FFF


def spawn_after(state, skip):
    """The power-up placed when `skip` draws precede the spawner's three."""
    for _ in range(skip):
        state, _ = rand_next(state)
    state, a = rand_next(state)
    state, b = rand_next(state)
    state, c = rand_next(state)
    return a % 1048 + 500, b % 824 + 100, c % 7


def taker(x, y, players):
    margin = 1  # standing players still creep under gravity
    for n in range(len(players) - 1, -1, -1):
        px, py = players[n][0], players[n][1]
        if x - REACH + margin < px < x + REACH - margin and y - REACH + margin < py < y + REACH - margin:
            return n
    return -1


def place_under(lines, bits, kind, allowed, last):
    """Adds zero-length frames until the next spawn lands under one of `allowed` with `kind`, then the
    frames up to and including the spawn. `last` is the state after the lines so far."""
    # Run in 100 ms frames until the spawn falls into the next frame.
    for _ in range(50):
        if last["phase_timer"] == 0 and last["spawner_ms"] <= 100:
            break
        if last["phase_timer"] > 0:
            n = last["phase_timer"] // 100 + 1
        else:
            n = (last["spawner_ms"] - 1) // 100
        lines += [frame(100, bits)] * n
        last = run(lines)[-1]
    else:
        raise SystemExit("the spawner never came due")
    for k in range(20000):
        x, y, c = spawn_after(last["rand_state"], k + 1)
        if c == kind and taker(x, y, last["players"]) in allowed:
            break
    else:
        raise SystemExit("no placement found")
    lines += [frame(0, bits)] * k
    lines.append(frame(last["spawner_ms"], bits))
    last = run(lines)[-1]
    assert any(KIND_NAMES[kind].split("_")[0] in m or "gravity" in m for m in last["messages"]), last["messages"]
    return last


def write(name, header, lines):
    with open(os.path.join(HERE, name), "w") as f:
        f.write(header)
        f.write("\n".join(lines) + "\n")


def powerups():
    lines = ["players 6", "clock_step 0",
             "seat 0 0 Ada", "seat 1 2 Bo", "seat 2 4 Cy", "seat 3 12 Di", "seat 4 14 Ed", "seat 5 1 Rex"]
    bits = [0] * 6
    lines.append(frame(100, bits))
    last = run(lines)[-1]
    blue = {0, 1, 2, 3, 4}
    # Gravity last: it makes standing players creep; the network is taken by BLUE, netting the lone RED.
    for kind, allowed in [(0, {0, 1, 2, 3, 4, 5}), (1, {0, 1, 2, 3, 4, 5}), (2, {5}), (5, blue),
                          (6, {0, 1, 2, 3, 4, 5}), (3, {0, 1, 2, 3, 4, 5}), (4, {0, 1, 2, 3, 4, 5})]:
        last = place_under(lines, bits, kind, allowed, last)
    lines += [frame(100, bits)] * 5
    write("powerups.scn", "# Every kind of power-up spawns under a standing player and is taken at once.\n"
          "# Written by generate.py: the empty frames move the random generator to a placement under a player.\n",
          lines)


def blade(p):
    s, c = math.sin(p[4]), math.cos(p[4])
    return p[0] + (28 * s - 12 * c) * 1.28 + 3, p[1] - 35.84 * c - 15.36 * s + 3


def goal():
    lines = ["players 1", "clock_step 10", "seat 0 0 Ada"]
    for _ in range(46):
        lines.append(frame(100, [0]))
    last = run(lines)[-1]
    for _ in range(2000):
        if last["blue_goals"] > 0:
            break
        p, puck = last["players"][0], last["puck"]
        bits = 0
        if p[7] > 0:
            # Carry the puck to the middle of the goal's height, then face right and shoot.
            target = 515 - puck[1]
            if target > 20:
                bits = 2 | 8
            elif target < -20:
                bits = 2 | 4
            else:
                bits = 2
                if abs(p[4] - 1.5708) < 1e-9 and puck[0] > 900:
                    bits |= 16
        else:
            bx, by = blade(p)
            dx, dy = puck[0] - bx, puck[1] - by
            if dx > 4: bits |= 2
            if dx < -4: bits |= 1
            if dy > 4: bits |= 8
            if dy < -4: bits |= 4
        lines += [frame(20, [bits])] * 3
        last = run(lines)[-1]
    assert last["blue_goals"] == 1
    lines += [frame(100, [0])] * 30
    write("goal.scn", "# One BLUE attacker chases the dropped puck, carries it and shoots it into the empty net.\n"
          "# Written by generate.py.\n", lines)


def weapons():
    lines = ["players 2", "clock_step 0", "seat 0 0 Ada", "seat 1 1 Vik"]
    bits = [0, 0]
    lines.append(frame(100, bits))
    last = run(lines)[-1]
    for kind in (0, 1):
        last = place_under(lines, bits, kind, {0}, last)
    swinging = False
    for _ in range(3000):
        a, v = last["players"]
        if v[6] < 0:
            break
        gap = v[0] - a[0]
        swinging = swinging or gap < 86
        # Far away, whole batches of frames between looks; close by, one frame at a time.
        lines += [frame(10, [2 | (64 if swinging else 0), 0])] * (20 if gap > 130 else 1)
        last = run(lines)[-1]
    assert last["blood"][0] == 1, last
    lines += [frame(100, [0, 0])] * 10
    write("weapons.scn", "# BLUE takes the bat and the axe, skates at RED and swings both: one hit with each.\n"
          "# Written by generate.py.\n", lines)


def random_bits(rng, held):
    """Keys change now and then, as a player's would: a direction held for a while, shots and swings."""
    if rng.random() < 0.25:
        held = rng.choice([0, 1, 2, 4, 8, 1 | 4, 1 | 8, 2 | 4, 2 | 8])
    bits = held
    r = rng.random()
    if r < 0.06:
        bits |= 16
    elif r < 0.09:
        bits |= 32
    elif r < 0.17:
        bits |= 64
    return held, bits


def random_play(rng, lines, n, held, frames, swingers=()):
    for _ in range(frames):
        ms = rng.choice([0, 10, 16, 16, 20, 33, 50, 100, 100, 250])
        bits = []
        for i in range(n):
            held[i], b = random_bits(rng, held[i])
            if i in swingers:
                b |= 64
            bits.append(b)
        lines.append(frame(ms, bits, rng.random() < 0.04))
        if rng.random() < 0.01:
            lines.append("shot shot_%d.bmp" % len(lines))


def random_scenario(seed):
    rng = random.Random(seed)
    # Every fourth seed fills the rink; the rest spread over the other sizes.
    n = 16 if seed % 4 == 0 else rng.randint(1, 15)
    # Every third seed plays periods of a second or so, through period and match ends; the others place
    # power-ups, which needs a clock that does not stop the play.
    short_periods = seed % 3 == 0
    clock_step = rng.choice([1000, 3000]) if short_periods else rng.choice([0, 10])
    lines = ["players %d" % n, "clock_step %d" % clock_step, "resolution %d" % rng.randint(0, 2)]
    codes = rng.sample(range(16), 16)
    for slot in range(n):
        # Now and then a slot stays without a position, as a joiner who never chose.
        if rng.random() < 0.9:
            lines.append("seat %d %d %s" % (slot, codes[slot], "P%d" % slot))
    held = [0] * n
    random_play(rng, lines, n, held, rng.randint(20, 80))
    swingers = set()
    if not short_periods:
        # Two power-ups under standing players, the kinds walking through the seeds, one of them a weapon;
        # the takers then swing while everybody skates.
        for kind in [seed % 7, seed % 2]:
            zero = [0] * n
            lines += [frame(100, zero)] * 20
            last = run(lines)[-1]
            before = len(lines)
            try:
                last = place_under(lines, zero, kind, set(range(n)), last)
            except (AssertionError, SystemExit):
                del lines[before:]
                continue
            if kind in (0, 1):
                swingers.add(taker_of(last, n))
    random_play(rng, lines, n, held, rng.randint(100, 250), swingers)
    lines.append("shot shot_end.bmp")
    os.makedirs(os.path.join(HERE, "random"), exist_ok=True)
    write(os.path.join("random", "%d.scn" % seed),
          "# Random play from seed %d, written by generate.py --random %d.\n" % (seed, seed), lines)


def taker_of(last, n):
    """The slot holding a weapon after a placement, or -1."""
    for i in range(n):
        p = last["players"][i]
        if p[8] > 0 or p[9] > 0:
            return i
    return -1


if len(sys.argv) > 2 and sys.argv[2] == "--random":
    for seed in sys.argv[3:]:
        random_scenario(int(seed))
else:
    for name in sys.argv[2:] or ["powerups", "goal", "weapons"]:
        globals()[name]()
