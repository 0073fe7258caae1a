#!/usr/bin/python3
"""Opens the SQLite database of a garage of recordings with the tools people use on one.

Usage: check_database.py QUILLON_EXPORT QUILLON_REPORT SAMPLES WORKDIR FIXTURES

The samples are copied into WORKDIR/garage (the dyno pull twice more: beside them under another
name and in a subfolder) and exported with --format sqlite and the samples' vehicle file. The
database must pass the sqlite3 program's integrity check and carry the schema version; read
with Python's sqlite3 module, each recording's row must give the SHA-256, size, type and dates
of its file, its rows must be those of the same recording's CSV export (the table layout for
runs and communication logs, the default CSV for live data), and its results those of its
JSON report: every finding of a scan, row by row and column by column, for the samples and for
two scans of FIXTURES (the program quillon-formats-fixtures) that hold every kind of finding.
pandas must read the views into frames with numeric columns. Importing one recording again
must leave every other recording's rows as they were.
"""

import csv
import datetime
import hashlib
import io
import json
import math
import os
import shutil
import sqlite3
import struct
import subprocess
import sys

EXPORT, REPORT, SAMPLES, WORK, FIXTURES = sys.argv[1:6]
GARAGE = os.path.join(WORK, "garage")
DATABASE = os.path.join(WORK, "garage.sqlite")
VEHICLE = os.path.join(SAMPLES, "demo-coupe.json")
KINDS = {1: "dyno", 2: "live-data", 4: "acceleration", 5: "communication-log"}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def close(a, b, tolerance=1e-9):
    if a is None or b is None:
        return a is None and b is None
    return math.isclose(float(a), float(b), rel_tol=tolerance, abs_tol=tolerance)


def run(arguments):
    result = subprocess.run(arguments, capture_output=True, check=False)
    check(result.returncode == 0 and result.stderr == b"",
          f"{' '.join(arguments)}: exit status {result.returncode}, standard error {result.stderr!r}")
    return result.stdout


def csv_rows(arguments, skip=0):
    text = run(arguments).decode("utf-8")
    return list(csv.reader(io.StringIO(text)))[skip:]


def palm_date(seconds):
    if seconds == 0:
        return None
    return (datetime.datetime(1904, 1, 1) + datetime.timedelta(seconds=seconds)).strftime("%Y-%m-%dT%H:%M:%S")


def prepare():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(os.path.join(GARAGE, "2009"))
    for name in os.listdir(SAMPLES):
        if name.endswith(".pdb"):
            shutil.copyfile(os.path.join(SAMPLES, name), os.path.join(GARAGE, name))
    shutil.copyfile(os.path.join(SAMPLES, "dyno-pull.pdb"), os.path.join(GARAGE, "2009", "pull copy.pdb"))
    shutil.copyfile(os.path.join(SAMPLES, "dyno-pull.pdb"), os.path.join(GARAGE, "zz pull.pdb"))


def check_with_sqlite3_program():
    if not shutil.which("sqlite3"):
        check(False, "the sqlite3 program is not installed (Debian package sqlite3)")
        return
    result = subprocess.run(["sqlite3", DATABASE, "PRAGMA integrity_check; PRAGMA user_version; "
                             "SELECT count(*) FROM recordings;"], capture_output=True, text=True, check=False)
    check(result.returncode == 0 and result.stderr == "", f"sqlite3: {result.stderr!r}")
    check(result.stdout.split() == ["ok", "5", "6"], f"sqlite3 gives {result.stdout!r}")


def check_recording(db, row):
    (rid, digest, path, file_name, database_name, kind, created, modified, title1, ticks, size) = row
    data = open(path, "rb").read()
    check(digest == hashlib.sha256(data).hexdigest(), f"{file_name}: sha256 {digest}")
    check(size == len(data), f"{file_name}: size {size}")
    check(database_name == data[:32].split(b"\0")[0].decode("latin-1"), f"{file_name}: name {database_name!r}")
    kind_number = struct.unpack(">I", data[60:64])[0]
    check(kind == KINDS[kind_number], f"{file_name}: kind {kind}")
    check(created == palm_date(struct.unpack(">I", data[36:40])[0]), f"{file_name}: created {created}")
    check(modified == palm_date(struct.unpack(">I", data[40:44])[0]), f"{file_name}: modified {modified}")
    report = json.loads(run([REPORT, "--format", "json", "--vehicle", VEHICLE, "-o", "-", path]))
    check(title1 == report["titles"][0], f"{file_name}: title {title1!r}")
    check(ticks == report["ticksPerSecond"], f"{file_name}: ticks per second {ticks}")

    if kind in ("dyno", "acceleration"):
        table = csv_rows([EXPORT, "--layout", "table", "-o", "-", path], skip=1)
        column = "rpm" if kind == "dyno" else "speed_kmh"
        rows = db.execute(f"SELECT sample, seconds, {column} FROM run_samples WHERE recording_id = ? "
                          "ORDER BY sample", (rid,)).fetchall()
        check(len(rows) == len(table), f"{file_name}: {len(rows)} samples, the table has {len(table)}")
        for (sample, seconds, value), line in zip(rows, table):
            check(sample == int(line[0]) and close(seconds, line[1], 1e-7) and value == int(line[2]),
                  f"{file_name}: sample {sample} is {seconds}, {value}; the table says {line}")
    if kind == "live-data":
        historic = csv_rows([EXPORT, "-o", "-", path], skip=2)
        rows = db.execute("SELECT sample, pid, metric_value, english_value FROM live_data WHERE recording_id = ? "
                          "ORDER BY sample", (rid,)).fetchall()
        check(len(rows) == len(historic), f"{file_name}: {len(rows)} values, the CSV has {len(historic)}")
        for (sample, pid, metric, english), line in zip(rows, historic):
            same = sample == int(line[0]) and pid == int(line[1])
            for value, text in ((metric, line[2]), (english, line[3])):
                if isinstance(value, str):
                    same = same and value == text
                elif value is None:
                    same = same and text == ""
                else:
                    same = same and close(value, text)
            check(same, f"{file_name}: value {sample} is {(pid, metric, english)}; the CSV says {line}")
        numeric = db.execute("SELECT count(*) FROM live_data WHERE recording_id = ? AND pid = 12 AND "
                             "typeof(metric_value) NOT IN ('integer', 'real')", (rid,)).fetchone()[0]
        check(numeric == 0, f"{file_name}: {numeric} engine speeds are not numbers")
    if kind == "communication-log":
        table = csv_rows([EXPORT, "--layout", "table", "-o", "-", path], skip=1)
        rows = db.execute("SELECT sample, seconds, direction, bytes, hex, name, detail, hex(data) FROM frames "
                          "WHERE recording_id = ? ORDER BY sample", (rid,)).fetchall()
        check(len(rows) == len(table), f"{file_name}: {len(rows)} frames, the table has {len(table)}")
        for row, line in zip(rows, table):
            same = (row[0] == int(line[0]) and close(row[1], line[1], 1e-7) and row[2] == line[2]
                    and row[3] == int(line[3]) and row[4] == line[4] and row[5] == line[5] and row[6] == line[6]
                    and row[7] == line[4].replace(" ", ""))
            check(same, f"{file_name}: frame {row} differs from the table's {line}")
    check_results(db, rid, file_name, report)


def check_results(db, rid, file_name, report):
    filled = check_scan_findings(db, rid, file_name, report, RUN_RESULTS)
    check(report["dyno"] is None or "dyno_results" in filled, f"{file_name}: no dyno results")
    dyno = report["dyno"]
    if dyno is not None:
        row = db.execute("SELECT peak_engine_kw, peak_power_rpm, peak_engine_nm, peak_torque_rpm, mass_kg, "
                         "correction FROM dyno_results WHERE recording_id = ?", (rid,)).fetchone()
        expected = (dyno["peakPower"]["engineKw"], dyno["peakPower"]["rpm"], dyno["peakTorque"]["engineNm"],
                    dyno["peakTorque"]["rpm"], dyno["inputs"]["massKg"])
        check(row is not None and all(close(a, b) for a, b in zip(row, expected))
              and row[5] == dyno["inputs"]["correction"], f"{file_name}: peaks {row}, the report {expected}")
        curve = db.execute("SELECT rpm, engine_kw, engine_nm, wheel_kw, wheel_nm FROM dyno_curve "
                           "WHERE recording_id = ? ORDER BY point", (rid,)).fetchall()
        check(len(curve) == len(dyno["curve"]) and len(curve) > 0, f"{file_name}: {len(curve)} curve points")
        for got, point in zip(curve, dyno["curve"]):
            want = (point["rpm"], point["engineKw"], point["engineNm"], point["wheelKw"], point["wheelNm"])
            check(all(close(a, b) for a, b in zip(got, want)), f"{file_name}: curve {got}, the report {want}")
    acceleration = report["acceleration"]
    if acceleration is not None:
        figures = {name: (seconds, kmh, useconds) for name, seconds, kmh, useconds in db.execute(
            "SELECT figure, seconds, kmh, uncertainty_seconds FROM timeslip_figures WHERE recording_id = ?", (rid,))}
        for group in ("intervals", "distances"):
            for name, figure in acceleration[group].items():
                uncertainty = acceleration["uncertainty"].get(name) or {}
                want = (figure and figure.get("seconds"), figure and figure.get("kmh"), uncertainty.get("seconds"))
                check(name in figures and all(close(a, b) for a, b in zip(figures[name], want)),
                      f"{file_name}: {name} is {figures.get(name)}, the report {want}")
        check(len(figures) == len(acceleration["intervals"]) + len(acceleration["distances"]),
              f"{file_name}: {len(figures)} timeslip figures")
    scan = report["scan"]
    if scan is not None:
        vin, mil, count = db.execute("SELECT vin, mil, stored_code_count FROM scans WHERE recording_id = ?",
                                     (rid,)).fetchone()
        check(vin == (scan["vin"] or {}).get("text") and mil == (None if scan["mil"] is None else int(scan["mil"]))
              and count == scan["storedCodeCount"], f"{file_name}: scan {vin, mil, count}")
        codes = sorted(db.execute("SELECT code, ecu, kind FROM trouble_codes WHERE recording_id = ?", (rid,)))
        want = sorted((c["code"], c["ecu"], c["kind"]) for group in scan["troubleCodes"].values() if group
                      for c in group)
        check(codes == want, f"{file_name}: codes {codes}, the report {want}")
        readiness = sorted(db.execute("SELECT monitor, supported, complete FROM readiness WHERE recording_id = ?",
                                      (rid,)))
        want = sorted((m["monitor"], int(m["supported"]), None if m["complete"] is None else int(m["complete"]))
                      for m in scan["readiness"] or [])
        check(readiness == want, f"{file_name}: readiness {readiness}, the report {want}")
        tests = sorted(db.execute("SELECT mid, tid, value, result FROM test_results WHERE recording_id = ?", (rid,)))
        want = sorted((t["mid"], t["tid"], t["value"], t["result"]) for t in scan["testResults"] or [])
        check(tests == want, f"{file_name}: test results {tests}, the report {want}")
        pids = db.execute("SELECT pid, ecu, count, min, max, mean FROM pid_statistics WHERE recording_id = ? "
                          "ORDER BY pid, ecu", (rid,)).fetchall()
        want = sorted((p["pid"], p["ecu"], p["count"], p["min"], p["max"], p["mean"]) for p in scan["pids"] or [])
        check(len(pids) == len(want) and all(a[:3] == b[:3] and all(close(x, y) for x, y in zip(a[3:], b[3:]))
                                             for a, b in zip(pids, want)), f"{file_name}: PID statistics {pids}")
        check_scan_findings(db, rid, file_name, scan)


def with_parent(parents, inner, keys):
    """The elements of each parent's inner list, with the parent's keys and its number from 1."""
    rows = []
    for number, parent in enumerate(parents or [], 1):
        for element in parent[inner] or []:
            rows.append(dict(element, parentNumber=number, **{"parent" + k: parent[k] for k in keys}))
    return rows


def english(entry, key):
    return (entry.get("english") or {}).get(key)


# Each table of a scan's findings: where its rows are in the scan report, and each column with
# how its value is found in a row of the report.
SCAN_FINDINGS = [
    ("control_units", lambda s: s["ecus"], [("ecu", "ecu"), ("name", "name")]),
    ("vins", lambda s: s["vins"], [("ecu", "ecu"), ("vin", "text"), ("complete", "complete"),
                                   ("well_formed", "wellFormed"), ("check_digit", "checkDigit"),
                                   ("model_years", "modelYears"), ("region", "region")]),
    ("calibrations", lambda s: s["calibrations"], [("ecu", "ecu"), ("calibration_id", "id"), ("cvn", "cvn")]),
    ("unit_statuses", lambda s: s["statuses"], [("ecu", "ecu"), ("mil", "mil"),
                                                ("stored_code_count", "storedCodeCount"), ("ignition", "ignition")]),
    ("unit_readiness", lambda s: with_parent(s["statuses"], "readiness", ["ecu"]),
     [("ecu", "parentecu"), ("monitor", "monitor"), ("continuous", "continuous"), ("supported", "supported"),
      ("complete", "complete")]),
    ("trouble_codes", lambda s: [c for group in ("stored", "pending", "other") for c in s["troubleCodes"][group] or []],
     [("code", "code"), ("ecu", "ecu"), ("kind", "kind"), ("seen", "seen"), ("code_info", "codeInfo"),
      ("description", "description"), ("system", "system"), ("origin", "origin"), ("code_group", "group"),
      ("meaning", "meaning")]),
    ("code_clears", lambda s: s["clears"], [("ecu", "ecu"), ("service", "service"), ("count", "count")]),
    ("readiness", lambda s: s["readiness"], [("monitor", "monitor"), ("continuous", "continuous"),
                                             ("supported", "supported"), ("complete", "complete")]),
    ("freeze_frames", lambda s: s["freezeFrames"], [("ecu", "ecu"), ("frame", "frame"), ("code", "code")]),
    ("freeze_frame_values", lambda s: with_parent(s["freezeFrames"], "values", ["ecu", "frame"]),
     [("frame_number", "parentNumber"), ("ecu", "parentecu"), ("frame", "parentframe"), ("pid", "pid"),
      ("name", "name"), ("text", "text"), ("value", "value"), ("unit", "unit"),
      ("english_value", lambda r: english(r, "value")), ("english_unit", lambda r: english(r, "unit"))]),
    ("test_results", lambda s: s["testResults"],
     [("ecu", "ecu"), ("mid", "mid"), ("tid", "tid"), ("monitor", "monitor"), ("test", "test"),
      ("unit_scaling", "unitScaling"), ("value", "value"), ("min", "min"), ("max", "max"), ("unit", "unit"),
      ("english_value", lambda r: english(r, "value")), ("english_min", lambda r: english(r, "min")),
      ("english_max", lambda r: english(r, "max")), ("english_unit", lambda r: english(r, "unit")),
      ("result", "result")]),
    ("oxygen_sensor_tests", lambda s: s["oxygenSensorTests"],
     [("ecu", "ecu"), ("tid", "tid"), ("sensor", "sensor"), ("test", "test"), ("support", "support"),
      ("support_bytes", "supportBytes"), ("value", "value"), ("min", "min"), ("max", "max"), ("unit", "unit")]),
    ("control_answers", lambda s: s["controlAnswers"], [("ecu", "ecu"), ("tid", "tid"), ("negative", "negative"),
                                                        ("data", "data")]),
    ("negative_responses", lambda s: s["negativeResponses"], [("ecu", "ecu"), ("service", "service"),
                                                              ("code", "code"), ("count", "count")]),
    ("interface_errors", lambda s: s["interfaceErrors"], [("number", "number"), ("count", "count")]),
    ("questions", lambda s: s["questions"], [("mode", "mode"), ("pid", "pid"), ("asked", "asked"),
                                             ("answered", "answered"), ("refused", "refused")]),
    ("pid_statistics", lambda s: s["pids"],
     [("pid", "pid"), ("ecu", "ecu"), ("name", "name"), ("unit", "unit"), ("count", "count"), ("min", "min"),
      ("max", "max"), ("mean", "mean"), ("first", "first"), ("last", "last"), ("first_text", "firstText"),
      ("last_text", "lastText"), ("english_unit", lambda r: english(r, "unit")),
      ("english_min", lambda r: english(r, "min")), ("english_max", lambda r: english(r, "max")),
      ("english_mean", lambda r: english(r, "mean")), ("english_first", lambda r: english(r, "first")),
      ("english_last", lambda r: english(r, "last"))]),
]


def at(entry, *keys):
    """The value under keys in turn, None where one of them is missing or null."""
    for key in keys:
        if not isinstance(entry, dict) or entry.get(key) is None:
            return None
        entry = entry[key]
    return entry


def figures(acceleration):
    """The timeslip's figures as rows: each interval and distance with its name, kind, uncertainty
    and reason."""
    rows = []
    for group, kind in (("intervals", "interval"), ("distances", "distance")):
        for name, figure in (acceleration[group] or {}).items():
            rows.append(dict(figure or {}, name=name, kind=kind,
                             uncertainty=(acceleration["uncertainty"] or {}).get(name),
                             reason=(acceleration["reasons"] or {}).get(name)))
    return rows


# The tables of a run's results, as SCAN_FINDINGS: every column with the place of its value in
# the report's section.
RUN_RESULTS = [
    ("dyno_results", lambda r: [r["dyno"]] if r["dyno"] else [],
     [(c, (lambda keys: lambda d: at(d, *keys))(k)) for c, k in [
         ("problem", ["problem"]), ("pull_start_seconds", ["pull", "clockSeconds", "start"]),
         ("pull_end_seconds", ["pull", "clockSeconds", "end"]), ("pull_seconds", ["pull", "seconds"]),
         ("start_rpm", ["pull", "startRpm"]), ("end_rpm", ["pull", "endRpm"]),
         ("rpm_per_second", ["pull", "rpmPerSecond"]), ("peak_engine_kw", ["peakPower", "engineKw"]),
         ("peak_wheel_kw", ["peakPower", "wheelKw"]), ("peak_power_rpm", ["peakPower", "rpm"]),
         ("peak_power_at_end_of_pull", ["peakPower", "atEndOfPull"]),
         ("peak_engine_kw_uncertainty", ["uncertainty", "peakPower", "engineKw"]),
         ("peak_power_rpm_uncertainty", ["uncertainty", "peakPower", "rpm"]),
         ("peak_engine_nm", ["peakTorque", "engineNm"]), ("peak_wheel_nm", ["peakTorque", "wheelNm"]),
         ("peak_torque_rpm", ["peakTorque", "rpm"]), ("peak_torque_at_end_of_pull", ["peakTorque", "atEndOfPull"]),
         ("peak_engine_nm_uncertainty", ["uncertainty", "peakTorque", "engineNm"]),
         ("peak_torque_rpm_uncertainty", ["uncertainty", "peakTorque", "rpm"]),
         ("smoothing_method", ["smoothing", "method"]), ("smoothed_seconds", ["smoothing", "seconds"]),
         ("air_density_kg_m3", ["airDensityKgM3"]), ("correction_factor", ["correctionFactor"]),
         ("mean_interval_seconds", ["quality", "meanIntervalSeconds"]), ("step_rpm", ["quality", "stepRpm"]),
         ("resolution_rpm", ["quality", "resolutionRpm"]), ("noise_rpm", ["quality", "noiseRpm"]),
         ("slip", ["quality", "slip"]), ("slip_rpm", ["quality", "slipRpm"]), ("warning", ["quality", "warning"]),
         ("missing", ["missing"]), ("mass_kg", ["inputs", "massKg"]), ("tyre_size", ["inputs", "tyreSize"]),
         ("tyre_diameter_mm", ["inputs", "tyreDiameterMm"]), ("gear_ratio", ["inputs", "gearRatio"]),
         ("final_drive", ["inputs", "finalDrive"]), ("drag_area_m2", ["inputs", "dragAreaM2"]),
         ("rolling_resistance", ["inputs", "rollingResistance"]), ("rotating_mass_kg", ["inputs", "rotatingMassKg"]),
         ("drivetrain_loss_percent", ["inputs", "drivetrainLossPercent"]), ("correction", ["inputs", "correction"]),
         ("air_temperature_c", ["inputs", "airTemperatureC"]), ("air_pressure_hpa", ["inputs", "airPressureHpa"]),
         ("humidity_percent", ["inputs", "humidityPercent"]), ("smoothing_seconds", ["inputs", "smoothingSeconds"]),
         ("samples", ["samples"])]]),
    ("timeslips", lambda r: [r["acceleration"]] if r["acceleration"] else [],
     [(c, (lambda keys: lambda a: at(a, *keys))(k)) for c, k in [
         ("problem", ["problem"]), ("start", ["start"]), ("start_clock_seconds", ["clockSeconds", "start"]),
         ("top_speed_kmh", ["topSpeedKmh"]), ("top_speed_reason", ["topSpeedReason"]), ("rollout", ["rollout"]),
         ("rollout_seconds", ["rolloutSeconds"]), ("sample_interval_seconds", ["sampleIntervalSeconds"]),
         ("samples", ["samples"])]]),
    ("timeslip_figures", lambda r: figures(r["acceleration"]) if r["acceleration"] else [],
     [("figure", "name"), ("kind", "kind"), ("seconds", lambda f: f.get("seconds")),
      ("kmh", lambda f: f.get("kmh")), ("kmh_at_mark", lambda f: f.get("kmhAtMark")),
      ("uncertainty_seconds", lambda f: at(f, "uncertainty", "seconds")),
      ("uncertainty_kmh", lambda f: at(f, "uncertainty", "kmh")), ("reason", "reason")]),
]


def as_stored(value):
    """A report's value as the database holds it: truth values as 0 and 1, lists as text."""
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, list):
        return ", ".join(str(item) for item in value)
    return value


def same_value(stored, wanted):
    if isinstance(wanted, float) or isinstance(stored, float):
        return close(stored, wanted)
    return stored == wanted


def check_scan_findings(db, rid, file_name, scan, tables=SCAN_FINDINGS):
    """Every finding of the scan report (or with tables, every result of the report) in its table,
    in the report's order; returns the tables that held rows."""
    filled = set()
    for table, rows_of, columns in tables:
        wanted = rows_of(scan) or []
        names = ", ".join(name for name, _ in columns)
        stored = db.execute(f"SELECT {names} FROM {table} WHERE recording_id = ? ORDER BY rowid", (rid,)).fetchall()
        check(len(stored) == len(wanted), f"{file_name}: {table} has {len(stored)} rows, the report {len(wanted)}")
        for got, entry in zip(stored, wanted):
            want = [as_stored(key(entry) if callable(key) else entry[key]) for _, key in columns]
            check(all(same_value(a, b) for a, b in zip(got, want)), f"{file_name}: {table} {got}, the report {want}")
        if stored:
            filled.add(table)
        views = db.execute(f"SELECT count(*) FROM {table}_with_recording WHERE recording_id = ? AND file_name = ?",
                           (rid, os.path.basename(file_name))).fetchone()[0]
        check(views == len(stored), f"{file_name}: the view of {table} has {views} rows, the table {len(stored)}")
    return filled


def check_fixture_scans():
    """The fixtures' two scans fill every table of a scan's findings, each as its report says."""
    made = os.path.join(WORK, "fixtures")
    os.makedirs(made)
    run([FIXTURES, made])
    database = os.path.join(WORK, "scans.sqlite")
    scans = [os.path.join(made, name) for name in ("findings-live.pdb", "findings-comlog.pdb")]
    run([EXPORT, "--format", "sqlite", "-o", database] + scans)
    filled = set()
    with sqlite3.connect(database) as db:
        for path in scans:
            rid = db.execute("SELECT id FROM recordings WHERE path = ?", (path,)).fetchone()[0]
            report = json.loads(run([REPORT, "--format", "json", "-o", "-", path]))
            filled |= check_scan_findings(db, rid, path, report["scan"])
    empty = sorted({table for table, _, _ in SCAN_FINDINGS} - filled)
    check(not empty, f"the fixtures' scans leave {empty} empty")


def check_with_pandas():
    try:
        import pandas
    except ImportError:
        check(False, "pandas is not installed (Debian package python3-pandas)")
        return
    with sqlite3.connect(DATABASE) as db:
        overview = pandas.read_sql_query("SELECT * FROM overview ORDER BY recording_id", db)
        check(len(overview) == 6, f"pandas: the overview has {len(overview)} rows")
        check(str(overview["peak_engine_kw"].dtype) == "float64", f"pandas: peak power is {overview['peak_engine_kw'].dtype}")
        check(overview["peak_engine_kw"].notna().sum() == 1, "pandas: one dyno run has its peak power")
        live = pandas.read_sql_query("SELECT * FROM live_data_with_recording WHERE pid = 12", db)
        check(len(live) > 0 and str(live["metric_value"].dtype) in ("int64", "float64"),
              f"pandas: engine speeds are {live['metric_value'].dtype}")
        check(set(live["metric_unit"]) == {"rpm"}, f"pandas: engine speed units {set(live['metric_unit'])}")
        samples = pandas.read_sql_query("SELECT * FROM run_samples_with_recording", db)
        check(str(samples["seconds"].dtype) == "float64", f"pandas: run seconds are {samples['seconds'].dtype}")


def every_row(db, skip_ids):
    tables = [name for (name,) in db.execute("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")]
    rows = {}
    for table in tables:
        key = "id" if table == "recordings" else "recording_id"
        columns = [c[1] for c in db.execute(f"PRAGMA table_info({table})")]
        where = f"WHERE {key} NOT IN ({', '.join(map(str, skip_ids))})" if key in columns else ""
        rows[table] = db.execute(f"SELECT * FROM {table} {where} ORDER BY 1, 2").fetchall()
    return rows


def main():
    prepare()
    run([EXPORT, "--format", "sqlite", "--vehicle", VEHICLE, "-o", DATABASE, GARAGE])
    check_with_sqlite3_program()
    with sqlite3.connect(DATABASE) as db:
        rows = db.execute("SELECT id, sha256, path, file_name, database_name, kind, created, modified, title1, "
                          "ticks_per_second, size_bytes FROM recordings ORDER BY id").fetchall()
        check(len(rows) == 6, f"{len(rows)} recordings, not the 6 samples")
        pulls = [row[2] for row in rows if row[5] == "dyno"]
        check(pulls == [os.path.join(GARAGE, "zz pull.pdb")],
              f"the three copies of the pull are one recording, the last imported: {pulls}")
        for row in rows:
            check_recording(db, row)
        scan_id = [row[0] for row in rows if row[3] == "scan-with-codes.pdb"][0]
        before = every_row(db, [scan_id])
    run([EXPORT, "--format", "sqlite", "--vehicle", VEHICLE, "-o", DATABASE, os.path.join(GARAGE, "scan-with-codes.pdb")])
    with sqlite3.connect(DATABASE) as db:
        new_id = db.execute("SELECT id FROM recordings WHERE file_name = 'scan-with-codes.pdb'").fetchone()[0]
        check(every_row(db, [scan_id, new_id]) == before, "importing the scan again changed other recordings' rows")
        check(db.execute("SELECT count(*) FROM trouble_codes WHERE recording_id = ?", (new_id,)).fetchone()[0] == 4,
              "the scan imported again has its four codes")
        count = db.execute("SELECT count(*) FROM recordings WHERE file_name = 'scan-with-codes.pdb'").fetchone()[0]
        check(count == 1, f"the scan is in {count} times")
    check_with_pandas()
    check_fixture_scans()
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"check_database: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
