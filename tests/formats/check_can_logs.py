#!/usr/bin/python3
"""Reads the CAN logs of quillon-export back with the tools engineers open them with.

Usage: check_can_logs.py QUILLON_EXPORT FIXTURES WORKDIR

FIXTURES (the program quillon-formats-fixtures) writes communication logs into WORKDIR/in, with
truth.json, the CAN frames each holds as they were put in. Every log is exported with --format candump and --format asc,
with and without --epoch, and read back with python-can's CanutilsLogReader and ASCReader and
with can-utils' log2asc and asc2log: every frame, identifier, data byte and time must come back,
the frames of other protocols must be left out and counted in the note. Exits 77 (skipped)
when python-can or can-utils is missing.
"""

import json
import os
import re
import shutil
import subprocess
import sys

SKIP = 77

try:
    import can
except ImportError:
    print("skipped: python-can is not installed (Debian package python3-can)")
    sys.exit(SKIP)

for tool in ("log2asc", "asc2log"):
    if shutil.which(tool) is None:
        print(f"skipped: {tool} is not installed (Debian package can-utils)")
        sys.exit(SKIP)

EXPORT, FIXTURE_PROGRAM, WORK = sys.argv[1:4]
FIXTURES = os.path.join(WORK, "in")
ENV = dict(os.environ, TZ="UTC")  # the ASC banner's date is local time, for both programs
EPOCH_US = 1_700_000_123_456_789  # an epoch with microseconds, the far side of 2^31 s too
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def elapsed_ticks(ticks, first):
    """The ticks between first and ticks, as a 32-bit counter that may wrap counts them."""
    diff = (ticks - first) & 0xFFFFFFFF
    return diff - (1 << 32) if diff >= (1 << 31) else diff


def expected_us(log, frame, epoch_us):
    # Rounded to the nearest microsecond, the precision of both formats.
    elapsed = elapsed_ticks(frame["ticks"], log["firstTicks"])
    return epoch_us + round(elapsed * 1_000_000 / log["ticksPerSecond"])


def run_export(args):
    return subprocess.run([EXPORT, "--force", *args], capture_output=True, text=True, env=ENV, check=False)


def compare_frames(name, messages, log, times_us, absolute):
    """messages read back against the truth; times_us the expected times in microseconds."""
    frames = log["frames"]
    if not check(len(messages) == len(frames), f"{name}: {len(messages)} frames read, {len(frames)} put in"):
        return
    for index, (message, frame, expected) in enumerate(zip(messages, frames, times_us)):
        where = f"{name}: frame {index + 1}"
        check(message.arbitration_id == frame["id"], f"{where}: id {message.arbitration_id:X}, not {frame['id']:X}")
        check(message.is_extended_id == frame["extended"], f"{where}: extended {message.is_extended_id}")
        check(bytes(message.data).hex().upper() == frame["data"], f"{where}: data {bytes(message.data).hex()}")
        check(message.dlc == len(frame["data"]) // 2, f"{where}: dlc {message.dlc}")
        got_us = round(message.timestamp * 1_000_000)
        # A float timestamp of 1.7e9 s holds about a quarter of a microsecond.
        check(abs(got_us - expected) <= (1 if absolute else 0), f"{where}: time {message.timestamp} s, not {expected} us")


def candump_lines(text):
    pattern = re.compile(r"^\((-?\d+)\.(\d{6})\) (\S+) ([0-9A-F]{3}|[0-9A-F]{8})#((?:[0-9A-F]{2})*)( [RT])?$")
    lines = []
    for line in text.splitlines():
        match = pattern.match(line)
        if not check(match is not None, f"candump line of the wrong shape: {line!r}"):
            continue
        seconds, micros, interface, ident, data, _ = match.groups()
        lines.append((int(seconds) * 1_000_000 + int(micros), interface, ident, data))
    return lines


def check_log(log):
    source = os.path.join(FIXTURES, log["file"])
    stem = os.path.join(WORK, os.path.splitext(log["file"])[0])
    frames = log["frames"]
    note = re.compile(r"quillon-export: .*: (\d+) frames? left out that (is|are) not (a )?CAN frames?")

    # candump, times from the first frame of the log and from the epoch.
    for epoch_us, suffix in ((0, ""), (EPOCH_US, "-epoch")):
        args = ["--format", "candump", "-o", stem + suffix + ".log", source]
        if epoch_us:
            args[2:2] = ["--epoch", f"{epoch_us // 1_000_000}.{epoch_us % 1_000_000:06d}"]
        result = run_export(args)
        name = f"{log['file']} candump{suffix}"
        check(result.returncode == 0, f"{name}: exit status {result.returncode}: {result.stderr}")
        notes = [note.match(line) for line in result.stderr.splitlines()]
        if log["leftOut"]:
            check(len(notes) == 1 and notes[0] and int(notes[0].group(1)) == log["leftOut"],
                  f"{name}: the note of {log['leftOut']} frames left out is missing: {result.stderr!r}")
        else:
            check(result.stderr == "", f"{name}: standard error {result.stderr!r}")
        path = stem + suffix + ".log"
        times = [expected_us(log, frame, epoch_us) for frame in frames]
        with open(path, encoding="ascii") as text:
            lines = candump_lines(text.read())
        check([line[0] for line in lines] == times, f"{name}: the times of the lines are not the ticks' times")
        check(all(line[1] == "can0" for line in lines), f"{name}: an interface other than can0")
        compare_frames(name + " (CanutilsLogReader)", list(can.CanutilsLogReader(path)), log, times, epoch_us != 0)

    # Vector ASC, read by python-can and compared with log2asc's conversion of the candump file.
    for epoch_us, suffix in ((0, ""), (EPOCH_US, "-epoch")):
        asc = stem + suffix + ".asc"
        args = ["--format", "asc", "-o", asc, source]
        if epoch_us:
            args[2:2] = ["--epoch", f"{epoch_us // 1_000_000}.{epoch_us % 1_000_000:06d}"]
        result = run_export(args)
        name = f"{log['file']} asc{suffix}"
        check(result.returncode == 0, f"{name}: exit status {result.returncode}: {result.stderr}")
        times = [expected_us(log, frame, epoch_us) for frame in frames]
        start = times[0] if times else 0
        relative = [t - start for t in times]
        compare_frames(name + " (ASCReader)", list(can.ASCReader(asc)), log, relative, False)

        # log2asc takes the first frame of a candump file as its start; for a first frame in
        # the first second after 1970 it writes its banner again, so only the epoch run is
        # compared byte for byte.
        if epoch_us:
            converted = subprocess.run(["log2asc", "-I", stem + suffix + ".log", "can0"], capture_output=True,
                                       env=ENV, check=False)
            with open(asc, "rb") as ours:
                check(converted.stdout == ours.read(), f"{name}: differs from log2asc's conversion of the candump log")

        # asc2log cannot read the banner's date and starts from the current time, so the times
        # it gives are compared from its first frame on.
        back = subprocess.run(["asc2log", "-I", asc], capture_output=True, text=True, env=ENV, check=False)
        lines = candump_lines(back.stdout)
        check(len(lines) == len(frames), f"{name}: asc2log gives {len(lines)} frames, not {len(frames)}")
        if lines:
            first = lines[0][0]
            check([t - first for t, _, _, _ in lines] == relative, f"{name}: asc2log gives other times")
        for index, ((_, _, ident, data), frame) in enumerate(zip(lines, frames)):
            width = 8 if frame["extended"] else 3
            check(ident == f"{frame['id']:0{width}X}" and data == frame["data"],
                  f"{name}: asc2log frame {index + 1} is {ident}#{data}")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(FIXTURES)
    subprocess.run([FIXTURE_PROGRAM, FIXTURES], check=True)
    with open(os.path.join(FIXTURES, "truth.json"), encoding="utf-8") as text:
        truth = json.load(text)
    for log in truth["canLogs"]:
        check_log(log)
    for failure in failures[:40]:
        print("FAILED:", failure)
    print("every frame, id, byte and time found" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
