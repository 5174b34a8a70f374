#!/usr/bin/env python3
"""Cached start to the home screen with a big catalogue, and M3U mode with a big list.

Xtream: starts the stand-in services with 100,000 movies, 20,000 series and 20,000 channels, lets
the real player register and load them once (which fills its store), then starts it again RUNS
times on that store and measures, per start, the wall time from the process start to the home
screen (the page change the player notes in its probe file) and its peak resident memory (VmHWM)
a few seconds after the home screen, when the lists have settled.

M3U: the stand-in seeds only its plain M3U playlist, so the player runs in M3U mode. The same
cached start is measured with a big list and with a tiny one (the idle process); the figure is
the big start's peak above the idle one's, over the size of the list as stored.

Prints one line per target.
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HOME_TARGET_S = 3.0
PEAK_TARGET_MB = 260.0
M3U_RATIO_TARGET = 2.0
# Items of each kind in the big M3U list: with the catalogue sizes below about 257,000 entries
# and 53 MB (channels, movies, and the episodes of a tenth as many series).
M3U_ITEMS = 76300
M3U_SIZES = (100000, 10000, 100000)
M3U_IDLE_ITEMS = 30


def start_standin(build, source, work, sizes, m3u_items=None):
    template = open(os.path.join(source, "config", "dev.env.in"), encoding="utf-8").read()
    alphabet = re.search(r"^SCRAMBLER_ALPHABET=(\S+)$", template, re.M).group(1)
    proc = subprocess.Popen(
        [os.path.join(build, "tools", "demo-server", "tarvik-demo-server"), "--data-dir", os.path.join(work, "server"),
         "--seed-playlists", "--log-file", os.path.join(work, "requests.log"), "--alphabet", alphabet, "--exit-with-parent", "--movies", str(sizes[0]),
         "--series", str(sizes[1]), "--channels", str(sizes[2])]
        + (["--seed-m3u-only", "--m3u-items", str(m3u_items)] if m3u_items is not None else []),
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    match = re.match(r"LISTENING (\d+)", proc.stdout.readline())
    if not match:
        proc.kill()
        sys.exit("the stand-in services did not start")
    config = os.path.join(work, "player.env")
    with open(config, "w", encoding="utf-8") as out:
        out.write(template.replace("@BASE_URL@", "http://127.0.0.1:%s/" % match.group(1)))
    return proc, config, "http://127.0.0.1:%s/" % match.group(1)


def status_kib(pid, field):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


def start_player(build, work, config, index):
    probe = os.path.join(work, "probe-%d.txt" % index)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "run"), mode=0o700, exist_ok=True)
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env.update({"TARVIK_PROBE_FILE": probe, "HOME": home, "XDG_RUNTIME_DIR": os.path.join(home, "run"),
                "XDG_CACHE_HOME": os.path.join(home, "cache"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_DATA_HOME": os.path.join(home, "data")})
    started = time.monotonic()
    wrapper = os.environ.get("TARVIK_BENCH_WRAPPER", "").split() if index > 0 else []
    proc = subprocess.Popen(wrapper + [os.path.join(build, "tarvik-player"), "--config", config, "--data-dir",
                             os.path.join(work, "data"), "--window-size", "1280x720"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc, probe, started


def wait_home(proc, probe, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            with open(probe, encoding="utf-8", errors="replace") as text:
                if any(line.startswith("page HomeScreen") for line in text):
                    return time.monotonic()
        except FileNotFoundError:
            pass
        time.sleep(0.005)
    return None


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def stop_standin(standin):
    standin.terminate()
    try:
        standin.wait(10)
    except subprocess.TimeoutExpired:
        standin.kill()


def cached_starts(args, work, sizes, runs, m3u_items=None):
    """A first start that fills the store, then RUNS cached starts. Gives their times, their
    peaks (MB) and the stand-in's base address."""
    os.makedirs(work)
    standin, config, base = start_standin(args.build, args.source, work, sizes, m3u_items)
    try:
        # The first start registers the device and downloads the lists into the store.
        proc, probe, _ = start_player(args.build, work, config, 0)
        if wait_home(proc, probe, 300) is None:
            stop(proc)
            sys.exit("the first start did not reach the home screen (%s)" % work)
        time.sleep(args.settle)
        stop(proc)

        times, peaks = [], []
        for run in range(1, runs + 1):
            proc, probe, started = start_player(args.build, work, config, run)
            reached = wait_home(proc, probe, 120)
            if reached is None:
                stop(proc)
                sys.exit("cached start %d did not reach the home screen (%s)" % (run, work))
            times.append(reached - started)
            time.sleep(args.settle)
            peak = status_kib(proc.pid, "VmHWM")
            stop(proc)
            if peak is None:
                sys.exit("cached start %d ended before its memory was read (%s)" % (run, work))
            peaks.append(peak / 1024.0)
        list_bytes = None
        if m3u_items is not None:
            with urllib.request.urlopen(base + "m3u/demo.m3u", timeout=300) as reply:
                body = reply.read()
            list_bytes = (len(body), body.count(b"#EXTINF:"))
        return times, peaks, list_bytes
    finally:
        stop_standin(standin)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--m3u-runs", type=int, default=3)
    parser.add_argument("--only", choices=("xtream", "m3u"), help="measure one mode only")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (probe files, request log)")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after the home screen before the peak is read")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="tarvik-startup-bench-")
    try:
        if args.only != "m3u":
            times, peaks, _ = cached_starts(args, os.path.join(work, "xtream"), (100000, 20000, 20000), args.runs)
            home = statistics.median(times)
            peak = max(peaks)
            print("cached start to home (100k/20k/20k), median of %d: %.2f s (runs %s), target <= %.1f s: %s"
                  % (args.runs, home, " ".join("%.2f" % t for t in times), HOME_TARGET_S,
                     "ok" if home <= HOME_TARGET_S else "MISSED"))
            print("cached start peak resident memory, worst of %d: %.0f MB, target <= %.0f MB: %s"
                  % (args.runs, peak, PEAK_TARGET_MB, "ok" if peak <= PEAK_TARGET_MB else "MISSED"))
        if args.only != "xtream":
            _, idle, _ = cached_starts(args, os.path.join(work, "m3u-idle"), M3U_SIZES, args.m3u_runs, M3U_IDLE_ITEMS)
            _, big, (size, entries) = cached_starts(args, os.path.join(work, "m3u"), M3U_SIZES, args.m3u_runs, M3U_ITEMS)
            above = max(big) - min(idle)
            ratio = above * 1024 * 1024 / size
            print("M3U mode, %dk entries, %.0f MB list: peak %.0f MB, idle %.0f MB, above idle %.2fx the list, "
                  "target <= %.1fx: %s" % (entries // 1000, size / 1e6, max(big), min(idle), ratio, M3U_RATIO_TARGET,
                                           "ok" if ratio <= M3U_RATIO_TARGET else "MISSED"))
    finally:
        if args.keep:
            print("work folder: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
