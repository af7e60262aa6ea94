#!/usr/bin/env python3
"""The layers' table of docs/architecture.md against the sources' includes and the libraries' links.

Usage: layering_test.py SOURCE_ROOT DOCS_ARCHITECTURE_MD

Each source file belongs to the table's row of the deepest folder that holds it. An `#include
"..."` must name a file of its own row or of a row its row uses (directly or through the rows it
uses); so must each item of a `target_link_libraries` in a CMakeLists.txt, where an item that is
no target of the project is an outside library the rows must name. A row whose Uses is `*` may
use anything. Every file and every target of the project must belong to a row. The exceptions'
table names the includes allowed against the layers, each of which must still be there. Each
fault is printed as "path:line: what" and the test fails.
"""

import os
import re
import sys

TABLE_MARK = "<!-- layers-table:"
EXCEPTIONS_MARK = "<!-- layers-exceptions:"
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".rc")
SKIPPED_TOP_FOLDERS = (".git",)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
TARGET_DEFINITION = re.compile(r"\badd_(?:library|executable)\s*\(\s*([A-Za-z0-9_.+-]+)")
TARGET_LINKS = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES", "debug", "optimized", "general"}


class Row:
    def __init__(self, folder, targets, uses, line):
        self.folder = folder      # "sim/options/"
        self.targets = targets    # set of names, or None for "*"
        self.uses = uses          # list of names, or None for "*"
        self.line = line


def cell_names(cell):
    cell = cell.strip()
    if cell == "*":
        return None
    if cell in ("-", ""):
        return []
    return [name.strip().strip("`").strip() for name in cell.split(",") if name.strip()]


def marked_table(lines, mark, doc_path, columns):
    """The (line number, cells) of the table after the line starting with mark, header and rule
    left out; None when the document has no such line."""
    start = next((i for i, line in enumerate(lines) if line.startswith(mark)), None)
    if start is None:
        return None, []
    found, faults = [], []
    seen_table = False
    for number in range(start + 1, len(lines)):
        line = lines[number].strip()
        if not line.startswith("|"):
            if seen_table:
                break
            continue
        seen_table = True
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if len(cells) != len(columns):
            faults.append(f"{doc_path}:{number + 1}: a row needs {len(columns)} cells: "
                          + " | ".join(columns))
            continue
        if cells[0] == columns[0] or set(cells[0]) <= set("-: "):
            continue
        found.append((number + 1, cells))
    return found, faults


def read_table(doc_path):
    """The layers' rows, the allowed exceptions as {(file, include): line}, and the faults of
    the tables themselves."""
    with open(doc_path, encoding="utf-8") as doc:
        lines = doc.read().splitlines()
    found, faults = marked_table(lines, TABLE_MARK, doc_path, ("Layer", "Targets", "Uses"))
    if found is None:
        return [], {}, [f"{doc_path}: no line starting with '{TABLE_MARK}' before the layers' table"]
    rows = []
    for number, cells in found:
        folder = cells[0].strip("`").strip()
        if not folder.endswith("/"):
            faults.append(f"{doc_path}:{number}: the layer '{folder}' must be a folder ending in /")
            continue
        targets = cell_names(cells[1])
        rows.append(Row(folder, None if targets is None else set(targets),
                        cell_names(cells[2]), number))
    if not rows:
        faults.append(f"{doc_path}: the layers' table has no rows")
    exceptions = {}
    found, more = marked_table(lines, EXCEPTIONS_MARK, doc_path, ("File", "Includes", "Why"))
    faults += more
    for number, cells in found or []:
        exceptions[(cells[0].strip("`"), cells[1].strip("`"))] = number
    return rows, exceptions, faults


def closures(rows, doc_path):
    """For each row's folder, every name it may use: the folders and outside libraries reachable
    through the Uses cells. A row may always use itself."""
    by_folder = {row.folder: row for row in rows}
    faults = []
    for row in rows:
        for name in row.uses or []:
            if name.endswith("/") and name not in by_folder:
                faults.append(f"{doc_path}:{row.line}: {row.folder} uses {name}, which has no row")
    allowed = {}

    def reach(folder, path):
        if folder in allowed:
            return allowed[folder]
        row = by_folder[folder]
        if row.uses is None:
            allowed[folder] = None
            return None
        found = {folder}
        for name in row.uses:
            if name in path:
                faults.append(f"{doc_path}:{row.line}: the layers go round: "
                              + " -> ".join(path + [name]))
                continue
            found.add(name)
            if name in by_folder:
                below = reach(name, path + [name])
                if below is not None:
                    found |= below
        allowed[folder] = found
        return found

    for row in rows:
        reach(row.folder, [row.folder])
    return allowed, faults


def row_of(relative_path, folders):
    """The deepest table folder holding relative_path (a file or a folder, '/'-separated)."""
    best = None
    for folder in folders:
        if (relative_path + "/").startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root)
        if relative_folder == ".":
            subfolders[:] = [name for name in subfolders
                             if name not in SKIPPED_TOP_FOLDERS and not name.startswith("build")]
        subfolders.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES) or name == "CMakeLists.txt":
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def included_folder(root, including, name):
    """The folder of the file an include names: beside the including file first, as the
    compiler looks, then from the project's root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, beside)):
        return os.path.dirname(beside)
    return os.path.dirname(os.path.normpath(name).replace(os.sep, "/"))


def check_includes(root, files, folders, allowed, exceptions, doc_path):
    faults = []
    unused = dict(exceptions)
    for path in files:
        if path.endswith("CMakeLists.txt"):
            continue
        own = row_of(path, folders)
        if own is None:
            faults.append(f"{path}:1: the folder {os.path.dirname(path)}/ has no row in the layers' table")
            continue
        if allowed[own] is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            name = match.group(1)
            target_folder = included_folder(root, path, name)
            target = row_of(target_folder, folders) if target_folder else own
            if target is None:
                faults.append(f"{path}:{line_of(text, match.start())}: includes \"{name}\", "
                              f"whose folder {target_folder}/ has no row in the layers' table")
            elif (path, name) in exceptions:
                unused.pop((path, name), None)
            elif target not in allowed[own]:
                faults.append(f"{path}:{line_of(text, match.start())}: includes \"{name}\" of "
                              f"{target}, which {own} may not use (not below it in the layers' table)")
    for (path, name), line in sorted(unused.items()):
        faults.append(f"{doc_path}:{line}: the exception for {path} including \"{name}\" "
                      "is no longer needed: remove it")
    return faults


def check_links(root, files, rows, folders, allowed, doc_path):
    faults = []
    defined = {}   # target -> (CMakeLists.txt path, line)
    texts = {}
    for path in files:
        if not path.endswith("CMakeLists.txt"):
            continue
        with open(os.path.join(root, path), encoding="utf-8") as cmake:
            texts[path] = re.sub(r"#[^\n]*", "", cmake.read())
        for match in TARGET_DEFINITION.finditer(texts[path]):
            defined.setdefault(match.group(1), (path, line_of(texts[path], match.start())))
    row_of_target = {}
    for row in rows:
        for target in row.targets or []:
            if target in row_of_target:
                faults.append(f"{doc_path}:{row.line}: {target} is in the rows of "
                              f"{row_of_target[target]} and {row.folder}")
            row_of_target[target] = row.folder
            if target not in defined:
                faults.append(f"{doc_path}:{row.line}: {row.folder} names {target}, "
                              "which no CMakeLists.txt defines")
    for target, (path, line) in sorted(defined.items()):
        if target in row_of_target:
            continue
        own = row_of(os.path.dirname(path), folders)
        if own is None or allowed[own] is not None:
            faults.append(f"{path}:{line}: {target} is in no row's Targets of the layers' table")
    for path, text in sorted(texts.items()):
        for match in TARGET_LINKS.finditer(text):
            words = match.group(1).split()
            if not words or words[0] not in row_of_target:
                continue
            own = row_of_target[words[0]]
            if allowed[own] is None:
                continue
            line = line_of(text, match.start())
            for item in words[1:]:
                if item in LINK_KEYWORDS or item.startswith("$<") or item.startswith("${"):
                    continue
                used = row_of_target.get(item, item)
                if used not in allowed[own]:
                    what = f"{used}" if item in row_of_target else "an outside library"
                    faults.append(f"{path}:{line}: {words[0]} ({own}) links {item} ({what}), "
                                  "which the layers' table does not let it use")
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    root, doc_path = argv[1], argv[2]
    rows, exceptions, faults = read_table(doc_path)
    if rows:
        allowed, table_faults = closures(rows, doc_path)
        faults += table_faults
        if not table_faults:
            folders = [row.folder for row in rows]
            files = list(source_files(root))
            faults += check_includes(root, files, folders, allowed, exceptions, doc_path)
            faults += check_links(root, files, rows, folders, allowed, doc_path)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the layers' table of {doc_path}")
        return 1
    print(f"the includes and links keep to the layers' table of {doc_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
