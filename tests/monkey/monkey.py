#!/usr/bin/env python3
"""Random keys, clicks and drags on the real program while the stand-in services misbehave.

Starts a private X server, the stand-in services and the player, sends random input through the
X server's XTest extension for MINUTES while the stand-in rotates its faults, then checks what
the player acknowledged survives a hard stop and a restart. See tests/monkey/README.md.
"""

import argparse
import collections
import ctypes
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

# Page class names the probe reports, to say which screens a run reached.
SCREENS = [
    "SplashScreen", "HomeScreen", "ContentsScreen", "ContentDetailScreen", "SeriesDetailScreen",
    "CastMoviesScreen", "PlayerScreen", "CatchUpScreen", "ReplyScreen", "ReplyChannelScreen",
    "SearchScreen", "PlaylistScreen", "EditPlaylistScreen", "SettingScreen", "NotiListWidget",
    "NoConnectView",
]
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer")
STALL_MARK = "UI thread blocked for"
# Where a stuck UI thread works for or waits on the test machine's display rather than on the
# program: Qt composing the window through OpenGL, Mesa's software renderer (its shader compiler
# and rasterizer) and replies from the X server. With a graphics card these take milliseconds.
DISPLAY_FRAMES = ("swrast_dri.so", "libLLVM", "libGLdispatch.so", "libGLX_mesa.so", "libgallium", "libxcb.so",
                  "libX11.so", "QPlatformBackingStore8rhiFlush", "QRhi")
WINDOW = (1280, 720)


class Failure(Exception):
    pass


# ---------------------------------------------------------------- input through the X server

class XInput:
    """Fake key and pointer events through XTest, as a person's devices would send them."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        # A focus request for a window that just went away must not end the driver.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore = handler_type(lambda _d, _e: 0)
        self.x11.XSetErrorHandler(self._ignore)
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open the X display " + display)
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        self.down_keys = set()
        self.down_buttons = set()

    def _code(self, name):
        sym = self.x11.XStringToKeysym(name.encode())
        code = self.x11.XKeysymToKeycode(self.dpy, sym)
        if not code:
            raise Failure("no key code for " + name)
        return code

    def key(self, name, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, self._code(name), 1 if down else 0, 0)
        (self.down_keys.add if down else self.down_keys.discard)(name)
        self.x11.XFlush(self.dpy)

    def button(self, number, down):
        self.xtst.XTestFakeButtonEvent(self.dpy, number, 1 if down else 0, 0)
        (self.down_buttons.add if down else self.down_buttons.discard)(number)
        self.x11.XFlush(self.dpy)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        self.x11.XFlush(self.dpy)

    def focus_if_lost(self, window):
        """Gives the window the keyboard when nothing has it (there is no window manager to do it);
        a dialog window of the program that has it keeps it."""
        focused = ctypes.c_ulong(0)
        revert = ctypes.c_int(0)
        self.x11.XGetInputFocus(self.dpy, ctypes.byref(focused), ctypes.byref(revert))
        if focused.value in (0, 1, self.root):  # None, PointerRoot, or back to the root window
            self.x11.XSetInputFocus(self.dpy, window, 2, 0)  # RevertToParent, CurrentTime
        self.x11.XSync(self.dpy, 0)

    def release_all(self):
        for name in list(self.down_keys):
            self.key(name, False)
        for number in list(self.down_buttons):
            self.button(number, False)

    def close(self):
        self.release_all()
        self.x11.XCloseDisplay(self.dpy)


# ---------------------------------------------------------------- the random events

NAV_KEYS = ["Up", "Down", "Left", "Right"]
OTHER_KEYS = [("Return", 14), ("Escape", 5), ("Tab", 4), ("space", 3), ("BackSpace", 2), ("Page_Down", 1),
              ("Page_Up", 1), ("Home", 1), ("End", 1)]
LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789"


def choose(rng, weighted):
    total = sum(w for _, w in weighted)
    pick = rng.uniform(0, total)
    for item, weight in weighted:
        pick -= weight
        if pick <= 0:
            return item
    return weighted[-1][0]


# Where each home tile leads. A run aims at the tiles whose pages it has seen least, so that the
# sections behind small icons (settings, notifications) are reached as often as the big tiles.
TILE_PAGES = {"tile-live-tv": "ContentsScreen", "tile-movies": "ContentsScreen", "tile-series": "ContentsScreen",
              "tile-catch-up": "ReplyScreen", "tile-favorites": "SearchScreen", "tile-search": "SearchScreen",
              "tile-playlists": "PlaylistScreen", "tile-settings": "SettingScreen",
              "tile-notifications": "NotiListWidget", "tile-account": "DialogPage"}


def aim_at_tile(rng, spots, visits):
    """A click on the middle of a home tile, the less visited its page the likelier; None when the
    probe has not placed the tiles yet."""
    tiles = [(name, 1.0 / (1 + visits[page])) for name, page in TILE_PAGES.items() if name in spots]
    if not tiles:
        return None
    name = choose(rng, tiles)
    x, y, w, h = spots[name]
    return {"kind": "click", "x": x + w // 2, "y": y + h // 2, "button": 1, "double": False, "aim": name}


def next_event(rng, page, dwell, spots=None, visits=None):
    """One event as a dict. Weights lean on Enter and the arrows to go deeper, and on Escape the
    longer a page holds the run, so that every screen is reached and none traps it; on the home
    screen half the events aim at a section tile (`spots` from the probe, `visits` per page)."""
    spots = spots or {}
    # On the home screen, Enter leads somewhere and Escape nowhere.
    home = page == "HomeScreen"
    escape_boost = 1 if home else 1 + min(dwell, 120) / 15.0
    if home and rng.random() < 0.5:
        aimed = aim_at_tile(rng, spots, visits if visits is not None else collections.Counter())
        if aimed:
            aimed["gap"] = rng.choice([200, 350])
            return aimed
    kind = choose(rng, [("key", 58), ("type", 6), ("hold", 3), ("move", 8), ("click", 12), ("drag", 3),
                        ("wheel", 3), ("pin", 1)])
    gap = rng.choice([20, 40, 80, 120, 200, 350])
    # Pointer events land inside the window wherever it was placed.
    ox, oy, w, h = spots.get("page", (0, 0) + WINDOW)
    if kind == "key":
        keys = [(k, 30 / 4) for k in NAV_KEYS] + [(k, wt * (escape_boost if k == "Escape" else 1))
                                                  for k, wt in OTHER_KEYS]
        if home:
            keys.append(("Return", 10 + min(dwell, 60) / 3.0))
        return {"kind": "key", "key": choose(rng, keys), "gap": gap}
    if kind == "type":
        text = "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 8)))
        return {"kind": "type", "text": text, "gap": gap}
    if kind == "pin":  # the default parental PIN opens the locked parts now and then
        return {"kind": "type", "text": "7391", "gap": gap}
    if kind == "hold":
        return {"kind": "hold", "key": rng.choice(NAV_KEYS + ["Return", "Escape", "a", "space"]),
                "ms": rng.randint(400, 1500), "gap": gap}
    if kind == "move":
        return {"kind": "move", "x": ox + rng.randrange(w), "y": oy + rng.randrange(h), "gap": gap}
    if kind == "click":
        return {"kind": "click", "x": ox + rng.randrange(w), "y": oy + rng.randrange(h),
                "button": choose(rng, [(1, 90), (3, 5), (2, 5)]), "double": rng.random() < 0.2, "gap": gap}
    if kind == "drag":
        return {"kind": "drag", "x": ox + rng.randrange(w), "y": oy + rng.randrange(h), "x2": ox + rng.randrange(w),
                "y2": oy + rng.randrange(h), "gap": gap}
    return {"kind": "wheel", "x": ox + rng.randrange(w), "y": oy + rng.randrange(h),
            "button": rng.choice([4, 5]), "count": rng.randint(1, 6), "gap": gap}


def perform(x, event):
    kind = event["kind"]
    if kind == "key":
        x.key(event["key"], True)
        time.sleep(0.02)
        x.key(event["key"], False)
    elif kind == "type":
        for ch in event["text"]:
            x.key(ch, True)
            x.key(ch, False)
            time.sleep(0.015)
    elif kind == "hold":
        x.key(event["key"], True)
        time.sleep(event["ms"] / 1000.0)
        x.key(event["key"], False)
    elif kind == "move":
        x.move(event["x"], event["y"])
    elif kind == "click":
        x.move(event["x"], event["y"])
        for _ in range(2 if event["double"] else 1):
            x.button(event["button"], True)
            time.sleep(0.03)
            x.button(event["button"], False)
            time.sleep(0.05)
    elif kind == "drag":
        x.move(event["x"], event["y"])
        x.button(1, True)
        for step in range(1, 9):
            x.move(event["x"] + (event["x2"] - event["x"]) * step / 8, event["y"] + (event["y2"] - event["y"]) * step / 8)
            time.sleep(0.03)
        x.button(1, False)
    elif kind == "wheel":
        x.move(event["x"], event["y"])
        for _ in range(event["count"]):
            x.button(event["button"], True)
            x.button(event["button"], False)
            time.sleep(0.02)
    time.sleep(event["gap"] / 1000.0)


# ---------------------------------------------------------------- processes

def start_xvfb():
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    if not number.strip():
        proc.kill()
        raise Failure("Xvfb did not start")
    return proc, ":" + number.decode().strip()


class StandIn:
    def __init__(self, build, source, work):
        template = open(os.path.join(source, "config", "dev.env.in"), encoding="utf-8").read()
        alphabet = re.search(r"^SCRAMBLER_ALPHABET=(\S+)$", template, re.M).group(1)
        self.proc = subprocess.Popen(
            [os.path.join(build, "tools", "demo-server", "tarvik-demo-server"), "--data-dir",
             os.path.join(work, "server"), "--media-dir", os.path.join(build, "demo-media"), "--seed-playlists",
             "--alphabet", alphabet, "--exit-with-parent"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        match = re.match(r"LISTENING (\d+)", line)
        if not match:
            raise Failure("the stand-in services did not start")
        self.base = "http://127.0.0.1:%s/" % match.group(1)
        self.config = os.path.join(work, "player.env")
        with open(self.config, "w", encoding="utf-8") as out:
            out.write(template.replace("@BASE_URL@", self.base))

    def control(self, path, post=True, body=b""):
        request = urllib.request.Request(self.base + "_control/" + path, data=body if post else None)
        try:
            with urllib.request.urlopen(request, timeout=30) as reply:
                return json.loads(reply.read() or b"{}")
        except (urllib.error.URLError, OSError, ValueError):
            return {}

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Player:
    """One run of the real executable, with its probe file and standard error kept on disk."""

    def __init__(self, build, work, display, config, stall_ms, index):
        self.work = work
        self.binary = os.path.join(build, "tarvik-player")
        self.probe_path = os.path.join(work, "probe-%d.txt" % index)
        self.stderr_path = os.path.join(work, "stderr-%d.txt" % index)
        fake_bin = os.path.join(work, "bin")
        os.makedirs(fake_bin, exist_ok=True)
        opener = os.path.join(fake_bin, "xdg-open")
        if not os.path.exists(opener):  # web links and mail go nowhere
            with open(opener, "w") as out:
                out.write("#!/bin/sh\nexit 0\n")
            os.chmod(opener, 0o755)
        env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "TARVIK_LOG"):
            env.pop(name, None)
        home = os.path.join(work, "home")
        env.update({
            "DISPLAY": display, "TARVIK_WATCHDOG_MS": str(stall_ms), "TARVIK_PROBE_FILE": self.probe_path,
            "HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_RUNTIME_DIR": os.path.join(home, "run"),
            "LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8", "PATH": fake_bin + os.pathsep + env.get("PATH", ""),
            # Mesa's software renderer draws on the calling thread: the window's flushes then cost
            # the UI thread processor time, which the watchdog weighs, instead of waits on
            # rasterizer threads that a busy machine starves (no stall of the program's own).
            "LP_NUM_THREADS": "0",
            "ASAN_OPTIONS": env.get("ASAN_OPTIONS", "halt_on_error=1:detect_leaks=0"),
            "UBSAN_OPTIONS": env.get("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1"),
        })
        os.makedirs(os.path.join(home, "run"), mode=0o700, exist_ok=True)
        self.stderr = open(self.stderr_path, "w")
        self.proc = subprocess.Popen(
            [self.binary, "--config", config, "--data-dir", os.path.join(work, "data"), "--window-size",
             "%dx%d" % WINDOW], env=env, stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.probe_offset = 0
        self.window = None
        self.page = None
        self.pages = []
        self.states = []
        self.spots = {}
        self.symbolized = {}

    def read_probe(self):
        try:
            with open(self.probe_path, "r", encoding="utf-8", errors="replace") as probe:
                probe.seek(self.probe_offset)
                text = probe.read()
        except FileNotFoundError:
            return
        complete = text[:text.rfind("\n") + 1]
        self.probe_offset += len(complete.encode("utf-8"))
        for line in complete.splitlines():
            word, _, rest = line.partition(" ")
            if word == "window":
                self.window = int(rest)
            elif word == "page":
                self.page = rest.split(" ")[0]
                self.pages.append(self.page)
            elif word == "state":
                self.states.append(json.loads(rest))
            elif word == "spots":
                self.spots = json.loads(rest)

    def errors(self):
        try:
            with open(self.stderr_path, encoding="utf-8", errors="replace") as err:
                return err.read()
        except FileNotFoundError:
            return ""

    def rss_kib(self):
        try:
            with open("/proc/%d/status" % self.proc.pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
        return None

    def request_state(self, timeout, accept=lambda state: True):
        """Asks for the stored user data until a state `accept`s; None on time-out."""
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            self.read_probe()
            if self.window is None:  # the probe listens from then on; before, SIGUSR1 would end it
                time.sleep(0.2)
                continue
            seen = len(self.states)
            os.kill(self.proc.pid, signal.SIGUSR1)
            answer_by = time.time() + 5
            while time.time() < answer_by and len(self.states) == seen:
                time.sleep(0.1)
                self.read_probe()
            if len(self.states) > seen and accept(self.states[-1]):
                return self.states[-1]
            time.sleep(1)
        return None

    def wait_page(self, names, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            self.read_probe()
            if self.page in names:
                return True
            time.sleep(0.2)
        return False

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.stderr.close()


# ---------------------------------------------------------------- checks

def symbolize(stack, binary):
    """Turns "binary(+0x1234)" frames of a watchdog report into function and line."""
    out = []
    for line in stack.splitlines():
        match = re.search(r"(\S+)\((\+0x[0-9a-f]+)\)", line)
        if match and shutil.which("addr2line") and os.path.exists(match.group(1)):
            try:
                where = subprocess.run(["addr2line", "-Cfpie", match.group(1), match.group(2)[1:]],
                                       capture_output=True, text=True, timeout=30).stdout.strip()
                line = line + "  " + where
            except (OSError, subprocess.TimeoutExpired):
                pass
        out.append(line)
    return "\n".join(out)


def stall_reports(text):
    """The watchdog's reports in a player's standard error: (first line, frames)."""
    reports = []
    for block in re.split(r"\n(?=Tarvik Player: )", text):
        if STALL_MARK in block:
            lines = block.strip("\n").splitlines()
            reports.append((lines[0], lines[1:]))
    return reports


def waits_on_display(frames):
    """Whether the stuck thread was composing the window, inside the software renderer or waiting
    for the X server: under Xvfb on a busy machine all of them are starved with the rest of it,
    and none is a stall of the program's own (its painting and its logic show other frames)."""
    if any(mark in frame for frame in frames[2:] for mark in DISPLAY_FRAMES):
        return True
    # Stuck in code of no library: generated at run time, which in this program only the software
    # renderer does (its shaders), and whose frames the stack walk cannot pass.
    return len(frames) > 2 and re.match(r"\s*#2 \[0x[0-9a-f]+\]\s*$", frames[2]) is not None


# Functions named by --allow-stall: a stall already known and being mended elsewhere, listed
# rather than counted so that a long run can go on to find what else there is.
ALLOWED_STALLS = []


def check_errors(player, notes=None):
    text = player.errors()
    for mark in SANITIZER_MARKS:
        if mark in text:
            raise Failure("sanitizer report:\n" + text[-20000:])
    for index, (first, frames) in enumerate(stall_reports(text)):
        if waits_on_display(frames):
            if notes is not None and (first, frames[2:3]) not in notes:
                notes.append((first, frames[2:3]))
            continue
        if index not in player.symbolized:
            player.symbolized[index] = symbolize("\n".join([first] + frames), player.binary)
        stack = player.symbolized[index]
        known = [name for name in ALLOWED_STALLS if name in stack]
        if known:
            if notes is not None and (first, ["  known: " + known[0]]) not in notes:
                notes.append((first, ["  known: " + known[0]]))
            continue
        raise Failure("the UI thread stalled:\n" + stack)


def memory_verdict(samples, floor_mib):
    """Growth of the resident size from the middle of a run to its end, against the spread
    measured in the middle: a leak shows as an end well above everything the middle reached."""
    if len(samples) < 20:
        return True, "too short to judge (%d samples)" % len(samples)
    n = len(samples)
    middle = samples[n // 4: n // 2]
    end = samples[3 * n // 4:]
    # The spread around the middle's own trend: a steady climb there is not noise.
    xs = range(len(middle))
    mean_x, mean_y = statistics.mean(xs), statistics.mean(middle)
    slope = sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, middle)) / sum((x - mean_x) ** 2 for x in xs)
    residuals = [y - (mean_y + slope * (x - mean_x)) for x, y in zip(xs, middle)]
    noise = int(max(residuals) - min(residuals))
    band = max(3 * noise, floor_mib * 1024)
    growth = statistics.median(end) - max(middle)
    text = ("resident %d MiB mid-run (spread %d MiB), %d MiB at the end: growth %+d MiB, allowed %d MiB"
            % (statistics.median(middle) // 1024, noise // 1024, statistics.median(end) // 1024, growth // 1024,
               band // 1024))
    return growth <= band, text


def compare_states(before, after):
    """Every non-empty value the first state held must be in the second. Returns the keys checked."""
    checked = []
    missing = []
    sections = ["core"]
    if before.get("dataOpen") and after.get("dataOpen") and before.get("dataBox") == after.get("dataBox"):
        sections.append("data")
    for section in sections:
        for key, value in before.get(section, {}).items():
            if not value:
                continue
            checked.append(key)
            if after.get(section, {}).get(key) != value:
                missing.append("%s: %r, after the restart %r" % (key, value, after.get(section, {}).get(key)))
    return checked, missing


# ---------------------------------------------------------------- the run

def run(args):
    rng = random.Random(args.seed)
    replay = None
    if args.replay:
        with open(args.replay) as events:
            replay = [json.loads(line) for line in events if line.strip()]
    work = tempfile.mkdtemp(prefix="tarvik-monkey-")
    history = collections.deque(maxlen=200)
    log_path = os.path.join(work, "events.jsonl")
    event_log = open(log_path, "w")
    report = {"events": 0, "restarts": 0, "fault_sets": set(), "pages": collections.Counter(), "work": work,
              "display_stalls": [], "restart_at": []}
    notes = report["display_stalls"]
    xvfb, display = start_xvfb()
    standin = None
    player = None
    x = None
    try:
        x = XInput(display)
        standin = StandIn(args.build, args.source, work)
        index = 0
        player = Player(args.build, work, display, standin.config, args.stall_ms, index)
        if not player.wait_page({"HomeScreen"}, args.start_timeout):
            check_errors(player, notes)
            raise Failure("the player did not reach the home screen (page %s)" % player.page)
        if args.faults:  # one fixed fault set instead of the rotation
            standin.control("faults", body="\n".join(args.faults).encode())
        else:
            standin.control("rotate?seconds=%d" % args.fault_seconds)

        start = time.time()
        end = start + args.minutes * 60
        samples = []
        longest = []
        last_sample = 0
        last_focus = 0
        last_faults = None
        page_since = 0
        dwell = 0
        while (replay is None and time.time() < end) or (replay is not None and report["events"] < len(replay)):
            now = time.time()
            player.read_probe()
            if player.page != page_since:
                page_since = player.page
                dwell = 0
            status = player.proc.poll()
            if status is not None:
                check_errors(player, notes)
                if status != 0:
                    raise Failure("the player ended with status %d" % status)
                # The user may leave through the exit button: start it again and go on.
                player.stop()
                for page in player.pages:
                    report["pages"][page] += 1
                index += 1
                report["restarts"] += 1
                history.append({"kind": "restart"})
                report["restart_at"].append(int(now - start))
                player = Player(args.build, work, display, standin.config, args.stall_ms, index)
                # Memory is judged over the longest-lived run of the program.
                if len(samples) > len(longest):
                    longest = samples
                samples = []
                if not player.wait_page({"HomeScreen", "NoConnectView", "DialogPage"}, args.start_timeout):
                    check_errors(player, notes)
                    raise Failure("the player did not come back after leaving (page %s)" % player.page)
                continue
            check_errors(player, notes)
            if now - last_sample >= 1:
                last_sample = now
                rss = player.rss_kib()
                if rss:
                    samples.append(rss)
                faults = standin.control("faults", post=False).get("faults")
                if faults is not None and faults != last_faults:
                    last_faults = faults
                    report["fault_sets"].add("|".join(faults))
                    history.append({"kind": "faults", "rules": faults})
            if player.window and now - last_focus >= 1:
                last_focus = now
                x.focus_if_lost(player.window)
            if replay is None:
                visits = report["pages"] + collections.Counter(player.pages)
                event = next_event(rng, player.page, dwell, player.spots, visits)
            else:
                event = replay[report["events"]]
                # A scripted step that waits until the program shows a page.
                if event["kind"] == "wait":
                    report["events"] += 1
                    if not player.wait_page({event["page"]}, event.get("timeout", 120)):
                        check_errors(player, notes)
                        raise Failure("waited in vain for %s (page %s)" % (event["page"], player.page))
                    history.append(dict(event, page=player.page))
                    continue
                # An aimed click goes where its target is now (window placement, layout).
                if event.get("aim") in player.spots:
                    sx, sy, sw, sh = player.spots[event["aim"]]
                    event = dict(event, x=sx + sw // 2, y=sy + sh // 2)
            event_log.write(json.dumps(event) + "\n")
            history.append(dict(event, page=player.page))
            perform(x, event)
            report["events"] += 1
            dwell += 1

        x.release_all()
        check_errors(player, notes)
        for page in player.pages:
            report["pages"][page] += 1
        ok, memory_text = memory_verdict(max(samples, longest, key=len), args.memory_floor_mib)
        report["memory"] = memory_text
        if not ok:
            raise Failure("memory grew beyond the noise band: " + memory_text)

        # What the player holds as stored must outlive a hard stop and a restart.
        standin.control("rotate?seconds=0")
        before = player.request_state(60)
        if before is None:
            check_errors(player, notes)
            raise Failure("the player did not answer the state request")
        player.stop(signal.SIGKILL)
        index += 1
        player = Player(args.build, work, display, standin.config, args.stall_ms, index)
        # Waits for the restarted program to open a playlist's data if the first one had one open
        # (the first may also have been stopped on its splash or its no-connection page). Which
        # one it opens is checked through the core box's last playlist; a cache wipe during the
        # run empties that, and the program then chooses anew.
        after = player.request_state(
            args.start_timeout, lambda state: state.get("dataOpen") or not before.get("dataOpen"))
        check_errors(player, notes)
        if after is None:
            raise Failure("after the restart the player never opened the same playlist's data")
        checked, missing = compare_states(before, after)
        report["kept"] = checked
        if missing:
            raise Failure("acknowledged data missing after the restart:\n  " + "\n  ".join(missing))
        player.stop()
        check_errors(player, notes)
        return report
    except Failure as failure:
        failure.history = list(history)
        failure.pages = report["pages"] + collections.Counter(player.pages if player else [])
        failure.work = work
        failure.log_path = log_path
        raise
    finally:
        event_log.close()
        if x:
            x.close()
        if player:
            player.stop(signal.SIGKILL)
        if standin:
            standin.stop()
        xvfb.terminate()
        xvfb.wait()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build folder with tarvik-player and the stand-in")
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(here)), help="source folder")
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--replay", help="send the events of a failed run's events.jsonl (or a scenario's) instead "
                        "of random ones")
    parser.add_argument("--faults", action="append", help="a fault rule of the stand-in held for the whole run "
                        "instead of the rotation (repeatable)")
    parser.add_argument("--fault-seconds", type=int, default=15, help="how long each fault set of the stand-in lasts")
    parser.add_argument("--stall-ms", type=int, default=500, help="UI-thread block that fails the run")
    parser.add_argument("--allow-stall", action="append", default=[], metavar="FUNCTION",
                        help="a stall whose stack holds FUNCTION is listed, not counted (one known and being mended)")
    parser.add_argument("--memory-floor-mib", type=int, default=256,
                        help="smallest growth counted as a leak, however quiet the mid-run spread")
    parser.add_argument("--start-timeout", type=int, default=240)
    parser.add_argument("--min-pages", type=int, default=0, help="fewest different pages a passing run reaches")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    ALLOWED_STALLS.extend(args.allow_stall)
    # A stopped run (a test's time-out) still ends its X server, stand-in and player.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    print("monkey: seed %d, %.1f minutes" % (args.seed, args.minutes), flush=True)
    started = time.time()
    try:
        report = run(args)
    except Failure as failure:
        print("monkey: FAILED (seed %d): %s" % (args.seed, failure), flush=True)
        history = getattr(failure, "history", [])
        pages = getattr(failure, "pages", None)
        if pages:
            print("monkey: pages visited before the failure: " + ", ".join("%s %d" % item for item in sorted(pages.items())))
        print("monkey: the last %d events, oldest first:" % len(history))
        for event in history:
            print("  " + json.dumps(event))
        if getattr(failure, "log_path", None):
            print("monkey: every event in %s; replay with --replay %s --seed %d"
                  % (failure.log_path, failure.log_path, args.seed))
            print("monkey: the player's probe and standard error are in " + failure.work)
        return 1
    visited = [name for name in SCREENS if report["pages"][name]]
    others = sorted(name for name in report["pages"] if name not in SCREENS)
    print("monkey: passed in %d s: %d events, %d restarts by the user%s, %d fault sets"
          % (time.time() - started, report["events"], report["restarts"],
             "".join(" (at %d s)" % t for t in report["restart_at"]), len(report["fault_sets"])))
    print("monkey: pages visited %d of %d: %s" % (len(visited), len(SCREENS),
                                                  ", ".join("%s %d" % (n, report["pages"][n]) for n in visited)))
    print("monkey: not reached: " + (", ".join(n for n in SCREENS if not report["pages"][n]) or "none"))
    print("monkey: dialogs: " + (", ".join("%s %d" % (n, report["pages"][n]) for n in others) or "none"))
    print("monkey: memory: " + report.get("memory", "not measured"))
    print("monkey: %d stalls waiting on the display (X server, software renderer) or allowed, not counted%s"
          % (len(report["display_stalls"]), "".join("\n  %s at%s" % (first, "".join(frames))
                                                    for first, frames in report["display_stalls"])))
    print("monkey: kept after a hard stop and restart: %d values (%s)" % (len(report["kept"]), ", ".join(report["kept"])))
    shutil.rmtree(report["work"], ignore_errors=True)
    if len(visited) < args.min_pages:
        print("monkey: FAILED (seed %d): only %d pages reached, %d expected: the input does not reach the window"
              % (args.seed, len(visited), args.min_pages))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
