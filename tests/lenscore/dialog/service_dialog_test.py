"""The library's service dialog as a service technician uses it: `kadrix --service-dialog`
on the virtual digitizer (a film scanner of firmware version 2), found through the
accessibility tree, clicked and typed with real X input; every exchange is checked in
the digitizer's wire trace. Each test is one run of the program that checks several things.

Run: service_dialog_test.py --build BUILD_DIR [ServiceDialogTest.test_name ...]
"""

import argparse
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "gui"))
import kadrix_gui as kg  # noqa: E402


# Frames and steps as the extension page queues them: high half, then low half.
NEXT_FRAME = ["put_PanTilt 4130 0", "put_PanTilt 4131 2"]
PREVIEW_STEP = ["put_PanTilt 4128 65535", "put_PanTilt 4129 65535"]


def film_status_text(raw):
    present = "Existed" if raw & 0x2 else "Not existed"
    stuck = "Stuck" if raw & 0xC else "Normal"
    return f"{present}    {stuck}    0x{raw & 0xFFFFFFFF:08X}"


def in_order(lines, expected):
    """Whether the expected lines stand in lines in this order (others may lie between)."""
    rest = iter(lines)
    return all(any(line == wanted for line in rest) for wanted in expected)


class ServiceDialogTest(kg.ProgramTestCase):
    def run_kadrix(self, faults=None):
        scenario = {"device": {"kind": 6, "firmware": 2}, "film": {"loaded": 1}}
        if faults:
            scenario["faults"] = faults
        return self.start_kadrix(scenario=scenario, extra_args=["--service-dialog"])

    @staticmethod
    def dialog(app):
        # wxWidgets' dialogs appear as frames in the tree.
        return kg.wait_for("the Properties dialog",
                           lambda: (app.find_all("frame", "Properties") + app.find_all("dialog", "Properties"))[:1])[0]

    @staticmethod
    def in_reading_order(app, role, name=None, root=None):
        import pyatspi

        def place(node):
            x, y, _, _ = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return y, x
        return sorted(app.find_all(role, name, root), key=place)

    @staticmethod
    def click_along(node, fraction):
        """A click at a fraction of the control's width: on a slider, where the thumb goes."""
        import pyatspi
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + int(w * fraction)), str(y + h // 2), "click", "1"],
                       check=True, timeout=30)

    @staticmethod
    def show_tab(app, dialog, name):
        """Selects a tab and waits until its page shows (a button of the extension page, a
        slider of the standard page)."""
        app.click("page tab", name, root=dialog)
        if name == "Extension":
            app.find("push button", "Next Frame", root=dialog)
        else:
            app.find("slider", root=dialog)

    def wire(self, app):
        return app.wire_trace().splitlines()

    def close_and_exit(self, app, dialog):
        app.click("push button", "Cancel", root=dialog)
        kg.wait_for("the dialog to close", lambda: not (app.find_all("frame", "Properties") +
                                                        app.find_all("dialog", "Properties")))
        app.click("push button", "Exit")
        self.assertEqual(0, app.wait_exit(30), app.error_output())

    def test_a_technician_drives_the_digitizer_by_hand(self):
        app = self.run_kadrix()
        dialog = self.dialog(app)
        gain = self.in_reading_order(app, "slider", root=dialog)[4]
        cached_gain = int(gain.queryValue().currentValue)
        self.shot(app, "service-standard")

        # The extension page, each press checked on the wire.
        self.show_tab(app, dialog, "Extension")
        self.shot(app, "service-extension")
        start = len(self.wire(app))
        app.click("push button", "Next Frame", root=dialog)
        app.click("push button", "Preview Step", root=dialog)
        before_get = len(self.wire(app))
        app.click("push button", "Get", root=dialog)
        answer = kg.wait_for("the film-status read on the wire", lambda: next(
            (line for line in self.wire(app)[before_get:] if line.startswith("get_PanTilt 640 ")), None))
        expected = film_status_text(int(answer.split()[2]))
        kg.wait_for(f"'{expected}' on the page", lambda: expected in app.texts_in(dialog))

        ev_edit = self.in_reading_order(app, "text", root=dialog)[1]
        ev_set = self.in_reading_order(app, "push button", "Set", root=dialog)[1]
        app.type_into(ev_edit, "5")
        app.click_node(ev_set)
        app.type_into(ev_edit, "x7")  # no number: refused, nothing sent, the text stays
        app.click_node(ev_set)
        kg.wait_for("the refused text to stay", lambda: app.text_of(ev_edit) == "x7")
        app.type_into(ev_edit, "500")  # beyond the device's range: clamped and shown
        app.click_node(ev_set)
        kg.wait_for("the clamped level in the edit", lambda: app.text_of(ev_edit) == "120")

        wire = self.wire(app)[start:]
        self.assertTrue(in_order(wire, NEXT_FRAME + PREVIEW_STEP + ["put_PanTilt 0 640", answer]), wire)
        ev_writes = [line for line in wire if line.startswith("put_PanTilt 278 ")]
        self.assertEqual(["put_PanTilt 278 133", "put_PanTilt 278 248"], ev_writes, "EV 5, then 500 sent as 120")

        # The gain slider acts when released; Cancel sets the cached gain back.
        self.show_tab(app, dialog, "Standard")
        gain = self.in_reading_order(app, "slider", root=dialog)[4]
        self.click_along(gain, 0.85)
        kg.wait_for("the gain slider to move", lambda: int(gain.queryValue().currentValue) != cached_gain)
        moved = int(gain.queryValue().currentValue)
        kg.wait_for("the moved gain on the wire", lambda: f"put_Property 4 {moved}" in self.wire(app))
        before_cancel = len(self.wire(app))
        self.close_and_exit(app, dialog)
        self.assertIn(f"put_Property 4 {cached_gain}", self.wire(app)[before_cancel:])

    def test_unplugging_while_the_dialog_is_open_is_harmless(self):
        # The digitizer leaves when the film reaches frame 2, moved there by "Next Frame".
        app = self.run_kadrix(faults={"unplug_at": 2})
        dialog = self.dialog(app)
        self.show_tab(app, dialog, "Extension")
        app.click("push button", "Next Frame", root=dialog)
        kg.wait_for("the move that unplugs", lambda: in_order(self.wire(app), NEXT_FRAME))
        # The virtual digitizer's own window says when it has left the bus; from then on no
        # exchange reaches the wire, and the removal tears the graph down on the GUI thread,
        # inside the dialog's loop.
        control = app.find("frame", "Virtual Film Digitizer")
        kg.wait_for("the digitizer to leave", lambda: any(text.startswith("unplugged") for text in app.texts_in(control)))
        unplugged = len(self.wire(app))

        for label in ("Preview Frame", "Next Frame", "Frame Position 0", "Preview Step", "Next Step", "Get", "IR",
                      "White Light Table"):
            app.click("push button", label, root=dialog)
        for set_button in self.in_reading_order(app, "push button", "Set", root=dialog):
            app.click_node(set_button)
        app.click("check box", "Check Status", root=dialog)  # its timer reads a device that is gone
        self.show_tab(app, dialog, "Standard")
        self.click_along(self.in_reading_order(app, "slider", root=dialog)[4], 0.2)
        app.click("push button", "Default", root=dialog)
        self.shot(app, "service-unplugged")
        self.close_and_exit(app, dialog)
        self.assertEqual([], self.wire(app)[unplugged:], "nothing reaches a digitizer that is gone")

    def test_the_usage_names_the_option(self):
        usage = subprocess.run([os.path.join(self.build_dir, "kadrix"), "--help"], capture_output=True, text=True,
                               timeout=30)
        self.assertEqual(0, usage.returncode)
        self.assertIn("--service-dialog", usage.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder with kadrix")
    options, tests = parser.parse_known_args()
    kg.ProgramTestCase.use_build(options.build)
    kg.ensure_session_bus()  # runs this script again on a private display and bus
    outcome = unittest.main(argv=[sys.argv[0]] + tests, exit=False, verbosity=2, warnings="ignore").result
    sys.exit(0 if outcome.wasSuccessful() else 1)
