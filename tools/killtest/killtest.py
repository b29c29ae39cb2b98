#!/usr/bin/env python3
"""Kill test of the world's saves: a real-time server is killed with SIGKILL at random moments
and must reopen as one saved moment each time.

Runs `trov --world W` with its console on a pipe. Two players, amy and bob, move stacks of
cobble and dirt between their inventories and a chest, save now and then, leave and come back.
At a random moment the server is killed (SIGKILL); it is started again on the same world and
the item totals over both players and the chest must be what they were at the start, every
time. In rounds without periodic saving, the reopened inventories must also be exactly those of
the last save the console confirmed (or of the one that was under way when the kill came).

    tools/killtest/killtest.py [--trov build/trov] [--kills 20] [--seed N] [--keep]

Exits 0 when every restart held, 1 otherwise. Needs only the standard library.
"""

import argparse
import os
import queue
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ITEMS = ("default:cobble", "default:dirt")
ANSWER_TIMEOUT = 30.0  # seconds to wait for an answer of a live server


class Server:
    """A running trov with its console on pipes; lines are read on a thread of their own."""

    def __init__(self, trov, world, config):
        self.proc = subprocess.Popen(
            [trov, "--world", world, "--config", config],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True, bufsize=1)
        self.lines = queue.Queue()
        self.errors = []
        self.kill_lock = threading.Lock()
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read_errors, daemon=True).start()

    @staticmethod
    def _read(stream, out):
        for line in stream:
            out.put(line.rstrip("\n"))
        out.put(None)  # end of output

    def _read_errors(self):
        for line in self.proc.stderr:
            self.errors.append(line.rstrip("\n"))

    def send(self, text):
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
            return True
        except (BrokenPipeError, ValueError):
            return False

    def read_until(self, done):
        """Lines up to and including the first for which done(line) holds; None when the
        server's output ended first (it was killed)."""
        got = []
        deadline = time.monotonic() + ANSWER_TIMEOUT
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise RuntimeError("no answer from the server within %ss; last lines: %r"
                                   % (ANSWER_TIMEOUT, got[-5:]))
            if line is None:
                return None
            if line.startswith("<- "):
                continue  # chat and forms shown to the players
            got.append(line)
            if done(line):
                return got

    def kill(self):
        # Called from the timer and from the main thread: the first one kills.
        with self.kill_lock:
            if self.proc.poll() is None:
                os.kill(self.proc.pid, signal.SIGKILL)
            self.proc.wait()

    def stop(self):
        self.send("shutdown")
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        return self.proc.wait(timeout=60)


def parse_lists(lines):
    """The answers of `inv LOC main` commands: one {slot: (item, count)} per list."""
    lists = []
    for line in lines:
        if line.startswith("list "):
            lists.append({})
        elif line.startswith("  ") and lists:
            slot, item = line.split(None, 1)
            parts = item.split()
            count = int(parts[1]) if len(parts) > 1 else 1
            lists[-1][int(slot)] = (parts[0], count)
    return lists


def totals(state):
    out = dict.fromkeys(ITEMS, 0)
    for inv in state:
        for item, count in inv.values():
            if item in out:
                out[item] += count
    return out


class Round:
    """One life of the server: join, check the world, play until killed."""

    def __init__(self, server, chest, spawn, rng):
        self.server = server
        self.chest = chest
        self.spawn = spawn
        self.rng = rng
        self.confirmed = None  # the state of the last save the console confirmed
        self.in_flight = []    # states of saves sent but not confirmed
        self.moves = self.saves = 0
        self.errors = []       # error answers to the moves

    def expect(self, done):
        lines = self.server.read_until(done)
        if lines is None:
            raise Killed()
        return lines

    def join_players(self):
        for name in ("amy", "bob"):
            self.server.send("join " + name)
            self.expect(lambda l: l.startswith("joined ") or l.startswith("error:"))
            self.server.send("@%s pos %s" % (name, self.spawn))

    def state(self):
        loc = "nodemeta:" + self.chest
        for l in ("player:amy", "player:bob", loc):
            self.server.send("inv %s main" % l)
        self.server.send("time")
        lines = self.expect(lambda l: l.startswith("time "))
        self.errors += [l for l in lines if l.startswith("error:")]
        lists = parse_lists(lines)
        if len(lists) != 3:
            raise RuntimeError("unexpected inventory answers: %r" % lines)
        return lists

    def save(self, command="save", answer="saved"):
        snapshot = self.state()
        self.in_flight.append(snapshot)
        self.server.send(command)
        lines = self.expect(lambda l: l == answer or l.startswith("error:"))
        if lines[-1] != answer:
            raise RuntimeError("%s answered %r" % (command, lines[-1]))
        self.confirmed = snapshot
        self.in_flight = []
        self.saves += 1

    def random_move(self):
        chest = "nodemeta:" + self.chest
        who = self.rng.choice(("amy", "bob"))
        slot = self.rng.randint(1, 8)
        other = self.rng.randint(1, 8)
        count = self.rng.choice(("", " 1", " 5", " 17", " 99"))  # "": the whole stack
        if self.rng.random() < 0.5:
            move = ("current_player", "main", slot, chest, "main", other)
        else:
            move = (chest, "main", slot, "current_player", "main", other)
        self.moves += 1
        return self.server.send("@%s move %s %s %d %s %s %d%s" % ((who,) + move + (count,)))


class Killed(Exception):
    pass


def write_config(path, save_interval):
    with open(path, "w") as f:
        f.write("mg_name = flat\nserver_map_save_interval = %s\n" % save_interval)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--trov", default=os.path.join("build", "trov"))
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the world folder")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="trov-killtest-")
    world = os.path.join(work, "world")
    config = os.path.join(work, "test.conf")
    print("kill test: %d kills, seed %d, world %s" % (args.kills, seed, world))

    # The world: a chest beside the spawn point, amy with 396 cobble, bob with 100 dirt.
    write_config(config, "1000")
    first = Server(args.trov, world, config)
    first.send("join amy")
    joined = first.read_until(lambda l: l.startswith("joined amy"))
    spawn = joined[-1].split("(")[1].rstrip(")")
    x, y, z = (int(float(c)) for c in spawn.split(","))
    chest = "%d,%d,%d" % (x + 2, y, z)
    for line in ("join bob", "setnode %s default:chest" % chest,
                 "give amy default:cobble 99", "give amy default:cobble 99",
                 "give amy default:cobble 99", "give amy default:cobble 99",
                 "give bob default:dirt 99", "give bob default:dirt 1"):
        first.send(line)
    setup = Round(first, chest, spawn, rng)
    setup.save()
    want = totals(setup.confirmed)
    if first.stop() != 0:
        print("FAIL: the setup run did not shut down cleanly: %r" % first.errors)
        return 1
    print("totals at the start: %s" % want)

    failures = 0
    last_strict = None  # the states a restart may find when there was no periodic saving
    for kill in range(1, args.kills + 1):
        periodic = rng.random() < 0.5
        write_config(config, "0.5" if periodic else "1000")
        r = Round(Server(args.trov, world, config), chest, spawn, rng)
        try:
            r.join_players()
            state = r.state()
        except (Killed, RuntimeError) as e:
            print("FAIL %d: the server did not come back: %s %r" % (kill, e, r.server.errors[-3:]))
            r.server.kill()
            failures += 1
            break
        got = totals(state)
        verdict = "ok"
        if got != want:
            verdict = "FAIL: totals %s" % got
        elif last_strict is not None and state not in last_strict:
            verdict = "FAIL: the world is not the last confirmed save"
        if verdict != "ok":
            failures += 1
        print("restart %2d: %s, in the chest %s, %s" % (kill, got, totals([state[2]]), verdict))
        sys.stdout.flush()

        # Play, and kill at a random moment.
        r.confirmed = state
        started = time.monotonic()
        deadline = started + rng.uniform(0.3, 3.0)
        timer = threading.Timer(max(0.0, deadline - time.monotonic()), r.server.kill)
        timer.start()
        try:
            while True:
                roll = rng.random()
                if roll < 0.12:
                    r.save()
                elif roll < 0.16:
                    r.save("leave bob", "left bob")
                    r.server.send("join bob")
                    r.expect(lambda l: l.startswith("joined bob"))
                    r.server.send("@bob pos " + spawn)
                elif not r.random_move():
                    raise Killed()
                time.sleep(rng.uniform(0, 0.02))
        except Killed:
            pass
        except RuntimeError as e:
            if r.server.proc.poll() is None:  # not the kill: a wrong answer
                print("FAIL %d: %s" % (kill, e))
                failures += 1
        timer.cancel()
        r.server.kill()
        print("   played %.1fs: %d moves, %d saves confirmed, periodic saving %s"
              % (time.monotonic() - started, r.moves, r.saves, "on" if periodic else "off"))
        if r.errors:
            print("FAIL %d: moves answered %r" % (kill, r.errors[:3]))
            failures += 1
        # Without periodic saving only the saves the script made can be on disk.
        last_strict = None if periodic else [r.confirmed] + r.in_flight

    # The last check, after the last kill.
    r = Round(Server(args.trov, world, config), chest, spawn, rng)
    try:
        r.join_players()
        state = r.state()
        got = totals(state)
        if got != want or (last_strict is not None and state not in last_strict):
            failures += 1
            print("final restart: FAIL %s" % got)
        else:
            print("final restart: %s ok" % got)
    finally:
        r.server.kill()

    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    print("%s: %d kills, %d failed" % ("PASS" if failures == 0 else "FAIL", args.kills, failures))
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
