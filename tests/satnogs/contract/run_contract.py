#!/usr/bin/python3
"""Runs the stand-in's contract tests: all of them, or those named (Contract.SomeName ...);
--list prints every name. With SATNOGS_STANDIN_INFO set they use that running stand-in,
otherwise they start one for the run."""
import sys
sys.dont_write_bytecode = True  # keeps the source tree clean

import importlib
import os
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
MODULES = ['contract_network', 'contract_telemetry', 'contract_control']


def tests():
    """Contract.CamelCaseName -> unittest id, from each test_snake_case_name."""
    found = {}
    for module in MODULES:
        suite = unittest.defaultTestLoader.loadTestsFromModule(importlib.import_module(module))
        for case in (case for group in suite for case in group):
            method = case.id().rsplit('.', 1)[1]
            name = ''.join(w[:1].upper() + w[1:] for w in method[len('test_'):].split('_'))
            found['Contract.' + name] = case.id()
    return found


def main(argv):
    known = tests()
    if argv == ['--list']:
        print('\n'.join(known))
        return 0
    unknown = [name for name in argv if name not in known]
    if unknown:
        print('no such test: ' + ', '.join(unknown), file=sys.stderr)
        return 2
    suite = unittest.defaultTestLoader.loadTestsFromNames(
        [known[name] for name in argv] if argv else list(known.values()))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
