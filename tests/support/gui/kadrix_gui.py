"""Drives the real kadrix program as a person does, for end-to-end window tests.

Each test script runs on a private X server (Xvfb) inside its own D-Bus session
(ensure_session_bus), so parallel tests never catch each other's clicks. The program
runs there with a fresh HOME and XDG_CONFIG_HOME, on the virtual digitizer with a scenario of the test's
choice. Controls are found in the desktop's accessibility tree (AT-SPI, pyatspi) by
role and name; clicks and typing are real X input events (xdotool, XTest), because an
accessibility action that opens a modal dialog leaves that dialog out of the tree.
Every wait is bounded; the program is always ended when the session ends.

Typical use:

    import kadrix_gui as kg
    kg.ensure_session_bus()    # re-runs the script on a private Xvfb inside dbus-run-session
    with kg.Kadrix(build_dir, scenario={"film": {"loaded": 0}}) as app:
        app.answer_language("English")
        app.click("push button", "Start Your Plan")
        app.screenshot("plan.png")

Call ensure_session_bus() first, before anything touches D-Bus.
"""

import configparser
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

DEFAULT_TIMEOUT = 20.0
# The first line of each sanitizer's report (ASan, LeakSanitizer, UBSan, TSan).
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer")


class GuiError(AssertionError):
    pass


def ensure_session_bus():
    """Re-runs this script on a private X display (Xvfb) inside its own D-Bus session,
    unless it already runs there. A private display keeps other programs' windows (other
    tests run in parallel) from catching our clicks."""
    if os.environ.get("KADRIX_GUI_SESSION") == "1":
        return
    if not shutil.which("Xvfb") or not shutil.which("dbus-run-session"):
        print("needs Xvfb and dbus-run-session", file=sys.stderr)
        sys.exit(77)
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = _read_display_number(read_end)
        env = dict(os.environ, KADRIX_GUI_SESSION="1", DISPLAY=f":{number}")
        # The number comes before the screen is ready; a first client waits for that.
        wait_for("the X server", lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=env,
                                                         capture_output=True, timeout=10).returncode == 0, 30)
        env.pop("NO_AT_BRIDGE", None)  # the program must talk to the accessibility bus
        env.pop("XAUTHORITY", None)
        command = ["dbus-run-session", "--", sys.executable] + sys.argv
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL)
        code = result.returncode
    finally:
        os.close(read_end)
        server.kill()
        server.wait()
    sys.exit(code)


def _read_display_number(fd, timeout=30.0):
    import select
    text = b""
    deadline = time.monotonic() + timeout
    while not text.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise GuiError("Xvfb did not start")
        chunk = os.read(fd, 64)
        if not chunk:
            raise GuiError("Xvfb ended at start")
        text += chunk
    return int(text.strip())


def wait_for(what, predicate, timeout=DEFAULT_TIMEOUT, interval=0.1):
    """Returns the first true value of predicate(); raises GuiError after timeout seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the tree changes under our feet; try again
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise GuiError(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def _xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, stdin=subprocess.DEVNULL, timeout=30)


def _pointer():
    """Where the pointer is, as (x, y)."""
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True, capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=30).stdout
    place = dict(line.split("=", 1) for line in out.split())
    return int(place["X"]), int(place["Y"])


def send_close_request(window_id):
    """Asks an X window to close as a window manager's close box does (WM_DELETE_WINDOW)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(None)
    if not display:
        raise GuiError("cannot open the X display")
    try:
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window_id
        event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def write_ini(path, sections):
    parser = configparser.ConfigParser()
    parser.optionxform = str
    for section, keys in sections.items():
        parser[section] = {key: str(value) for key, value in keys.items()}
    with open(path, "w", encoding="utf-8") as out:
        parser.write(out, space_around_delimiters=False)


DEFAULT_SERIAL = "KX2861000001"  # the virtual digitizer's unless its scenario names another


def write_flat_tiff(path, width=16, height=12, level=200):
    """An uncompressed 8-bit RGB TIFF of one grey level: a light source without fall-off."""
    pixels = bytes([level]) * (width * height * 3)
    tags = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2),
            (273, 4, 1, None), (277, 3, 1, 3), (278, 3, 1, height), (279, 4, 1, len(pixels))]
    ifd_size = 2 + 12 * len(tags) + 4
    bits_at = 8 + ifd_size
    pixels_at = bits_at + 6
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(tags)))
    for tag, kind, count, value in tags:
        value = {258: bits_at, 273: pixels_at}.get(tag, value)
        field = struct.pack("<HH", value, 0) if kind == 3 and count == 1 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + field
    out += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8) + pixels
    with open(path, "wb") as f:
        f.write(out)


class Kadrix:
    """One run of the program with its own home, settings folder and scenario. With
    `calibrated` (the default) the digitizer's calibration pictures are in the data folder,
    as on a machine where it was calibrated once; `config` adds sections to config.ini;
    `home` puts the home folder elsewhere than inside the run's folder."""

    def __init__(self, build_dir, scenario=None, language_id=60, extra_args=(), keep_dir=None, calibrated=True,
                 config=None, fs_ini=None, home=None):
        self.build_dir = build_dir
        self.dir = keep_dir or tempfile.mkdtemp(prefix="kadrix-gui-")
        self.home = home or os.path.join(self.dir, "home")
        self.config_home = os.path.join(self.home, ".config")
        self.data_dir = os.path.join(self.config_home, "ZUN", "Kadrix")
        self.trace = os.path.join(self.dir, "wire.log")
        self.scenario = scenario
        self.language_id = language_id
        self.extra_args = list(extra_args)
        self.process = None
        self.app = None
        self.control_window_moved = False
        self.stderr_path = os.path.join(self.dir, "stderr.txt")
        self.calibrated = calibrated
        self.config = config or {}
        self.fs_ini = fs_ini  # {section: {key: value}} over the build's "fs.ini"

    # ---- life cycle -----------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.kill()
        return False

    def start(self):
        os.makedirs(self.data_dir, exist_ok=True)
        if self.language_id is not None or self.config:
            sections = dict(self.config)
            if self.language_id is not None:
                sections["Config"] = dict(sections.get("Config", {}), LanguageID=self.language_id)
            write_ini(os.path.join(self.data_dir, "config.ini"), sections)
        if self.calibrated:
            for name in ("uniform", "LSCTable"):
                picture = self.calibration_file(name)
                if not os.path.exists(picture):
                    write_flat_tiff(picture)
        args = [self.program()]
        if self.scenario is not None:
            sections = {name: dict(keys) for name, keys in self.scenario.items()}
            sections.setdefault("trace", {})["file"] = self.trace
            scenario_path = os.path.join(self.dir, "scenario.ini")
            write_ini(scenario_path, sections)
            args.append("--virtual-digitizer=" + scenario_path)
        args += self.extra_args
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config_home, LC_ALL="C.UTF-8")
        env.pop("NO_AT_BRIDGE", None)
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, cwd=self.dir)

    def program(self):
        """The program to run: the build's, or with other switches in "fs.ini" a copy in a
        folder of its own (the switches are read beside the executable), sharing the
        build's library, images and catalogs."""
        if not self.fs_ini:
            return os.path.join(self.build_dir, "kadrix")
        folder = os.path.join(self.dir, "program")
        os.makedirs(folder, exist_ok=True)
        for name in ("libLenscore.so", "images", "lang"):
            if not os.path.lexists(os.path.join(folder, name)):
                os.symlink(os.path.join(self.build_dir, name), os.path.join(folder, name))
        shutil.copy2(os.path.join(self.build_dir, "kadrix"), folder)
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(os.path.join(self.build_dir, "fs.ini"), encoding="utf-8")
        sections = {name: dict(parser[name]) for name in parser.sections()}
        for section, keys in self.fs_ini.items():
            sections.setdefault(section, {}).update(keys)
        write_ini(os.path.join(folder, "fs.ini"), sections)
        return os.path.join(folder, "kadrix")

    def kill(self):
        """Ends the program whatever state it is in."""
        if self.process and self.process.poll() is None:
            self.process.kill()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        if getattr(self, "stderr", None):
            self.stderr.close()
            self.stderr = None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise GuiError(f"kadrix did not end within {timeout:.0f} s")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def remove_dir(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def serial(self):
        return ((self.scenario or {}).get("device") or {}).get("serial", DEFAULT_SERIAL)

    def calibration_file(self, name, suffix=".tif"):
        """A calibration file in the data folder: "uniform", "LSCTable" or "CalibTime"."""
        return self.data_file(name + "_" + self.serial() + suffix)

    def data_file(self, name):
        return os.path.join(self.data_dir, name)

    def read(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def error_output(self):
        self.stderr and self.stderr.flush()
        return self.read(self.stderr_path)

    def wire_trace(self):
        return self.read(self.trace) if os.path.exists(self.trace) else ""

    # ---- the accessibility tree ------------------------------------------------------

    def application(self, timeout=DEFAULT_TIMEOUT):
        import pyatspi

        def find():
            if not self.running():
                raise GuiError("kadrix ended: " + self.error_output())
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                except Exception:
                    continue
            return None

        if self.app is None:
            self.app = wait_for("kadrix in the accessibility tree", find, timeout)
        return self.app

    def show_control_window(self, x=1200, y=800):
        """Brings the virtual digitizer's control window back into view (to press its buttons)."""
        _xdotool("windowmove", self.window_id("Virtual Film Digitizer"), x, y)
        return self.find("frame", "Virtual Film Digitizer")

    def move_control_window_aside(self):
        """The virtual digitizer's control window opens at the top left, where message boxes
        without a parent open too; it is moved almost off the screen, once it is there, so
        clicks find the box."""
        if self.scenario is None or self.control_window_moved:
            return
        wid = self.find_window("Virtual Film Digitizer")
        if wid:
            _xdotool("windowmove", wid, 1560, 1160)
            self.control_window_moved = True

    def walk(self, root=None, limit=4000):
        """Every accessible below root (default: the program), depth first."""
        if root is None:
            self.move_control_window_aside()
        stack = [root or self.application()]
        seen = 0
        while stack and seen < limit:
            node = stack.pop()
            if node is None:
                continue
            seen += 1
            yield node
            try:
                count = node.childCount
            except Exception:
                continue
            stack.extend(node.getChildAtIndex(i) for i in reversed(range(count)))

    def find_all(self, role, name=None, root=None, showing=True):
        import pyatspi
        found = []
        for node in self.walk(root):
            try:
                if node.getRoleName() != role or (name is not None and node.name != name):
                    continue
                if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                found.append(node)
            except Exception:
                continue
        return found

    def find(self, role, name=None, root=None, index=0, timeout=DEFAULT_TIMEOUT):
        """The index-th showing control of that role and name, waiting until it is there."""
        def look():
            nodes = self.find_all(role, name, root)
            return nodes[index] if len(nodes) > index else None
        return wait_for(f"{role} '{name}'", look, timeout)

    def absent(self, role, name=None, timeout=DEFAULT_TIMEOUT):
        wait_for(f"{role} '{name}' to go", lambda: not self.find_all(role, name), timeout)

    @staticmethod
    def is_enabled(node):
        import pyatspi
        return node.getState().contains(pyatspi.STATE_SENSITIVE)

    @staticmethod
    def is_checked(node):
        import pyatspi
        return node.getState().contains(pyatspi.STATE_CHECKED)

    @staticmethod
    def text_of(node):
        text = node.queryText()
        return text.getText(0, text.characterCount)

    def wait_enabled(self, node, enabled=True, timeout=DEFAULT_TIMEOUT):
        state = "enabled" if enabled else "disabled"
        wait_for(f"'{node.name}' {state}", lambda: self.is_enabled(node) == enabled, timeout)

    # ---- real input ------------------------------------------------------------------

    def click_node(self, node):
        import pyatspi
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if w <= 0 or h <= 0:
            raise GuiError(f"'{node.name}' has no area on the screen")
        target = (x + w // 2, y + h // 2)
        # "--sync" waits for the pointer to move, which never comes when it is there already
        # (two message boxes of one size in a row).
        if _pointer() != target:
            _xdotool("mousemove", "--sync", *target)
        _xdotool("click", "1")

    def click(self, role, name, index=0, root=None, timeout=DEFAULT_TIMEOUT):
        node = self.find(role, name, root=root, index=index, timeout=timeout)
        self.click_node(node)
        return node

    def type_into(self, node, text, replace=True):
        """Clicks into a text field and types, as a person does."""
        self.click_node(node)
        if replace:
            _xdotool("key", "--clearmodifiers", "ctrl+a")
            _xdotool("key", "--clearmodifiers", "BackSpace")
        if text:
            self.type_text(text)

    def type_text(self, text):
        """Types into whatever has the keyboard focus."""
        _xdotool("type", "--delay", "15", "--", text)

    @staticmethod
    def set_text(node, text):
        """Puts text into a field through the accessibility tree (for toolkit dialogs whose
        fields complete typed text by themselves)."""
        node.queryEditableText().setTextContents(text)

    def choose_file(self, title, path, button="Open", timeout=DEFAULT_TIMEOUT):
        """Answers a toolkit file or folder dialog with a path: its location field, then
        the accepting button."""
        import pyatspi
        dialog = self.find("file chooser", title, timeout=timeout)
        self.key("ctrl+l")

        def location():
            for node in self.walk(dialog):
                state = node.getState()
                if node.getRoleName() == "text" and state.contains(pyatspi.STATE_FOCUSED):
                    return node
            return None
        try:
            field = wait_for("the location field", location, 5)
        except GuiError:
            # A folder chooser shows its location field without the key; a click focuses it.
            field = self.find("text", root=dialog, timeout=timeout)
            self.click_node(field)
        self.set_text(field, path)
        wait_for("the path in the location field", lambda: self.text_of(field) == path, timeout)
        accept = self.find("push button", button, root=dialog, timeout=timeout)
        self.wait_enabled(accept, timeout=timeout)
        self.click_node(accept)
        try:
            self.absent("file chooser", title, timeout=5)
        except GuiError:
            # The chooser may still have been completing the typed path when the first
            # click came; the path is in place, so a second press accepts it.
            self.click_node(accept)
            self.absent("file chooser", title, timeout)

    def key(self, *keys):
        _xdotool("key", "--clearmodifiers", *keys)

    def answer(self, button, role="alert", contains=None, timeout=DEFAULT_TIMEOUT):
        """Waits for a message box (optionally one whose texts contain `contains`), presses
        one of its buttons and returns the texts the box showed."""
        def box():
            for dialog in self.find_all(role):
                texts = self.texts_in(dialog)
                if contains is None or any(contains in t for t in texts):
                    return dialog, texts
            return None
        dialog, texts = wait_for(f"{role} with '{contains or button}'", box, timeout)
        self.click("push button", button, root=dialog)
        return texts

    def answer_each(self, button, quiet=10, timeout=DEFAULT_TIMEOUT):
        """Answers the first message box and every one that follows it until none has come
        for `quiet` seconds; returns the texts of all of them."""
        texts = self.answer(button, timeout=timeout)
        deadline = time.monotonic() + quiet
        while time.monotonic() < deadline:
            if self.find_all("alert"):
                texts += self.answer(button, timeout=timeout)
                deadline = time.monotonic() + quiet
            else:
                time.sleep(0.2)
        return texts

    def texts_in(self, root):
        texts = []
        for node in self.walk(root):
            try:
                if node.getRoleName() == "label" and node.name:
                    texts.append(node.name)
            except Exception:
                continue
        return texts

    def answer_language(self, name="English", timeout=DEFAULT_TIMEOUT):
        """Chooses a language in the first-start list and presses OK."""
        # wxWidgets' own dialogs appear as frames in the tree.
        dialog = wait_for("the language dialog", lambda: (self.find_all("frame", "Language") +
                                                          self.find_all("dialog", "Language"))[:1], timeout)[0]
        cell = wait_for(f"'{name}' in the language list",
                        lambda: next((n for n in self.walk(dialog)
                                      if n.getRoleName() in ("table cell", "list item") and n.name == name), None),
                        timeout)
        self.click_node(cell)
        self.click("push button", "OK", root=dialog)

    # ---- the main window -------------------------------------------------------------

    def main_window(self, timeout=DEFAULT_TIMEOUT):
        return wait_for("the main window",
                        lambda: next((f for f in self.find_all("frame") if f.name.startswith("Lumivue KX")), None),
                        timeout)

    def find_window(self, title):
        """The X window of the program with that title, or None."""
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                              "--name", f"^{title}$"], capture_output=True, text=True, timeout=10)
        ids = out.stdout.split()
        return int(ids[0]) if ids else None

    def window_id(self, title, timeout=DEFAULT_TIMEOUT):
        return wait_for(f"X window '{title}'", lambda: self.find_window(title), timeout)

    def close_box(self, title):
        """The close box of a window manager: WM_DELETE_WINDOW to the titled window."""
        send_close_request(self.window_id(title))

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], check=True, stdin=subprocess.DEVNULL, timeout=60)
        return path


class ProgramTestCase(unittest.TestCase):
    """A test case whose runs of the program are always ended and cleaned up, with the
    screen as each run left it kept for a failure's reader. The script's main sets
    build_dir and shots."""

    build_dir = None
    shots = None

    def start_kadrix(self, **options):
        app = Kadrix(self.build_dir, **options)
        self.addCleanup(app.remove_dir)
        self.addCleanup(self.expect_no_sanitizer_report, app)
        self.addCleanup(app.kill)
        self.addCleanup(lambda: app.running() and self.shot(app, self._testMethodName + "-end"))
        app.start()
        return app

    def expect_no_sanitizer_report(self, app):
        """In a sanitizer build the program reports a fault on standard error and may still
        end as asked; such a run fails."""
        err = app.read(app.stderr_path) if os.path.exists(app.stderr_path) else ""
        if any(mark in err for mark in SANITIZER_MARKS):
            self.fail("sanitizer report from kadrix:\n" + err[-20000:])

    def shot(self, app, name):
        os.makedirs(self.shots, exist_ok=True)
        app.screenshot(os.path.join(self.shots, name + ".png"))

    @classmethod
    def use_build(cls, build_dir):
        cls.build_dir = os.path.abspath(build_dir)
        cls.shots = os.environ.get("KADRIX_GUI_SHOTS", os.path.join(cls.build_dir, "tests", "gui-shots"))


def read_plan(path):
    """The keys of a "plan.ini" (it has no section header)."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_string("[top]\n" + f.read())
    return dict(parser["top"])


def main(doc):
    """The command line of a window-test script: --build BUILD_DIR [TestCase.test_name ...]."""
    args = sys.argv[1:]
    if "--build" not in args:
        print(doc, file=sys.stderr)
        return 2
    at = args.index("--build")
    ProgramTestCase.use_build(args[at + 1])
    del args[at:at + 2]
    ensure_session_bus()
    program = unittest.main(argv=[sys.argv[0]] + args, exit=False, verbosity=2, warnings="ignore")
    return 0 if program.result.wasSuccessful() else 1
