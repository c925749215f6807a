"""Where the package finds the engine library: QLCS_ENGINE_LIBRARY, then
beside the package, then the system's loader. Each case runs in a fresh
interpreter, since a process loads the library once."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qlcs")
LIBRARY = os.environ.get("QLCS_ENGINE_LIBRARY", "")
PROBE = "import qlcs; print(qlcs.convert(b'\\x82\\xa0', 'Shift_JIS', 'UTF-8').hex())"


def run(environment, path=None, probe=PROBE):
    env = {k: v for k, v in os.environ.items() if k not in ("QLCS_ENGINE_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(environment)
    if path is not None:
        env["PYTHONPATH"] = path
    # Started in the copy's directory, so that the package beside the tests
    # is not the one imported.
    return subprocess.run([sys.executable, "-c", probe], env=env, cwd=path, capture_output=True, text=True,
                          timeout=60)


@unittest.skipUnless(os.path.isfile(LIBRARY), "QLCS_ENGINE_LIBRARY names no library")
class Location(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.copy = os.path.join(self.directory.name, "qlcs")
        shutil.copytree(PACKAGE, self.copy, ignore=shutil.ignore_patterns("__pycache__", "*.so*"))

    def tearDown(self):
        self.directory.cleanup()

    def test_the_environment_variable_first(self):
        done = run({"QLCS_ENGINE_LIBRARY": LIBRARY}, self.directory.name)
        self.assertEqual((done.returncode, done.stdout.strip()), (0, "e38182"), done.stderr)

    def test_a_named_library_that_does_not_load_is_reported_not_replaced(self):
        # The copy has a good library beside it; the named one wins, and fails.
        os.symlink(LIBRARY, os.path.join(self.copy, "libqlcs_engine.so.1"))
        missing = os.path.join(self.directory.name, "missing.so")
        done = run({"QLCS_ENGINE_LIBRARY": missing}, self.directory.name)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("LibraryNotFound", done.stderr)
        self.assertIn(missing, done.stderr)

    def test_beside_the_package(self):
        os.symlink(LIBRARY, os.path.join(self.copy, "libqlcs_engine.so.1"))
        done = run({}, self.directory.name)
        self.assertEqual((done.returncode, done.stdout.strip()), (0, "e38182"), done.stderr)

    def test_the_system_loader_last(self):
        done = run({"LD_LIBRARY_PATH": os.path.dirname(LIBRARY)}, self.directory.name)
        if os.path.basename(LIBRARY) == "libqlcs_engine.so.1":
            self.assertEqual((done.returncode, done.stdout.strip()), (0, "e38182"), done.stderr)

    def test_nowhere_is_one_clear_error(self):
        # Also through the codecs, where it is not hidden as an unknown encoding.
        for probe in (PROBE, "import qlcs; b'a'.decode('qlcs:Shift_JIS')"):
            done = run({"LD_LIBRARY_PATH": self.directory.name}, self.directory.name, probe)
            if done.returncode == 0:
                self.skipTest("an installed libqlcs_engine.so.1 answers")
            self.assertIn("cannot load the engine library libqlcs_engine.so.1", done.stderr)


if __name__ == "__main__":
    unittest.main()
