"""The calibration as a person meets it on the film capture page: the real program on the
virtual digitizer, its questions and the progress dialog found through the accessibility
tree and answered with real clicks. Each test is one or two runs of the program.

Run: calibration_test.py --build BUILD_DIR [TestCase.test_name ...]
"""

import configparser
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gui"))
import kadrix_gui as kg  # noqa: E402

FORCED = "Please take off the roll film to calibration."
ASKED = "Press Yes to continue."
SUCCEEDED = "Calibration succeeded."
FAILED = "Calibration failed."
NO_FILM = {"film": {"loaded": 0}, "timing": {"rate": "fast"}}
# The calibration commands on the wire: private values 0x0136, 0x0130, 0x0131, 0x0132.
COMMANDS = (310, 304, 305, 306)


def commands_sent(app):
    """The calibration commands on the wire, as (command, value) in order."""
    sent = []
    for line in app.wire_trace().splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "put_PanTilt" and int(parts[1]) in COMMANDS:
            sent.append((int(parts[1]), int(parts[2])))
    return sent


def picture_numbers(path, *expressions):
    """ImageMagick's answer for each expression over the picture (size, mean of a region)."""
    return [subprocess.run(["convert", path] + list(args) + ["info:"], check=True, capture_output=True, text=True,
                           timeout=60).stdout for args in expressions]


class CalibrationTest(kg.ProgramTestCase):
    def open_capture_page(self, app, name):
        app.main_window()
        app.type_into(app.find("text", "Plan name"), name)
        start = app.find("push button", "Start Your Plan")
        app.wait_enabled(start)
        app.click_node(start)
        app.find("toggle button", "Capture", timeout=30)

    def answer_seen(self, app, button, contains, shot=None, timeout=kg.DEFAULT_TIMEOUT):
        """Waits for the message box, keeps a picture of it when asked, presses the button."""
        if shot:
            kg.wait_for(f"'{contains}'", lambda: any(contains in t for d in app.find_all("alert")
                                                     for t in app.texts_in(d)), timeout)
            self.shot(app, shot)
        return app.answer(button, contains=contains, timeout=timeout)

    def calibrate(self, app, start_button, start_text, name, close_meanwhile=False):
        """Answers the opening question, watches the progress dialog and waits for the
        result; returns the texts of the first box after the progress (result or error)."""
        self.answer_seen(app, start_button, start_text, shot=name + "-question")

        def message():
            return next((texts for texts in map(app.texts_in, app.find_all("alert"))
                         if not any(start_text in t for t in texts)), None)
        # A short run may be over before the progress dialog is found.
        kg.wait_for("the progress dialog", lambda: app.find_all("label", "Calibration...") or message(), timeout=60)
        if app.find_all("label", "Calibration..."):
            self.shot(app, name + "-progress")
            if close_meanwhile:
                kg.send_close_request(app.window_id("Lumivue KX"))
        return kg.wait_for("the first message after the start", message, timeout=120)

    def assert_full_calibration(self, app, first_command):
        for name in ("uniform", "LSCTable"):
            with open(app.calibration_file(name), "rb") as f:
                self.assertIn(f.read(4), (b"II*\x00", b"MM\x00*"), name)
        with open(app.calibration_file("CalibTime", ".txt"), "rb") as f:
            lines = f.read().splitlines()
        labels = [line.split(b"\xa1\x47 ")[0] for line in lines]
        self.assertEqual([b"step0", b"step1", b"step2", b"step3", b"step4", b"step5", b"total time"], labels)
        self.assertTrue(all(re.fullmatch(rb".+\xa1\x47 \d+", line) for line in lines), lines)
        sent = commands_sent(app)
        self.assertEqual([(first_command, 0), (first_command, 1), (first_command, 0)], sent[:3])
        self.assertEqual((306, 0), sent[-1])

    def config_value(self, app, section, key):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(app.data_file("config.ini"), encoding="utf-8")
        return parser[section][key]

    def exit_and_wait(self, app):
        app.click("push button", "Exit")
        self.assertEqual(0, app.wait_exit(30), app.error_output())

    # ---- runs ------------------------------------------------------------------------

    def test_full_calibration_on_each_model_film_in_the_gate_and_the_stored_pictures(self):
        # The other model looks only for the uniform picture: no LSCTable, no forcing.
        app = self.start_kadrix(scenario=NO_FILM, config={"EV": {"Current": 7}})
        os.remove(app.calibration_file("LSCTable"))
        self.open_capture_page(app, "Reel")
        time.sleep(1)
        self.assertEqual([], app.find_all("alert"), "no forced calibration")
        self.assertEqual([], commands_sent(app))

        # Pressed on a calibrated digitizer it asks first; No does nothing.
        app.click("push button", "Calibration")
        self.answer_seen(app, "No", ASKED)
        time.sleep(1)
        self.assertEqual([], commands_sent(app))
        self.assertTrue(app.is_enabled(app.find("push button", "Calibration")))

        # Yes runs it; a close request meanwhile neither stops nor breaks it.
        app.click("push button", "Calibration")
        result = self.calibrate(app, "Yes", ASKED, "calibration-asked", close_meanwhile=True)
        self.assertIn(SUCCEEDED, result)
        self.answer_seen(app, "OK", SUCCEEDED, shot="calibration-succeeded")
        self.assert_full_calibration(app, 304)
        with open(app.calibration_file("CalibTime", ".txt"), "rb") as f:
            step0 = int(f.read().splitlines()[0].split(b" ")[-1])
        self.assertLess(step0, 1000, "the other model has no step 0")
        # The uniform picture is the empty gate: the light falls off towards the corners.
        size, centre, corner = picture_numbers(
            app.calibration_file("uniform"), ["-format", "%w %h"],
            ["-gravity", "center", "-crop", "200x200+0+0", "-format", "%[fx:mean]"],
            ["-crop", "200x200+0+0", "-format", "%[fx:mean]"])
        self.assertGreater(float(centre), float(corner) + 0.05, (centre, corner))

        # Film in the gate: after 1.6 s the calibration gives up without a command.
        control = app.show_control_window()
        app.click_node(app.find("check box", "Film loaded", root=control))
        app.move_control_window_aside()
        app.click("push button", "Calibration")
        before = len(commands_sent(app))
        app.answer("Yes", contains=ASKED)
        asked = time.monotonic()
        kg.wait_for("the film message", lambda: any(
            "Roll film detected, calibration aborted." in t for d in app.find_all("alert") for t in app.texts_in(d)))
        waited = time.monotonic() - asked
        self.assertGreater(waited, 1.4)
        self.assertLess(waited, 8)
        self.answer_seen(app, "OK", "Roll film detected", shot="calibration-film")
        self.assertEqual(before, len(commands_sent(app)))
        self.assertTrue(app.is_enabled(app.find("push button", "Calibration")))
        self.exit_and_wait(app)
        self.assertEqual("0", self.config_value(app, "EV", "Current"))

        # The larger model needs its LSCTable picture as well: without it the page forces
        # a calibration that begins with its own first step.
        os.remove(app.calibration_file("LSCTable"))
        os.remove(app.trace)
        plus = self.start_kadrix(scenario=dict(NO_FILM, device={"plus": 1}), keep_dir=app.dir, calibrated=False)
        self.open_capture_page(plus, "Reel2")
        result = self.calibrate(plus, "OK", FORCED, "calibration-forced")
        self.assertIn(SUCCEEDED, result)
        plus.answer("OK", contains=SUCCEEDED)
        self.assert_full_calibration(plus, 310)
        plus_size = picture_numbers(plus.calibration_file("uniform"), ["-format", "%w %h"])[0]
        self.assertEqual("2176 1944", plus_size.strip(), "a full-size still")
        # Calibrated in this run: the button asks.
        plus.click("push button", "Calibration")
        self.answer_seen(plus, "No", ASKED)
        self.exit_and_wait(plus)

    def test_unplug_then_an_error_code(self):
        # A zero-byte uniform picture counts as none. The digitizer leaves when step 2
        # starts, and once back it answers step 2 with 1025 every time.
        app = self.start_kadrix(scenario=dict(NO_FILM, faults={"calibration": "0x0131:1025",
                                                               "calibration_unplug": "0x0131"}),
                                calibrated=False)
        os.makedirs(app.data_dir, exist_ok=True)
        open(app.calibration_file("uniform"), "wb").close()
        self.open_capture_page(app, "Reel")
        result = self.calibrate(app, "OK", FORCED, "calibration-unplugged")
        self.assertTrue(any("disconnected" in t for t in result), result)
        app.answer("OK", contains="The digitizer is disconnected!")
        app.answer("OK", contains=FAILED)
        self.assertEqual([], app.find_all("alert"))
        control = app.show_control_window()
        app.click("push button", "Plug in", root=control)
        app.move_control_window_aside()

        # Back again, the calibration is forced again and fails on the digitizer's answer.
        result = self.calibrate(app, "OK", FORCED, "calibration-code")
        self.assertTrue(any("(code: 22)" in t for t in result), result)
        self.answer_seen(app, "OK", "(code: 22)", shot="calibration-code-22")
        app.answer("OK", contains=FAILED)
        sent = commands_sent(app)
        self.assertEqual(1 + 3, sent.count((305, 1)), "one send that met the unplug, then one and two re-sends")
        self.assertNotIn((306, 1), sent)
        # A failure stops the forcing until the program ends.
        time.sleep(1)
        self.assertEqual([], app.find_all("alert"))

        self.exit_and_wait(app)

    def test_a_data_folder_that_takes_no_picture_fails_at_once(self):
        # Folders stand where the uniform picture would be written under either name.
        app = self.start_kadrix(scenario=NO_FILM, calibrated=False)
        for name in (app.calibration_file("uniform"), app.data_file("uniform_KADRIX.tif")):
            os.makedirs(name)
        self.open_capture_page(app, "Reel")
        started = time.monotonic()
        result = self.calibrate(app, "OK", FORCED, "calibration-unwritable")
        self.assertTrue(any("cannot be written" in t for t in result), result)
        self.assertLess(time.monotonic() - started, 60, "no waiting for the time-out")
        self.answer_seen(app, "OK", "cannot be written", shot="calibration-unwritable")
        app.answer("OK", contains=FAILED)
        self.assertIn((306, 1), commands_sent(app))
        # A failure stops the forcing.
        time.sleep(1)
        self.assertEqual([], app.find_all("alert"))
        self.exit_and_wait(app)


if __name__ == "__main__":
    sys.exit(kg.main(__doc__))
