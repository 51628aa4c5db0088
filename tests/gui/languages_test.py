"""The translated windows hold their layout: the real program started in German, Greek and
Japanese at its smallest window size, each page it reaches checked by the program itself
(--check-layout names every label, button, box or choice that is cut or pushed out of sight)
and pictured.

Run: languages_test.py --build BUILD_DIR [TestCase.test_name ...]
"""

import gettext
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gui"))
import kadrix_gui as kg  # noqa: E402

# Stored language numbers of the language table.
LANGUAGES = {"de": 89, "el": 95, "ja": 112}


class LanguagesTest(kg.ProgramTestCase):
    def translator(self, lang):
        with open(os.path.join(self.build_dir, "lang", lang, "localized.mo"), "rb") as catalog:
            return gettext.GNUTranslations(catalog).gettext

    def page_report(self, app, page, timeout=60):
        """The program's layout lines for a page, once it has checked the page."""
        prefix = f"layout: page {page}: "
        kg.wait_for(f"the layout check of page {page}", lambda: prefix in app.error_output(), timeout)
        return [line[len(prefix):] for line in app.error_output().splitlines() if line.startswith(prefix)]

    def check_language(self, lang):
        _ = self.translator(lang)
        app = self.start_kadrix(scenario={"film": {"loaded": 1}}, language_id=LANGUAGES[lang],
                                extra_args=["--check-layout"])
        app.main_window()
        app.find("label", _("Welcome to use ") + "Lumivue KX")
        self.assertEqual(["fits"], self.page_report(app, 5), f"{lang}: the plan page")
        self.shot(app, f"language-{lang}-plan")

        app.set_text(app.find("text", _("Plan name")), "Reel")
        start = app.find("push button", _("Start Your Plan"))
        app.wait_enabled(start)
        app.click_node(start)
        self.assertEqual(["fits"], self.page_report(app, 2), f"{lang}: the film capture page")
        self.shot(app, f"language-{lang}-capture")

        next_button = app.find("push button", _("Next"))
        app.wait_enabled(next_button, timeout=60)
        app.click_node(next_button)
        self.assertEqual(["fits"], self.page_report(app, 1), f"{lang}: the movie page")
        self.shot(app, f"language-{lang}-movie")

    def test_german_greek_and_japanese_layouts_hold(self):
        for lang in LANGUAGES:
            with self.subTest(language=lang):
                self.check_language(lang)


if __name__ == "__main__":
    sys.exit(kg.main(__doc__))
