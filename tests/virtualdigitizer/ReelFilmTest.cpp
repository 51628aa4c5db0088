// The digitizer films a reel: the scenario chooses the content and its faults, the
// picture areas of the film show the reel's frames with the hole left where it is,
// and the reel's truth is written for every film frame.
#include "DigitizerModel.h"
#include "FilmGeometry.h"
#include "FilmRenderer.h"
#include "Scenario.h"
#include "TempDir.h"
#include "TruthFile.h"
#include "VirtualReel.h"
#include "YuvPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(ReelFilmTest, ScenarioChoosesTheReel)
{
    struct Case {
        const char* text;
        const char* content;
        double weave, dust;
        bool scratch;
    };
    // Each case pairs scenario text with the reel settings it must yield.
    const Case cases[] = {
        {"", "stripes", 0, 0, false},
        {"[film]\ncontent=scenes\nseed=4\n[defects]\nweave=3\ndust=5\nscratch=1\n", "scenes", 3, 5, true},
        {"[defects]\nweave=-2\ndust=x\n", "stripes", 0, 0, false},         // bad values keep defaults
        {"[faults]\nweave=3\n[film]\ncontent=scenes\n", "scenes", 0, 0, false},  // only [defects] holds faults
    };
    for (const Case& c : cases) {
        const Scenario s = Scenario::Parse(c.text);
        EXPECT_EQ(s.reel.content, c.content) << c.text;
        EXPECT_EQ(s.reel.weave, c.weave) << c.text;
        EXPECT_EQ(s.reel.dust, c.dust) << c.text;
        EXPECT_EQ(s.reel.scratch, c.scratch) << c.text;
    }
    EXPECT_EQ(Scenario::Parse("[film]\nseed=4\n").reel.seed, 4u);
}

TEST(ReelFilmTest, RelativePathsAreTakenFromTheScenarioFolder)
{
    TempDir dir;
    const std::string path = dir.File("reel.ini");
    // The relative content and truth paths are joined to the folder holding reel.ini.
    std::ofstream(path) << "[film]\ncontent=pictures\n[truth]\nfile=truth.txt\n";
    Scenario s;
    ASSERT_TRUE(Scenario::Load(path, &s));
    EXPECT_EQ(s.reel.content, dir.File("pictures"));
    EXPECT_EQ(s.reel.truthFile, dir.File("truth.txt"));
    // ofstream truncates the file, so the second Load sees only this absolute path, which is kept
    // as written.
    std::ofstream(path) << "[film]\ncontent=/elsewhere/film.mp4\n";
    ASSERT_TRUE(Scenario::Load(path, &s));
    EXPECT_EQ(s.reel.content, "/elsewhere/film.mp4");
}

// Pearson correlation of two equally long sample lists.
double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    // Means first, then the covariance divided by the root of the two spreads multiplied. Only a's
    // length bounds the loops, so b must be at least as long. A constant or empty list makes the
    // divisor zero and the result not a number, which fails any EXPECT comparison.
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

std::vector<double> ReelLuma(VirtualReel& reel, int frame, const std::vector<std::pair<int, int>>& points)
{
    RgbImage picture;
    // The reel frame is rendered with its faults. Each point picks the row by along and the pixel
    // by across, and luma uses BT.601 weights.
    reel.Render(frame, VirtualReel::Look::Faulted, &picture);
    std::vector<double> luma;
    for (auto [across, along] : points) {
        const uint8_t* p = picture.Row(along) + 3 * across;
        luma.push_back(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
    return luma;
}

TEST(ReelFilmTest, ThePictureAreasShowTheReelsFrames)
{
    ReelSettings settings;
    ASSERT_TRUE(settings.Apply("content", "scenes"));
    ASSERT_TRUE(settings.Apply("weave", "2"));
    ASSERT_TRUE(settings.Apply("dust", "4"));
    const FilmGeometry g = FilmGeometry::For(6, 5400);
    std::string problem;
    // The reel is created at the picture size of kind 6 at 5400 dpi, so its pixels line up one for
    // one with the filmed picture area.
    auto reel = VirtualReel::Create(settings, g.pictureWidth, g.pictureLength, &problem);
    ASSERT_TRUE(reel) << problem;

    FilmRenderer renderer;
    renderer.UseReel(settings);
    FilmRenderer::Job job;
    job.reelFrames = 20;
    for (int frame : {3, 4}) {
        // Frame `frame` stands centred in the gate.
        job.position = int64_t(frame) * g.pitch;
        YuvPlanes planes;
        renderer.Render(job, &planes);
        std::vector<std::pair<int, int>> points;
        std::vector<double> filmed;
        // Samples every 7th pixel both ways, keeping 20 pixels in from every side of the picture
        // area.
        for (int across = 20; across < g.pictureWidth - 20; across += 7)
            for (int along = 20; along < g.pictureLength - 20; along += 7) {
                // Along the film maps to picture columns centred on kCentre; across the film maps
                // to rows counted up from the bottom of the full picture, offset by pictureLeft.
                const int x = along + FilmGeometry::kCentre - g.pictureLength / 2 + 1;
                const int row = FilmGeometry::kFullHeight - 1 - (across + g.pictureLeft);
                points.emplace_back(across, along);
                filmed.push_back(planes.Y(row)[x]);
            }
        // The light falls off towards the corners, so the levels differ; the picture is the same.
        const double own = Correlation(filmed, ReelLuma(*reel, frame, points));
        EXPECT_GT(own, 0.99) << "frame " << frame;
        // Scenes last 40 to 140 frames: 150 frames on is another scene.
        EXPECT_LT(Correlation(filmed, ReelLuma(*reel, frame + 150, points)), 0.8) << "frame " << frame;
    }
}

TEST(ReelFilmTest, TheDigitizerWritesTheTruthOfEveryFilmFrame)
{
    TempDir dir;
    Scenario scenario = Scenario::Parse("[film]\nframes=30\ncontent=scenes\n[defects]\ndust=3\nweave=1\n");
    scenario.reel.truthFile = dir.File("truth.txt");
    { DigitizerModel model(scenario); }
    ReelTruth truth;
    std::string problem;
    ASSERT_TRUE(TruthFile::Load(dir.File("truth.txt"), &truth, &problem)) << problem;
    const FilmGeometry g = FilmGeometry::For(6, 5400);
    EXPECT_EQ(truth.width, g.pictureWidth);
    EXPECT_EQ(truth.height, g.pictureLength);
    // One truth entry per film frame, numbered from 0, at kind 6's picture size at 5400 dpi.
    ASSERT_EQ(truth.frames.size(), 30u);
    EXPECT_EQ(truth.frames[29].frame, 29);

    // Stripes have no truth to tell.
    Scenario stripes = Scenario::Parse("[film]\nframes=30\n");
    stripes.reel.truthFile = dir.File("stripes.txt");
    { DigitizerModel model(stripes); }
    // Under the default stripes content, the model given a truth path creates no file at all.
    EXPECT_FALSE(FileExists(dir.File("stripes.txt")));
}

}  // namespace
