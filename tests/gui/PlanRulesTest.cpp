// The plan page's rules without the page: which names a plan may have, when "Start Your
// Plan" may be pressed, and where new plans go by default.
#include "TempDir.h"
#include "gui/plan/ExistingPlanChoice.h"
#include "gui/plan/ExportFolder.h"
#include "gui/plan/PlanNameFilter.h"
#include "gui/plan/StartButtonRule.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A new plan under the name of one that exists is asked about; only "start anew" writes a
// fresh plan file over the old one.
TEST(ExistingPlanChoiceTest, OnlyAFolderWithAPlanFileAsksAndOnlyStartAnewResetsIt)
{
    // A temporary directory; Write creates the parent folders that the given path needs.
    TempDir dir;
    dir.Write("Holiday/plan.ini", "PlanName=Holiday\nFrameRate=1\nFrameCounter=12\nDirCounter=1\n");
    // A folder holding only a frame subfolder, without plan.ini, must not trigger the question.
    std::filesystem::create_directories(dir.File("Frames only/ImageData000"));
    EXPECT_TRUE(ExistingPlanChoice::MustAsk(dir.File("Holiday")));
    EXPECT_FALSE(ExistingPlanChoice::MustAsk(dir.File("Frames only")));
    // A folder that does not exist is a new plan and is never asked about.
    EXPECT_FALSE(ExistingPlanChoice::MustAsk(dir.File("New")));

    using Answer = ExistingPlanChoice::Answer;
    using Step = ExistingPlanChoice::Step;
    // Each of the three answers maps to exactly one step; only StartAnew leads to creating the
    // plan.
    const std::pair<Answer, Step> cases[] = {
        {Answer::Continue, Step::ContinuePlan},
        {Answer::StartAnew, Step::CreatePlan},
        {Answer::Cancel, Step::Stay},
    };
    for (const auto& [answer, step] : cases)
        EXPECT_EQ(step, ExistingPlanChoice::After(answer)) << static_cast<int>(answer);
}

TEST(PlanNameFilterTest, TheEightCharactersNeverPassAndEverythingElseDoes)
{
    EXPECT_EQ(8u, PlanNameFilter::kExcluded.length());
    EXPECT_EQ("Holiday1975", PlanNameFilter::WithoutExcluded("Ho\\li/da:y*1?9\"7<5>"));
    // Non-ASCII letters and the punctuation | . - _ ' ( ) all pass unchanged.
    const wxString others = wxString::FromUTF8("Grüße 夏休み |.-_'(1)");
    EXPECT_EQ(others, PlanNameFilter::WithoutExcluded(others));
}

TEST(PlanNameFilterTest, UsableNames)
{
    EXPECT_TRUE(PlanNameFilter::IsUsable("Holiday"));
    EXPECT_TRUE(PlanNameFilter::IsUsable(wxString::FromUTF8("Ürlaub 夏")));
    // Leading dots are fine; only a name that is nothing but "." or ".." is refused, as is an
    // empty one or one that contains a slash.
    EXPECT_TRUE(PlanNameFilter::IsUsable("..Trip"));
    EXPECT_FALSE(PlanNameFilter::IsUsable(""));
    EXPECT_FALSE(PlanNameFilter::IsUsable("."));
    EXPECT_FALSE(PlanNameFilter::IsUsable(".."));
    EXPECT_FALSE(PlanNameFilter::IsUsable("a/b"));
    EXPECT_TRUE(PlanNameFilter::IsUsable(wxString(wxUniChar('a'), 255))) << "refused later, with a message";
}

TEST(PlanNameFilterTest, NamesLongerThanFrameFilesAllowAreRefused)
{
    // The limit counts bytes, not characters: a name of exactly kMaxNameBytes ASCII letters fits,
    // and one letter more does not.
    const wxString longest(wxUniChar('a'), PlanNameFilter::kMaxNameBytes);
    EXPECT_TRUE(PlanNameFilter::FitsFileNames(longest));
    EXPECT_FALSE(PlanNameFilter::FitsFileNames(longest + "a"));
    EXPECT_FALSE(PlanNameFilter::FitsFileNames(wxString(wxUniChar('a'), 255)));
    // Umlauts take two bytes each.
    EXPECT_FALSE(PlanNameFilter::FitsFileNames(wxString(wxUniChar(0xFC), PlanNameFilter::kMaxNameBytes / 2 + 1)));
}

// In create mode a usable name and an existing folder are needed and the file field is ignored; in
// continue mode only an existing regular file counts, whatever the name and folder say.
TEST(StartButtonRuleTest, CreateAndContinueModes)
{
    TempDir dir;
    dir.Write("Films/Holiday/plan.ini", "PlanName=Holiday\n");
    const wxString films = dir.File("Films");
    const wxString planFile = dir.File("Films/Holiday/plan.ini");

    struct Case {
        bool create;
        wxString name, folder, file;
        bool allowed;
    };
    const Case cases[] = {
        {true, "Trip", films, "", true},
        {true, "", films, "", false},
        {true, "Trip", dir.File("missing"), "", false},
        {true, "Trip", "", "", false},
        {true, "..", films, "", false},
        {true, "Trip", films, planFile, true},  // the plan file does not count in create mode
        {false, "", "", planFile, true},
        {false, "Trip", films, dir.File("Films/Holiday/none.ini"), false},
        {false, "", "", "", false},
        {false, "", "", dir.File("Films"), false},  // a folder is no plan file
    };
    for (const Case& c : cases) {
        // Field order is create flag, name, folder, file.
        StartButtonRule::Fields fields{c.create, c.name, c.folder, c.file};
        EXPECT_EQ(c.allowed, StartButtonRule::Allows(fields)) << c.create << " '" << c.name << "' '" << c.folder
                                                               << "' '" << c.file << "'";
    }

    // A folder removed after it was chosen disables the button again.
    StartButtonRule::Fields chosen{true, "Trip", films, ""};
    ASSERT_TRUE(StartButtonRule::Allows(chosen));
    // Allows looks at the file system on every call, so removing the folder changes its answer for
    // the same fields.
    std::filesystem::remove_all(dir.Path() / "Films");
    EXPECT_FALSE(StartButtonRule::Allows(chosen));
}

TEST(ExportFolderTest, VideosFolderWithTheTitleElseHomeAndMadeWhenMissing)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "home" / "Videos");
    const wxString home = dir.File("home");

    const wxString inVideos = ExportFolder::Choose(dir.File("home/Videos"), home, "Lumivue KX");
    EXPECT_EQ(wxString(dir.File("home/Videos/Lumivue KX")), inVideos);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "home" / "Videos" / "Lumivue KX"));

    // A trailing separator on the home path must not give a doubled separator in the result.
    const wxString noVideos = ExportFolder::Choose(dir.File("home/Filme"), home + "/", "Lumivue KX+");
    EXPECT_EQ(wxString(dir.File("home/Lumivue KX+")), noVideos) << "no trailing separator, home as fallback";
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "home" / "Lumivue KX+"));
    // An empty videos path falls back to home as well.
    EXPECT_EQ(wxString(dir.File("home/Lumivue KX")), ExportFolder::Choose("", home, "Lumivue KX"));
}

}  // namespace
