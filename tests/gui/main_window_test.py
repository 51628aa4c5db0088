"""The main window and the plan page as a person uses them: the real program on the
virtual digitizer, found through the accessibility tree, clicked and typed with real X
input. Each test is one run of the program that checks several things.

Run: main_window_test.py --build BUILD_DIR [TestCase.test_name ...]
"""

import io
import os
import shutil
import sys
import tarfile
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gui"))
import kadrix_gui as kg  # noqa: E402



class MainWindowTest(kg.ProgramTestCase):
    def run_kadrix(self, **options):
        return self.start_kadrix(**options)

    def plan_page(self, app):
        """The controls of the plan page, once it is shown."""
        app.main_window()
        return {
            "create": app.find("radio button", "Create Your Movie Plan Name :"),
            "continue": app.find("radio button", "Continue Your Movie Plan :"),
            "name": app.find("text", "Plan name"),
            "export": app.find("text", "Export folder"),
            "file": app.find("text", "Plan file"),
            "start": app.find("push button", "Start Your Plan"),
            "clean": app.find("push button", "Start"),
            "update": app.find("push button", "Update"),
        }

    def exit_and_wait(self, app):
        app.click("push button", "Exit")
        self.assertEqual(0, app.wait_exit(30), app.error_output())

    # ---- runs ------------------------------------------------------------------------

    def test_first_start_creates_a_plan_and_exit_saves(self):
        app = self.run_kadrix(scenario={"film": {"loaded": 1}}, language_id=None)
        app.answer_language("English")
        window = app.main_window()
        self.assertEqual("Lumivue KX", window.name)
        page = self.plan_page(app)
        self.assertIn("Welcome to use Lumivue KX", [n.name for n in app.find_all("label")])
        self.assertTrue(app.is_checked(page["create"]))
        export = os.path.join(app.home, "Lumivue KX")
        self.assertEqual(export, app.text_of(page["export"]))
        self.assertTrue(os.path.isdir(export))
        self.assertFalse(app.is_enabled(page["start"]), "no name yet")
        self.assertFalse(app.is_enabled(page["file"]))
        self.assertTrue(app.is_enabled(page["update"]))
        self.assertNotIn("Plan Name", [n.name for n in app.find_all("label")], "the plan label is hidden")

        # A name whose frame files could not be stored is refused with a message.
        app.set_text(page["name"], "a" * 255)
        app.wait_enabled(page["start"])
        app.click_node(page["start"])
        app.answer("OK", contains="too long")
        self.assertEqual([], os.listdir(export), "no half-made plan")
        # A file where the plan folder would go: the folder cannot be made, the user is told.
        open(os.path.join(export, "Blocked"), "w").close()
        app.set_text(page["name"], "Blocked")
        app.click_node(page["start"])
        app.answer("OK", contains="could not be created")
        self.assertEqual(["Blocked"], os.listdir(export))

        # The eight characters never reach the field, typed or otherwise.
        app.type_into(page["name"], 'Ho\\l/i:d*a?y"<>')
        kg.wait_for("the filtered name", lambda: app.text_of(page["name"]) == "Holiday")
        app.wait_enabled(page["start"])
        self.shot(app, "plan-create")

        # About box on the plan page: every line but the capture lines.
        app.click("push button", "Help")
        about = app.find("dialog", "About Lumivue KX")
        texts = " ".join(app.texts_in(about))
        for line in ("2.2(C0)", "Firmware: 2.003", "SN: KX2861000001", "DPI: 5400", "Hole: 1.000"):
            self.assertIn(line, texts)
        self.assertNotIn("Captured frames", texts)
        self.shot(app, "about")
        app.click("push button", "Close", root=about)
        app.absent("dialog", "About Lumivue KX")

        app.click_node(page["start"])
        app.find("toggle button", "Capture", timeout=30)
        app.find("label", "Holiday")  # the plan label
        plan_file = os.path.join(export, "Holiday", "plan.ini")
        self.assertEqual({"PlanName": "Holiday", "FrameRate": "0", "FrameCounter": "0", "DirCounter": "0"},
                         kg.read_plan(plan_file))
        app.click("push button", "Help")
        about = app.find("dialog", "About Lumivue KX")
        texts = " ".join(app.texts_in(about))
        self.assertIn("Captured frames: ", texts)
        self.assertIn("Captured time: ", texts)
        app.click("push button", "Close", root=about)

        os.remove(plan_file)  # the close writes the unsaved plan again
        self.exit_and_wait(app)
        self.assertEqual("Holiday", kg.read_plan(plan_file)["PlanName"])
        config = app.read(app.data_file("config.ini"))
        self.assertIn("LanguageID=60", config)
        self.assertIn("[Uniform]", config)

    def test_a_new_plan_under_an_existing_name_asks_first(self):
        """The old plan's counters and frame rate are kept unless the person starts anew;
        its frames stay on disk either way."""
        app = self.run_kadrix(scenario={"film": {"loaded": 1}})
        page = self.plan_page(app)
        plan_dir = os.path.join(app.home, "Lumivue KX", "Holiday")
        os.makedirs(os.path.join(plan_dir, "ImageData000"))
        frame = os.path.join(plan_dir, "ImageData000", "Holiday00000000.jpg")
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "images", "kadrix.png"), frame)
        plan_file = os.path.join(plan_dir, "plan.ini")
        with open(plan_file, "w", encoding="utf-8") as f:
            f.write("PlanName=Holiday\nFrameRate=1\nFrameCounter=1\nDirCounter=1\n")
        kept = kg.read_plan(plan_file)

        def start(answer, shot=None):
            app.set_text(page["name"], "Holiday")
            app.wait_enabled(page["start"])
            app.click_node(page["start"])
            if shot:
                app.find("alert")
                self.shot(app, shot)
            return app.answer(answer, contains="already exists")

        texts = start("Cancel", shot="plan-exists")
        self.assertTrue(any("Holiday" in t for t in texts), texts)
        app.absent("alert")
        self.assertEqual(kept, kg.read_plan(plan_file))
        app.find("push button", "Start Your Plan")

        start("Continue the plan")
        app.find("toggle button", "Capture", timeout=30)
        self.assertEqual(kept, kg.read_plan(plan_file))
        kg.wait_for("the old plan's counter", lambda: self.counter_text(app) == "1")
        app.click("push button", "Back")
        page = self.plan_page(app)

        start("Start anew")
        app.find("toggle button", "Capture", timeout=30)
        self.assertEqual({"PlanName": "Holiday", "FrameRate": "0", "FrameCounter": "0", "DirCounter": "0"},
                         kg.read_plan(plan_file))
        self.assertTrue(os.path.isfile(frame), "the frames stay on disk")
        self.exit_and_wait(app)

    def counter_text(self, app):
        """The frame counter of the film capture page (its value carries the label's name)."""
        for node in app.find_all("label", "Counter :"):
            text = node.queryText()
            shown = text.getText(0, text.characterCount)
            if shown != "Counter :":
                return shown
        return None

    def test_continue_a_plan_and_the_start_rule(self):
        app = self.run_kadrix(scenario={"film": {"loaded": 1}})
        name = "Grüße 夏休み"
        plan_dir = os.path.join(app.dir, "Films", name)
        os.makedirs(os.path.join(plan_dir, "ImageData000"))
        plan_file = os.path.join(plan_dir, "plan.ini")
        with open(plan_file, "w", encoding="utf-8") as f:
            f.write(f"PlanName={name}\nFrameRate=1\nFrameCounter=12\nDirCounter=1\n")
        page = self.plan_page(app)

        # Create mode: an export folder removed after it was chosen disables Start again.
        export = app.text_of(page["export"])
        app.type_into(page["name"], "Trip")
        app.wait_enabled(page["start"])
        os.rmdir(export)
        app.type_into(page["name"], "Trip2")
        app.wait_enabled(page["start"], False)

        # Continue mode: the plan file chosen through the file dialog.
        app.click_node(page["continue"])
        app.wait_enabled(page["file"])
        self.assertFalse(app.is_enabled(page["name"]))
        self.assertFalse(app.is_enabled(page["start"]))
        app.click("push button", "Browse...", index=1)
        app.choose_file("Open plan file", plan_file)
        kg.wait_for("the plan file in its field", lambda: app.text_of(page["file"]) == plan_file)
        app.wait_enabled(page["start"])
        self.shot(app, "plan-continue")

        # The file vanished after it was chosen: the plan does not load and nothing changes.
        os.rename(plan_file, plan_file + ".away")
        app.click_node(page["start"])
        self.assertIn("Load plan failed!", app.answer("OK", contains="Load plan failed!"))
        self.assertTrue(app.is_checked(page["continue"]))
        os.rename(plan_file + ".away", plan_file)

        app.click_node(page["start"])
        app.find("toggle button", "Capture", timeout=30)
        app.find("label", name)
        self.exit_and_wait(app)
        saved = kg.read_plan(plan_file)
        self.assertEqual(name, saved["PlanName"])
        self.assertEqual("12", saved["FrameCounter"])
        self.assertEqual("1", saved["DirCounter"])
        self.assertEqual("1", saved["FrameRate"])
        # The folder that holds the plan folder is where the next browse starts.
        self.assertIn("BrowseDir=" + os.path.join(app.dir, "Films") + "\n", app.read(app.data_file("config.ini")))

    def test_cleaning_runs_without_film_and_its_buttons_come_back(self):
        app = self.run_kadrix(scenario={"film": {"loaded": 0}})
        page = self.plan_page(app)
        app.type_into(page["name"], "Trip")
        app.wait_enabled(page["start"])
        app.click_node(page["clean"])
        cleaning = app.find("push button", "Cleaning...")
        self.assertFalse(app.is_enabled(cleaning))
        self.assertFalse(app.is_enabled(page["update"]))
        self.assertFalse(app.is_enabled(page["start"]), "no plan starts while cleaning runs")
        self.shot(app, "cleaning")
        # The virtual digitizer cleans for five seconds of its frames, which come slowly on a
        # loaded machine under the sanitizers.
        again = app.find("push button", "Start", timeout=90)
        app.wait_enabled(again)
        self.assertTrue(app.is_enabled(page["update"]))
        self.assertTrue(app.is_enabled(page["start"]), "the start rule holds again")
        self.assertEqual([], app.find_all("alert"), "no message when cleaning ends normally")

        # Unplugged while cleaning: cleaning ends with a message and every button is back.
        app.click_node(again)
        app.find("push button", "Cleaning...")
        control = app.show_control_window()
        app.click("push button", "Unplug", root=control)
        app.answer("OK", contains="film cleaning stopped")
        app.wait_enabled(app.find("push button", "Start"))
        self.assertTrue(app.is_enabled(page["update"]))
        self.assertTrue(app.is_enabled(page["start"]))
        self.exit_and_wait(app)

    def test_power_button_asks_once_and_film_stops_cleaning(self):
        app = self.run_kadrix(scenario={"film": {"loaded": 1}, "faults": {"power_at": 0}})
        page = self.plan_page(app)
        app.find("alert")
        time.sleep(3)  # the button stays pressed: further ticks must not ask again
        boxes = app.find_all("alert")
        self.assertEqual(1, len(boxes))
        self.assertIn("Shutdown?", app.texts_in(boxes[0]))
        self.shot(app, "shutdown")
        app.answer("No", contains="Shutdown?")
        app.absent("alert")
        # The answer crossed the wire: a write of private value 4 with 0.
        kg.wait_for("the shutdown answer on the wire", lambda: "put_PanTilt 4 0" in app.wire_trace())

        started = time.monotonic()
        app.click_node(page["clean"])
        texts = app.answer("OK", contains="Please take off the roll film.")
        app.absent("alert")  # a close box is not heard while a message box is open
        self.assertGreater(time.monotonic() - started, 0.7, texts)
        self.assertTrue(app.is_enabled(page["clean"]), "cleaning did not start")
        self.assertEqual("Start", page["clean"].name)
        app.close_box("Lumivue KX")
        self.assertEqual(0, app.wait_exit(30), app.error_output())
        self.assertIn("[Uniform]", app.read(app.data_file("config.ini")))

    def test_unplug_on_the_plan_page_keeps_the_window_usable(self):
        app = self.run_kadrix(scenario={"film": {"loaded": 1}, "faults": {"power_at": 0}})
        page = self.plan_page(app)
        # "Yes" switches the virtual digitizer off: it leaves the bus.
        app.answer("Yes", contains="Shutdown?")
        kg.wait_for("the shutdown answer on the wire", lambda: "put_PanTilt 4 1" in app.wire_trace())
        time.sleep(2)
        app.click_node(page["clean"])
        app.answer("OK", contains="cleaning did not start")
        self.assertTrue(app.is_enabled(page["clean"]))
        self.assertTrue(app.is_enabled(page["update"]))
        app.type_into(page["name"], "After unplug")
        app.wait_enabled(page["start"])
        app.click_node(page["start"])
        # The capture page cannot reach the digitizer: it says so and stays offline.
        app.answer("OK", contains="can not connect with the digitizer")
        self.assertFalse(app.is_enabled(app.find("toggle button", "Capture")))
        self.assertFalse(app.is_enabled(app.find("push button", "Down")))
        self.exit_and_wait(app)

    def test_the_plan_page_holds_the_digitizer_after_finish_and_after_back(self):
        app = self.run_kadrix(scenario={"film": {"loaded": 0}})
        page = self.plan_page(app)

        # Capture page, movie page, Finish: cleaning starts on the plan page and ends.
        self.start_plan(app, page, "Finished")
        self.press_when_enabled(app, "Next")
        self.press_when_enabled(app, "Finish")
        page = self.start_cleaning(app)
        self.assertEqual([], app.find_all("alert"), "cleaning was not refused")
        # Five seconds of the digitizer's frames: longer on a loaded machine.
        app.wait_enabled(app.find("push button", "Start", timeout=90), timeout=30)

        # Capture page, Back: an unplug while cleaning is heard at once.
        self.start_plan(app, page, "Backed")
        self.press_when_enabled(app, "Back")
        self.start_cleaning(app)
        control = app.show_control_window()
        app.click("push button", "Unplug", root=control)
        app.answer("OK", contains="film cleaning stopped", timeout=20)
        self.exit_and_wait(app)

    def press_when_enabled(self, app, name):
        button = app.find("push button", name, timeout=30)
        app.wait_enabled(button, timeout=60)
        app.click_node(button)

    def start_cleaning(self, app):
        """Presses the plan page's cleaning button; cleaning runs."""
        page = self.plan_page(app)
        app.wait_enabled(page["clean"])
        app.click_node(page["clean"])
        app.find("push button", "Cleaning...", timeout=20)
        return page

    def start_plan(self, app, page, name):
        app.type_into(page["name"], name)
        app.wait_enabled(page["start"])
        app.click_node(page["start"])
        app.find("toggle button", "Capture", timeout=30)

    def test_digitizer_gone_at_start_gives_an_offline_window(self):
        app = self.run_kadrix(scenario={"film": {"loaded": 1}, "faults": {"unplug_at": 0}})
        # The library may also say it could not set the format: the same missing digitizer,
        # in a box of its own that can come before or after.
        texts = app.answer_each("OK", timeout=40)
        self.assertTrue(any("does not answer" in t or "can not connect" in t for t in texts), texts)
        # A digitizer that cannot be opened comes with what to do about it.
        self.assertTrue(all("udev rule" in t for t in texts if "can not connect" in t), texts)
        page = self.plan_page(app)
        self.assertTrue(app.is_checked(page["create"]))
        self.exit_and_wait(app)

    def test_update_button_updates_the_digitizer_and_closes(self):
        drive = self.make_dir("drive")
        package = os.path.join(self.make_dir("packages"), "kx-2.010.tar")
        write_update_package(package, "V2.010")
        app = self.run_kadrix(scenario={"device": {"kind": 6, "firmware": "0x2003"}, "timing": {"rate": "fast"},
                                        "drive": {"folder": drive}, "faults": {"update_refuse": 1}})
        page = self.plan_page(app)
        # The first request for update mode is refused: the person is told, the program goes on.
        app.click_node(page["update"])
        app.choose_file("Choose file to update", package)
        app.answer("OK", contains="did not enter update mode. Nothing was changed.")
        self.assertEqual([], os.listdir(drive), "the digitizer never became a drive")
        app.wait_enabled(page["update"])
        app.click_node(page["update"])
        app.choose_file("Choose file to update", package)
        texts = app.answer("OK", contains="Firmware upgrade has succeeded", timeout=120)
        self.assertTrue(any("close the Lumivue KX program" in t for t in texts), texts)
        # The program closes by itself once the digitizer has been in update mode.
        self.assertEqual(0, app.wait_exit(60), app.error_output())
        self.assertIn("put_PanTilt 112 1", app.wire_trace().splitlines())
        log = app.read(app.data_file("error.log"))
        self.assertIn("UpdateSession: succeeded", log)
        self.assertFalse(os.path.exists(os.path.join(drive, "update.part")))

    def make_dir(self, name):
        path = os.path.join(tempfile.mkdtemp(prefix="kadrix-gui-"), name)
        os.makedirs(path)
        self.addCleanup(shutil.rmtree, os.path.dirname(path), True)
        return path


def write_update_package(path, version):
    """A firmware package as the digitizer's maker ships it: a tar with a KX.ver entry."""
    entries = {"firmware/KX.ver": f"MODELNAME=KADRIX\nVERSION={version}\n".encode(),
               "firmware/image.bin": b"\x5a" * 3000}
    with tarfile.open(path, "w") as tar:
        for name, data in entries.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))


if __name__ == "__main__":
    sys.exit(kg.main(__doc__))
