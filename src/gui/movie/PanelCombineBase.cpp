/*
 * Builds the movie page's controls inside a "Preview" static box, arranges them in nested sizers,
 * and sends each control's events to a protected virtual handler. The preview, slider, transport
 * buttons, times, choice boxes and the combine column all take the static box as their parent,
 * while "Back" and "Finish" belong to the panel and sit in a row under the box. Choice lists are
 * filled from MovieChoices and translated when the page is built. The handlers here do nothing,
 * except that a preview resize is passed on with Skip, so all behaviour comes from a class that
 * overrides them.
 */
#include "gui/movie/PanelCombineBase.h"

#include "gui/common/AccessibleName.h"
#include "gui/movie/MovieChoices.h"
#include "settings/AppPaths.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {
// A button with its label and, left of it, the picture from the images folder, or the
// desktop theme's icon when that file is not there.
wxButton* MediaButton(wxWindow* parent, const wxString& label, const wxString& file, const wxString& themeIcon)
{
    // The button is created first so that it keeps its text label when no picture can be found.
    auto* button = new wxButton(parent, wxID_ANY, label);
    // The picture file is looked up by name inside the images folder from the global paths.
    const wxString path = wxFileName(Global::g_paths.imagesDir, file).GetFullPath();
    wxBitmap bitmap;
    // When the file is missing, or is not a readable PNG, the bitmap stays invalid and the theme
    // icon is tried next.
    if (wxFileName::FileExists(path))
        bitmap = wxBitmap(path, wxBITMAP_TYPE_PNG);
    if (!bitmap.IsOk())
        bitmap = wxArtProvider::GetBitmap(themeIcon, wxART_BUTTON);
    // If neither source gives a bitmap, the button shows only its label.
    if (bitmap.IsOk())
        button->SetBitmap(bitmap, wxLEFT);
    return button;
}
}

PanelCombineBase::PanelCombineBase(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)
{
    // FromDIP scales the size to the screen's density: at 200% scaling, 500x400 becomes 1000x800
    // pixels.
    SetMinSize(FromDIP(wxSize(500, 400)));
    const int gap = FromDIP(5);

    // The box's controls are created with the static box as their parent, which wxStaticBoxSizer
    // expects of the windows it holds.
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Preview"));
    wxWindow* box = group->GetStaticBox();
    // wxFULL_REPAINT_ON_RESIZE makes the whole preview repaint after a resize, not only the newly
    // exposed strip.
    preview = new wxWindow(box, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(320, 240)), wxFULL_REPAINT_ON_RESIZE);
    // With the paint background style the system does not erase the preview, so the paint handler
    // has to fill every pixel itself.
    preview->SetBackgroundStyle(wxBG_STYLE_PAINT);
    preview->DisableFocusFromKeyboard();  // a picture, not a tab stop
    AccessibleName::Set(preview, _("Preview"));
    // The slider starts with the range 0 to 1 and the value 0.
    positionSlider = new wxSlider(box, wxID_ANY, 0, 0, 1);
    AccessibleName::Set(positionSlider, _("Position"));
    playButton = MediaButton(box, _("Play"), "media_play.png", "media-playback-start");
    pauseButton = MediaButton(box, _("Pause"), "media_pause.png", "media-playback-pause");
    stopButton = MediaButton(box, _("Stop"), "media_stop.png", "media-playback-stop");
    // Both times read zero until a handler sets them.
    currentTime = new wxStaticText(box, wxID_ANY, "00:00:00");
    totalTime = new wxStaticText(box, wxID_ANY, "00:00:00");

    // The arrays are sized by MovieChoices' counts, so each list always has exactly one label per
    // choice.
    wxString rates[MovieChoices::kRateCount];
    for (int i = 0; i < MovieChoices::kRateCount; ++i)
        rates[i] = wxGetTranslation(MovieChoices::RateLabel(i));
    // A major dimension of 1 with the default column style puts all entries in one column, one
    // under the other.
    frameRateBox = new wxRadioBox(box, wxID_ANY, _("Frame Rate"), wxDefaultPosition, wxDefaultSize,
                                  MovieChoices::kRateCount, rates, 1);
    wxString sizes[MovieChoices::kSizeCount];
    for (int i = 0; i < MovieChoices::kSizeCount; ++i)
        sizes[i] = wxGetTranslation(MovieChoices::SizeLabel(i));
    outputSizeBox = new wxRadioBox(box, wxID_ANY, _("Output Size"), wxDefaultPosition, wxDefaultSize,
                                   MovieChoices::kSizeCount, sizes, 1);
    combineButton = new wxButton(box, wxID_ANY, _("Combine"));
    auto* formatLabel = new wxStaticText(box, wxID_ANY, _("Format"));
    wxString formats[MovieChoices::kFormatCount];
    for (int i = 0; i < MovieChoices::kFormatCount; ++i)
        formats[i] = wxGetTranslation(MovieChoices::FormatLabel(MovieChoices::FormatOfSelection(i)));
    formatChoice = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, MovieChoices::kFormatCount, formats);
    // The first entry is selected from the start, so the choice never begins empty.
    formatChoice->SetSelection(0);
    AccessibleName::Set(formatChoice, _("Format"));
    auto* splitLabel = new wxStaticText(box, wxID_ANY, _("Split Size"));
    // Only "No split" is translated; the two size entries show as written.
    const wxString splits[] = {"2GB", "1GB", _("No split")};
    // The count 3 has to match the number of entries in splits.
    splitChoice = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, splits);
    splitChoice->SetSelection(0);
    AccessibleName::Set(splitChoice, _("Split Size"));
    wxString conversions[MovieChoices::kConversionCount];
    for (int i = 0; i < MovieChoices::kConversionCount; ++i)
        conversions[i] = wxGetTranslation(MovieChoices::ConversionLabel(i));
    conversionChoice = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, MovieChoices::kConversionCount,
                                    conversions);
    conversionChoice->SetSelection(0);
    // The conversion choice has no visible label, so this accessible name is the only name a
    // screen reader gets.
    AccessibleName::Set(conversionChoice, _("Movie Rate"));
    seeMovieButton = new wxButton(box, wxID_ANY, _("See Your Movie"));
    // These two buttons belong to the panel, not the box, because they sit in the row below it.
    backButton = new wxButton(this, wxID_ANY, _("Back"));
    finishButton = new wxButton(this, wxID_ANY, _("Finish"));

    auto* transport = new wxBoxSizer(wxHORIZONTAL);
    // Each transport button gets a gap on its right.
    for (wxButton* button : {playButton, pauseButton, stopButton})
        transport->Add(button, wxSizerFlags().CenterVertical().Border(wxRIGHT, gap));
    // The rate the movie plays at, beside the preview's own playback at the film's speed; its
    // entries say what they are, so it goes without a label where the row is narrow.
    transport->AddStretchSpacer();
    transport->Add(conversionChoice, wxSizerFlags().CenterVertical());
    // The second spacer grows as much as the first, which keeps the conversion choice midway
    // between the buttons and the times.
    transport->AddStretchSpacer();
    transport->Add(currentTime, wxSizerFlags().CenterVertical());
    // The slash is a child of the box like the two times on either side of it.
    transport->Add(new wxStaticText(box, wxID_ANY, "/"), wxSizerFlags().CenterVertical().Border(wxLEFT | wxRIGHT, gap));
    transport->Add(totalTime, wxSizerFlags().CenterVertical());

    auto* combineColumn = new wxBoxSizer(wxVERTICAL);
    combineColumn->Add(combineButton, wxSizerFlags().Expand());
    // The format and the split size, their choices one under the other.
    auto* movieRows = new wxFlexGridSizer(2, gap, gap);
    // Only the second column grows, so the choices take the extra width and the labels keep their
    // natural width.
    movieRows->AddGrowableCol(1);
    movieRows->Add(formatLabel, wxSizerFlags().CenterVertical());
    movieRows->Add(formatChoice, wxSizerFlags().Expand().CenterVertical());
    movieRows->Add(splitLabel, wxSizerFlags().CenterVertical());
    movieRows->Add(splitChoice, wxSizerFlags().Expand().CenterVertical());
    combineColumn->Add(movieRows, wxSizerFlags().Expand().Border(wxTOP, gap));
    combineColumn->Add(seeMovieButton, wxSizerFlags().Expand().Border(wxTOP, gap));

    auto* choices = new wxBoxSizer(wxHORIZONTAL);
    choices->Add(frameRateBox, wxSizerFlags().Border(wxRIGHT, gap));
    choices->Add(outputSizeBox, wxSizerFlags().Border(wxRIGHT, gap));
    // The spacer pushes the combine column to the right edge of the row.
    choices->AddStretchSpacer();
    // The combine column lines up with the bottom of the two radio boxes beside it.
    choices->Add(combineColumn, wxSizerFlags().Bottom());

    // Proportion 1 gives the preview all the extra height inside the box.
    group->Add(preview, wxSizerFlags(1).Expand().Border(wxALL, gap));
    group->Add(positionSlider, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, gap));
    group->Add(transport, wxSizerFlags().Expand().Border(wxALL, gap));
    group->Add(choices, wxSizerFlags().Expand().Border(wxALL, gap));

    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    lower->Add(backButton, wxSizerFlags());
    lower->AddStretchSpacer();
    lower->Add(finishButton, wxSizerFlags());

    auto* page = new wxBoxSizer(wxVERTICAL);
    // The box takes all the page's extra height; the Back/Finish row keeps its natural height.
    page->Add(group, wxSizerFlags(1).Expand().Border(wxALL, gap));
    page->Add(lower, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizer(page);

    // Each binding goes through a lambda that calls the virtual handler, so a subclass's override
    // receives the event.
    preview->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) { OnPaintPreview(e); });
    preview->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { OnPreviewSize(e); });
    // Both the final position and dragging the thumb reach the same handler, so the preview can
    // follow the thumb while it moves.
    positionSlider->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) { OnSliderScroll(e); });
    positionSlider->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) { OnSliderScroll(e); });
    playButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnPlay(e); });
    pauseButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnPause(e); });
    stopButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnStop(e); });
    frameRateBox->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { OnFrameRateChosen(e); });
    formatChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnFormatChosen(e); });
    // The conversion choice shares OnFrameRateChosen with the frame-rate box.
    conversionChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnFrameRateChosen(e); });
    combineButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnCombine(e); });
    seeMovieButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnSeeYourMovie(e); });
    backButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnBack(e); });
    finishButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnFinish(e); });
}
