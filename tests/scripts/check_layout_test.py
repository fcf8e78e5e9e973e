"""scripts/check_layout.py on small trees: what it lets pass and each break it names."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ left in scripts/
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import check_layout  # noqa: E402

LAYERS = {"base": [], "low": [], "mid": ["low"], "high": ["mid"], "side": []}


def many(folder, n):
    return {f"{folder}/f{i}.txt": "" for i in range(n)}


CASES = [
    ("its own folder, one below, two below, base/, a system header",
     {"high/a.cpp": '#include "high/a.h"\n#include "mid/m.h"\n#  include "low/l.h"\n'
                    '#include "base/f.h"\n#include <QString>\n'},
     []),
    ("upward",
     {"low/l.cpp": '// low\n#include "high/h.h"\n'},
     ['low/l.cpp:2: #include "high/h.h" runs upward: high/ lies over low/']),
    ("sideways",
     {"side/s.h": '#include "mid/m.h"\n'},
     ['side/s.h:1: #include "mid/m.h": side/ does not sit on mid/']),
    ("no folder named",
     {"mid/m.cpp": '#include "m.h"\n'},
     ['mid/m.cpp:1: #include "m.h" names no folder']),
    ("tests over everything, nothing over tests",
     {"tests/mid/t.cpp": '#include "high/h.h"\n#include "tests/x.h"\n',
      "high/h.cpp": '#include "tests/x.h"\n'},
     ['high/h.cpp:1: #include "tests/x.h": high/ does not sit on tests/']),
    ("a folder of code the layers do not know",
     {"newer/n.cpp": "", "newer/notes.md": '#include "high/h.h"\n'},
     ["newer/n.cpp: its folder newer/ has no place in the layers"]),
    ("30 files in a folder", many("low", 30), []),
    ("31 files in a folder", many("low", 31), ["low/ holds 31 files directly; at most 30"]),
    ("a build tree and a hidden folder are not the project's",
     {"build/CMakeCache.txt": "", **many("build", 40), **many(".cache", 40),
      "build/gen/x.cpp": '#include "high/h.h"\n'},
     []),
]


class CheckLayout(unittest.TestCase):
    def test_each_tree_gives_the_breaks_it_holds(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w") as f:
                        f.write(text)
                problems = check_layout.check(root, LAYERS, 30)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertTrue(problem.startswith(start), problem)

    def test_layers_that_go_round_are_refused(self):
        with tempfile.TemporaryDirectory() as root:
            problems = check_layout.check(root, {"a": ["b"], "b": ["c"], "c": ["a"]}, 30)
        self.assertEqual(len(problems), 1)
        self.assertIn("the layers go round", problems[0])


if __name__ == "__main__":
    unittest.main()
