// What counts as a stored calibration, how the pictures and the timing log are written,
// and when the page's 100 ms check forces a calibration.
#include "gui/calibration/CalibrationCheck.h"
#include "gui/calibration/CalibrationTimeLog.h"
#include "gui/calibration/StoredCalibration.h"
#include "settings/AppPaths.h"

#include "ParamName.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <filesystem>

namespace {
// Serial the stored file names are built from; the time log test expects its file to be named
// CalibTime_ followed by this serial and .txt.
const char* const kSerial = "KX2861000001";

// A solid picture of one colour (red 200, green 190, blue 150), so a round trip can be checked by
// reading red 200 back.
wxImage Light(int width = 64, int height = 48)
{
    wxImage picture(width, height);
    picture.SetRGB(wxRect(0, 0, width, height), 200, 190, 150);
    return picture;
}

// Points the uniform, table and time log paths into a fresh temporary folder, so each test starts
// with none of the files present.
class StoredCalibrationTest : public ::testing::Test {
protected:
    StoredCalibrationTest()
    {
        paths.uniformPath = folder.File("uniform");
        paths.lscTablePath = folder.File("LSCTable");
        paths.calibTimePath = folder.File("CalibTime");
    }
    StoredCalibration Stored(const wxString& serial = kSerial) const { return StoredCalibration(paths, serial); }

    TempDir folder;
    AppPaths paths;
};

// What Put leaves at a path: no file, a picture saved by SaveTiff, a zero-byte file, or a few
// bytes that do not make a readable picture.
enum class File { Missing, Picture, Empty, Damaged };

// One row: what sits at the uniform, fallback uniform and table paths, then the expected
// Complete(false) and Complete(true) answers.
struct StoreCase {
    const char* name;
    File uniform;
    File fallback;
    File table;
    bool completeOther;
    bool completeLarger;
};

void PrintTo(const StoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredCalibrationCases : public StoredCalibrationTest, public ::testing::WithParamInterface<StoreCase> {
protected:
    // Empty and damaged files are written by file name alone into the temporary folder, so this
    // works only for paths lying directly in it; a failed ASSERT returns from Put, not from the
    // test.
    void Put(const wxString& path, File kind)
    {
        if (kind == File::Picture)
            ASSERT_TRUE(StoredCalibration::SaveTiff(Light(), path));
        else if (kind != File::Missing)
            folder.Write(std::filesystem::path(path.ToStdString()).filename().string(),
                         kind == File::Empty ? std::string() : std::string("II*\0garbage", 11));
    }
};

// In every row Complete(false) holds when a readable picture sits at the uniform or fallback path,
// and Complete(true) also needs a readable table; uniform only gives true, then false.
TEST_P(StoredCalibrationCases, CompleteOnEachModel)
{
    const StoreCase& c = GetParam();
    const StoredCalibration stored = Stored();
    Put(stored.UniformPath(), c.uniform);
    Put(stored.FallbackUniformPath(), c.fallback);
    Put(stored.LscTablePath(), c.table);
    EXPECT_EQ(c.completeOther, stored.Complete(false));
    EXPECT_EQ(c.completeLarger, stored.Complete(true));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoredCalibrationCases,
    ::testing::Values(StoreCase{"nothing", File::Missing, File::Missing, File::Missing, false, false},
                      StoreCase{"both pictures", File::Picture, File::Missing, File::Picture, true, true},
                      StoreCase{"uniform only", File::Picture, File::Missing, File::Missing, true, false},
                      StoreCase{"fallback uniform", File::Missing, File::Picture, File::Picture, true, true},
                      StoreCase{"empty uniform", File::Empty, File::Missing, File::Picture, false, false},
                      StoreCase{"damaged uniform, good fallback", File::Damaged, File::Picture, File::Picture, true,
                                true},
                      StoreCase{"damaged table", File::Picture, File::Missing, File::Damaged, true, false},
                      StoreCase{"table only", File::Missing, File::Missing, File::Picture, false, false}),
    ParamName());

// A serial of missing/folder yields a uniform name that cannot be written, so SaveUniform writes
// the fallback name and returns it.
TEST_F(StoredCalibrationTest, UniformFallsBackToTheFixedNameThenFails)
{
    // A serial number that names no writable file.
    const StoredCalibration odd = Stored("missing/folder");
    EXPECT_EQ(odd.FallbackUniformPath(), odd.SaveUniform(Light()));
    EXPECT_TRUE(odd.UniformPresent());

    // With the uniform path in a folder that does not exist, neither name can be written:
    // SaveUniform returns an empty string and nothing is present.
    AppPaths nowhere = paths;
    nowhere.uniformPath = folder.File("gone/uniform");
    const StoredCalibration none(nowhere, kSerial);
    EXPECT_TRUE(none.SaveUniform(Light()).empty());
    EXPECT_FALSE(none.UniformPresent());

    const StoredCalibration stored = Stored();
    // A full-size picture round-trips through TIFF at the serial's own name with its size and
    // colour, and no .tmp file is left beside it.
    EXPECT_EQ(stored.UniformPath(), stored.SaveUniform(Light(2176, 1944)));
    wxImage back(stored.UniformPath(), wxBITMAP_TYPE_TIFF);
    ASSERT_TRUE(back.IsOk());
    EXPECT_EQ(wxSize(2176, 1944), back.GetSize());
    EXPECT_EQ(200, back.GetRed(10, 10));
    EXPECT_FALSE(FileExists(stored.UniformPath().ToStdString() + ".tmp"));
}

TEST_F(StoredCalibrationTest, TimeLogStartsAnewAtStepZero)
{
    const CalibrationTimeLog log(Stored().TimeLogPath());
    ASSERT_TRUE(log.Write("step0", 5));
    ASSERT_TRUE(log.Write("step1", 1234));
    ASSERT_TRUE(log.Write(CalibrationTimeLog::kTotalLabel, 2000));
    // Each line is the label, a fixed two-byte separator, a space and the value.
    const std::string once = "step0\xA1\x47 5\nstep1\xA1\x47 1234\ntotal time\xA1\x47 2000\n";
    EXPECT_EQ(once, ReadWholeFile(folder.File("CalibTime_KX2861000001.txt")));
    // Writing step0 again starts the file over instead of appending, and a log in a missing folder
    // fails its Write.
    ASSERT_TRUE(log.Write("step0", 7));
    EXPECT_EQ("step0\xA1\x47 7\n", ReadWholeFile(folder.File("CalibTime_KX2861000001.txt")));
    EXPECT_FALSE(CalibrationTimeLog(folder.File("gone/CalibTime_x.txt")).Write("step0", 1));
}

// The page's check with a scripted host.
class FakeHost : public CalibrationCheck::Host {
public:
    explicit FakeHost(CalibrationCheck& check) : check(check) {}
    bool ForcingOff() override { return forcingOff; }
    bool StoredCalibrationFound() override
    {
        ++lookups;
        return found;
    }
    bool CanCalibrate() override { return canCalibrate; }
    // Records the call, asks Ensure again while the outer check is still running, and marks
    // success only when succeeds is set.
    void Calibrate() override
    {
        ++calibrations;
        nestedAnswer = check.Ensure(*this);  // a tick inside the calibration's event loop
        if (succeeds)
            check.MarkCalibrated();
    }

    CalibrationCheck& check;
    bool forcingOff = false;
    bool found = false;
    bool canCalibrate = true;
    bool succeeds = true;
    int lookups = 0;
    int calibrations = 0;
    bool nestedAnswer = true;
};

// What the host reports, then the first Ensure's expected answer, how many calibrations it starts,
// and whether CalibratedThisRun holds afterwards.
struct CheckCase {
    const char* name;
    bool forcingOff, found, canCalibrate, succeeds;
    bool answer;
    int calibrations;
    bool calibratedAfter;
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class CalibrationCheckCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CalibrationCheckCases, AnswersAndForces)
{
    const CheckCase& c = GetParam();
    CalibrationCheck check;
    FakeHost host(check);
    host.forcingOff = c.forcingOff;
    host.found = c.found;
    host.canCalibrate = c.canCalibrate;
    host.succeeds = c.succeeds;
    // Forced and succeeds: nothing stored but calibration possible, so Calibrate runs once, the
    // nested Ensure answers false, MarkCalibrated runs and the outer call answers true.
    EXPECT_EQ(c.answer, check.Ensure(host));
    EXPECT_EQ(c.calibrations, host.calibrations);
    EXPECT_EQ(c.calibratedAfter, check.CalibratedThisRun());
    if (c.calibrations > 0) {
        EXPECT_FALSE(host.nestedAnswer) << "no calibration inside a calibration";
    }
    // Running is false once Ensure returns, whether the calibration succeeded, failed or never
    // began.
    EXPECT_FALSE(check.Running());

    // Once calibrated, the check answers at once without looking again.
    const int lookups = host.lookups;
    // A stored calibration that was found counts as calibrated too, so that row must also answer
    // without a second lookup.
    if (c.calibratedAfter) {
        EXPECT_TRUE(check.Ensure(host));
        EXPECT_EQ(lookups, host.lookups);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationCheckCases,
    ::testing::Values(CheckCase{"forcing off", true, false, true, true, true, 0, false},
                      CheckCase{"stored calibration found", false, true, true, true, true, 0, true},
                      CheckCase{"nothing to calibrate with", false, false, false, true, true, 0, false},
                      CheckCase{"forced and succeeds", false, false, true, true, true, 1, true},
                      CheckCase{"forced and fails", false, false, true, false, false, 1, false}),
    ParamName());
}  // namespace
