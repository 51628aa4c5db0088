// Run by hand, on one core and a display: xvfb-run taskset -c 0 build/bench/preview_paint_bench
// One preview picture at the digitizer's shown size (1944 x 2176) through the page's paint
// path: the copy under the preview lock, the fit, the drawing into a 700 x 500 memory bitmap;
// in the default frame view and in the strip view with the crop rectangles; and with a
// pending search, which runs once every five pictures as the locating step does.
// Items per second are preview pictures per second.
#include "capture/DisplayRecord.h"
#include "capture/FixedSearchScanner.h"
#include "capture/ROISearchDelegate.h"
#include "gui/capture/CropOverlay.h"
#include "gui/capture/FrameLocator.h"
#include "gui/capture/PreviewCanvas.h"
#include "gui/capture/PreviewGeometry.h"
#include "settings/Settings.h"
#include "SyntheticFilm.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstring>
#include <memory>

namespace {
constexpr int kShownW = 1944;
constexpr int kShownH = 2176;
const wxSize kControl(700, 500);

std::shared_ptr<const wxImage> PreviewPicture()
{
    SyntheticFilm film(kShownW, kShownH);
    film.Hole(kShownH / 2);
    film.Picture(392, 662, 1552, 1514);
    auto image = std::make_shared<wxImage>(kShownW, kShownH, false);
    std::memcpy(image->GetData(), film.Pixels().data(), film.Pixels().size());
    return image;
}

void PaintPath(benchmark::State& state, int view, bool searching)
{
    Global::g_settings = Settings();
    DisplayRecord record;
    const auto picture = PreviewPicture();
    record.PublishPreview(picture, picture, FrameInfo(), picture->GetSize());
    FixedSearchScanner scanner(6, 5400, 1000);
    ROISearchDelegate search;
    search.SetScanner(&scanner);
    CropOverlay overlay;
    overlay.SetItemRect(0, wxRect(400, 110, 1182, 868));
    overlay.SetItemRect(1, wxRect(400, 1198, 1182, 868));
    overlay.SetEditing(view == 0);
    PreviewCanvas::Options options;
    options.view = view;
    wxBitmap bitmap(kControl);
    int pictures = 0;
    for (auto _ : state) {
        const DisplayRecord::Snapshot shot = record.Take();
        const wxImage& raw = *shot.raw;
        overlay.SetView(wxRect(raw.GetSize()), PreviewGeometry::Fit(raw.GetSize(), kControl));
        if (searching && ++pictures % FrameLocator::kSettlePictures == 0) {
            wxRect a, b;
            benchmark::DoNotOptimize(search.SearchROIs(raw, a, b, true));
        }
        wxMemoryDC dc(bitmap);
        PreviewCanvas::Draw(dc, *shot.processed, overlay, options);
    }
    state.SetItemsProcessed(state.iterations());
}

void FrameView(benchmark::State& state)
{
    PaintPath(state, 1, false);
}
void StripView(benchmark::State& state)
{
    PaintPath(state, 0, false);
}
void FrameViewSearching(benchmark::State& state)
{
    PaintPath(state, 1, true);
}
BENCHMARK(FrameView)->Unit(benchmark::kMillisecond);
BENCHMARK(StripView)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameViewSearching)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxInitAllImageHandlers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
