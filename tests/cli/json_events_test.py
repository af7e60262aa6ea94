#!/usr/bin/env python3
"""dorvane-cli --json against docs/json.md: the real executable and the simulated programmer.

Usage: json_events_test.py DORVANE_CLI DOCS_JSON_MD

The member tables of docs/json.md are the expected fields: each event of each run must have
exactly the members its table names, in the types it names, "schema" and "event" first. Standard
output must hold nothing but such lines; the text must be on standard error, in the same words as
without --json.
"""

import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import zlib

CLI = ""
DOC = ""

TYPE_CHECKS = {
    "number": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "decimal": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "object": lambda v: isinstance(v, dict),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}
RESULTS = {0: "pass", 1: "fail", 3: "stopped"}


def load_schema(path):
    """{event: [(member, {types})]} from the document's "### `event`" sections and their tables."""
    schema = {}
    event = None
    with open(path, encoding="utf-8") as doc:
        for line in doc:
            heading = re.match(r"^### `(\w+)`", line)
            if heading:
                event = heading.group(1)
                schema[event] = []
                continue
            row = re.match(r"^\| `(\w+)` \| ([a-z ]+) \|", line)
            if row and event is not None:
                types = set(row.group(2).split(" or "))
                assert types <= set(TYPE_CHECKS), f"unknown type in docs/json.md: {line}"
                schema[event].append((row.group(1), types))
    return schema


def load_record_columns(path):
    """The records' columns table: ([column], [CSV and JSON name]), a name of "—" left out."""
    columns, names = [], []
    with open(path, encoding="utf-8") as doc:
        inside = False
        for line in doc:
            if line.startswith("### "):
                inside = line.startswith("### The records' columns")
                continue
            row = re.match(r"^\| `(\w+)` \| (?:`(\w+)`|—) \|", line)
            if inside and row:
                columns.append(row.group(1))
                if row.group(2):
                    names.append(row.group(2))
    assert columns, f"no records' columns table in {path}"
    return columns, names


def crc(data):
    return "0x%08X" % zlib.crc32(bytes(data))


def text_image(contents):
    """An image file's text: {address: byte}."""
    return "".join("0x%04X 0x%02X\n" % (a, b) for a, b in sorted(contents.items()))


class Folder:
    """A fresh folder with HOME and the settings inside it, so no real setting is touched."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="dorvane-json-")

    def write(self, name, data):
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(os.path.join(self.path, name), mode) as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def run(self, arguments):
        env = dict(os.environ)
        env["HOME"] = os.path.join(self.path, "home")
        env["XDG_CONFIG_HOME"] = os.path.join(self.path, "config")
        done = subprocess.run([CLI] + arguments, cwd=self.path, env=env, capture_output=True,
                              timeout=120)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class JsonEvents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.schema = load_schema(DOC)
        assert set(cls.schema) == {"start", "progress", "mismatch", "end", "device", "station",
                                   "waiting", "programming", "part", "counters", "halted",
                                   "summary"}, cls.schema
        assert all(len(members) >= 3 for members in cls.schema.values()), cls.schema

    def setUp(self):
        self.folder = Folder()

    def tearDown(self):
        self.folder.remove()

    # What every event must be.
    def check_event(self, line):
        self.assertTrue(line.startswith("{"), f"not a JSON object: {line!r}")
        event = json.loads(line)
        self.assertIsInstance(event, dict)
        keys = list(event)
        self.assertEqual(keys[:2], ["schema", "event"], line)
        self.assertEqual(event["schema"], 2, line)
        self.assertIn(event["event"], self.schema, line)
        members = self.schema[event["event"]]
        self.assertEqual(sorted(keys), sorted(name for name, _ in members),
                         f"members of {event['event']} differ from docs/json.md: {line}")
        for name, types in members:
            value = event[name]
            self.assertTrue(any(TYPE_CHECKS[t](value) for t in types),
                            f"{event['event']}.{name} is {value!r}, not {' or '.join(types)}")
        if isinstance(event.get("range"), dict):
            self.assertEqual(set(event["range"]), {"first", "last"}, line)
            self.assertTrue(all(TYPE_CHECKS["number"](v) for v in event["range"].values()))
        return event

    def events_of(self, out):
        self.assertTrue(out == "" or out.endswith("\n"), "standard output ends mid-line")
        return [self.check_event(line) for line in out.splitlines()]

    def run_operation(self, arguments, status):
        """Runs with --json (and the same without, for the text); the events, checked as a run."""
        plain_status, plain_out, plain_err = self.folder.run(arguments)
        got_status, out, err = self.folder.run(arguments + ["--json"])
        self.assertEqual(got_status, status, err)
        self.assertEqual(plain_status, status, plain_err)
        # The text is all on standard error, in the same words (the order of two streams merged
        # is not the test's business).
        self.assertEqual(sorted(err.splitlines()),
                         sorted(plain_out.splitlines() + plain_err.splitlines()))
        events = self.events_of(out)
        names = [e["event"] for e in events]
        self.assertEqual(names[0], "start", names)
        self.assertEqual(names[-1], "end", names)
        self.assertEqual(names.count("start"), 1)
        self.assertEqual(names.count("end"), 1)
        end = events[-1]
        self.assertEqual(end["status"], status)
        self.assertEqual(end["result"], RESULTS.get(status, "error"))
        self.assertIsNone(end["serial"])
        # The simulated programmer's port goes with its path.
        self.assertEqual(events[0]["port"],
                         {"sim:0": "sim-0", None: None}.get(events[0]["path"], "?"))
        self.assertGreaterEqual(end["duration_ms"], 0)
        self.check_progress(events)
        return events

    def check_progress(self, events):
        previous = None
        for event in events:
            if event["event"] != "progress":
                continue
            self.assertEqual(event["total"], 100)
            self.assertTrue(0 <= event["done"] <= event["total"], event)
            if previous is not None and previous["pass"] == event["pass"]:
                # At most one per percent: each step of a pass moves on.
                self.assertGreater(event["done"], previous["done"], event)
            previous = event

    def progress_of(self, events):
        return [e for e in events if e["event"] == "progress"]

    # One run per operation.
    def test_read(self):
        seed = bytes((a * 7 + 3) & 0xFF for a in range(2048))
        self.folder.write("seed.bin", seed)
        events = self.run_operation(
            ["read", "--sim-seed", "seed.bin", "--range", "100-1FF", "--file", "out.bin"], 0)
        start, end = events[0], events[-1]
        self.assertEqual(start["operation"], "read")
        self.assertEqual(start["path"], "sim:0")
        self.assertEqual(start["range"], {"first": 0x100, "last": 0x1FF})
        self.assertEqual(start["image"], os.path.join(self.folder.path, "out.bin"))
        self.assertIsNone(start["image_crc"])
        self.assertEqual(end["part_crc"], crc(seed[0x100:0x200]))
        self.assertEqual(end["reason"],
                         "Read 256 bytes (0x100-0x1FF) into "
                         + os.path.join(self.folder.path, "out.bin"))
        self.assertTrue(self.progress_of(events))
        self.assertEqual(self.folder.read("out.bin")[:256], seed[0x100:0x200])

    def test_write(self):
        image = {a: (0x30 + a) & 0xFF for a in range(0x10, 0x24)}
        self.folder.write("image.txt", text_image(image))
        events = self.run_operation(
            ["write", "--simulate", "--file", "image.txt", "--sim-dump", "dump.bin"], 0)
        start, end = events[0], events[-1]
        self.assertEqual(start["operation"], "write")
        self.assertEqual(start["range"], {"first": 0x10, "last": 0x23})
        self.assertEqual(start["image_crc"], crc(image[a] for a in range(0x10, 0x24)))
        self.assertIsNone(end["part_crc"])  # a write reads nothing back
        self.assertTrue(self.progress_of(events))
        self.assertEqual(self.folder.read("dump.bin")[0x10:0x24],
                         bytes(image[a] for a in range(0x10, 0x24)))

    def test_program(self):
        image = {a: (a * 5) & 0xFF for a in range(0x000, 0x100)}
        self.folder.write("image.txt", text_image(image))
        events = self.run_operation(["program", "--simulate", "--file", "image.txt"], 0)
        start, end = events[0], events[-1]
        self.assertEqual(start["operation"], "program")
        self.assertEqual(start["range"], {"first": 0, "last": 0xFF})
        self.assertEqual(start["image_crc"], crc(image[a] for a in range(0x100)))
        self.assertEqual(end["part_crc"], start["image_crc"])
        self.assertEqual(end["reason"], "Program EEPROM succeeds!")
        self.assertNotIn("mismatch", [e["event"] for e in events])
        self.assertEqual(self.progress_of(events)[-1]["done"], 100)

    def test_verify(self):
        image = {a: 0xA5 for a in range(0x200, 0x240)}
        self.folder.write("image.txt", text_image(image))
        seed = bytearray(b"\xff" * 2048)
        seed[0x200:0x240] = b"\xa5" * 0x40
        self.folder.write("seed.bin", bytes(seed))
        # --quiet quiets the display, not the events.
        events = self.run_operation(
            ["verify", "--sim-seed", "seed.bin", "--file", "image.txt", "--quiet"], 0)
        self.assertEqual(events[0]["operation"], "verify")
        self.assertEqual(events[0]["image_crc"], crc(b"\xa5" * 0x40))
        self.assertEqual(events[-1]["part_crc"], crc(b"\xa5" * 0x40))
        self.assertTrue(self.progress_of(events))

    def test_blank_check(self):
        events = self.run_operation(["blank-check", "--simulate", "--range", "100-1FF"], 0)
        self.assertEqual(events[0]["operation"], "blank-check")
        self.assertIsNone(events[0]["image"])
        self.assertEqual(events[0]["range"], {"first": 0x100, "last": 0x1FF})
        self.assertEqual(events[-1]["part_crc"], crc(b"\xff" * 256))
        self.assertEqual(events[-1]["reason"], "Blank: 256 bytes (0x100-0x1FF) are all 0xFF")

    def test_erase(self):
        events = self.run_operation(["erase", "--simulate", "--range", "000-07F", "--fill", "00"],
                                    0)
        self.assertEqual(events[0]["operation"], "erase")
        self.assertIsNone(events[0]["image_crc"])
        self.assertEqual(events[-1]["part_crc"], crc(b"\0" * 128))
        self.assertTrue(self.progress_of(events))

    def test_list(self):
        status, out, err = self.folder.run(["list", "--sim-count", "2", "--json"])
        self.assertEqual(status, 0, err)
        events = self.events_of(out)
        self.assertEqual([e["event"] for e in events], ["device", "device"])
        self.assertEqual([e["path"] for e in events], ["sim:0", "sim:1"])
        self.assertEqual([e["port"] for e in events], ["sim-0", "sim-1"])
        for event in events:
            self.assertEqual((event["vid"], event["pid"]), ("1209", "0001"))
            self.assertEqual((event["input_report_length"], event["output_report_length"]),
                             (65, 65))
            self.assertTrue(event["accessible"])
        self.assertEqual(err.splitlines(),
                         ["1209:0001 in 65 out 65 sim-0 sim:0",
                          "1209:0001 in 65 out 65 sim-1 sim:1"])

    # A failing part: every differing byte, not the text's first 16.
    def test_failing_program_tells_every_mismatch(self):
        seed = bytes((a * 11) & 0xFF for a in range(2048))
        image = {a: (a * 3) & 0xFF for a in range(0x40, 0x80)}
        self.folder.write("seed.bin", seed)
        self.folder.write("image.txt", text_image(image))
        events = self.run_operation(
            ["program", "--sim-seed", "seed.bin", "--sim-write-protect", "--file", "image.txt"], 1)
        expected = [{"address": a, "expected": image[a], "actual": seed[a]}
                    for a in range(0x40, 0x80) if image[a] != seed[a]]
        self.assertGreater(len(expected), 16)
        self.assertLess(len(expected), 0x40)  # some bytes match, and are not told
        mismatches = [{k: e[k] for k in ("address", "expected", "actual")}
                      for e in events if e["event"] == "mismatch"]
        self.assertEqual(mismatches, expected)
        names = [e["event"] for e in events]
        self.assertLess(max(i for i, n in enumerate(names) if n == "progress"),
                        names.index("mismatch"))
        end = events[-1]
        self.assertEqual((end["result"], end["status"]), ("fail", 1))
        self.assertEqual(end["reason"], "Program EEPROM Failed!")
        self.assertEqual(end["part_crc"], crc(seed[0x40:0x80]))

    def test_failing_verify_tells_every_mismatch(self):
        image = {a: 0x11 for a in range(0x300, 0x320)}
        self.folder.write("image.txt", text_image(image))
        events = self.run_operation(["verify", "--sim-fill", "00", "--file", "image.txt"], 1)
        mismatches = [(e["address"], e["expected"], e["actual"])
                      for e in events if e["event"] == "mismatch"]
        self.assertEqual(mismatches, [(a, 0x11, 0x00) for a in range(0x300, 0x320)])
        # The result line, not the first of the differing addresses the text lists.
        self.assertEqual(events[-1]["reason"], "32 of 32 bytes differ")
        self.assertEqual(events[-1]["part_crc"], crc(b"\0" * 32))

    def test_failure_before_any_pass(self):
        events = self.run_operation(["program", "--simulate", "--file", "missing.txt"], 5)
        self.assertEqual([e["event"] for e in events], ["start", "end"])
        self.assertIsNone(events[0]["range"])
        self.assertIsNone(events[0]["image_crc"])
        self.assertEqual(events[-1]["reason"],
                         "cannot read the image file 'missing.txt': No such file or directory")

    def test_bad_usage_gives_a_lone_end(self):
        status, out, err = self.folder.run(["read", "--json", "--frobnicate"])
        self.assertEqual(status, 2)
        events = self.events_of(out)
        self.assertEqual([e["event"] for e in events], ["end"])
        self.assertEqual((events[0]["result"], events[0]["reason"]),
                         ("error", "unknown option '--frobnicate'"))
        self.assertIn("Try 'dorvane-cli --help'", err)

    def test_a_closed_standard_output_stops_the_run(self):
        env = dict(os.environ, HOME=os.path.join(self.folder.path, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.folder.path, "config"))
        process = subprocess.Popen(
            [CLI, "read", "--json", "--sim-report-ms", "5", "--range", "000-7FF", "--file",
             "t.bin"], cwd=self.folder.path, env=env, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        first = process.stdout.readline()
        process.stdout.close()
        err = process.stderr.read().decode("utf-8")
        process.stderr.close()
        status = process.wait(timeout=60)
        self.assertEqual(self.check_event(first.decode("utf-8"))["event"], "start")
        self.assertEqual(status, 3, err)
        self.assertIn("dorvane-cli: stopped: standard output was closed", err)
        self.assertFalse(os.path.exists(os.path.join(self.folder.path, "t.bin")))

    # A station: each port's events in their order, the counts, the summary.
    def run_station(self, arguments, status):
        image = {a: (0x11 * a) & 0xFF for a in range(0x00, 0x40)}
        self.folder.write("image.txt", text_image(image))
        got_status, out, err = self.folder.run(
            ["program", "--file", "image.txt", "--quiet", "--json"] + arguments)
        self.assertEqual(got_status, status, err)
        events = self.events_of(out)
        self.assertEqual(events[-1]["event"], "summary", out)
        self.assertEqual([e["event"] for e in events].count("summary"), 1)
        self.assertEqual(events[-1]["status"], status)
        self.assertEqual(events[-1]["result"], RESULTS.get(status, "error"))
        return events, err

    def test_loop_tells_each_port_and_part(self):
        events, err = self.run_station(
            ["--loop", "--count", "6", "--sim-count", "2", "--sim-parts", "3",
             "--sim-fault-every", "3", "--sim-write-protect"], 1)
        self.assertEqual(events[0], {"schema": 2, "event": "station", "ports": ["sim-0", "sim-1"]})
        parts = [e for e in events if e["event"] == "part"]
        self.assertEqual(len(parts), 6)
        # Three parts a port; every third part plugged is write-protected.
        for port in ("sim-0", "sim-1"):
            self.assertEqual(len([p for p in parts if p["port"] == port]), 3, port)
        self.assertEqual(sorted(p["result"] for p in parts), ["fail"] * 2 + ["pass"] * 4)
        for part in parts:
            self.assertEqual(part["status"], 0 if part["result"] == "pass" else 1)
            self.assertEqual(part["reason"],
                             "" if part["result"] == "pass" else "Program EEPROM Failed!")
            self.assertEqual((part["outcome"], part["outcome_text"]),
                             ("pass", "Pass") if part["result"] == "pass"
                             else ("write_protected", "Write-protected part"))
            self.assertEqual(part["started"], part["time"])
            self.assertLessEqual(part["time"], part["ended"])
            self.assertEqual(part["image_crc"], crc(bytes((0x11 * a) & 0xFF for a in range(0x40))))
        # A port's life: waiting, its pass's progress from starting on, the part, the counts.
        for port in ("sim-0", "sim-1"):
            mine = [e for e in events if e.get("port") == port]
            self.assertEqual(mine[0]["event"], "waiting")
            state = "waiting"
            for event in mine[1:]:
                kind = event["event"]
                if kind == "programming" and state != "programming":
                    self.assertEqual((event["phase"], event["done"]), ("starting", 0))
                self.assertIn((state, kind), {("waiting", "programming"),
                                              ("programming", "programming"),
                                              ("programming", "part"), ("part", "waiting")},
                              event)
                state = kind
            phases = [e["phase"] for e in mine if e["event"] == "programming"]
            self.assertIn("writing", phases)
            self.assertIn("reading back", phases)
        # The counts after each part, and the same at the end.
        passed = failed = 0
        for before, after in zip(events, events[1:]):
            if before["event"] != "part":
                continue
            passed += before["result"] == "pass"
            failed += before["result"] != "pass"
            self.assertEqual((after["event"], after["passed"], after["failed"]),
                             ("counters", passed, failed))
            self.assertAlmostEqual(after["yield"], round(100 * passed / (passed + failed), 1))
        self.assertEqual((events[-1]["passed"], events[-1]["failed"], events[-1]["yield"]),
                         (4, 2, 66.7))
        # The parts' own lines are on standard error, with their ports.
        failedPort = next(p["port"] for p in parts if p["result"] == "fail")
        self.assertIn(failedPort + ": Program EEPROM Failed!", err.splitlines())

    def test_all_tells_an_unplugged_part(self):
        events, err = self.run_station(
            ["--all", "--wait", "--sim-count", "2", "--sim-parts", "1", "--sim-fault-every", "2",
             "--sim-unplug-after", "5"], 4)
        parts = {e["port"]: e for e in events if e["event"] == "part"}
        self.assertEqual(parts["sim-0"]["result"], "pass")
        self.assertEqual(parts["sim-1"]["result"], "unplugged")
        self.assertEqual(parts["sim-1"]["status"], 4)
        self.assertEqual(parts["sim-1"]["reason"],
                         "the programmer sim:1 (1209:0001) was unplugged during the pass")
        self.assertEqual((parts["sim-1"]["outcome"], parts["sim-1"]["outcome_text"]),
                         ("unplugged", "Part unplugged"))
        self.assertEqual((events[-1]["passed"], events[-1]["failed"]), (1, 1))

    def test_a_fault_of_the_station_halts_it_with_one_event(self):
        # Checked before the first part: no part, no counts but the summary's, the fault's status.
        events, err = self.run_station(
            ["--loop", "--count", "4", "--sim-parts", "4", "--expect-crc", "0x00000001"], 6)
        self.assertEqual([e["event"] for e in events], ["halted", "summary"])
        self.assertEqual(events[0]["status"], 6)
        self.assertTrue(events[0]["reason"].startswith("refused: the image's CRC-32 over "),
                        events[0])
        self.assertEqual((events[-1]["passed"], events[-1]["failed"], events[-1]["stopped"]),
                         (0, 0, 0))
        self.assertEqual(err.splitlines()[-1],
                         "dorvane-cli: the station halted: " + events[0]["reason"])

    # The part event's table and the records' columns table (docs/serials.md) against a station's
    # real events, its records as `records` prints them and its database's columns: every record
    # member is in the event under its key and with its value, and each table names no more.
    def test_part_and_records_tables_follow_the_code(self):
        events, _ = self.run_station(
            ["--loop", "--count", "2", "--sim-parts", "2", "--sim-fault-every", "2",
             "--sim-write-protect", "--station-db", "station.sqlite", "--serial", "0x7F0,4,dec",
             "--serial-pool", "p", "--serial-start", "7"], 1)
        parts = [e for e in events if e["event"] == "part"]
        status, out, err = self.folder.run(
            ["records", "--format", "jsonl", "--station-db", "station.sqlite"])
        self.assertEqual(status, 0, err)
        records = [json.loads(line) for line in out.splitlines()]
        self.assertEqual(len(records), 2)
        keys = list(records[0])
        own = {"schema", "event", "started", "status", "serial"}
        documented = {name for name, _ in self.schema["part"]}
        self.assertEqual(documented, set(keys) | own)
        self.assertFalse(own & set(keys))
        for part, record in zip(parts, records):
            self.assertEqual(set(part), documented)
            for key in keys:
                # The station's word in the event; the values as objects there, as text here.
                if key not in ("result", "fields"):
                    self.assertEqual(part[key], record[key], key)
            self.assertEqual(";".join("0x%03X:%s=%s" % (f["address"], f["pool"] or "", f["value"])
                                      for f in part["fields"]), record["fields"])
            self.assertEqual(part["started"], record["time"])
            self.assertEqual(part["serial"], record["value"])
        columns, names = load_record_columns(os.path.join(os.path.dirname(DOC), "serials.md"))
        self.assertEqual(names, keys)
        with sqlite3.connect(os.path.join(self.folder.path, "station.sqlite")) as db:
            stored = [row[1] for row in db.execute("PRAGMA table_info(records)")]
        self.assertEqual(columns, [c for c in stored if c != "id"])
        status, out, err = self.folder.run(["records", "--station-db", "station.sqlite"])
        self.assertEqual(out.splitlines()[0].split(","), keys)

    # The counts' yield is written one way in every event: one digit after the point.
    def test_yield_has_one_form(self):
        events, _ = self.run_station(
            ["--loop", "--count", "2", "--sim-parts", "2", "--sim-fault-every", "2",
             "--sim-write-protect"], 1)
        status, out, err = self.folder.run(
            ["program", "--file", "image.txt", "--quiet", "--json", "--loop", "--count", "2",
             "--sim-parts", "2", "--sim-fault-every", "2", "--sim-write-protect"])
        written = re.findall(r'"event":"(counters|summary)".*"yield":([0-9.]+)', out)
        self.assertEqual([w[1] for w in written], ["100.0", "50.0", "50.0"], out)

    def test_samples_of_the_document_follow_its_tables(self):
        with open(DOC, encoding="utf-8") as doc:
            samples = [line for line in doc if line.startswith('{"schema"')]
        self.assertGreaterEqual(len(samples), 8)
        for line in samples:
            self.check_event(line)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    CLI, DOC = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
