"""Every Python block of docs/python.md and python/README.md runs as a script
of its own, as a reader would run it, in a directory that holds the files
the blocks read: cloud.xyz (x y z nx ny nz), segments.xyz and tiles/."""

import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from support import np
from test_fit_planes import needs_batch

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(TOP, "python", "examples")
PAGES = ("docs/python.md", "python/README.md")
# Long enough for a cluster to start and finish on a loaded machine; a
# block that never ends (a cluster started again by each worker process
# that imports the script) fails instead of holding the suite.
HANG = 240


def python_blocks(page):
    with open(os.path.join(TOP, page), encoding="utf-8") as text:
        return re.findall(r"^```python\n(.*?)^```$", text.read(), re.M | re.S)


def missing_modules(code):
    names = set(re.findall(r"^\s*(?:from|import) (\w+)", code, re.M)) - {"planefit", "dask_normals"}
    return sorted(name for name in names if importlib.util.find_spec(name) is None)


def write_inputs(directory):
    rng = np.random.default_rng(21)
    x, y = rng.uniform(-3.0, 3.0, size=(2, 3000))
    z = 0.2 * np.sin(x) * np.cos(0.5 * y) + rng.normal(0.0, 0.003, size=x.size)
    normals = np.tile([0.0, 0.0, 1.0], (x.size, 1))
    np.savetxt(os.path.join(directory, "cloud.xyz"), np.column_stack([x, y, z, normals]),
               header="x y z nx ny nz")
    shutil.copy(os.path.join(TOP, "examples", "data", "segments.xyz"), directory)
    if importlib.util.find_spec("scipy") is not None:
        sys.path.insert(0, EXAMPLES)
        try:
            import dask_normals
        finally:
            sys.path.remove(EXAMPLES)
        x, y = rng.uniform(0.0, 30.0, size=(2, 6000))
        z = 0.4 * np.sin(0.3 * x) * np.cos(0.2 * y) + rng.normal(0.0, 0.003, x.size)
        dask_normals.write_tiles(np.column_stack([x, y, z]), os.path.join(directory, "tiles"), (0.0, 0.0), 10.0,
                                 (3, 3))


def run_script(script, directory, environment):
    """(exit status, standard error) of the script, or (None, what it wrote
    to standard error) if it has not ended within HANG seconds; then it is
    killed with the processes it started (its own process group)."""
    process = subprocess.Popen([sys.executable, script], cwd=directory, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, universal_newlines=True, start_new_session=True)
    try:
        _, errors = process.communicate(timeout=HANG)
        return process.returncode, errors
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        _, errors = process.communicate()
        return None, errors


@unittest.skipIf(np is None, "numpy is not installed")
@needs_batch
class DocumentedSnippets(unittest.TestCase):
    def test_every_python_block_runs_as_a_script(self):
        environment = dict(os.environ)
        environment["PYTHONPATH"] = os.pathsep.join(
            filter(None, [EXAMPLES, os.path.join(TOP, "python"), environment.get("PYTHONPATH")]))
        with tempfile.TemporaryDirectory() as directory:
            write_inputs(directory)
            for page in PAGES:
                blocks = python_blocks(page)
                self.assertTrue(blocks, "no Python block found in %s" % page)
                for number, code in enumerate(blocks, 1):
                    first = code.splitlines()[0]
                    with self.subTest(page=page, block=number, first_line=first):
                        missing = missing_modules(code)
                        if missing:
                            self.skipTest("%s not installed" % ", ".join(missing))
                        script = os.path.join(directory, "block.py")
                        with open(script, "w", encoding="utf-8") as out:
                            out.write(code)
                        returncode, errors = run_script(script, directory, environment)
                        self.assertIsNotNone(returncode, "the block did not end within %d s: %s"
                                             % (HANG, errors[-3000:]))
                        self.assertEqual(0, returncode, errors[-3000:])


if __name__ == "__main__":
    unittest.main()
