#!/usr/bin/env python3
"""The layering check's own rules, on small made-up trees: each case a tree, a table and the
faults it must give (by the words that name them), or none.

Usage: layering_rules_test.py
"""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layering_test  # noqa: E402

TABLE = """# Layers

<!-- layers-table: read by the check -->
| Layer | Targets | Uses |
|---|---|---|
| `base/` | `lib_base` | - |
| `low/` | `lib_low` | `base/`, `Threads::Threads` |
| `low/extra/` | `lib_extra` | `low/` |
| `top/` | `lib_top`, `top-tool` | `low/extra/` |
| `tests/` | * | * |
{more_rows}
<!-- layers-exceptions: read by the check -->
| File | Includes | Why |
|---|---|---|
{exceptions}
"""

BASE_TREE = {
    "base/CMakeLists.txt": "add_library(lib_base STATIC b.cpp)\n",
    "base/b.h": "#pragma once\n",
    "base/b.cpp": '#include "base/b.h"\n',
    "low/CMakeLists.txt": "add_library(lib_low STATIC l.cpp)\n"
                          "target_link_libraries(lib_low PUBLIC lib_base Threads::Threads)\n"
                          "add_subdirectory(extra)\n",
    "low/l.h": "#pragma once\n",
    "low/l.cpp": '#include "low/l.h"\n#include "base/b.h"\n',
    "low/win32/w.h": '#include "low/l.h"\n',
    "low/extra/CMakeLists.txt": "add_library(lib_extra STATIC e.cpp)\n"
                                "target_link_libraries(lib_extra PUBLIC lib_low)\n",
    "low/extra/e.cpp": '#include "low/win32/w.h"\n#include "e.h"\n',
    "low/extra/e.h": "#pragma once\n",
    "top/CMakeLists.txt": "add_library(lib_top STATIC t.cpp)\n"
                          "target_link_libraries(lib_top\n  PUBLIC lib_extra\n  PRIVATE lib_base)\n"
                          "add_executable(top-tool main.cpp)\n"
                          "target_link_libraries(top-tool PRIVATE lib_top)\n",
    "top/t.cpp": '#include "base/b.h"\n#include "low/extra/e.h"\n',
    "top/main.cpp": '#include "top/t.h"\n',
    "tests/CMakeLists.txt": "add_executable(any_test a.cpp)\n"
                            "target_link_libraries(any_test PRIVATE lib_top GTest::gtest)\n",
    "tests/a.cpp": '#include "top/t.h"\n#include "low/l.h"\n',
    "build/ignored.cpp": '#include "top/t.h"\n',
}

# (what the case is, files changed or added, rows added, exceptions, words each fault names)
CASES = [
    ("every use below its layer, through the layers between, passes", {}, "", "", []),
    ("an include of a layer above fails", {"low/l.cpp": '#include "top/t.h"\n'}, "", "",
     ["low/l.cpp:1: includes \"top/t.h\" of top/"]),
    ("an include of a layer beside fails", {"base/b.cpp": '\n#include "low/l.h"\n'}, "", "",
     ["base/b.cpp:2: includes \"low/l.h\" of low/"]),
    ("a sub-folder with a row of its own is a layer apart",
     {"low/l.cpp": '#include "low/extra/e.h"\n'}, "", "",
     ["low/l.cpp:1: includes \"low/extra/e.h\" of low/extra/"]),
    ("a link to a layer above fails",
     {"base/CMakeLists.txt": "add_library(lib_base STATIC b.cpp)\n"
                             "target_link_libraries(lib_base PRIVATE lib_low)\n"}, "", "",
     ["base/CMakeLists.txt:2: lib_base (base/) links lib_low"]),
    ("an outside library the table does not name fails",
     {"low/extra/CMakeLists.txt": "add_library(lib_extra STATIC e.cpp)\n"
                                  "target_link_libraries(lib_extra PUBLIC lib_low ZLIB::ZLIB)\n"},
     "", "", ["lib_extra (low/extra/) links ZLIB::ZLIB (an outside library)"]),
    ("a folder without a row fails", {"engine/run.cpp": '#include "base/b.h"\n'}, "", "",
     ["engine/run.cpp:1: the folder engine/ has no row"]),
    ("a new row lets the new folder in, and holds it to its uses",
     {"engine/CMakeLists.txt": "add_library(lib_engine STATIC run.cpp)\n"
                               "target_link_libraries(lib_engine PUBLIC lib_low lib_top)\n",
      "engine/run.cpp": '#include "low/l.h"\n#include "top/t.h"\n'},
     "| `engine/` | `lib_engine` | `low/` |\n", "",
     ["engine/run.cpp:2: includes \"top/t.h\" of top/",
      "engine/CMakeLists.txt:2: lib_engine (engine/) links lib_top"]),
    ("a target in no row fails",
     {"low/CMakeLists.txt": "add_library(lib_low STATIC l.cpp)\nadd_library(lib_more STATIC l.cpp)\n"},
     "", "", ["low/CMakeLists.txt:2: lib_more is in no row's Targets"]),
    ("a row naming a target nobody defines fails", {}, "| `other/` | `lib_gone` | - |\n", "",
     ["names lib_gone, which no CMakeLists.txt defines"]),
    ("layers that go round fail", {}, "| `a/` | - | `b/` |\n| `b/` | - | `a/` |\n", "",
     ["the layers go round: a/ -> b/ -> a/"]),
    ("an exception lets its one include through",
     {"low/l.cpp": '#include "top/t.h"\n'}, "", "| `low/l.cpp` | `top/t.h` | why |\n", []),
    ("an exception no longer needed fails", {}, "", "| `low/l.cpp` | `top/t.h` | why |\n",
     ["the exception for low/l.cpp including \"top/t.h\" is no longer needed"]),
]


def run_check(files, more_rows, exceptions):
    with tempfile.TemporaryDirectory() as root:
        tree = dict(BASE_TREE)
        tree.update(files)
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        doc = os.path.join(root, "architecture.md")
        with open(doc, "w", encoding="utf-8") as out:
            out.write(TABLE.format(more_rows=more_rows, exceptions=exceptions))
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = layering_test.main(["layering_test.py", root, doc])
        return status, output.getvalue()


class LayeringRules(unittest.TestCase):
    def test_cases(self):
        for what, files, more_rows, exceptions, faults in CASES:
            with self.subTest(what):
                status, output = run_check(files, more_rows, exceptions)
                for fault in faults:
                    self.assertIn(fault, output)
                fault_lines = [line for line in output.splitlines()
                               if ": " in line and "fault(s)" not in line]
                self.assertEqual(len(fault_lines), len(faults), output)
                self.assertEqual(status, 1 if faults else 0, output)


if __name__ == "__main__":
    unittest.main()
