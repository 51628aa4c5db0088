"""Wall time of a combine from the movie page against `kadrix-cli combine` on the same
plan (frames from the capture engine on the virtual digitizer, repeated to COUNT).

Run: compare_combine.py --build BUILD_DIR [--frames COUNT] [--rounds N]
Prints the seconds of each round and the ratio of the medians (window / command line).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support", "gui"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "gui"))
import kadrix_gui as kg  # noqa: E402
import movie_page_test as pages  # noqa: E402


def make_plan(build, work, frames):
    scenario = os.path.join(work, "scenario.ini")
    kg.write_ini(scenario, {"device": {"kind": 6}, "film": {"frames": 400, "loaded": 1}, "timing": {"rate": "fast"}})
    plan = os.path.join(work, "reel")
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"))
    subprocess.run([os.path.join(build, "kadrix-cli"), "capture", "--plan", plan, "--virtual-digitizer=" + scenario,
                    "--frames", str(pages.CAPTURED)], env=env, check=True, capture_output=True, timeout=300)
    folder = os.path.join(plan, "ImageData000")
    for n in range(pages.CAPTURED, frames):
        shutil.copyfile(os.path.join(folder, "reel%08d.jpg" % (n % pages.CAPTURED)),
                        os.path.join(folder, "reel%08d.jpg" % n))
    pages.write_plan(os.path.join(plan, "plan.ini"), FrameCounter=frames)
    return plan, env


def cli_round(build, plan, env):
    started = time.monotonic()
    subprocess.run([os.path.join(build, "kadrix-cli"), "combine", os.path.join(plan, "plan.ini")], env=env,
                   check=True, capture_output=True, timeout=1200)
    return time.monotonic() - started


class Timing(kg.ProgramTestCase):
    plan = None
    rounds = 3
    seconds = []

    def test_window(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1}})
        page = pages.MoviePageTest.open_movie_page(self, app, os.path.join(self.plan, "plan.ini"))
        for _ in range(self.rounds):
            app.click_node(page["Combine"])
            app.answer("Yes", contains="keep the individual image files")
            started = time.monotonic()
            app.answer("OK", contains="Combine succeeded!", timeout=1200)
            self.seconds.append(time.monotonic() - started)
        app.click("push button", "Exit")
        app.wait_exit(60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="kadrix-compare-")
    try:
        plan, env = make_plan(build, work, args.frames)
        cli = [cli_round(build, plan, env) for _ in range(args.rounds)]
        kg.ProgramTestCase.use_build(build)
        kg.ensure_session_bus()
        Timing.plan, Timing.rounds = plan, args.rounds
        import unittest
        unittest.TextTestRunner(verbosity=0).run(unittest.defaultTestLoader.loadTestsFromTestCase(Timing))
        window = Timing.seconds
        print("command line s:", " ".join("%.2f" % s for s in cli))
        print("window s:      ", " ".join("%.2f" % s for s in window))
        if window:
            print("window / command line (medians): %.3f" % (statistics.median(window) / statistics.median(cli)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
