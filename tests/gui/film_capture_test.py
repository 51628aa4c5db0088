"""The film capture page as a person uses it: the real program on the virtual digitizer,
found through the accessibility tree, clicked and typed with real X input. Each test is
one run of the program that checks several things.

Run: film_capture_test.py --build BUILD_DIR [TestCase.test_name ...]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gui"))
import kadrix_gui as kg  # noqa: E402

UP = ["put_PanTilt 4130 65535", "put_PanTilt 4131 65535"]
DOWN = ["put_PanTilt 4130 0", "put_PanTilt 4131 1"]
# The confirming exposure: private 0x0117 with -30 + 128 in the high byte and 16 below.
CONFIRM_EXPOSURE = "put_PanTilt 279 25104"
# Private value 0x0002, the scan mode.
PREVIEW_MODE = "put_PanTilt 2 1"
CAPTURE_MODE = "put_PanTilt 2 2"


def jpeg_size(path):
    """(width, height) from a JPEG file's frame header."""
    with open(path, "rb") as f:
        data = f.read()
    at = 2
    while at + 9 < len(data):
        marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        at += 2 + length
    raise ValueError(path + " has no frame header")


def frame_files(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".jpg")) if os.path.isdir(folder) else []


def pixels(path, geometry=None, size=None, gray=False):
    """(width, height, bytes) of a picture through ImageMagick: optionally a crop
    ("WxH+X+Y"), scaled to size ("WxH!"), RGB or one grey byte per pixel."""
    command = ["convert", path, "-strip"]  # no comment in the header
    if geometry:
        command += ["-crop", geometry, "+repage"]
    if size:
        command += ["-resize", size]
    command += ["-colorspace", "Gray", "pgm:-"] if gray else ["-depth", "8", "ppm:-"]
    data = subprocess.run(command, check=True, capture_output=True, timeout=60).stdout
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]


def saved_film_frames(log):
    """(frame counter, the digitizer's frame number) of each still that full.log says was
    found, in the order they came."""
    rows = []
    with open(log, encoding="utf-8") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if len(fields) >= 4 and int(fields[1]) > 0:
                rows.append((int(fields[2]), int(fields[3])))
    return rows


def green_box(shot, area):
    """The bounding box (x, y, w, h, screen pixels) of the pure green drawing inside area,
    the first crop rectangle with its handles as the strip view draws it."""
    x0, y0, w, h = area
    width, height, rgb = pixels(shot, f"{w}x{h}+{x0}+{y0}")
    xs, ys = [], []
    for i in range(0, len(rgb) - 2, 3):
        if rgb[i + 1] > 220 and rgb[i] < 40 and rgb[i + 2] < 40:
            xs.append(i // 3 % width)
            ys.append(i // 3 // width)
    if not xs:
        raise AssertionError("no crop rectangle drawn in the preview")
    return x0 + min(xs), y0 + min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1



# Holds a plan's lock as another program (the command line) would, until killed.
HOLD_PLAN = """
import fcntl, sys, time
f = open(sys.argv[1], "a+")
fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
time.sleep(600)
"""


class FilmCaptureTest(kg.ProgramTestCase):
    def start_kadrix(self, **options):
        app = super().start_kadrix(**options)
        # What the program logged, kept beside the screenshots for a failure's reader.
        self.addCleanup(self.keep_log, app)
        return app

    def keep_log(self, app):
        if os.path.exists(app.data_file("error.log")):
            os.makedirs(self.shots, exist_ok=True)
            shutil.copy(app.data_file("error.log"), os.path.join(self.shots, self._testMethodName + "-error.log"))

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
        """The capture button comes on once the frame is confirmed (and stays on: the
        digitizer may still report a movement of its own that starts a new search)."""
        def steady():
            if not app.is_enabled(toggle):
                return False
            time.sleep(0.5)
            return app.is_enabled(toggle)
        kg.wait_for("'Capture' enabled", steady, timeout=40)

    def press_capture(self, app, toggle):
        """Presses Capture once the page is ready. A new search can still put the button out
        of use just then (the digitizer moving of its own), and a press on a button out of
        use does nothing, for a person too, who presses again once it is back."""
        for attempt in range(3):
            self.wait_ready(app, toggle)
            app.click_node(toggle)
            try:
                kg.wait_for("the press taken", lambda: app.is_checked(toggle) or app.find_all("alert"), timeout=5)
                return
            except kg.GuiError:
                print(f"Capture pressed while out of use (attempt {attempt + 1}); pressing again", flush=True)
        raise kg.GuiError("Capture did not take a press")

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
        def look():
            for node in app.find_all("label", label):
                text = node.queryText()
                shown = text.getText(0, text.characterCount)
                if shown != label:
                    return shown
            return None
        return kg.wait_for(f"the value beside '{label}'", look)

    def exit_and_wait(self, app):
        app.click("push button", "Exit")
        self.assertEqual(0, app.wait_exit(30), app.error_output())

    # ---- runs ------------------------------------------------------------------------

    def test_locating_the_film_moves_and_an_empty_gate_saves_nothing(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1}, "timing": {"rate": "fast"}})
        toggle, plan_dir = self.open_capture_page(app)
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
        self.choose_book_page(app, "Adjust", ("slider", "Adjust Frame"))
        self.shot(app, "capture-adjust-page")
        self.choose_book_page(app, "Main", ("push button", "Up"))

        # The film taken out after the frame was found: the run saves nothing, says why,
        # and leaves the page ready; with the film back the frame is found again.
        control = app.show_control_window()
        app.click("check box", "Film loaded", root=control)
        app.click_node(toggle)
        told = app.answer("OK", contains="The capture failed.", timeout=60)
        self.assertTrue(any("There is no film in the gate." in text for text in told), told)
        kg.wait_for("the run ended", lambda: toggle.name == "Capture" and not app.is_checked(toggle))
        self.assertEqual(0, self.counter(app))
        for role, name in (("push button", "Up"), ("push button", "Down"), ("push button", "Back"),
                           ("push button", "Next"), ("push button", "Exit"), ("check box", "Auto"),
                           ("check box", "Auto Contrast")):
            self.assertTrue(app.is_enabled(app.find(role, name)), name)
        app.click("check box", "Film loaded", root=control)
        self.wait_ready(app, toggle)
        self.assertEqual(0, len(frame_files(os.path.join(plan_dir, "ImageData000"))))
        self.exit_and_wait(app)


    def test_capture_counts_aborts_and_asks_about_captured_data(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1, "frames": 2000}, "timing": {"rate": "fast"}})
        toggle, plan_dir = self.open_capture_page(app)
        self.wait_ready(app, toggle)
        first = os.path.join(plan_dir, "ImageData000")
        self.assertFalse(os.path.isdir(first))

        # A first run, Capture pressed twice quickly: the second press asks to abort; No
        # goes on. Counter and elapsed time move; Exit is out of use.
        app.click_node(toggle)
        kg._xdotool("click", "1")
        app.answer("No", contains="Do you want to abort this capture?")
        self.capture_frames(app, toggle, 3)
        self.assertFalse(app.is_enabled(app.find("push button", "Exit")))
        self.assertFalse(app.is_enabled(app.find("push button", "Up")))
        kg.wait_for("the elapsed time", lambda: self.value(app, "Elapsed time :") != "00:00:00", timeout=10)
        self.shot(app, "capture-running")
        # The window at its smallest and as large as the screen while the run goes on.
        window = str(app.window_id("Lumivue KX"))
        kg._xdotool("windowmove", window, "0", "0")
        for size in (("100%", "100%"), ("10", "10")):
            kg._xdotool("windowsize", window, *size)
            running = self.counter(app)
            kg.wait_for("the run going on", lambda: self.counter(app) > running, timeout=30)
            self.shot(app, "capture-" + size[0].strip("%"))
        # No: the run goes on.
        app.click_node(toggle)
        app.answer("No", contains="Do you want to abort this capture?")
        kg.wait_for("the run going on", lambda: app.is_checked(toggle), timeout=10)
        self.abort(app, toggle)
        counted = self.counter(app)
        files = frame_files(first)
        self.assertEqual(counted, len(files))
        self.assertEqual("Reel00000000.jpg", files[0])
        # The film's first frame is the first one saved, and each frame came from its own
        # film frame: no still was lost to the switch into capture mode.
        saved = saved_film_frames(app.data_file("full.log"))
        self.assertEqual([(n, n) for n in range(len(saved))], saved)
        # Every frame has the size of the located picture: one size, wider than high.
        sizes = {jpeg_size(os.path.join(first, f)) for f in files}
        self.assertEqual(1, len(sizes), sizes)
        width, height = sizes.pop()
        self.assertGreater(width, height)
        self.assertEqual(str(counted), kg.read_plan(os.path.join(plan_dir, "plan.ini"))["FrameCounter"])
        self.assertTrue(app.is_enabled(app.find("push button", "Exit")))

        # Yes continues the numbering in the next folder.
        self.press_capture(app, toggle)
        app.answer("Yes", contains="There are some captured image data")
        self.capture_frames(app, toggle, counted + 2)
        self.abort(app, toggle)
        second = frame_files(os.path.join(plan_dir, "ImageData001"))
        self.assertEqual("Reel%08d.jpg" % counted, second[0])

        # No deletes every capture folder and starts again at 0.
        self.press_capture(app, toggle)
        app.answer("No", contains="There are some captured image data")
        kg.wait_for("counter 0", lambda: self.counter(app) == 0 or toggle.name == "Capturing...", timeout=10)
        self.capture_frames(app, toggle, 2)
        self.abort(app, toggle)
        self.assertFalse(os.path.isdir(os.path.join(plan_dir, "ImageData001")))
        restarted = frame_files(first)
        self.assertEqual("Reel00000000.jpg", restarted[0])
        self.assertEqual(self.counter(app), len(restarted))
        self.exit_and_wait(app)


    def test_disk_checks_back_during_a_capture_and_closing_in_the_middle(self):
        free_file = os.path.join(self.make_dir(), "free.txt")
        set_free = lambda gib: open(free_file, "w").write(str(gib))  # noqa: E731
        set_free(8)
        app = self.start_kadrix(scenario={"film": {"loaded": 1, "frames": 4000}, "timing": {"rate": "fast"}},
                                extra_args=["--free-space-file=" + free_file])
        toggle, plan_dir = self.open_capture_page(app)

        # Under 12 GiB the start asks; No releases the button.
        self.press_capture(app, toggle)
        app.answer("No", contains="less than 12G Bytes")
        kg.wait_for("the button released", lambda: not app.is_checked(toggle))
        # Under 5 GiB the start is refused, also after a Yes.
        set_free(3)
        app.click_node(toggle)
        app.answer("Yes", contains="less than 12G Bytes")
        app.answer("OK", contains="less than 5G, capture aborted")
        kg.wait_for("the button released", lambda: not app.is_checked(toggle))
        self.assertFalse(os.path.isdir(os.path.join(plan_dir, "ImageData000")))

        # Space running out during a run ends it with its message.
        set_free(100)
        app.click_node(toggle)
        self.capture_frames(app, toggle, 2)
        set_free(3)
        app.answer("OK", contains="Insufficient disk space!", timeout=30)
        kg.wait_for("the run ended", lambda: toggle.name == "Capture")
        self.assertTrue(app.is_enabled(app.find("push button", "Exit")))
        set_free(100)

        # Back during a run ends it before the plan page shows: the plan file counts every
        # frame, the digitizer is back in preview mode and the film stands still.
        self.press_capture(app, toggle)
        app.answer("Yes", contains="There are some captured image data")
        self.capture_frames(app, toggle, self.counter(app) + 2)
        app.click("push button", "Back")
        app.find("push button", "Start Your Plan")
        plan_file = os.path.join(plan_dir, "plan.ini")
        saved = lambda: int(kg.read_plan(plan_file)["FrameCounter"])  # noqa: E731
        files = lambda: sum(len(frame_files(os.path.join(plan_dir, d))) for d in os.listdir(plan_dir))  # noqa: E731
        self.assertEqual(files(), saved())
        modes = [line for line in app.wire_trace().splitlines() if line in (CAPTURE_MODE, PREVIEW_MODE)]
        self.assertEqual(PREVIEW_MODE, modes[-1], "the last scan mode sent")
        left_with = files()
        time.sleep(3)
        self.assertEqual(left_with, files(), "frames saved after the page was left")
        self.assertEqual(modes, [line for line in app.wire_trace().splitlines() if line in (CAPTURE_MODE, PREVIEW_MODE)])

        # Back on the page (a new plan) the digitizer previews again: the frame is found.
        toggle, plan_dir = self.open_capture_page(app, "Second")
        plan_file = os.path.join(plan_dir, "plan.ini")

        # Closing in the middle of a run keeps every frame and the plan file current.
        self.press_capture(app, toggle)
        self.capture_frames(app, toggle, 3)
        app.close_box("Lumivue KX")
        self.assertEqual(0, app.wait_exit(30), app.error_output())
        self.assertEqual(files(), saved())
        # The run ended before the graph closed: the digitizer is not left capturing.
        modes = [line for line in app.wire_trace().splitlines() if line in (CAPTURE_MODE, PREVIEW_MODE)]
        self.assertEqual(PREVIEW_MODE, modes[-1], "the last scan mode sent")

    def test_a_jam_and_an_unplug_during_a_capture(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1, "frames": 4000}, "timing": {"rate": "fast"},
                                          "faults": {"jam_at": 8, "jam_stills": 12}})
        toggle, plan_dir = self.open_capture_page(app)
        self.press_capture(app, toggle)
        app.answer("OK", contains="The film is stuck!", timeout=60)
        kg.wait_for("the run ended", lambda: toggle.name == "Capture")
        stuck_at = self.counter(app)
        self.assertEqual(stuck_at, len(frame_files(os.path.join(plan_dir, "ImageData000"))))
        # The jam closed the digitizer's stream; the page brings the preview back.
        self.press_capture(app, toggle)
        app.answer("Yes", contains="There are some captured image data")
        self.capture_frames(app, toggle, stuck_at + 2)
        control = app.show_control_window()
        app.click("push button", "Unplug", root=control)
        app.answer("OK", contains="The digitizer is disconnected!", timeout=30)
        app.answer("OK", contains="USB is unplugged!", timeout=30)
        kg.wait_for("the run ended", lambda: toggle.name == "Capture")
        self.assertFalse(app.is_enabled(toggle))
        self.assertTrue(app.is_enabled(app.find("push button", "Exit")))
        self.shot(app, "capture-unplugged")
        app.click("push button", "Plug in", root=control)
        app.move_control_window_aside()
        self.wait_ready(app, toggle)
        self.exit_and_wait(app)

    def test_a_plan_in_use_and_start_failures_leave_frames_and_screen_clean(self):
        """Another program holds the plan: the start is refused before the question about
        the captured frames, so none of them is deleted. Start failures show their message
        after the busy message is gone."""
        app = self.start_kadrix(scenario={"film": {"loaded": 1, "frames": 2000}, "timing": {"rate": "fast"}})
        toggle, plan_dir = self.open_capture_page(app)
        self.press_capture(app, toggle)
        self.capture_frames(app, toggle, 3)
        self.abort(app, toggle)
        frames = frame_files(os.path.join(plan_dir, "ImageData000"))
        self.assertTrue(frames)

        holder = subprocess.Popen([sys.executable, "-c", HOLD_PLAN, os.path.join(plan_dir, "plan.lock")],
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.kill)
        self.assertEqual("held", holder.stdout.readline().strip())
        self.press_capture(app, toggle)
        texts = app.answer("OK", contains="in use by another capture or combine")
        self.assertFalse(any("There are some captured image data" in t for t in texts))
        self.assertEqual(frames, frame_files(os.path.join(plan_dir, "ImageData000")))
        kg.wait_for("the button released", lambda: not app.is_checked(toggle))
        holder.kill()
        holder.wait()

        # The next capture folder cannot be made: the message comes after the busy message.
        open(os.path.join(plan_dir, "ImageData001"), "w").close()
        self.press_capture(app, toggle)
        app.answer("Yes", contains="There are some captured image data")
        kg.wait_for("the failure shown", lambda: any(
            "could not be created" in t for box in app.find_all("alert") for t in app.texts_in(box)), timeout=30)
        self.assertEqual([], app.find_all("label", "Initialize capturing, please wait..."))
        app.answer("OK", contains="could not be created")
        kg.wait_for("the button released", lambda: not app.is_checked(toggle))
        self.assertEqual(frames, frame_files(os.path.join(plan_dir, "ImageData000")))
        self.exit_and_wait(app)

    def test_debug_page_and_frames_cut_as_the_preview_showed(self):
        """The strip view (the crop rectangles drawn over the film) and the Debug page."""
        app = self.start_kadrix(scenario={"film": {"loaded": 1, "frames": 2000}, "timing": {"rate": "fast"}},
                                fs_ini={"Debug": {"Display": 0, "Debug": 1}})
        toggle, plan_dir = self.open_capture_page(app)
        self.wait_ready(app, toggle)
        self.shot(app, "capture-strip-view")
        area = app.find("panel", "Preview").queryComponent().getExtents(0)  # screen coordinates
        box = green_box(os.path.join(self.shots, "capture-strip-view.png"), (area.x, area.y, area.width, area.height))

        # Save Image: the preview picture as "Source" and eight zeros, told where.
        self.choose_book_page(app, "Debug", ("push button", "Save Image"))
        self.shot(app, "capture-debug-page")
        app.click("push button", "Save Image")
        told = app.answer("OK", contains="Source00000000.jpg")
        source = os.path.join(plan_dir, "Source00000000.jpg")
        self.assertTrue(any(source in text for text in told), told)
        picture = jpeg_size(source)

        # Test && Log: every JPEG file of a folder searched, others skipped; the search
        # writes its line per picture to the debug folder, which exists only for this.
        tests = self.make_dir()
        shutil.copy(source, os.path.join(tests, "a.jpg"))
        shutil.copy(source, os.path.join(tests, "b.jpg"))
        open(os.path.join(tests, "notes.txt"), "w").write("not a picture")
        debug_dir = app.data_file("kx_debug")
        os.makedirs(debug_dir)
        app.click("push button", "Test & Log")
        app.choose_file("Choose test directory", tests)
        told = app.answer("OK", contains="Pictures tested: 2.", timeout=60)
        self.assertTrue(any("Frame found in: 2." in text for text in told), told)
        lines = open(os.path.join(debug_dir, "FilmHoleLocation.txt")).read().splitlines()
        self.assertGreaterEqual(sum(line.startswith("Good,") for line in lines), 2, lines)
        shutil.rmtree(debug_dir)  # the run below does not dump its stills there
        self.choose_book_page(app, "Main", ("push button", "Up"))

        app.click_node(toggle)
        self.capture_frames(app, toggle, 3)
        # The search test would share the search with the running capture: it waits.
        self.choose_book_page(app, "Debug", ("push button", "Save Image"))
        app.click("push button", "Test & Log")
        app.answer("OK", contains="The search test cannot run during a capture.")
        self.choose_book_page(app, "Main", ("push button", "Up"))
        self.abort(app, toggle)
        folder = os.path.join(plan_dir, "ImageData000")
        first = os.path.join(folder, frame_files(folder)[0])

        # The saved size is the rectangle the preview showed, in picture pixels (the box
        # holds the handles, 4 pixels beyond each edge).
        fitted = self.fit(picture, (area.width, area.height))
        scale_x = (picture[0] - 1) / (fitted[2] - 1)
        scale_y = (picture[1] - 1) / (fitted[3] - 1)
        shown = ((box[2] - 9) * scale_x + 1, (box[3] - 9) * scale_y + 1)
        saved = jpeg_size(first)
        for axis in (0, 1):
            self.assertLess(abs(saved[axis] - shown[axis]), 3 * max(scale_x, scale_y) + 2, (saved, shown))
        # And it holds picture only, as the rectangle did: no film base between two
        # pictures along any edge (a crop a little off shows a band near black).
        inside = f"{box[2] - 16}x{box[3] - 16}+{box[0] + 8}+{box[1] + 8}"
        shot = os.path.join(self.shots, "capture-strip-view.png")
        for name, picture_of in (("shown", lambda: pixels(shot, inside, "32x24!", gray=True)),
                                 ("saved", lambda: pixels(first, None, "32x24!", gray=True))):
            width, height, grey = picture_of()
            rows = sorted(sum(grey[y * width:(y + 1) * width]) / width for y in range(height))
            columns = sorted(sum(grey[y * width + x] for y in range(height)) / height for x in range(width))
            for what, means in (("rows", rows), ("columns", columns)):
                # The darkest picture rows stay well above the film base's black.
                self.assertGreater(means[0], 0.3 * means[len(means) // 2], f"{name}: a dark band of {what}")
        self.exit_and_wait(app)

    @staticmethod
    def fit(picture, area):
        """Where the preview draws a picture: the page's fitting rule."""
        (pw, ph), (aw, ah) = picture, area
        if pw * ah < aw * ph:
            width = pw * ah // ph
            return ((aw - width) // 2, 0, width, ah)
        height = ph * aw // pw
        return (0, (ah - height) // 2, aw, height)

    def choose_book_page(self, app, name, shows):
        """Picks a page of the book; shows is a (role, name) of a control on it."""
        app.click_node(app.find("combo box", root=app.find("panel", "Page")))  # named by its choice
        app.click("menu item", name)
        app.find(*shows)

    def make_dir(self):
        path = tempfile.mkdtemp(prefix="kadrix-capture-")
        self.addCleanup(shutil.rmtree, path, True)
        return path


if __name__ == "__main__":
    sys.exit(kg.main(__doc__))
