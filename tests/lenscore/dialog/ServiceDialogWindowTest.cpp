// The service dialog's windows over a scripted device: what each control sends, what
// it refuses, and that it survives an unplug, a close during a queued read, and being
// asked for without a graph.
#include "CFilterPropertyPage.h"
#include "CHWDetect.h"
#include "CPropertyTabs.h"
#include "CTabExtension.h"
#include "CTabPublicPropertis.h"
#include "CTabStandard.h"
#include "DialogFixture.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

using Lines = std::vector<std::string>;

namespace {

// The extension page's edits in reading order: exposure, EV, start capture (two).
enum Edit { ExposureEdit, EvEdit, StartFirst, StartSecond };

// Relies on All returning the page's edits in the order of the Edit enum; at() throws when the
// page has fewer edits, so a changed layout fails loudly instead of typing into the wrong box.
wxTextCtrl* EditOf(CTabExtension* page, Edit which) { return DialogFixture::All<wxTextCtrl>(page).at(which); }

// Types into an edit and presses the "Set" of its group (the start-capture group has two edits).
void TypeAndSet(CTabExtension* page, Edit which, const wxString& text)
{
    // ChangeValue sets the text without raising a text event, so only the "Set" press below makes
    // the page act.
    EditOf(page, which)->ChangeValue(text);
    // The exposure group owns the first "Set", EV the second, and both start-capture edits share
    // the third, e.g. StartSecond picks index 2.
    const int set = which == ExposureEdit ? 0 : which == EvEdit ? 1 : 2;
    // StartFirst only fills its edit; the press comes with StartSecond, so both values leave as
    // one command, e.g. "-1" then "2" give the single "put_PanTilt 8192 32642".
    if (which != StartFirst)
        DialogFixture::Click(DialogFixture::Button(page, "Set", set));
}

// Returns the first static text whose label begins with prefix, in All's order, or nullptr when
// none does; tests find the film-status and motor labels this way.
wxStaticText* TextWith(wxWindow* root, const std::string& prefix)
{
    for (wxStaticText* text : DialogFixture::All<wxStaticText>(root))
        if (text->GetLabel().StartsWith(prefix))
            return text;
    return nullptr;
}

// Screenshots for a reviewer when LENSCORE_DIALOG_SCREENSHOTS names a folder.
void Screenshot(const char* name)
{
    const char* folder = std::getenv("LENSCORE_DIALOG_SCREENSHOTS");
    if (folder == nullptr)
        return;
    GuiSession::Pump(std::chrono::milliseconds(1500));  // until the window is drawn as focused
    // wxEXEC_SYNC blocks until the external import command has written the file, so the next step
    // cannot change the window mid-capture.
    wxExecute(wxString::Format("import -window root %s/%s.png", folder, name), wxEXEC_SYNC);
}

}  // namespace

class ServiceDialogWindows : public DialogFixture {
protected:
    // The tabbed dialog over the open graph, as ShowPropertyDialog builds it (not modal).
    std::unique_ptr<CPropertyTabs> Dialog()
    {
        // The dialog has no parent and is built over the fixture's open graph and cache, with the
        // graph's device kind; the unique_ptr destroys it when the test's scope ends, so a test
        // that needs two dialogs in turn wraps each in its own braces.
        return std::make_unique<CPropertyTabs>(nullptr, *graph_, cache_, graph_->GetDeviceKind());
    }
};

// A version-2 digitizer gets two visible tabs with Standard selected; the public page still
// exists, hidden, and is a child of the dialog itself rather than of the notebook.
TEST_F(ServiceDialogWindows, TabsStandardAndExtensionAndAHiddenPublicPage)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    auto dialog = Dialog();
    ASSERT_EQ(dialog->Tabs()->GetPageCount(), 2u);
    EXPECT_EQ(dialog->Tabs()->GetPageText(0), "Standard");
    EXPECT_EQ(dialog->Tabs()->GetPageText(1), "Extension");
    EXPECT_EQ(dialog->Tabs()->GetSelection(), 0);
    EXPECT_EQ(dialog->GetTitle(), "Properties");
    ASSERT_NE(dialog->PublicPage(), nullptr);
    EXPECT_FALSE(dialog->PublicPage()->IsShown());
    EXPECT_EQ(dialog->PublicPage()->GetParent(), dialog.get());

    // Shown only for the screenshots, and hidden again before the dialog is destroyed.
    dialog->Show();
    Screenshot("tab-standard");
    dialog->Tabs()->SetSelection(1);
    Screenshot("tab-extension");
    dialog->Hide();
}

TEST_F(ServiceDialogWindows, StandardControlsFollowTheCacheAndActOnRelease)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    auto dialog = Dialog();
    CTabStandard* page = dialog->StandardPage();
    std::vector<wxSlider*> sliders = All<wxSlider>(page);
    // Five sliders in a fixed order; slider 4 carries gain, property 4 with range 0 to 255 and
    // cached value 100.
    ASSERT_EQ(sliders.size(), 5u);
    // exposure, zoom and gain are there; focus and iris are not.
    EXPECT_TRUE(sliders[0]->IsEnabled());
    EXPECT_TRUE(sliders[1]->IsEnabled());
    EXPECT_FALSE(sliders[2]->IsEnabled());
    EXPECT_FALSE(sliders[3]->IsEnabled());
    EXPECT_TRUE(sliders[4]->IsEnabled());
    EXPECT_EQ(sliders[4]->GetMin(), 0);
    EXPECT_EQ(sliders[4]->GetMax(), 255);
    EXPECT_EQ(sliders[4]->GetValue(), 100);
    wxChoice* list = All<wxChoice>(page).at(0);
    EXPECT_EQ(list->GetCount(), 9u);
    // Nine entries cover -13 to -5, so the selection is the value minus the range minimum.
    EXPECT_EQ(list->GetSelection(), 4);  // -9 - (-13)

    // SetSelection raises no wxEVT_CHOICE, so the test sends the event itself; entry 6 is -13 + 6
    // = -7, the first trace line.
    list->SetSelection(6);
    wxCommandEvent choice(wxEVT_CHOICE, list->GetId());
    choice.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(choice);
    // The page writes a slider's value only on release, giving "put_Property 1 7".
    Release(sliders[1], 7);
    // "Default" writes exposure -6, zoom 0 and gain 64 in that order and moves the controls along,
    // so the list lands on entry -6 - (-13) = 7.
    Click(Button(page, "Default"));
    EXPECT_EQ(Camera().Trace(), (Lines{"put_Property 0 -7", "put_Property 1 7", "put_Property 0 -6",
                                       "put_Property 1 0", "put_Property 4 64"}));
    EXPECT_EQ(sliders[4]->GetValue(), 64);
    EXPECT_EQ(sliders[0]->GetValue(), -6);
    EXPECT_EQ(list->GetSelection(), 7);
}

TEST_F(ServiceDialogWindows, ACacheWithoutValidStandardEntriesDisablesThePage)
{
    ScriptedDevice::Script script = Version2Digitizer();
    // With no ranges the device reports no standard property, so the cache has no valid entry; the
    // label is streamed so a failure names the control.
    script.ranges.clear();
    ASSERT_TRUE(Open(script));
    auto dialog = Dialog();
    for (wxWindow* control : All<wxWindow>(dialog->StandardPage())) {
        if (dynamic_cast<wxSlider*>(control) || dynamic_cast<wxChoice*>(control) || dynamic_cast<wxButton*>(control)) {
            EXPECT_FALSE(control->IsEnabled()) << control->GetLabel();
        }
    }
}

TEST_F(ServiceDialogWindows, CancelSetsTheCachedGainBackAndOkKeepsIt)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    {
        // Cancel writes back the gain the cache held when the dialog opened (100) after the slider
        // set 180.
        auto dialog = Dialog();
        Release(All<wxSlider>(dialog->StandardPage()).at(4), 180);
        Click(StockButton(dialog.get(), wxID_CANCEL));
        EXPECT_EQ(Camera().Trace(), (Lines{"put_Property 4 180", "put_Property 4 100"}));
    }
    Camera().ClearTrace();
    {
        // OK keeps 180 and writes nothing more.
        auto dialog = Dialog();
        Release(All<wxSlider>(dialog->StandardPage()).at(4), 180);
        Click(StockButton(dialog.get(), wxID_OK));
        EXPECT_EQ(Camera().Trace(), (Lines{"put_Property 4 180"}));
    }
}

TEST_F(ServiceDialogWindows, ExtensionButtonsSendTheirCommands)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    auto dialog = Dialog();
    CTabExtension* page = dialog->ExtensionPage();
    for (wxWindow* control : All<wxWindow>(page))
        EXPECT_TRUE(control->IsEnabled()) << control->GetLabel();
    // The film status is shown from the scripted register as soon as the page opens.
    EXPECT_NE(TextWith(page, "Existed    Normal    0x00000002"), nullptr);

    Click(Button(page, "Next Frame"));
    Click(Button(page, "Preview Step"));
    Click(Button(page, "White Light Table"));
    TypeAndSet(page, EvEdit, "5");
    TypeAndSet(page, StartFirst, "-1");
    TypeAndSet(page, StartSecond, "2");
    TypeAndSet(page, ExposureEdit, "70000");
    // The direct commands go at once, the queued ones at the command thread's pace.
    Lines trace = TraceAfter(9);
    auto has = [&trace](const std::string& line) { return std::find(trace.begin(), trace.end(), line) != trace.end(); };
    EXPECT_TRUE(has("put_PanTilt 278 133")) << "EV 5";
    EXPECT_TRUE(has("put_PanTilt 8192 32642")) << "(-1 + 128) * 256 + (2 + 128)";
    EXPECT_TRUE(has("put_PanTilt 272 1")) << "70000 >> 16";
    EXPECT_TRUE(has("put_PanTilt 273 4464")) << "70000 & 0xFFFF";
    EXPECT_TRUE(has("put_PanTilt 4130 0"));
    EXPECT_TRUE(has("put_PanTilt 4131 2"));
    EXPECT_TRUE(has("put_PanTilt 4128 65535"));
    EXPECT_TRUE(has("put_PanTilt 4129 65535"));
    EXPECT_TRUE(has("put_PanTilt 512 2"));
    // "Auto" sends the level with bit 8 and holds the edit and its "Set".
    Camera().ClearTrace();
    // Checkbox 1 is "Auto".
    wxCheckBox* automatic = All<wxCheckBox>(page).at(1);
    Click(automatic);
    // EV travels offset by 128, so level 5 is 133, and "Auto" adds bit 8: 133 + 256 = 389.
    EXPECT_EQ(Camera().Trace(), (Lines{"put_PanTilt 278 389"}));
    EXPECT_FALSE(EditOf(page, EvEdit)->IsEnabled());
    EXPECT_FALSE(Button(page, "Set", 1)->IsEnabled());
    // Clearing "Auto" gives the edit back.
    Click(automatic);
    EXPECT_TRUE(EditOf(page, EvEdit)->IsEnabled());
}

TEST_F(ServiceDialogWindows, FilmStatusAndMotorAreReadIntoThePage)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    auto dialog = Dialog();
    CTabExtension* page = dialog->ExtensionPage();
    wxStaticText* status = TextWith(page, "Existed");
    wxStaticText* motor = TextWith(page, "stop");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(motor, nullptr);
    // These register writes happen before ClearTrace, so only the "Get" traffic is compared.
    graph_->SetPrivate(0x0280, 0x06);  // the film got stuck
    graph_->SetPrivate(0x1000, 1);     // and the motor runs
    Camera().ClearTrace();

    // "Get": a queued read whose answer comes to the page on the GUI thread.
    Click(Button(page, "Get"));
    EXPECT_TRUE(GuiSession::PumpUntil([&] { return status->GetLabel() == "Existed    Stuck    0x00000006"; }))
        << status->GetLabel();
    // A read is two wire steps: select register 0x0280 (640) with a put, then a get that answers
    // 6.
    EXPECT_EQ(Camera().Trace(), (Lines{"put_PanTilt 0 640", "get_PanTilt 640 6"}));

    // "Check Status": the 200 ms timer reads the motor until the dialog closes.
    Click(All<wxCheckBox>(page).at(0));
    EXPECT_TRUE(page->StatusTimerRunning());
    EXPECT_TRUE(GuiSession::PumpUntil([&] { return motor->GetLabel() == "running"; }));
    // OK closes the dialog, which must stop the timer.
    Click(StockButton(dialog.get(), wxID_OK));
    EXPECT_FALSE(page->StatusTimerRunning());
}

TEST_F(ServiceDialogWindows, TypedGarbageIsNeverSent)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    auto dialog = Dialog();
    CTabExtension* page = dialog->ExtensionPage();
    // Empty, letters, trailing letters, a decimal, hex, a double sign and a non-ASCII letter.
    for (const char* garbage : {"", "abc", "12abc", "1.5", "0x10", "--3", "\xc3\xa4"}) {
        TypeAndSet(page, ExposureEdit, wxString::FromUTF8(garbage));
        TypeAndSet(page, EvEdit, wxString::FromUTF8(garbage));
        Click(All<wxCheckBox>(page).at(1));  // "Auto" with garbage: refused, the box stays
        EXPECT_FALSE(All<wxCheckBox>(page).at(1)->GetValue());
        // The first start-capture edit gets a valid "1", so only the second edit's garbage can
        // block the pair.
        TypeAndSet(page, StartFirst, "1");
        TypeAndSet(page, StartSecond, wxString::FromUTF8(garbage));
        EXPECT_EQ(EditOf(page, EvEdit)->GetValue(), wxString::FromUTF8(garbage)) << "the text stays to be corrected";
    }
    // No garbage in any edit reached the wire.
    EXPECT_EQ(Camera().Trace(), Lines{});

    // Out of range: clamped, shown, and sent clamped.
    TypeAndSet(page, EvEdit, "500");
    // Far beyond int32 yet clamped to -127; with 121 clamped to 120 the pair is (-127 + 128) * 256
    // + (120 + 128) = 504.
    TypeAndSet(page, StartFirst, "-99999999999999");
    TypeAndSet(page, StartSecond, "121");
    // -5 clamps to 0, so both exposure halves are 0.
    TypeAndSet(page, ExposureEdit, "-5");
    EXPECT_EQ(EditOf(page, EvEdit)->GetValue(), "120");
    EXPECT_EQ(EditOf(page, StartFirst)->GetValue(), "-127");
    EXPECT_EQ(EditOf(page, StartSecond)->GetValue(), "120");
    EXPECT_EQ(EditOf(page, ExposureEdit)->GetValue(), "0");
    EXPECT_EQ(Camera().Trace(), (Lines{"put_PanTilt 278 248", "put_PanTilt 8192 504", "put_PanTilt 272 0",
                                       "put_PanTilt 273 0"}));
}

TEST_F(ServiceDialogWindows, AFilmScannerOfAnotherVersionKeepsOnlyTheExposure)
{
    ScriptedDevice::Script script = Version2Digitizer();
    // 0x2003 is 8195, the only enabled text the page then shows.
    script.registers[0x0001] = 0x2003;
    ASSERT_TRUE(Open(script));
    auto dialog = Dialog();
    CTabExtension* page = dialog->ExtensionPage();
    std::vector<wxString> texts, buttons;
    std::vector<wxTextCtrl*> edits;
    for (wxStaticText* text : All<wxStaticText>(page))
        if (text->IsEnabled())
            texts.push_back(text->GetLabel());
    for (wxButton* button : All<wxButton>(page))
        if (button->IsEnabled())
            buttons.push_back(button->GetLabel());
    for (wxTextCtrl* edit : All<wxTextCtrl>(page))
        if (edit->IsEnabled())
            edits.push_back(edit);
    for (wxCheckBox* box : All<wxCheckBox>(page))
        EXPECT_FALSE(box->IsEnabled()) << box->GetLabel();
    EXPECT_EQ(texts, std::vector<wxString>{"8195"});
    EXPECT_EQ(buttons, std::vector<wxString>{"Set"});
    EXPECT_EQ(edits, std::vector<wxTextCtrl*>{EditOf(page, ExposureEdit)});
    EXPECT_EQ(EditOf(page, ExposureEdit)->GetValue(), "0");
}

TEST_F(ServiceDialogWindows, ClosingWhileAQueuedReadIsOnTheWireIsSafe)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    // The next read of register 0x0280 stops on the wire until Release, so the dialog can be
    // closed while its read is still pending.
    Camera().HoldRead(0x0280);
    auto dialog = Dialog();
    Click(Button(dialog->ExtensionPage(), "Get"));
    // Asserts the read really sits on the wire before the close, otherwise the test would not
    // cover the race.
    ASSERT_TRUE(Camera().WaitUntilHeld());
    Click(StockButton(dialog.get(), wxID_CANCEL));
    dialog.reset();
    // A new dialog opens before the answer arrives: the answer is the new page's (it is
    // the device's film status all the same); the page that asked is never touched.
    auto next = Dialog();
    wxStaticText* status = TextWith(next->ExtensionPage(), "Existed");
    ASSERT_NE(status, nullptr);
    // Queued after the held read, so it runs only once Release lets the read finish.
    graph_->QueueMoveFilm(0);  // behind the held read
    Camera().Release();
    // Waits until the command thread has worked through the queue, judged by the trace length.
    EXPECT_TRUE(GuiSession::PumpUntil([&] { return Camera().Trace().size() >= 4; }));
    // Gives the answer's hand-off to the GUI thread time to land before the label is checked.
    GuiSession::Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(status->GetLabel(), "Existed    Normal    0x00000002");
}

TEST_F(ServiceDialogWindows, UnpluggingWhileOpenLeavesEveryControlHarmless)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    auto dialog = Dialog();
    CTabExtension* page = dialog->ExtensionPage();
    // Gain moved before the unplug, so Cancel later would try to write the cached value back.
    Release(All<wxSlider>(dialog->StandardPage()).at(4), 10);
    Click(All<wxCheckBox>(page).at(0));  // the status timer runs through the unplug
    Camera().Unplug();
    // Reports the removal of the script's default path; the graph closes asynchronously, so the
    // test pumps until its state is 0.
    CHWDetect::OnDeviceChange(L"SIM:USB#VID_2861&PID_0001#SCRIPTED0", false);
    ASSERT_TRUE(GuiSession::PumpUntil([&] { return graph_->GetGraphState() == 0; }));
    // Lets the running status timer fire against the gone device.
    GuiSession::Pump(std::chrono::milliseconds(300));
    // From here on any trace line would be a write to the removed device.
    Camera().ClearTrace();
    // Every extension button, all three "Set" buttons, a standard slider and "Default" are
    // pressed.
    for (const char* label : {"Preview Frame", "Next Frame", "Frame Position 0", "Preview Step", "Next Step", "Get",
                              "IR", "White Light Table"})
        Click(Button(page, label));
    for (int set = 0; set < 3; ++set)
        Click(Button(page, "Set", set));
    Release(All<wxSlider>(dialog->StandardPage()).at(1), 5);
    Click(Button(dialog->StandardPage(), "Default"));
    GuiSession::Pump(std::chrono::milliseconds(300));
    // The motor label keeps "stop", since no read succeeds after the unplug.
    EXPECT_EQ(TextWith(page, "stop") != nullptr, true);
    Click(StockButton(dialog.get(), wxID_CANCEL));
    // Cancel's write-back of the gain is suppressed too.
    EXPECT_EQ(Camera().Trace(), Lines{}) << "nothing reaches a device that is gone";
    EXPECT_FALSE(page->StatusTimerRunning());
}

TEST_F(ServiceDialogWindows, WithoutAGraphNothingIsShown)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    graph_->CloseGraph();
    // Counts top-level windows so a leaked, non-modal dialog would also fail the test.
    const size_t windows = wxTopLevelWindows.GetCount();
    // Should a dialog come up after all, this ends it so the test fails instead of hanging.
    bool shown = false;
    // CallAfter only runs when an event loop turns, that is inside a modal loop or the pump below,
    // so it ends any modal dialog instead of letting the test hang.
    wxTheApp->CallAfter([&shown] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
                shown = true;
                dialog->EndModal(wxID_CANCEL);
            }
    });
    graph_->ShowPropertyDialog();
    EXPECT_FALSE(shown);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
    // A graph that was never opened must show nothing either.
    CGraph never;  // never opened
    never.ShowPropertyDialog();
    // Runs the queued guard if no modal loop did, so both calls are checked.
    GuiSession::Pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(shown);
}

TEST_F(ServiceDialogWindows, ShowPropertyDialogRunsTheTabsModally)
{
    ASSERT_TRUE(Open(Version2Digitizer()));
    wxString title;
    int pages = 0;
    // Runs inside the modal loop ShowPropertyDialog starts, reads the dialog, moves gain to 3 and
    // cancels, which ends the loop.
    wxTheApp->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<CPropertyTabs*>(window); dialog && dialog->IsModal()) {
                title = dialog->GetTitle();
                pages = static_cast<int>(dialog->Tabs()->GetPageCount());
                Release(All<wxSlider>(dialog->StandardPage()).at(4), 3);
                Click(StockButton(dialog, wxID_CANCEL));
            }
    });
    graph_->ShowPropertyDialog();
    EXPECT_EQ(title, "Properties");
    EXPECT_EQ(pages, 2);
    // Cancel restores the opening gain 100 after the slider's 3.
    EXPECT_EQ(Camera().Trace(), (Lines{"put_Property 4 3", "put_Property 4 100"}));
}

TEST_F(ServiceDialogWindows, AGenericCameraShowsTheControlsItReports)
{
    ASSERT_TRUE(Open(Webcam()));
    ASSERT_EQ(graph_->GetDeviceKind(), 1);
    std::vector<int> shown;
    wxString title;
    // A kind-1 device gets a CFilterPropertyPage instead of the tabs.
    wxTheApp->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* page = dynamic_cast<CFilterPropertyPage*>(window); page && page->IsModal()) {
                title = page->GetTitle();
                shown = page->ShownProperties();
                Screenshot("kind1-page");
                std::vector<wxSlider*> sliders = All<wxSlider>(page);
                // The sliders follow the shown properties 0, 2, 4, so slider 1 writes property 2.
                Release(sliders.at(1), 100);  // focus
                // "Default" writes 250, 0 and 32, then Cancel writes back the opening values 300,
                // 40 and 50.
                Click(Button(page, "Default"));
                Click(StockButton(page, wxID_CANCEL));
            }
    });
    graph_->ShowPropertyDialog();
    EXPECT_EQ(title, "Scripted Webcam Properties");
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(Camera().Trace(), (Lines{"put_Property 2 100", "put_Property 0 250", "put_Property 2 0",
                                       "put_Property 4 32", "put_Property 0 300", "put_Property 2 40",
                                       "put_Property 4 50"}));
}
