#!/usr/bin/env python3
"""Checks the folders' rules, for ctest: no folder holds more than 30 files directly, every
project #include names its folder, and no #include runs upward against the layers.

    scripts/check_layout.py [SOURCE_FOLDER]

Exit status 0 when the tree keeps them; 1, each break said on a line of its own, when not.
"""

import os
import re
import subprocess
import sys

MAX_FILES = 30

# The layers, as the libraries link (each folder's CMakeLists.txt): each folder of code and
# the folders it sits on. Its code may include its own headers and those of every folder
# below it, however far down; base/ and its folders lie under everything.
LAYERS = {
    "base": [],
    "base/ini": [],
    "decode": [],
    "audio/dsp": [],
    "audio/tone": ["audio/dsp"],
    "audio/baseband": ["audio/tone"],
    "audio/keying": ["audio/tone", "decode"],
    "audio": ["audio/keying", "audio/baseband"],
    "audio/sound": [],
    "audio/recording": ["audio", "audio/sound"],
    "audio/live": ["audio"],
    "audio/synth": ["audio/keying"],
    "panel/table": ["decode"],
    "panel": ["panel/table"],
    "archive/time": [],
    "archive": ["decode", "archive/time"],
    "archive/history": ["archive", "panel/table"],
    "heard": ["archive", "audio", "audio/sound"],
    "satnogs": ["heard", "audio/recording"],
    "app/emblem": [],
    "app/models": ["satnogs"],
    "app/history": ["app/models", "archive/history"],
    "app/listen": ["app/models", "heard", "audio/live"],
    "app/main_window": ["app/emblem", "app/history", "app/listen", "panel", "audio/recording"],
    "app": ["app/main_window", "audio/live"],
    "tools/cli": ["panel/table", "archive/time"],
    "tools/picture": [],
    "tools": ["tools/cli", "tools/picture", "app", "archive/history"],
    "packaging": ["app/emblem"],
}

# Folders whose code stands over every layer: it may include any folder.
OVER_ALL = ("tests", "bench", "fuzz")

UNDER_ALL = "base"

CODE = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]*)"')


def top(folder):
    return folder.split("/")[0]


def cycle_in(layers):
    """A folder that sits on itself through the layers, or None."""
    state = {}

    def visit(folder):
        state[folder] = "open"
        for below in layers.get(folder, []):
            if state.get(below) == "open" or (below not in state and visit(below)):
                return True
        state[folder] = "done"
        return False

    for folder in layers:
        if folder not in state and visit(folder):
            return folder
    return None


def below(layers):
    """Each folder's folders below it, however far down."""
    closed = {}

    def of(folder):
        if folder not in closed:
            closed[folder] = set()
            for under in layers.get(folder, []):
                closed[folder] |= {under} | of(under)
        return closed[folder]

    for folder in layers:
        of(folder)
    return closed


def project_files(root):
    """The project's files, relative to root: git's when root is a work tree (tracked, and
    new ones not ignored), else every file but those of hidden folders and build trees."""
    try:
        listed = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
            capture_output=True, check=True).stdout.decode().split("\0")
        return sorted(f for f in listed if f and os.path.isfile(os.path.join(root, f)))
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(
            d for d in subfolders if not d.startswith(".") and d != "__pycache__" and
            not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        rel = os.path.relpath(folder, root)
        files += [n if rel == "." else rel + "/" + n for n in names]
    return sorted(files)


def check(root, layers=LAYERS, max_files=MAX_FILES):
    """Every break of the rules in the tree at root, each said in a line."""
    problems = []
    looped = cycle_in(layers)
    if looped:
        return [f"the layers go round: {looped} sits on itself"]
    under = below(layers)

    files = project_files(root)
    count = {}
    for f in files:
        folder = os.path.dirname(f) or "."
        count[folder] = count.get(folder, 0) + 1
    for folder, n in sorted(count.items()):
        if n > max_files:
            problems.append(f"{folder}/ holds {n} files directly; at most {max_files}: "
                            "give some of them a folder of their own")

    for f in files:
        if not f.endswith(CODE):
            continue
        folder = os.path.dirname(f)
        if top(folder) in OVER_ALL:
            allowed = None
        elif folder in layers:
            allowed = under[folder] | {folder}
        else:
            problems.append(f"{f}: its folder {folder or '.'}/ has no place in the layers "
                            "(scripts/check_layout.py)")
            continue
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                at = f'{f}:{number}: #include "{header}"'
                target = os.path.dirname(header)
                if not target:
                    problems.append(f"{at} names no folder")
                elif allowed is None or top(target) == UNDER_ALL or target in allowed:
                    continue
                elif target in layers and folder in under[target]:
                    problems.append(f"{at} runs upward: {target}/ lies over {folder}/")
                else:
                    problems.append(f"{at}: {folder}/ does not sit on {target}/")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(root)
    for problem in problems:
        print(f"check_layout: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
