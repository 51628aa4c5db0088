"""The film capture page as a person uses it: the real program on the virtual digitizer,
found through the accessibility tree, clicked and typed with real X input. Each test is
one run of the program that checks several things.

Run: film_capture_test.py --build BUILD_DIR [TestCase.test_name ...]
"""

import configparser
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gui"))
import kadrix_gui as kg  # noqa: E402

UP = ["put_PanTilt 4130 65535", "put_PanTilt 4131 65535"]
DOWN = ["put_PanTilt 4130 0", "put_PanTilt 4131 1"]
# The confirming exposure: private 0x0117 with -30 + 128 in the high byte and 16 below.
CONFIRM_EXPOSURE = "put_PanTilt 279 25104"


def read_plan(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_string("[top]\n" + f.read())
    return dict(parser["top"])


def frame_files(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".jpg")) if os.path.isdir(folder) else []


class FilmCaptureTest(kg.ProgramTestCase):
    def open_capture_page(self, app, name="Reel"):
        """Creates a plan on the plan page and continues to the film capture page."""
        app.main_window()
        app.type_into(app.find("text", "Plan name"), name)
        start = app.find("push button", "Start Your Plan")
        app.wait_enabled(start)
        app.click_node(start)
        toggle = app.find("toggle button", "Capture", timeout=30)
        return toggle, os.path.join(app.home, "Lumivue KX", name)

    def wait_ready(self, app, toggle):
        """The capture button comes on once the frame is confirmed."""
        app.wait_enabled(toggle, timeout=40)

    def counter(self, app):
        return int(self.value(app, "Counter :"))

    def capture_frames(self, app, toggle, at_least):
        """Presses Capture and waits until the counter shows at least that many frames."""
        kg.wait_for("the capture running", lambda: toggle.name == "Capturing...", timeout=30)
        kg.wait_for(f"counter {at_least}", lambda: self.counter(app) >= at_least, timeout=60)

    def abort(self, app, toggle):
        app.click_node(toggle)
        app.answer("Yes", contains="Do you want to abort this capture?")
        kg.wait_for("the run ended", lambda: toggle.name == "Capture" and not app.find_all("alert"), timeout=30)

    def value(self, app, label):
        """The text beside a label: the value control carries the label's text as its name."""
        nodes = app.find_all("label", label)
        for node in nodes:
            text = node.queryText()
            shown = text.getText(0, text.characterCount)
            if shown != label:
                return shown
        raise kg.GuiError(f"no value beside '{label}'")

    def exit_and_wait(self, app):
        app.click("push button", "Exit")
        self.assertEqual(0, app.wait_exit(30), app.error_output())

    # ---- runs ------------------------------------------------------------------------

    def test_locating_reaches_ready_and_the_film_moves(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1}, "timing": {"rate": "fast"}})
        toggle, _ = self.open_capture_page(app)
        self.wait_ready(app, toggle)
        wire = app.wire_trace().splitlines()
        self.assertIn(CONFIRM_EXPOSURE, wire, "confirmed at the lower bound before the button came on")
        self.shot(app, "capture-ready")
        for name in ("Up", "Down", "Calibration", "Back", "Next", "Auto", "Auto Contrast"):
            self.assertTrue(app.is_enabled(app.find("push button" if name not in ("Auto", "Auto Contrast")
                                                    else "check box", name)), name)

        # Down moves the film one frame and locates it again: the button goes off, then on.
        app.click("push button", "Down")
        kg.wait_for("Down on the wire", lambda: all(line in app.wire_trace() for line in DOWN))
        self.wait_ready(app, toggle)
        # The Up arrow key does what the Up button does.
        app.click("push button", "Down")
        self.wait_ready(app, toggle)
        before = app.wire_trace().count(UP[1])
        app.key("Up")
        kg.wait_for("Up on the wire", lambda: app.wire_trace().count(UP[1]) > before)
        self.wait_ready(app, toggle)
        self.exit_and_wait(app)


    def test_capture_counts_aborts_and_asks_about_captured_data(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1, "frames": 2000}, "timing": {"rate": "fast"}})
        toggle, plan_dir = self.open_capture_page(app)
        self.wait_ready(app, toggle)
        first = os.path.join(plan_dir, "ImageData000")
        self.assertFalse(os.path.isdir(first))

        # A first run: no question; counter and elapsed time move; Exit is out of use.
        app.click_node(toggle)
        self.capture_frames(app, toggle, 3)
        self.assertFalse(app.is_enabled(app.find("push button", "Exit")))
        self.assertFalse(app.is_enabled(app.find("push button", "Up")))
        kg.wait_for("the elapsed time", lambda: self.value(app, "Elapsed time :") != "00:00:00", timeout=10)
        self.shot(app, "capture-running")
        # No: the run goes on.
        app.click_node(toggle)
        app.answer("No", contains="Do you want to abort this capture?")
        self.assertTrue(app.is_checked(toggle))
        self.abort(app, toggle)
        counted = self.counter(app)
        files = frame_files(first)
        self.assertEqual(counted, len(files))
        self.assertEqual("Reel00000000.jpg", files[0])
        self.assertEqual(str(counted), read_plan(os.path.join(plan_dir, "plan.ini"))["FrameCounter"])
        self.assertTrue(app.is_enabled(app.find("push button", "Exit")))

        # Yes continues the numbering in the next folder.
        self.wait_ready(app, toggle)
        app.click_node(toggle)
        app.answer("Yes", contains="There are some captured image data")
        self.capture_frames(app, toggle, counted + 2)
        self.abort(app, toggle)
        second = frame_files(os.path.join(plan_dir, "ImageData001"))
        self.assertEqual("Reel%08d.jpg" % counted, second[0])

        # No deletes every capture folder and starts again at 0.
        self.wait_ready(app, toggle)
        app.click_node(toggle)
        app.answer("No", contains="There are some captured image data")
        kg.wait_for("counter 0", lambda: self.counter(app) == 0 or toggle.name == "Capturing...", timeout=10)
        self.capture_frames(app, toggle, 2)
        self.abort(app, toggle)
        self.assertFalse(os.path.isdir(os.path.join(plan_dir, "ImageData001")))
        restarted = frame_files(first)
        self.assertEqual("Reel00000000.jpg", restarted[0])
        self.assertEqual(self.counter(app), len(restarted))
        self.exit_and_wait(app)


def main():
    args = sys.argv[1:]
    if "--build" not in args:
        print(__doc__, file=sys.stderr)
        return 2
    at = args.index("--build")
    kg.ProgramTestCase.use_build(args[at + 1])
    del args[at:at + 2]
    kg.ensure_session_bus()
    program = unittest.main(argv=[sys.argv[0]] + args, exit=False, verbosity=2, warnings="ignore")
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
