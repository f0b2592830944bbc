#!/usr/bin/env python3
"""A small stand-in log generator for the benchmark, used when the shared
game-log generator is not at hand. Deterministic: the same arguments give
the same bytes.

    gen_log.py LINES OUT
"""
import random
import sys

MOBS = ["a gnoll", "a kobold runt", "an orc pawn", "a fire beetle",
        "Fippy Darkpaw", "a decaying skeleton", "a large rat", "a bat"]
PLAYERS = ["Tobben", "Elsbeth", "Caelith", "Garrowyn", "Lumo", "Brask"]
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]


def main():
    lines, out = int(sys.argv[1]), sys.argv[2]
    r = random.Random(7)
    t = 18 * 3600
    with open(out, "w", newline="") as f:
        for n in range(lines):
            t += int(r.random() * 4)
            stamp = "[%s Oct %02d %02d:%02d:%02d 2000]" % (
                DAYS[(t // 86400) % 7], 9 + (t // 86400) % 20,
                (t // 3600) % 24, (t // 60) % 60, t % 60)
            k = r.random()
            mob = r.choice(MOBS)
            if k < 0.2:
                text = "You hit %s for %d points of damage." % (mob, r.randint(2, 60))
            elif k < 0.4:
                text = "%s hits YOU for %d points of damage." % (mob.capitalize(), r.randint(2, 40))
            elif k < 0.55:
                text = "You try to hit %s, but miss!" % mob
            elif k < 0.551:
                text = "You have gained a level! Welcome to level %d!" % r.randint(2, 50)
            elif k < 0.56:
                text = "You have slain %s!" % mob
            else:
                text = "%s says, 'lol'" % r.choice(PLAYERS)
            f.write("%s %s\r\n" % (stamp, text))


if __name__ == "__main__":
    main()
