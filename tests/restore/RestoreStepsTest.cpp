/*
 * Checks RestoreSteps::Parse: words match regardless of case and outer spaces, repeats collapse,
 * British spellings count, and Text gives the steps back in one fixed order.
 */
#include "restore/RestoreSteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RestoreStepsTest, ParsesTheWordsOfThePlanAndTheCommandLine)
{
    struct Case {
        std::string text;
        bool ok;
        std::string steps;  // as Text gives them back
    };
    const std::vector<Case> cases = {
        {"", true, ""},
        {"none", true, ""},
        {"all", true, "stabilize,deflicker,color,dust"},
        {" ALL ", true, "stabilize,deflicker,color,dust"},
        {"dust,stabilize", true, "stabilize,dust"},
        {"color, deflicker,color", true, "deflicker,color"},
        {"colour,stabilise", true, "stabilize,color"},
        {"dust,sharpen", false, "deflicker"},
        {"all,dust", false, "deflicker"},
        {"stabilize,,dust", false, "deflicker"},
    };
    for (const Case& c : cases) {
        RestoreSteps steps;
        // Starting from deflicker alone shows that a failed parse leaves the steps untouched while
        // a good one replaces them all.
        steps.deflicker = true;
        std::string problem;
        EXPECT_EQ(RestoreSteps::Parse(c.text, steps, &problem), c.ok) << c.text;
        EXPECT_EQ(steps.Text(), c.steps) << c.text;
        EXPECT_EQ(problem.empty(), c.ok) << c.text;
    }
}

}  // namespace
