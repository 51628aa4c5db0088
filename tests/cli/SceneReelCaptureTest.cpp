// A capture of the scene reel through kadrix-cli: the saved frames are the reel's
// pictures, upright and whole, after the capture's own crop and level work.
#include "CliProcess.h"
#include "PictureFiles.h"
#include "Scenario.h"
#include "TempDir.h"
#include "TruthFile.h"
#include "VirtualReel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kReelFrames = 8;
constexpr int kSaved = 4;

std::vector<double> Luma(const RgbImage& image)
{
    std::vector<double> luma(size_t(image.width) * size_t(image.height));
    for (size_t i = 0; i < luma.size(); ++i) {
        const uint8_t* p = &image.pixels[3 * i];
        luma[i] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
    return luma;
}

// Correlation of a central window of the reel's picture with the saved frame at
// (ox, oy): gain and offset of the capture's own level work do not count.
double Match(const std::vector<double>& saved, int savedWidth, const std::vector<double>& reel, int reelWidth,
             int reelHeight, int ox, int oy)
{
    const int x0 = reelWidth / 4, x1 = reelWidth * 3 / 4, y0 = reelHeight / 4, y1 = reelHeight * 3 / 4;
    double sa = 0, sb = 0, aa = 0, bb = 0, ab = 0, n = 0;
    for (int y = y0; y < y1; y += 4)
        for (int x = x0; x < x1; x += 4) {
            const double a = reel[size_t(y) * size_t(reelWidth) + size_t(x)];
            const double b = saved[size_t(y + oy) * size_t(savedWidth) + size_t(x + ox)];
            sa += a;
            sb += b;
            aa += a * a;
            bb += b * b;
            ab += a * b;
            ++n;
        }
    const double cov = ab - sa * sb / n, va = aa - sa * sa / n, vb = bb - sb * sb / n;
    return cov / std::sqrt(va * vb);
}

TEST(SceneReelCaptureTest, SavedFramesAreTheReelsPictures)
{
    TempDir work, config;
    const std::string scenarioPath = work.File("scenario.ini");
    std::ofstream(scenarioPath) << "[film]\nframes=" << kReelFrames
                                << "\ncontent=scenes\nseed=2\n[defects]\nweave=3\n[timing]\nrate=fast\n"
                                   "[truth]\nfile=truth.txt\n";
    CliProcess cli({"capture", "--plan", work.File("films/reel"), "--frames", std::to_string(kSaved),
                    "--virtual-digitizer=" + scenarioPath},
                   config.Path().string());
    ASSERT_TRUE(cli.Started());
    ASSERT_EQ(cli.Finish(std::chrono::seconds(300)), 0);

    ReelTruth truth;
    std::string problem;
    ASSERT_TRUE(TruthFile::Load(work.File("truth.txt"), &truth, &problem)) << problem;
    ASSERT_EQ(truth.frames.size(), size_t(kReelFrames));
    Scenario scenario;
    ASSERT_TRUE(Scenario::Load(scenarioPath, &scenario));
    auto reel = VirtualReel::Create(scenario.reel, truth.width, truth.height, &problem);
    ASSERT_TRUE(reel) << problem;
    std::vector<std::vector<double>> pictures;
    for (int f = 0; f < kReelFrames; ++f) {
        RgbImage picture;
        reel->Render(f, VirtualReel::Look::CleanWoven, &picture);
        pictures.push_back(Luma(picture));
    }

    std::vector<std::vector<double>> saved;
    int savedWidth = 0, cx = 0, cy = 0;
    for (int n = 0; n < kSaved; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "films/reel/ImageData000/reel%08d.jpg", n);
        RgbImage frame;
        ASSERT_TRUE(PictureFiles::Read(work.File(name), &frame)) << name;
        // The capture's crop holds the picture with a little of the frame line around it.
        ASSERT_GE(frame.width, truth.width);
        ASSERT_GE(frame.height, truth.height);
        savedWidth = frame.width;
        cx = (frame.width - truth.width) / 2;
        cy = (frame.height - truth.height) / 2;
        saved.push_back(Luma(frame));
    }
    // The crop follows the capture's own frame search, a few pixels either way; each
    // saved frame is one of the reel's frames, not a picture of another scene.
    int other = 0;
    while (reel->Truth(other).scene == 0)
        ++other;
    RgbImage otherPicture;
    reel->Render(other, VirtualReel::Look::CleanWoven, &otherPicture);
    const std::vector<double> otherScene = Luma(otherPicture);
    for (int n = 0; n < kSaved; ++n) {
        double own = -2, foreign = -2;
        for (int oy = cy - 16; oy <= cy + 16; ++oy)
            for (int ox = cx - 16; ox <= cx + 16; ++ox) {
                for (const std::vector<double>& picture : pictures)
                    own = std::max(own, Match(saved[size_t(n)], savedWidth, picture, truth.width, truth.height, ox, oy));
                foreign = std::max(foreign,
                                   Match(saved[size_t(n)], savedWidth, otherScene, truth.width, truth.height, ox, oy));
            }
        EXPECT_GT(own, 0.95) << "saved frame " << n;
        EXPECT_LT(foreign, 0.8) << "saved frame " << n;
    }
}

}  // namespace
