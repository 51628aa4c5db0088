"""The longest stall of the window's event loop in the flows that wait for the digitizer:
start-up, Start Your Plan, Back and Next during a capture, Back and Finish on the movie
page, closing during a capture. The real program on the virtual digitizer (realistic
frame rate) under a private Xvfb, with its stall trace on; prints the trace's figures.

Run: stall_flows.py --build BUILD_DIR [--program NAME]
NAME is a program in BUILD_DIR other than "kadrix" (an older build kept beside it).
"""

import os
import re
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support", "gui"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "gui"))
import kadrix_gui as kg  # noqa: E402
import film_capture_test as capture  # noqa: E402

SCENARIO = {"film": {"loaded": 1, "frames": 4000}}


class Driver(capture.FilmCaptureTest):
    def runTest(self):
        pass

    def keep_capturing(self, app):
        """A press taken late is pressed again by press_capture, which asks to abort."""
        if any("abort" in " ".join(app.texts_in(box)) for box in app.find_all("alert")):
            app.answer("No", contains="abort")

    def capture_then(self, app, name, button):
        toggle, _ = self.open_capture_page(app, name)
        self.press_capture(app, toggle)
        for box in app.find_all("alert"):
            app.answer("Yes", contains="There are some captured image data")
        self.capture_frames(app, toggle, 2)
        self.keep_capturing(app)
        app.click("push button", button)

    def drive(self, app):
        app.main_window()
        app.find("push button", "Start Your Plan", timeout=30)
        # Back during a capture.
        self.capture_then(app, "First", "Back")
        app.find("push button", "Start Your Plan", timeout=60)
        # Next and Back between capture and movie pages, then Finish.
        self.open_capture_page(app, "Second")
        app.click("push button", "Next")
        # The capture page's Back stays on the screen while the page ends its part.
        app.find("push button", "Finish", timeout=60)
        app.click("push button", "Back")
        app.find("toggle button", "Capture", timeout=60)
        app.click("push button", "Next")
        app.click("push button", "Finish", timeout=60)
        app.find("push button", "Start Your Plan", timeout=60)
        # Next during a capture.
        self.capture_then(app, "Third", "Next")
        app.click("push button", "Finish", timeout=60)
        app.find("push button", "Start Your Plan", timeout=60)
        # Closing during a capture.
        toggle, _ = self.open_capture_page(app, "Fourth")
        self.press_capture(app, toggle)
        self.capture_frames(app, toggle, 2)
        self.keep_capturing(app)
        app.close_box(app.main_window().name)
        app.wait_exit(60)


def main():
    args = sys.argv[1:]
    if "--build" not in args:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(args[args.index("--build") + 1])
    program = args[args.index("--program") + 1] if "--program" in args else "kadrix"
    os.environ["KADRIX_STALL_TRACE"] = "1"
    kg.ensure_session_bus()
    kg.ProgramTestCase.use_build(build)
    driver = Driver()
    app = kg.Kadrix(build, scenario=SCENARIO)
    if program != "kadrix":
        app.program = lambda: os.path.join(build, program)
    app.start()
    try:
        try:
            driver.drive(app)
        except kg.GuiError:
            if os.environ.get("STALL_FLOWS_SHOT"):
                app.screenshot(os.environ["STALL_FLOWS_SHOT"])
            print(app.read(app.data_file("error.log")), file=sys.stderr)
            raise
        log = app.read(app.data_file("error.log"))
    finally:
        app.kill()
        app.remove_dir()
    rows = re.findall(r"StallTrace: (.+): longest stall (\d+) ms", log)
    width = max((len(flow) for flow, _ in rows), default=10)
    for flow, ms in rows:
        print(f"{flow:<{width}}  {int(ms):6d} ms")
    return 0 if rows else 1


if __name__ == "__main__":
    unittest.TestCase.maxDiff = None
    sys.exit(main())
