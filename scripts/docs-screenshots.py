#!/usr/bin/python3
"""Pictures of each page for README.md: the real program on the virtual digitizer under a
private Xvfb, a plan created, a short reel captured, and the movie page with its frames.

Run: scripts/docs-screenshots.py [BUILD_DIR]   (writes docs/*.png; needs what scripts/test.sh installs)
"""

import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support", "gui"))
import kadrix_gui as kg  # noqa: E402


def window_shot(app, name):
    """The main window alone, cut out of the screen."""
    path = os.path.join(ROOT, "docs", name + ".png")
    screen = path + ".screen.png"
    app.screenshot(screen)
    x, y, width, height = app.main_window().queryComponent().getExtents(0)
    subprocess.run(["convert", screen, "-crop", f"{width}x{height}+{x}+{y}", "+repage", path], check=True)
    os.remove(screen)
    print(path)


def plain_home():
    """A home folder a reader recognises ("/home/film"), since the export field shows it;
    a private folder when /home takes no new folder here."""
    home = "/home/film"
    try:
        os.makedirs(home)
        return home
    except OSError:
        print("docs-screenshots: /home/film cannot be made; the pictures show a private folder", file=sys.stderr)
        return None


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    kg.ensure_session_bus()
    home = plain_home()
    try:
        take_shots(build, home)
    finally:
        if home:
            shutil.rmtree(home, ignore_errors=True)


def take_shots(build, home):
    with kg.Kadrix(build, scenario={"film": {"frames": 24, "loaded": 1}}, home=home) as app:
        app.main_window()
        app.move_control_window_aside()
        app.type_into(app.find("text", "Plan name"), "Holiday 1982")
        start = app.find("push button", "Start Your Plan")
        app.wait_enabled(start)
        window_shot(app, "plan-page")

        app.click_node(start)
        toggle = app.find("toggle button", "Capture", timeout=30)
        kg.wait_for("the frame located", lambda: app.is_enabled(toggle), timeout=60)
        time.sleep(1)
        window_shot(app, "film-capture-page")
        app.click_node(toggle)
        # The reel's end ends the run.
        kg.wait_for("the capture running", lambda: toggle.name != "Capture", timeout=60)
        kg.wait_for("the end of the reel", lambda: toggle.name == "Capture", timeout=180)
        for box in app.find_all("alert"):
            app.answer("OK")
        next_button = app.find("push button", "Next")
        app.wait_enabled(next_button, timeout=60)
        app.click_node(next_button)
        app.find("push button", "Combine")
        time.sleep(1)
        window_shot(app, "movie-page")
        app.kill()
        app.remove_dir()


if __name__ == "__main__":
    main()
