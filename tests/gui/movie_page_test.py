"""The movie page as a person uses it: a plan captured by the capture engine on the
virtual digitizer, continued on the plan page, played back, combined into movies that an
independent reader (ffprobe, ffmpeg) checks, and finished. Each test is one run of the
program that checks several things.

Run: movie_page_test.py --build BUILD_DIR [TestCase.test_name ...]
"""

import configparser
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gui"))
import kadrix_gui as kg  # noqa: E402

CAPTURED = 12  # frames the capture engine takes for the shared plan


def read_plan(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_string("[top]\n" + f.read())
    return dict(parser["top"])


def write_plan(path, **values):
    plan = read_plan(path)
    plan.update({key: str(value) for key, value in values.items()})
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(f"{key}={value}\n" for key, value in plan.items()))


def probe_fields(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,width,height,r_frame_rate,nb_read_frames,pix_fmt:format_tags=title",
                          "-of", "default=noprint_wrappers=1", path], capture_output=True, text=True, timeout=120)
    return out, dict(line.split("=", 1) for line in out.stdout.splitlines() if "=" in line)


def probe(path):
    """codec, width, height, rate and decoded frame count of a movie; and whether ffmpeg
    decodes it without a word."""
    out, fields = probe_fields(path)
    decode = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"],
                            capture_output=True, text=True, timeout=120)
    return (fields.get("codec_name"), int(fields.get("width", 0)), int(fields.get("height", 0)),
            fields.get("r_frame_rate"), int(fields.get("nb_read_frames", -1)),
            out.returncode == 0 and decode.returncode == 0 and not decode.stderr.strip())


def frame_files(plan_dir):
    return sorted(glob.glob(os.path.join(plan_dir, "ImageData*", "*.jpg")))


def frame_size(path):
    """Width and height of a frame file, as ffprobe reads it."""
    _, fields = probe_fields(path)
    return int(fields["width"]), int(fields["height"])


class MoviePageTest(kg.ProgramTestCase):
    captured = None  # a plan folder the capture engine filled, copied by each test

    @classmethod
    def setUpClass(cls):
        work = tempfile.mkdtemp(prefix="kadrix-movie-")
        cls.work = work
        scenario = os.path.join(work, "scenario.ini")
        kg.write_ini(scenario, {"device": {"kind": 6}, "film": {"frames": 400, "loaded": 1},
                                "timing": {"rate": "fast"}})
        config = os.path.join(work, "config")
        os.makedirs(config)
        cls.captured = os.path.join(work, "reel")
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=config)
        run = subprocess.run([os.path.join(cls.build_dir, "kadrix-cli"), "capture", "--plan", cls.captured,
                              "--virtual-digitizer=" + scenario, "--frames", str(CAPTURED)],
                             env=env, capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)
        if run.returncode != 0:
            raise AssertionError("the capture engine made no plan: " + run.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def plan_copy(self, app, frames=None):
        """A copy of the captured plan in the run's folder; with frames, the captured frames
        repeated up to that many (a longer film without a longer capture)."""
        plan_dir = os.path.join(app.dir, "Films", "reel")
        shutil.copytree(self.captured, plan_dir, ignore=shutil.ignore_patterns("plan.lock"))
        if frames:
            folder = os.path.join(plan_dir, "ImageData000")
            for n in range(CAPTURED, frames):
                shutil.copyfile(os.path.join(folder, "reel%08d.jpg" % (n % CAPTURED)),
                                os.path.join(folder, "reel%08d.jpg" % n))
            write_plan(os.path.join(plan_dir, "plan.ini"), FrameCounter=frames)
        return plan_dir

    def open_movie_page(self, app, plan_file):
        """Plan page: continue the plan; film capture page: Next. The one place that knows
        how the movie page is reached."""
        app.main_window()
        app.click("radio button", "Continue Your Movie Plan :")
        app.click("push button", "Browse...", index=1)
        app.choose_file("Open plan file", plan_file)
        start = app.find("push button", "Start Your Plan")
        app.wait_enabled(start)
        app.click_node(start)
        # Next comes on once the film capture page has located the frame.
        next_button = app.find("push button", "Next", timeout=30)
        app.wait_enabled(next_button, timeout=60)
        app.click_node(next_button)
        return {name: app.find("push button", name) for name in
                ("Play", "Pause", "Stop", "Combine", "See Your Movie", "Back", "Finish")}

    def slider(self, app):
        return app.find("slider", "Position").queryValue()

    def labels(self, app):
        return [n.name for n in app.find_all("label")]

    def chosen(self, app, name):
        """The entry a drop-down shows."""
        return app.find("combo box", name).querySelection().getSelectedChild(0).name

    def choose(self, app, name, entry):
        app.click("combo box", name)
        app.click("menu item", entry)
        kg.wait_for(f"'{entry}' chosen", lambda: self.chosen(app, name) == entry)

    def combine_keeping_frames(self, app, page):
        app.click_node(page["Combine"])
        app.answer("Yes", contains="keep the individual image files")
        app.answer("OK", contains="Combine succeeded!", timeout=120)

    def wait_played_out(self, app, page):
        app.wait_enabled(page["Play"], timeout=60)
        kg.wait_for("the slider back at 0", lambda: self.slider(app).currentValue == 0)
        self.assertFalse(app.is_enabled(page["Stop"]))

    # ---- runs ------------------------------------------------------------------------

    def test_playback_then_a_split_movie_at_720p_and_finish(self):
        os.environ["KADRIX_SPLIT_1GB_BYTES"] = "1500000"
        self.addCleanup(os.environ.pop, "KADRIX_SPLIT_1GB_BYTES", None)
        app = self.start_kadrix(scenario={"film": {"loaded": 1}})
        plan_dir = self.plan_copy(app, frames=120)
        plan_file = os.path.join(plan_dir, "plan.ini")
        page = self.open_movie_page(app, plan_file)

        # 120 frames at 18 per second: 119 x 1000 / 18 ms.
        self.assertIn("00:00:06", self.labels(app))
        self.assertEqual(119, self.slider(app).maximumValue)
        self.assertTrue(app.is_enabled(page["Play"]))
        self.assertFalse(app.is_enabled(page["Pause"]))
        self.assertFalse(app.is_enabled(page["Stop"]))
        app.click("push button", "See Your Movie")
        app.answer("OK", contains="AVI file does not exist!!")
        self.shot(app, "movie-page")

        # Play, pause: the position stays where it was; stop: back to 0.
        app.click_node(page["Play"])
        app.wait_enabled(page["Pause"])
        self.assertFalse(app.is_enabled(page["Combine"]), "no combine while playing")
        kg.wait_for("playback moving", lambda: self.slider(app).currentValue >= 5)
        app.click_node(page["Pause"])
        app.wait_enabled(page["Play"])
        paused = self.slider(app).currentValue
        self.assertGreater(paused, 0)
        self.assertTrue(app.is_enabled(page["Stop"]))
        self.assertTrue(app.is_enabled(page["Combine"]))
        self.shot(app, "movie-paused")
        app.click_node(page["Stop"])
        kg.wait_for("the slider back at 0", lambda: self.slider(app).currentValue == 0)
        self.assertFalse(app.is_enabled(page["Stop"]))

        # At the last frame Play starts from 0 and plays out to the end, then stops at 0.
        app.click_node(app.find("slider", "Position"))
        app.key("End")
        kg.wait_for("the slider at the last frame", lambda: self.slider(app).currentValue == 119)
        app.click_node(page["Play"])
        kg.wait_for("playback from the start", lambda: 0 < self.slider(app).currentValue < 119)
        self.wait_played_out(app, page)

        # 24 frames per second for the movie, written to the plan.
        app.click("radio button", "24 Frames/Sec.")
        kg.wait_for("the shorter total", lambda: "00:00:04" in self.labels(app))
        app.click("radio button", "720p")
        app.click("combo box", "Split Size")
        app.click("menu item", "1GB")
        app.click_node(page["Combine"])
        texts = app.answer("Yes", contains="keep the individual image files")
        self.assertTrue(any("They are stored in the directory " + plan_dir in t for t in texts), texts)
        self.assertTrue(any("MB of hard disk space." in t for t in texts), texts)
        app.answer("OK", contains="Combine succeeded!", timeout=120)

        parts = sorted(glob.glob(os.path.join(plan_dir, "*.avi")))
        self.assertGreaterEqual(len(parts), 2, parts)
        self.assertEqual([os.path.join(plan_dir, "reel%02d.avi" % i) for i in range(len(parts))], parts)
        total = 0
        for part in parts:
            codec, width, height, rate, frames, clean = probe(part)
            self.assertEqual(("mjpeg", 1280, 720, "24/1", True), (codec, width, height, rate, clean), part)
            total += frames
        self.assertEqual(120, total)
        self.assertEqual(120, len(frame_files(plan_dir)), "Yes keeps the frame files")

        app.click_node(page["Finish"])
        app.find("push button", "Start Your Plan")
        saved = read_plan(plan_file)
        self.assertEqual("1", saved["FrameRate"])
        self.assertEqual("120", saved["FrameCounter"])
        app.click("push button", "Exit")
        self.assertEqual(0, app.wait_exit(30), app.error_output())

    def test_mp4_and_lossless_mkv_chosen_on_the_page_and_kept_in_the_plan(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1}})
        plan_dir = self.plan_copy(app)
        plan_file = os.path.join(plan_dir, "plan.ini")
        self.assertNotIn("MovieFormat", read_plan(plan_file))
        page = self.open_movie_page(app, plan_file)
        split = app.find("combo box", "Split Size")
        # A plan without the key combines to AVI, split as chosen.
        self.assertEqual("AVI", self.chosen(app, "Format"))
        self.assertTrue(app.is_enabled(split))

        # MP4 at 720p: no split, an H.264 movie of every frame.
        self.choose(app, "Format", "MP4 (H.264)")
        self.assertFalse(app.is_enabled(split), "MP4 is never split")
        app.click("radio button", "720p")
        self.shot(app, "movie-page-mp4")
        app.click_node(page["See Your Movie"])
        app.answer("OK", contains="MP4 file does not exist!!")
        self.combine_keeping_frames(app, page)
        codec, width, height, rate, frames, clean = probe(os.path.join(plan_dir, "reel.mp4"))
        self.assertEqual(("h264", 1280, 720, "18/1", CAPTURED, True), (codec, width, height, rate, frames, clean))

        # MKV at the frames' own size: lossless RGB, titled with the plan's name; a Regular 8
        # film at 16 2/3 made a 25 frames per second movie of the same length.
        self.choose(app, "Format", "MKV (FFV1, lossless)")
        self.assertFalse(app.is_enabled(split))
        app.click("radio button", "Original")
        app.click("radio button", "16 2/3 Frames/Sec.")
        self.choose(app, "Movie Rate", "Convert to 25")
        self.shot(app, "movie-page-film-speed")
        self.combine_keeping_frames(app, page)
        movie = os.path.join(plan_dir, "reel.mkv")
        _, fields = probe_fields(movie)
        own = frame_size(frame_files(plan_dir)[0])
        self.assertEqual(("ffv1", own, "bgr0", "reel"),
                         (fields.get("codec_name"), (int(fields["width"]), int(fields["height"])),
                          fields.get("pix_fmt"), fields.get("TAG:title")))
        self.assertEqual(("25/1", CAPTURED * 25 * 3 // 50, True), probe(movie)[3:])
        self.assertEqual([], glob.glob(os.path.join(plan_dir, "*.avi")), "no AVI made on the way")

        # Back to AVI and to MKV again: the split choice follows; the plan keeps the last.
        self.choose(app, "Format", "AVI")
        self.assertTrue(app.is_enabled(split))
        self.choose(app, "Format", "MKV (FFV1, lossless)")
        app.click_node(page["Finish"])
        app.find("push button", "Start Your Plan")
        saved = read_plan(plan_file)
        self.assertEqual(("mkv", "0", "16.67", "25"),
                         (saved.get("MovieFormat"), saved.get("FrameRate"), saved.get("FilmSpeed"), saved.get("ConvertTo")))
        app.click("push button", "Exit")
        self.assertEqual(0, app.wait_exit(30), app.error_output())

    def wait_frames_written(self, movie):
        """Until the movie being written (under its temporary name) holds some frames: a
        combine stopped before its first frame leaves no movie at all."""
        kg.wait_for("frames in the movie", lambda: os.path.exists(movie + ".tmp")
                    and os.path.getsize(movie + ".tmp") > 500000, timeout=120)

    def test_damaged_frames_abort_and_close_during_a_combine(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1}})
        plan_dir = self.plan_copy(app, frames=600)
        folder = os.path.join(plan_dir, "ImageData000")
        page = self.open_movie_page(app, os.path.join(plan_dir, "plan.ini"))
        main_window = app.window_id("Lumivue KX")  # the progress dialog will share its title
        # A frame deleted while the film plays and one replaced by garbage: black frames
        # in the preview, left out of the movie.
        app.click_node(page["Play"])
        os.remove(os.path.join(folder, "reel%08d.jpg" % 20))
        with open(os.path.join(folder, "reel%08d.jpg" % 30), "wb") as f:
            f.write(b"garbage" * 100)
        kg.wait_for("playback past the damaged frames", lambda: self.slider(app).currentValue > 40)
        app.click_node(page["Stop"])
        app.wait_enabled(page["Combine"])

        # Abort in the middle: the movie so far is finished and playable.
        app.click_node(page["Combine"])
        app.answer("No", contains="keep the individual image files")
        # The progress dialog (a toolkit dialog: a frame in the tree) with its abort button.
        cancel = app.find("push button", "Cancel", timeout=60)
        movie = os.path.join(plan_dir, "reel.avi")
        self.wait_frames_written(movie)
        self.shot(app, "movie-combining")
        app.click_node(cancel)
        app.answer("OK", contains="Combine failed!", timeout=120)
        codec, width, height, rate, frames, clean = probe(movie)
        self.assertEqual(("mjpeg", 1920, 1080, "18/1", True), (codec, width, height, rate, clean))
        self.assertTrue(0 < frames < 598, frames)
        self.assertEqual(599, len(frame_files(plan_dir)), "a failed combine deletes nothing")

        # Closing the window while combining: the combine stops, the movie is finished,
        # the program ends normally.
        os.remove(movie)
        app.click_node(page["Combine"])
        app.answer("Yes", contains="keep the individual image files")
        app.find("push button", "Cancel", timeout=60)
        self.wait_frames_written(movie)
        kg.send_close_request(main_window)
        self.assertEqual(0, app.wait_exit(60), app.error_output())
        codec, width, height, rate, frames, clean = probe(movie)
        self.assertEqual(("mjpeg", 1920, 1080, True), (codec, width, height, clean))
        self.assertTrue(0 < frames < 598, frames)

    def test_an_empty_plan_and_a_plan_folder_removed_while_shown(self):
        app = self.start_kadrix(scenario={"film": {"loaded": 1}})
        empty_dir = os.path.join(app.dir, "Films", "empty")
        os.makedirs(empty_dir)
        with open(os.path.join(empty_dir, "plan.ini"), "w", encoding="utf-8") as f:
            f.write("PlanName=empty\nFrameRate=1\nFrameCounter=0\nDirCounter=0\nMovieFormat=mp4\n")
        page = self.open_movie_page(app, os.path.join(empty_dir, "plan.ini"))
        self.assertFalse(app.is_enabled(page["Play"]))
        self.assertFalse(app.is_enabled(page["Combine"]))
        self.assertTrue(app.is_checked(app.find("radio button", "24 Frames/Sec.")))
        # The plan's choices are the page's.
        self.assertEqual("MP4 (H.264)", self.chosen(app, "Format"))
        self.assertFalse(app.is_enabled(app.find("combo box", "Split Size")))
        self.shot(app, "movie-empty")
        # Back leads to film capture, whose Next shows the page again.
        app.click_node(page["Back"])
        next_button = app.find("push button", "Next")
        app.wait_enabled(next_button, timeout=60)
        app.click_node(next_button)
        app.wait_enabled(page["Finish"])
        app.click_node(page["Finish"])
        app.find("push button", "Start Your Plan")

        # The plan folder goes away while its page is shown: black frames, a combine
        # refused with its reason (the plan cannot be locked), and the window goes on.
        plan_dir = self.plan_copy(app)
        page = self.open_movie_page(app, os.path.join(plan_dir, "plan.ini"))
        shutil.rmtree(plan_dir)
        app.click_node(page["Play"])
        self.wait_played_out(app, page)
        app.click_node(page["Combine"])
        app.answer("No", contains="keep the individual image files")
        app.answer("OK", contains="cannot be locked", timeout=120)
        self.assertFalse(os.path.exists(plan_dir), "nothing made in a removed plan folder")
        app.click_node(page["Finish"])
        app.find("push button", "Start Your Plan")
        app.click("push button", "Exit")
        self.assertEqual(0, app.wait_exit(30), app.error_output())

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
