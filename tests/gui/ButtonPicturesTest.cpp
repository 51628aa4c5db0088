// The pictures the pages put on their buttons are shipped with the program and read on a
// light and on a dark theme alike.
#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cstdlib>

namespace {

// Share of the picture's pixels that stand out from the background once blended over it.
double VisibleShare(const wxImage& image, const wxColour& background)
{
    int visible = 0;
    const int pixels = image.GetWidth() * image.GetHeight();
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const double a = image.HasAlpha() ? image.GetAlpha(x, y) / 255.0 : 1.0;
            const int channels[3][2] = {{image.GetRed(x, y), background.Red()},
                                        {image.GetGreen(x, y), background.Green()},
                                        {image.GetBlue(x, y), background.Blue()}};
            int difference = 0;
            for (const auto& [own, behind] : channels)
                difference += std::abs(static_cast<int>(a * own + (1 - a) * behind) - behind);
            if (difference > 120)
                ++visible;
        }
    }
    return static_cast<double>(visible) / pixels;
}

TEST(ButtonPicturesTest, EveryButtonPictureIsShippedAndReadsOnLightAndDarkThemes)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const char* const pictures[] = {"up.png",         "down.png",        "media_play.png", "media_pause.png",
                                    "media_stop.png", "help.png",        "exit.png"};
    for (const char* name : pictures) {
        SCOPED_TRACE(name);
        const wxString path = wxFileName(KADRIX_BUILD_DIR "/images", name).GetFullPath();
        ASSERT_TRUE(wxFileName::FileExists(path)) << "not shipped beside the program";
        wxImage image;
        ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
        EXPECT_EQ(wxSize(20, 20), image.GetSize());
        EXPECT_GT(VisibleShare(image, wxColour(255, 255, 255)), 0.4) << "light theme";
        EXPECT_GT(VisibleShare(image, wxColour(45, 45, 45)), 0.4) << "dark theme";
    }
}

}  // namespace
