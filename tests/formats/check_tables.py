#!/usr/bin/python3
"""Opens the table layout of every type in the tools people open CSV files with.

Usage: check_tables.py QUILLON_EXPORT FIXTURES SAMPLES WORKDIR

FIXTURES (the program quillon-formats-fixtures) writes recordings of every type into WORKDIR/in,
with truth.json, the rows each table must give; SAMPLES is the folder of the bundled samples.
Every recording is exported with --layout table and the file is read with Python's csv module
(RFC 4180): strict UTF-8, one header row, the same number of fields in every row, the rows and
times of the truth, and for live data empty cells (never zeros) where a cycle has no value.
Then each file is imported with sqlite3's .import --csv and opened in LibreOffice headless,
which must find the same header and as many rows and columns; either is skipped, and said so,
where it is not installed.
"""

import csv
import io
import json
import os
import shutil
import subprocess
import sys
from fractions import Fraction

EXPORT, FIXTURE_PROGRAM, SAMPLES, WORK = sys.argv[1:5]
FIXTURES = os.path.join(WORK, "in")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def export_table(source, dest, units="metric"):
    result = subprocess.run([EXPORT, "--force", "--layout", "table", "--units", units, "-o", dest, source],
                            capture_output=True, text=True, check=False)
    check(result.returncode == 0 and result.stderr == "",
          f"{source}: exit status {result.returncode}, standard error {result.stderr!r}")


def read_table(path):
    """The rows of path as an RFC 4180 reader gives them, after a strict UTF-8 decoding."""
    with open(path, "rb") as raw:
        data = raw.read()
    try:
        text = data.decode("utf-8", errors="strict")
    except UnicodeDecodeError as error:
        check(False, f"{path}: not UTF-8: {error}")
        return []
    check(data.endswith(b"\r\n"), f"{path}: the last row does not end with CR LF")
    check(b"\r\n" in data and data.count(b"\n") == data.count(b"\r\n"), f"{path}: a line end other than CR LF")
    return list(csv.reader(io.StringIO(text, newline=""), strict=True))


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def check_shape(path, rows):
    """One header row naming every column, then rows of the same width numbered from 1."""
    if not check(len(rows) >= 1, f"{path}: no header row"):
        return
    header = rows[0]
    check(all(name and not is_number(name) for name in header), f"{path}: a header cell is empty or a number: {header}")
    check(len(set(header)) == len(header), f"{path}: two columns of one name: {header}")
    for number, row in enumerate(rows[1:], start=1):
        check(len(row) == len(header), f"{path}: row {number} has {len(row)} fields, the header {len(header)}")
        check(row[:1] == [str(number)], f"{path}: row {number} is numbered {row[:1]}")


def expected_seconds(ticks, first, rate):
    elapsed = (ticks - first) & 0xFFFFFFFF
    return Fraction(elapsed, rate)


def check_truth(path, rows, table):
    check(rows[:1] == [table["header"]], f"{path}: header {rows[:1]}, not {table['header']}")
    body = rows[1:]
    check(len(body) == len(table["rows"]), f"{path}: {len(body)} rows, not {len(table['rows'])}")
    if table["kind"] == "live":
        for number, (row, want) in enumerate(zip(body, table["rows"]), start=1):
            wanted = ["" if cell is None else cell for cell in want]
            check(row == wanted, f"{path}: cycle {number} is {row}, not {wanted}")
        return
    first = table["rows"][0][1] if table["rows"] else 0
    for row, want in zip(body, table["rows"]):
        seconds = expected_seconds(want[1], first, table["ticksPerSecond"])
        check(abs(Fraction(row[1]) - seconds) <= Fraction(1, 2_000_000),
              f"{path}: row {want[0]} at {row[1]} s, not {float(seconds)}")
        if table["kind"] == "run":
            check(row[2] == str(want[2]), f"{path}: row {want[0]} holds {row[2]}, not {want[2]}")
        else:
            check(row[2] == want[2], f"{path}: frame {want[0]} is {row[2]}, not {want[2]}")


def check_sqlite(path, rows):
    result = subprocess.run(["sqlite3", ":memory:", f".import --csv {path} t", "SELECT count(*) FROM t;",
                             "SELECT group_concat(name, '|') FROM pragma_table_info('t');"],
                            capture_output=True, text=True, check=False)
    if not check(result.returncode == 0 and result.stderr == "", f"{path}: sqlite3 .import: {result.stderr!r}"):
        return
    count, names = result.stdout.rstrip("\n").split("\n")
    check(int(count) == len(rows) - 1, f"{path}: sqlite3 imports {count} rows, not {len(rows) - 1}")
    check(names.split("|") == rows[0], f"{path}: sqlite3 names the columns {names}")


def check_libreoffice(paths, tables):
    """Converts every table to CSV again through LibreOffice Calc, read as UTF-8 with comma and
    double quote, and compares the header, the number of rows and columns and every text cell."""
    office = os.path.join(WORK, "office")
    profile = os.path.join(WORK, "office-profile")
    os.makedirs(office, exist_ok=True)
    result = subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                             "--infilter=CSV:44,34,76,1", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1",
                             "--outdir", office, *paths],
                            capture_output=True, text=True, timeout=240, check=False)
    if not check(result.returncode == 0, f"LibreOffice: exit status {result.returncode}: {result.stderr}"):
        return
    for path, rows in zip(paths, tables):
        converted = os.path.join(office, os.path.basename(path))
        if not check(os.path.exists(converted), f"{path}: LibreOffice wrote nothing"):
            continue
        with open(converted, encoding="utf-8", newline="") as text:
            again = list(csv.reader(text))
        check(again[:1] == rows[:1], f"{path}: LibreOffice reads the header as {again[:1]}")
        check(len(again) == len(rows), f"{path}: LibreOffice reads {len(again)} rows, not {len(rows)}")
        width = len(rows[0]) if rows else 0
        check(all(len(row) == width for row in again), f"{path}: LibreOffice reads rows of other widths")
        for number, (theirs, ours) in enumerate(zip(again[1:], rows[1:]), start=1):
            for cell, mine in zip(theirs, ours):
                same = (is_number(mine) and is_number(cell) and abs(float(cell) - float(mine)) < 1e-6) or cell == mine
                if not check(same, f"{path}: row {number}: LibreOffice reads {cell!r} for {mine!r}"):
                    break


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(FIXTURES)
    subprocess.run([FIXTURE_PROGRAM, FIXTURES], check=True)
    with open(os.path.join(FIXTURES, "truth.json"), encoding="utf-8") as text:
        truth = json.load(text)

    paths, tables = [], []
    for table in truth["tables"]:
        path = os.path.join(WORK, os.path.splitext(table["file"])[0] + ".csv")
        export_table(os.path.join(FIXTURES, table["file"]), path)
        rows = read_table(path)
        check_shape(path, rows)
        check_truth(path, rows, table)
        paths.append(path)
        tables.append(rows)
    # Every bundled sample, in both unit systems.
    for sample in sorted(name for name in os.listdir(SAMPLES) if name.endswith(".pdb")):
        for units in ("metric", "english"):
            path = os.path.join(WORK, f"{os.path.splitext(sample)[0]}-{units}.csv")
            export_table(os.path.join(SAMPLES, sample), path, units)
            rows = read_table(path)
            check_shape(path, rows)
            paths.append(path)
            tables.append(rows)

    notes = []
    if shutil.which("sqlite3"):
        for path, rows in zip(paths, tables):
            check_sqlite(path, rows)
    else:
        notes.append("sqlite3 is not installed (Debian package sqlite3): .import not tried")
    if shutil.which("soffice"):
        check_libreoffice(paths, tables)
    else:
        notes.append("LibreOffice is not installed (Debian package libreoffice-calc-nogui): not opened there")

    for note in notes:
        print("note:", note)
    for failure in failures[:40]:
        print("FAILED:", failure)
    print("every table read as it was written" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
