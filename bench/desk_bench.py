#!/usr/bin/env python3
"""Measures the real program through a pseudo-terminal of its own.

  bench/desk_bench.py PROGRAM [--cards-tool PATH] [--quick] [--no-abook]

Every figure is taken in one run, side by side:
  idle     while the program waits 10 s at "Press any Key." and 10 s at the
           menu: CPU used (/proc/PID/task/*/schedstat) and wake-ups (the
           voluntary context switches of all its threads, from
           /proc/PID/task/*/status: a thread that blocks in poll() and is
           woken counts one), and the screen's answers in that time
  latency  a key written to the terminal until the last byte of the screen's
           answer, over 1,000 keys each of menu moves, typing in the card
           form and typing in the note pad (median and 99th percentile),
           with the bytes written per key
  scale    with 0, 100,000 and 1,000,000 cards: start-up to the desktop,
           look-up to the first card, next match, browse step, a new card
           stored, and peak memory (VmHWM); and abook on the same cards in
           its own file format: time to its first screen and peak memory

The answer to a key is taken as every byte the program writes until the
terminal stays quiet for QUIET_S; the time of the answer is the time of the
last read before that quiet gap, so the gap itself is never counted. Keys
are not written just before or after a whole second, when the desktop's
clock is redrawn (CLOCK_BEFORE_S, CLOCK_AFTER_S).
Printed as Markdown tables ready for README.md.
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

QUIET_S = 0.015          # a pause this long ends an answer
TIMEOUT_S = 120.0        # nothing we wait for takes longer
# No key is written from CLOCK_BEFORE_S + QUIET_S before a whole second of
# the wall clock to CLOCK_AFTER_S after it, when the desktop's clock is
# redrawn (within 20 ms of the second by the program before its wait was
# reworked, 2 ms after it now): that redraw is not the key's answer.
CLOCK_BEFORE_S = 0.005
CLOCK_AFTER_S = 0.035

# Keys as xterm-256color sends them with the keypad in application mode.
UP, DOWN, RIGHT, LEFT = b"\x1bOA", b"\x1bOB", b"\x1bOC", b"\x1bOD"
F8 = b"\x1b[19~"
ENTER, ESC, BACKSPACE = b"\r", b"\x1b", b"\x7f"


class Session:
    """The program on a pseudo-terminal of 25 x 80 (or another size)."""

    def __init__(self, argv, cwd, env, rows=25, cols=80):
        self.start = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.seen = bytearray()   # everything since the last mark()
        self.last_read = None     # when the latest bytes were read

    def mark(self):
        self.seen = bytearray()

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return None
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return b""
        self.seen += data
        self.last_read = time.perf_counter()
        return data

    def wait_for(self, text, timeout=TIMEOUT_S):
        """Reads until TEXT (bytes) has been written since the last mark();
        returns the time of the read that completed it."""
        deadline = time.perf_counter() + timeout
        while text not in self.seen:
            left = deadline - time.perf_counter()
            if left <= 0:
                raise RuntimeError(f"{text!r} did not come; last bytes {bytes(self.seen[-300:])!r}")
            data = self._read(left)
            if data == b"":
                raise RuntimeError(f"the program ended while waiting for {text!r}")
        return time.perf_counter()

    def settle(self, quiet=QUIET_S, timeout=TIMEOUT_S):
        """Reads until the terminal is quiet; returns (time of the last
        read, or None when nothing came, bytes read)."""
        last, count = None, 0
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            data = self._read(quiet)
            if data is None:
                break
            if data == b"":
                break
            last, count = time.perf_counter(), count + len(data)
        return last, count

    def clear_of_the_clock(self, quiet):
        """Waits while the desktop's clock is about to turn or has just
        turned: a key written then would have the clock's new second, drawn
        a moment after the whole second, counted in its answer."""
        while True:
            into = time.time() % 1.0
            if CLOCK_AFTER_S <= into <= 1.0 - quiet - CLOCK_BEFORE_S:
                return
            time.sleep((1.0 - into if into > CLOCK_AFTER_S else 0.0) + CLOCK_AFTER_S)
            self.settle(quiet)

    def key(self, data, quiet=QUIET_S):
        """Writes one key; returns (seconds to the answer's last byte, bytes)."""
        self.settle(quiet)
        self.clear_of_the_clock(quiet)
        sent = time.perf_counter()
        os.write(self.fd, data)
        last, count = self.settle(quiet)
        return (last - sent if last else 0.0), count

    def send(self, data):
        os.write(self.fd, data)

    def cpu_seconds(self):
        """Processor time of every thread of the program so far, to the
        nanosecond (/proc/PID/task/*/schedstat; the clock ticks of
        /proc/PID/stat are 10 ms, too coarse for an idle program)."""
        total = 0
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass
        return total / 1e9

    def wakeups(self):
        """Wake-ups of every thread of the program so far: its voluntary
        context switches, one each time a thread blocks (in poll(), a sleep)
        and is woken again. (Switches where the scheduler takes the processor
        from a running thread are not wake-ups and are left out.)"""
        total = 0
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith("voluntary_ctxt_switches:"):
                            total += int(line.split()[1])
            except FileNotFoundError:
                pass  # a thread that has ended meanwhile
        return total

    def peak_kib(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.perf_counter() + 5
        while time.perf_counter() < deadline:
            self._read(0.05)
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def program_env(extra=None):
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "TMUX")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.update(extra or {})
    return env


DESKTOP = b"records in data-base."


def start_to_desktop(program, cwd, env):
    """Starts the program, answers "Press any Key." at once; returns the
    session and the seconds from the start to the desktop's last byte."""
    s = Session([program], cwd, env)
    # The key goes in as soon as the start-up work is done, so that the
    # "Press any Key." loop ends at its first test instead of after its
    # one-second wait.
    s.wait_for(b"SUCCESSFULLY PROCESSED")
    s.mark()
    s.send(b"x")
    s.wait_for(DESKTOP)
    s.settle(0.05)
    return s, s.last_read - s.start


def ms(seconds):
    return seconds * 1000.0


def percentile(values, p):
    v = sorted(values)
    if not v:
        return 0.0
    k = (len(v) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


# ---- idle -----------------------------------------------------------------

IDLE_S = 10.0


def idle_figures(s, seconds=IDLE_S):
    """CPU in % of one core, wake-ups a second and screen answers (bursts
    of output) a second while the program waits for SECONDS."""
    s.settle(0.2)
    cpu, wakes = s.cpu_seconds(), s.wakeups()
    answers = 0
    t = time.perf_counter()
    while time.perf_counter() - t < seconds:
        if s._read(0.5):  # keep the clock's bytes drained
            answers += 1
            s.settle()    # the rest of the same answer
    elapsed = time.perf_counter() - t
    used, woken = s.cpu_seconds() - cpu, s.wakeups() - wakes
    return 100.0 * used / elapsed, woken / elapsed, answers / elapsed


def bench_idle(program, work):
    """The figures at "Press any Key." (its text blinks once a second) and
    at the menu (its clock ticks once a second)."""
    d = tempfile.mkdtemp(dir=work)
    s = Session([program], d, program_env())
    s.wait_for(b"Press any Key.")
    at_key = idle_figures(s)
    s.mark()
    s.send(b"x")
    s.wait_for(DESKTOP)
    at_menu = idle_figures(s)
    s.close()
    return at_key, at_menu


# ---- latency --------------------------------------------------------------

def run_keys(s, keys):
    times, sizes = [], []
    for k in keys:
        t, n = s.key(k)
        times.append(t)
        sizes.append(n)
    return times, sizes


def bench_latency(program, work, count):
    rows = []
    env = program_env()

    # Menu: Down and Up over the ten Look-up items (a highlight move each),
    # then Right and Left between titles (the drop-down changes).
    d = tempfile.mkdtemp(dir=work)
    s, _ = start_to_desktop(program, d, env)
    s.key(RIGHT)  # Create -> Look-up
    keys = [(DOWN if (i // 9) % 2 == 0 else UP) for i in range(count)]
    rows.append(("menu: item highlight move (Down/Up)",) + run_keys(s, keys))
    # Round the bar: the drop-down of the old title goes, the new one opens.
    keys = [RIGHT] * (count // 5)
    rows.append(("menu: title move (Right, round the bar)",) + run_keys(s, keys))
    s.close()

    # The card form: letters typed into the name field and taken back.
    d = tempfile.mkdtemp(dir=work)
    s, _ = start_to_desktop(program, d, env)
    s.mark()
    s.send(ENTER)
    s.wait_for(b"Press <Esc> to save this record.")
    s.settle(0.1)
    word = b"ABCDEFGHIJKL"
    keys = []
    while len(keys) < count:
        keys += [bytes([c]) for c in word] + [BACKSPACE] * len(word)
    keys = keys[:count]
    times, sizes = run_keys(s, keys)
    typed = [i for i, k in enumerate(keys) if k != BACKSPACE]
    rows.append(("card form: a typed character",
                 [times[i] for i in typed], [sizes[i] for i in typed]))
    s.close()

    # The note pad: prose typed into an empty note, with word wrap and
    # scrolling as the lines fill.
    d = tempfile.mkdtemp(dir=work)
    s, _ = start_to_desktop(program, d, env)
    s.mark()
    s.send(F8)
    s.wait_for(b"Now enter file spec.")
    s.settle(0.1)
    s.mark()
    s.send(ENTER)
    s.wait_for(b"ESC - Quit")
    s.settle(0.2)
    text = (b"The quick brown fox jumps over the lazy dog while the desk "
            b"clock ticks and the modem waits for its next number to dial. ")
    keys = [bytes([text[i % len(text)]]) for i in range(count)]
    rows.append(("note pad: a typed character (word wrap)",) + run_keys(s, keys))
    s.close()
    return rows


# ---- scale ----------------------------------------------------------------

FIRST = ["JOHN", "MARY", "ROBERT", "PATRICIA", "JAMES", "LINDA", "MICHAEL", "BARBARA",
         "DAVID", "ELIZABETH", "WILLIAM", "JENNIFER", "RICHARD", "MARIA", "JOSEPH", "SUSAN"]
LAST = ["SMITH", "JOHNSON", "WILLIAMS", "BROWN", "JONES", "GARCIA", "MILLER", "DAVIS",
        "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ", "GONZALEZ", "WILSON",
        "ANDERSON", "THOMAS", "TAYLOR", "MOORE", "JACKSON", "MARTIN"]
CITY = ["SPRINGFIELD", "RIVERSIDE", "FRANKLIN", "GREENVILLE", "BRISTOL", "CLINTON",
        "FAIRVIEW", "SALEM", "MADISON", "GEORGETOWN"]
STATE = ["IL", "CA", "TX", "NY", "OH", "PA", "MA", "WA"]


def card(i):
    """Card number i (the same i always gives the same card)."""
    h = (i * 2654435761 + 12345) & 0xFFFFFFFF
    name = f"{LAST[h % 20]}, {FIRST[(h >> 5) % 16]} {chr(65 + (h >> 9) % 26)}{i}"
    company = "" if h % 3 == 0 else f"COMPANY {h % 50000} INC"
    return [name, company, f"{1 + h % 9999} MAIN STREET", CITY[(h >> 3) % 10],
            STATE[(h >> 7) % 8], f"{10000 + h % 89999}",
            f"CODE {h % 100}" if h % 5 == 0 else "", "SECOND LINE" if h % 10 == 0 else "",
            f"555-{1000000 + h % 8999999}", f"555-{1000000 + (h >> 4) % 8999999}" if h % 2 else ""]


def write_cards(n, csv_path, abook_path):
    with open(csv_path, "w") as c, open(abook_path, "w") as a:
        c.write("HEADING1,HEADING2,ADDRESS,CITY,STATE,ZIP,COMMENTS,COMMENTS2,PHONE1,PHONE2\n")
        a.write("# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n")
        for i in range(n):
            f = card(i)
            c.write('"' + '","'.join(f) + '"\n')
            notes = " ".join(x for x in (f[6], f[7]) if x)
            a.write(f"\n[{i}]\nname={f[0]}\naddress={f[2]}\naddress2={f[1]}\ncity={f[3]}\n"
                    f"state={f[4]}\nzip={f[5]}\nphone={f[8]}\nworkphone={f[9]}\nnotes={notes}\n")


def card_set(n, cards_tool, data):
    """The directory with Listings.dat and abook.txt for n cards, made once
    and kept for later runs."""
    d = os.path.join(data, f"cards-{n}")
    done = os.path.join(d, ".complete")
    if os.path.exists(done):
        return d
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    csv_path = os.path.join(d, "cards.csv")
    write_cards(n, csv_path, os.path.join(d, "abook.txt"))
    if n:
        subprocess.run([cards_tool, "import", "--format", "csv", "--create",
                        "--db", os.path.join(d, "Listings.dat"), csv_path],
                       check=True, stdout=subprocess.DEVNULL)
    os.remove(csv_path)
    open(done, "w").close()
    return d


def timed_key(s, data, text=None, quiet=0.1):
    """Writes a key; seconds until the last byte of its answer (TEXT, when
    given, must be in it) before the screen stays quiet for QUIET."""
    s.settle(quiet)
    s.mark()
    sent = time.perf_counter()
    os.write(s.fd, data)
    s.wait_for(text or b"\x1b")
    s.settle(quiet)
    return s.last_read - sent


def bench_scale_ours(program, work, cards_dir):
    d = tempfile.mkdtemp(dir=work)
    src = os.path.join(cards_dir, "Listings.dat")
    if os.path.exists(src):
        # The program gets its own copy to add a card to. The copy is put
        # on disk first: otherwise the first sync of the card file (storing
        # a card) would pay for writing out the whole fresh copy.
        dst = os.path.join(d, "Listings.dat")
        shutil.copyfile(src, dst)
        with open(dst, "rb+") as f:
            os.fsync(f.fileno())
            while f.read(1 << 24):   # and in the page cache, like every size
                pass
    s, startup = start_to_desktop(program, d, program_env())
    r = {"startup": startup}
    # Create -> Write new record: one card stored.
    s.mark()
    s.send(ENTER)
    s.wait_for(b"Press <Esc> to save this record.")
    s.settle(0.1)
    for c in b"ZZ NEW CARD":
        s.key(bytes([c]))
    r["store"] = timed_key(s, ESC, DESKTOP)
    # Look-up > Contact "SMITH": the first card, then the next match.
    s.key(RIGHT)
    s.mark()
    s.send(ENTER)
    s.wait_for(b"Which Contact?")
    s.settle(0.05)
    for c in b"SMITH":
        s.key(bytes([c]))
    have_cards = "cards-0" not in cards_dir
    r["lookup"] = timed_key(s, ENTER, b"next match" if have_cards else DESKTOP)
    if have_cards:
        r["next"] = timed_key(s, ENTER)
        s.mark()
        s.send(ESC)
        s.wait_for(DESKTOP)
        # Browse: the first card, then one step.
        s.settle(0.1)
        for _ in range(3):
            s.key(RIGHT, 0.05)   # HELP -> Browse
        r["browse_first"] = timed_key(s, ENTER, b"Contact:")
        r["browse"] = timed_key(s, ENTER)
    else:
        r["next"] = r["browse_first"] = r["browse"] = None
    r["peak"] = s.peak_kib()
    s.close()
    return r


def bench_scale_abook(work, cards_dir):
    home = tempfile.mkdtemp(dir=work)
    env = program_env({"HOME": home})
    abook = shutil.which("abook")
    s = Session([abook, "--datafile", os.path.join(cards_dir, "abook.txt")], home, env)
    s.wait_for(b"q:quit")
    s.settle(0.2)
    first = s.last_read - s.start
    peak = s.peak_kib()
    s.close()
    return {"startup": first, "peak": peak}


# ---- report ---------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("program")
    ap.add_argument("--cards-tool", help="morvane-cards (default: beside PROGRAM)")
    ap.add_argument("--data", help="where generated card sets are kept (default: bench-data beside PROGRAM)")
    ap.add_argument("--quick", action="store_true", help="100 keys and at most 100,000 cards")
    ap.add_argument("--no-abook", action="store_true")
    ap.add_argument("--only", help="a comma-separated choice of idle, latency, scale "
                    "(default: all three)")
    a = ap.parse_args()
    parts = set((a.only or "idle,latency,scale").split(","))
    program = os.path.realpath(a.program)
    cards_tool = a.cards_tool or os.path.join(os.path.dirname(program), "morvane-cards")
    data = a.data or os.path.join(os.path.dirname(program), "bench-data")
    os.makedirs(data, exist_ok=True)
    work = tempfile.mkdtemp(prefix="morvane-bench-")
    count = 100 if a.quick else 1000
    sizes = [0, 100_000] if a.quick else [0, 100_000, 1_000_000]
    use_abook = not a.no_abook and shutil.which("abook")
    try:
        print(f"Morvane: {program}")
        print(f"Machine: {os.cpu_count()} processors, {os.uname().release}\n")

        if "idle" in parts:
            at_key, at_menu = bench_idle(program, work)
            print(f"| idle, {IDLE_S:.0f} s each | CPU, % of one core | wake-ups a second "
                  "| screen answers a second |\n|---|---|---|---|")
            for name, (cpu, wakes, answers) in (('at "Press any Key."', at_key),
                                                ("at the menu", at_menu)):
                print(f"| {name} | {cpu:.3f} % | {wakes:.1f} | {answers:.1f} |")
            print("| target at the menu | under 0.05 % | at most 2 | |\n")

        if "latency" in parts:
            print(f"| latency, {count} keys | median | 99th percentile | bytes per key (median / max) |")
            print("|---|---|---|---|")
            for name, times, nbytes in bench_latency(program, work, count):
                print(f"| {name} | {ms(statistics.median(times)):.2f} ms | "
                      f"{ms(percentile(times, 99)):.2f} ms | {int(statistics.median(nbytes))} / {max(nbytes)} |")
            print("| target | under 2 ms | under 10 ms | a few hundred at most |\n")

        if "scale" in parts:
            sets = {n: card_set(n, cards_tool, data) for n in sizes}
            print("| cards | start-up to the desktop | look-up to the first card | next match "
                  "| browse: first card | browse step | a new card stored | peak memory |")
            print("|---|---|---|---|---|---|---|---|")
            for n in sizes:
                r = bench_scale_ours(program, work, sets[n])
                def cell(key):
                    return f"{ms(r[key]):.1f} ms" if r[key] is not None else "-"
                print(f"| {n:,} | {cell('startup')} | {cell('lookup')} | {cell('next')} | "
                      f"{cell('browse_first')} | {cell('browse')} | {cell('store')} | "
                      f"{r['peak'] / 1024:.1f} MiB |")
            print()
            if use_abook:
                print("| cards | abook: time to its first screen | abook: peak memory "
                      "| Morvane: start-up to the desktop | Morvane: peak memory |")
                print("|---|---|---|---|---|")
                for n in sizes:
                    if n == 0:
                        continue
                    ab = bench_scale_abook(work, sets[n])
                    ours = bench_scale_ours(program, work, sets[n])
                    print(f"| {n:,} | {ms(ab['startup']):.0f} ms | {ab['peak'] / 1024:.1f} MiB | "
                          f"{ms(ours['startup']):.0f} ms | {ours['peak'] / 1024:.1f} MiB |")
                print()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
