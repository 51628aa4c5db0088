/*
 * Builds the capture page's controls and their layout, and leaves what they do to the derived page
 * through the virtual handlers it binds. The constructor makes the preview and a side column
 * holding the calibration button, the counter and elapsed rows, and a choicebook. The choicebook's
 * Main, Adjust and Debug pages each come from their own builder, which stores its controls in
 * base-class pointers. BindEvents runs last and routes each control's events through a lambda to a
 * member handler, so the overrides in PanelFilmCapture decide what each click, scroll or paint
 * does.
 */
#include "gui/capture/PanelFilmCaptureBase.h"

#include "gui/common/AccessibleName.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicebk.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace {
// A label and its value on one row; the value gets the label's text as its name.
wxSizer* ValueRow(wxWindow* parent, wxStaticText*& label, wxStaticText*& value, const wxString& labelText,
                  const wxString& initial)
{
    label = new wxStaticText(parent, wxID_ANY, labelText);
    value = new wxStaticText(parent, wxID_ANY, initial);
    AccessibleName::Set(value, labelText);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, wxSizerFlags().CenterVertical());
    // The value has proportion 1, so it takes whatever width the row has left after the label,
    // with a 5 DIP gap between them.
    row->Add(value, wxSizerFlags(1).CenterVertical().Border(wxLEFT, parent->FromDIP(5)));
    return row;
}
}

PanelFilmCaptureBase::PanelFilmCaptureBase(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)
{
    // FromDIP scales for the monitor's DPI. At 150% the 700x500 minimum becomes 1050x750 pixels.
    SetMinSize(FromDIP(wxSize(700, 500)));
    const int gap = FromDIP(5);

    // A plain window: the preview is painted by the page, the film running top to bottom.
    preview = new wxWindow(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(240, 320)), wxWANTS_CHARS);
    // The minimum matches the initial size, so the sizer never squeezes the preview below 240x320
    // DIP.
    preview->SetMinSize(FromDIP(wxSize(240, 320)));
    // wxBG_STYLE_PAINT says the paint handler covers the whole window, so the system does not
    // erase it first and the preview does not flicker between frames.
    preview->SetBackgroundStyle(wxBG_STYLE_PAINT);
    preview->SetBackgroundColour(*wxBLACK);
    AccessibleName::Set(preview, _("Preview"));

    calibrationButton = new wxButton(this, wxID_ANY, _("Calibration"));
    wxSizer* counterRow = ValueRow(this, counterLabel, counterValue, _("Counter :"), "0");
    wxSizer* elapsedRow = ValueRow(this, elapsedLabel, elapsedValue, _("Elapsed time :"), "00:00:00");

    // The book must exist before the builders run, because each one parents its page on it.
    book = new wxChoicebook(this, wxID_ANY);
    AccessibleName::Set(book, _("Page"));
    // Passing true selects Main, so it is the page shown first.
    book->AddPage(BuildMainPage(), _("Main"), true);
    book->AddPage(BuildAdjustPage(), _("Adjust"));
    book->AddPage(BuildDebugPage(), _("Debug"));

    auto* side = new wxBoxSizer(wxVERTICAL);
    side->Add(calibrationButton, wxSizerFlags().Expand().Border(wxBOTTOM, gap));
    side->Add(counterRow, wxSizerFlags().Expand().Border(wxBOTTOM, gap));
    side->Add(elapsedRow, wxSizerFlags().Expand().Border(wxBOTTOM, gap));
    // The book alone takes the spare height in the side column; the rows above keep their best
    // height.
    side->Add(book, wxSizerFlags(1).Expand());

    auto* page = new wxBoxSizer(wxHORIZONTAL);
    // The preview takes all spare width and height; the side column keeps its best width.
    page->Add(preview, wxSizerFlags(1).Expand().Border(wxALL, gap));
    page->Add(side, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizer(page);
    // BindEvents must come after every builder, because it binds through the control pointers they
    // set.
    BindEvents();
}

wxWindow* PanelFilmCaptureBase::BuildMainPage()
{
    auto* main = new wxPanel(book);
    const int gap = FromDIP(5);

    auto* moveBox = new wxStaticBoxSizer(wxHORIZONTAL, main, _("Move Frame"));
    // The box's buttons are children of the static box itself, as wxStaticBoxSizer expects for
    // controls placed inside it.
    upButton = new wxButton(moveBox->GetStaticBox(), wxID_ANY, _("Up"));
    upButton->SetToolTip(_("Move the film one frame back (Up arrow)"));
    downButton = new wxButton(moveBox->GetStaticBox(), wxID_ANY, _("Down"));
    downButton->SetToolTip(_("Move the film one frame on (Down arrow)"));
    moveBox->Add(upButton, wxSizerFlags(1).Border(wxALL, gap));
    moveBox->Add(downButton, wxSizerFlags(1).Border(wxALL, gap));

    autoCheck = new wxCheckBox(main, wxID_ANY, _("Auto"));
    auto* brightness = new wxStaticBoxSizer(wxHORIZONTAL, main, _("Brightness"));
    brightnessBox = brightness->GetStaticBox();
    // The slider runs from -127 to 44 and starts at 0.
    brightnessSlider = new wxSlider(brightnessBox, wxID_ANY, 0, -127, 44);
    AccessibleName::Set(brightnessSlider, _("Brightness"));
    // "-000" sets the label's initial width. wxST_NO_AUTORESIZE keeps that width when the page
    // writes new values, so the slider beside it does not shift.
    brightnessValue = new wxStaticText(brightnessBox, wxID_ANY, "-000", wxDefaultPosition, wxDefaultSize,
                                       wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    AccessibleName::Set(brightnessValue, _("Brightness value"));
    brightness->Add(brightnessSlider, wxSizerFlags(1).CenterVertical().Border(wxALL, gap));
    brightness->Add(brightnessValue, wxSizerFlags().CenterVertical().Border(wxALL, gap));

    autoContrastCheck = new wxCheckBox(main, wxID_ANY, _("Auto Contrast"));
    const wxString tones[] = {_("Cold White"), _("Warm White")};
    // Two columns place both tones on a single row.
    whiteToneRadio = new wxRadioBox(main, wxID_ANY, _("White tone"), wxDefaultPosition, wxDefaultSize, 2, tones, 2,
                                    wxRA_SPECIFY_COLS);
    captureToggle = new wxToggleButton(main, wxID_ANY, _("Capture"));
    backButton = new wxButton(main, wxID_ANY, _("Back"));
    nextButton = new wxButton(main, wxID_ANY, _("Next"));

    auto* leave = new wxBoxSizer(wxHORIZONTAL);
    leave->Add(backButton, wxSizerFlags(1).Border(wxRIGHT, gap));
    leave->Add(nextButton, wxSizerFlags(1));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(moveBox, wxSizerFlags().Expand().Border(wxALL, gap));
    column->Add(autoCheck, wxSizerFlags().Border(wxALL, gap));
    column->Add(brightness, wxSizerFlags().Expand().Border(wxALL, gap));
    column->Add(autoContrastCheck, wxSizerFlags().Border(wxALL, gap));
    column->Add(whiteToneRadio, wxSizerFlags().Expand().Border(wxALL, gap));
    // The stretch spacer pushes Capture and the Back/Next row to the bottom of the column.
    column->AddStretchSpacer();
    column->Add(captureToggle, wxSizerFlags().Expand().Border(wxALL, gap));
    column->Add(leave, wxSizerFlags().Expand().Border(wxALL, gap));
    main->SetSizer(column);
    return main;
}

wxWindow* PanelFilmCaptureBase::BuildAdjustPage()
{
    auto* adjust = new wxPanel(book);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, adjust, _("Adjust Frame"));
    // The slider has five positions, from -2 to 2, each with a tick and a number shown.
    adjustFrameSlider = new wxSlider(box->GetStaticBox(), wxID_ANY, 0, -2, 2, wxDefaultPosition, wxDefaultSize,
                                     wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS);
    AccessibleName::Set(adjustFrameSlider, _("Adjust Frame"));
    box->Add(adjustFrameSlider, wxSizerFlags().Expand().Border(wxALL, FromDIP(5)));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(box, wxSizerFlags().Expand().Border(wxALL, FromDIP(5)));
    adjust->SetSizer(column);
    return adjust;
}

wxWindow* PanelFilmCaptureBase::BuildDebugPage()
{
    auto* debug = new wxPanel(book);
    const int gap = FromDIP(5);
    saveImageButton = new wxButton(debug, wxID_ANY, _("Save Image"));
    // The doubled ampersand shows as one "&"; a single one would mark a mnemonic.
    testLogButton = new wxButton(debug, wxID_ANY, _("Test && Log"));
    auto* info = new wxStaticBoxSizer(wxVERTICAL, debug, _("Info."));
    // The Info rows are parented on the static box, like the buttons in Move Frame.
    info->Add(ValueRow(info->GetStaticBox(), failCountLabel, failCountValue, _("Fail Counter :"), "0"),
              wxSizerFlags().Expand().Border(wxALL, gap));
    info->Add(ValueRow(info->GetStaticBox(), positionFailLabel, positionFailValue, _("Position Fail :"), "0"),
              wxSizerFlags().Expand().Border(wxALL, gap));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(saveImageButton, wxSizerFlags().Expand().Border(wxALL, gap));
    column->Add(testLogButton, wxSizerFlags().Expand().Border(wxALL, gap));
    column->Add(info, wxSizerFlags().Expand().Border(wxALL, gap));
    debug->SetSizer(column);
    return debug;
}

void PanelFilmCaptureBase::BindEvents()
{
    preview->Bind(wxEVT_ERASE_BACKGROUND, [this](wxEraseEvent& e) { OnPreviewEraseBackground(e); });
    preview->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) { OnPreviewLeave(e); });
    preview->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnPreviewLeftDown(e); });
    preview->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnPreviewLeftUp(e); });
    preview->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { OnPreviewMotion(e); });
    preview->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) { OnPreviewPaint(e); });
    preview->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { OnPreviewSize(e); });
    calibrationButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnCalibration(e); });
    upButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnUp(e); });
    downButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnDown(e); });
    autoCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnAuto(e); });
    // Skip lets the event go on to the other handler bound for wxEVT_SCROLL_CHANGED in the loop
    // below. A release therefore reaches both OnBrightnessChanged and OnBrightnessScroll.
    brightnessSlider->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) {
        OnBrightnessChanged(e);
        e.Skip();
    });
    const wxEventTypeTag<wxScrollEvent> scrolls[] = {wxEVT_SCROLL_TOP,       wxEVT_SCROLL_BOTTOM,
                                                     wxEVT_SCROLL_LINEUP,    wxEVT_SCROLL_LINEDOWN,
                                                     wxEVT_SCROLL_PAGEUP,    wxEVT_SCROLL_PAGEDOWN,
                                                     wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
                                                     wxEVT_SCROLL_CHANGED};
    // Every scroll type goes to a single handler per slider, so dragging, arrow keys, page keys
    // and Home/End all look the same to the page.
    for (const auto& type : scrolls) {
        brightnessSlider->Bind(type, [this](wxScrollEvent& e) {
            OnBrightnessScroll(e);
            // Skip keeps the brightness event moving on, so the slider's own processing and any
            // other handler bound for it still see it.
            e.Skip();
        });
        // No Skip here, so OnAdjustFrame is the last of this page's handlers to see the Adjust
        // Frame events.
        adjustFrameSlider->Bind(type, [this](wxScrollEvent& e) { OnAdjustFrame(e); });
    }
    autoContrastCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnAutoContrast(e); });
    captureToggle->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { OnCaptureToggle(e); });
    backButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnBack(e); });
    nextButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnNext(e); });
    saveImageButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnSaveImage(e); });
    testLogButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnTestLog(e); });
    whiteToneRadio->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { OnWhiteTone(e); });
    // wxEVT_CHAR_HOOK reaches the panel before the focused child gets its key events. OnCharHook
    // therefore sees keys pressed while any control on the page has focus.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { OnCharHook(e); });
}
