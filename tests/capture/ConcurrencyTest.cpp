// The plan state and the adjustments are shared between the capture worker, the
// streaming thread and the GUI thread; these run them together (meant for the thread
// sanitizer as much as for the counts).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <wx/image.h>

#include "settings/AppPaths.h"
#include "plan/CurrentPlan.h"
#include "capture/FixedSearchScanner.h"
#include "capture/ImageAdjustments.h"
#include "capture/ROISearchDelegate.h"
#include "settings/Settings.h"
#include "TempDir.h"

// A worker saves 200 frames while this thread keeps reading the counter and the name; the counter
// must never go backwards, and a fresh plan loaded from the file must see all 200.
TEST(ConcurrencyTest, WorkerAdvancesThePlanWhileTheWindowReadsIt)
{
    TempDir dir;
    Global::g_paths = AppPaths();
    CurrentPlan plan;
    plan.SetPlanName("Reel");
    // The plan file path is set before the worker starts, since the reread below loads what the
    // saves left there.
    Global::g_paths.planFile = dir.File("plan.ini");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            plan.FrameSaved();
        done = true;
    });
    int lastSeen = 0;
    bool monotonic = true;
    while (!done) {
        const int now = plan.FrameCounter();
        monotonic = monotonic && now >= lastSeen;
        lastSeen = now;
        plan.PlanName();
    }
    worker.join();
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(plan.FrameCounter(), 200);
    CurrentPlan reread;
    ASSERT_TRUE(reread.LoadPlanFile(dir.File("plan.ini")));
    EXPECT_EQ(reread.FrameCounter(), 200);
    Global::g_paths = AppPaths();
}

TEST(ConcurrencyTest, AdjustmentsFromTwoThreadsShareOneCache)
{
    TempDir dir;
    Global::g_settings = Settings();
    Global::g_paths.uniformPath = dir.File("uniform");
    ImageAdjustments adjustments;
    wxImage calibration(40, 30);
    calibration.SetRGB(wxRect(0, 0, 40, 30), 150, 150, 150);
    // The calibration picture is saved as TIFF, so that handler is registered if the suite hasn't
    // already.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF))
        wxImage::AddHandler(new wxTIFFHandler);
    ASSERT_TRUE(calibration.SaveFile(adjustments.CalibrationPicturePath(), wxBITMAP_TYPE_TIFF));
    const auto run = [&](int w, int h) {
        for (int i = 0; i < 20; ++i) {
            wxImage image(w, h);
            adjustments.Apply(image, ImageAdjustments::kBoth, i % 2);
        }
    };
    std::thread preview(run, 48, 64);
    std::thread still(run, 30, 40);
    // Changing the gains while both threads apply adjustments overlaps a write with the reads.
    adjustments.SetGains(1.0f, 1.0f, 1.0f);
    preview.join();
    still.join();
    // Two image sizes, 48 × 64 and 30 × 40, end as two cache entries however the threads
    // interleaved.
    EXPECT_EQ(adjustments.CacheSize(), 2u);
    Global::g_paths = AppPaths();
}

TEST(ConcurrencyTest, TheSearchGeometryIsReadWhileTheWorkerSearches)
{
    Global::g_settings = Settings();
    FixedSearchScanner scanner(6, 5400, 1000);
    ROISearchDelegate search;
    search.SetScanner(&scanner);
    wxImage still(1944, 2176);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        wxRect a, b;
        for (int i = 0; i < 20; ++i)
            search.SearchROIs(still, a, b, i == 0);
        done = true;
    });
    // The preview's reads: nothing or the resolution the search was given, never a torn value.
    int reads = 0;
    while (!done) {
        const int dpi = search.GetSearchDpi();
        const SearchRect band = search.GetSearchBand();
        // The resolution is read as unset, 0, or the scanner's 5400, and the band is never
        // reversed.
        EXPECT_TRUE(dpi == 0 || dpi == 5400) << dpi;
        EXPECT_LE(band.left, band.right);
        ++reads;
    }
    worker.join();
    EXPECT_EQ(5400, search.GetSearchDpi());
    // At least one read must have overlapped the worker, or the loop checked nothing.
    EXPECT_GT(reads, 0);
}
