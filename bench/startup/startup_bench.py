#!/usr/bin/env python3
"""Cached start to the home screen with a big catalogue.

Starts the stand-in services with 100,000 movies, 20,000 series and 20,000 channels, lets the
real player register and load them once (which fills its store), then starts it again RUNS times
on that store and measures, per start, the wall time from the process start to the home screen
(the page change the player notes in its probe file) and its peak resident memory (VmHWM) a few
seconds after the home screen, when the lists have settled. Prints one line per target.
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

HOME_TARGET_S = 3.0
PEAK_TARGET_MB = 260.0


def start_standin(build, source, work, sizes):
    template = open(os.path.join(source, "config", "dev.env.in"), encoding="utf-8").read()
    alphabet = re.search(r"^SCRAMBLER_ALPHABET=(\S+)$", template, re.M).group(1)
    proc = subprocess.Popen(
        [os.path.join(build, "tools", "demo-server", "tarvik-demo-server"), "--data-dir", os.path.join(work, "server"),
         "--seed-playlists", "--log-file", os.path.join(work, "requests.log"), "--alphabet", alphabet, "--exit-with-parent", "--movies", str(sizes[0]),
         "--series", str(sizes[1]), "--channels", str(sizes[2])],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    match = re.match(r"LISTENING (\d+)", proc.stdout.readline())
    if not match:
        proc.kill()
        sys.exit("the stand-in services did not start")
    config = os.path.join(work, "player.env")
    with open(config, "w", encoding="utf-8") as out:
        out.write(template.replace("@BASE_URL@", "http://127.0.0.1:%s/" % match.group(1)))
    return proc, config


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep", action="store_true", help="keep the work folder (probe files, request log)")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after the home screen before the peak is read")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="tarvik-startup-bench-")
    standin, config = start_standin(args.build, args.source, work, (100000, 20000, 20000))
    try:
        # The first start registers the device and downloads the catalogue into the store.
        proc, probe, _ = start_player(args.build, work, config, 0)
        if wait_home(proc, probe, 300) is None:
            stop(proc)
            sys.exit("the first start did not reach the home screen")
        time.sleep(args.settle)
        stop(proc)

        times, peaks = [], []
        for run in range(1, args.runs + 1):
            proc, probe, started = start_player(args.build, work, config, run)
            reached = wait_home(proc, probe, 120)
            if reached is None:
                stop(proc)
                sys.exit("cached start %d did not reach the home screen" % run)
            times.append(reached - started)
            time.sleep(args.settle)
            peak = status_kib(proc.pid, "VmHWM")
            stop(proc)
            if peak is None:
                sys.exit("cached start %d ended before its memory was read" % run)
            peaks.append(peak / 1024.0)
        home = statistics.median(times)
        peak = max(peaks)
        print("cached start to home (100k/20k/20k), median of %d: %.2f s (runs %s), target <= %.1f s: %s"
              % (args.runs, home, " ".join("%.2f" % t for t in times), HOME_TARGET_S,
                 "ok" if home <= HOME_TARGET_S else "MISSED"))
        print("cached start peak resident memory, worst of %d: %.0f MB, target <= %.0f MB: %s"
              % (args.runs, peak, PEAK_TARGET_MB, "ok" if peak <= PEAK_TARGET_MB else "MISSED"))
    finally:
        standin.terminate()
        try:
            standin.wait(10)
        except subprocess.TimeoutExpired:
            standin.kill()
        if args.keep:
            print("work folder: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
