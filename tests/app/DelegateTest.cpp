/*
 * Tests LenscoreDelegate against a FakeLenscore that it adopts and owns. The fake records every
 * command as a string in calls and answers private values from privates, keyed by number. Bind
 * sets the model value and must come before StartPreview, because the model decides the preview
 * size and the mode-switch sequence. The tests cover device search, cached reads, the switch into
 * and out of capture mode, graph opening and closing, exposures, command forwarding, the fallbacks
 * of an unbound delegate, still conversion and loading the library from a folder.
 */
#include "FakeLenscore.h"
#include "app/LenscoreDelegate.h"
#include "app/LenscoreEventSink.h"
#include "LogCapture.h"
#include "ParamName.h"
#include "capture/StatusFlags.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cwchar>

#include <ostream>
#include "NullSink.h"

namespace {

DeviceRecord Device(int kind)
{
    // Only the name and kind are set; every other field stays zeroed.
    DeviceRecord record{};
    std::wcscpy(record.friendlyName, L"camera");
    record.kind = kind;
    return record;
}

class DelegateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fresh fake for each test. After Adopt the delegate owns it, so the test never deletes
        // it.
        fake = new FakeLenscore;
        fake->devices = {Device(DeviceKindSuper8)};
        delegate.Adopt(fake);
    }

    // Binds the fake digitizer and reads its model (value 0x100).
    void Bind(int model)
    {
        fake->privates[0x100] = model;
        ASSERT_TRUE(delegate.RedetectDevice());
        delegate.DetectPlusModel();
    }

    LenscoreDelegate delegate;
    FakeLenscore* fake = nullptr;  // owned by the delegate
    NullSink sink;
    wxWindow* preview = reinterpret_cast<wxWindow*>(&sink);  // never dereferenced by the delegate
};

struct Search {
    const char* name;
    std::vector<int> kinds;
    bool found;
    int index;
};
void PrintTo(const Search& value, std::ostream* out)
{
    *out << value.name;
}

class DeviceSearchTest : public DelegateTest, public testing::WithParamInterface<Search> {};

// By the table, kinds 6 and 7 count as digitizers and 1, 2, 3, 5 and 8 do not, so {3, 7} picks
// index 1. With no match the search returns false and the index is -1.
TEST_P(DeviceSearchTest, TakesTheFirstDigitizer)
{
    fake->devices.clear();
    for (int kind : GetParam().kinds)
        fake->devices.push_back(Device(kind));
    EXPECT_EQ(GetParam().found, delegate.RedetectDevice());
    EXPECT_EQ(GetParam().index, delegate.DeviceIndex());
    if (GetParam().found) {
        EXPECT_EQ(GetParam().kinds[GetParam().index], delegate.DeviceKind());
        // A found device also has video format 1 set on it.
        EXPECT_EQ(1, fake->videoFormat);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, DeviceSearchTest,
                         testing::Values(Search{"TandemThenRegular8", {3, 7}, true, 1},
                                         Search{"Super8First", {6, 7}, true, 0},
                                         Search{"Regular8After", {1, 2, 5, 7}, true, 3},
                                         Search{"NoDigitizer", {1, 3, 8}, false, -1},
                                         Search{"Empty", {}, false, -1}),
                         [](const testing::TestParamInfo<Search>& info) { return info.param.name; });

// The first get reads from the device; the second comes from the cache. A successful set updates
// the cache, so 5400 comes back with the read count still at 1.
TEST_F(DelegateTest, StoredDpiIsAskedOnce)
{
    fake->privates[0x101] = 5600;
    EXPECT_EQ(5600, delegate.GetStoredDpi());
    EXPECT_EQ(5600, delegate.GetStoredDpi());
    EXPECT_EQ(1, fake->reads);

    EXPECT_TRUE(delegate.SetStoredDpi(5400));
    EXPECT_EQ(5400, delegate.GetStoredDpi());
    EXPECT_EQ(1, fake->reads);
}

// A failed read returns -1 and is not cached, so once searchWidthOk is true the next get reads
// 1234 from the device. 70000 is refused and the cached 4321 stays, with no extra read.
TEST_F(DelegateTest, FailedReadsAreNotCached)
{
    fake->searchWidthOk = false;
    EXPECT_EQ(-1, delegate.GetStoredDpi());
    EXPECT_EQ(-1, delegate.GetStoredSearchWidth());
    EXPECT_FALSE(delegate.SetStoredDpi(5400));  // the fake knows no 0x101 yet

    fake->searchWidthOk = true;
    fake->searchWidth = 1234;
    EXPECT_EQ(1234, delegate.GetStoredSearchWidth());
    EXPECT_TRUE(delegate.SetStoredSearchWidth(4321));
    EXPECT_FALSE(delegate.SetStoredSearchWidth(70000));
    const int reads = fake->reads;
    EXPECT_EQ(4321, delegate.GetStoredSearchWidth());
    EXPECT_EQ(reads, fake->reads);
}

TEST_F(DelegateTest, SerialNumberIsReadOnce)
{
    bool ok = false;
    EXPECT_EQ("KX0000123456", delegate.ReadSerialNumber(ok));
    EXPECT_TRUE(ok);
    // Changing the fake's serial after the first read does not show, because the value is cached.
    fake->serial[0] = 'Z';
    EXPECT_EQ("KX0000123456", delegate.ReadSerialNumber(ok));
    EXPECT_EQ(1, fake->reads);
}

struct Model {
    const char* name;
    int value;
    int plus;
    int quality;
    int previewSize;                 // size index of InitGraph(mode 0)
    std::vector<std::string> switchCalls;  // what SwitchToCapture sends
    std::vector<std::string> backCalls;    // what SwitchToPreview sends then
    std::vector<std::string> reopenCalls;  // what StartPreview sends while still in capture mode
};
void PrintTo(const Model& value, std::ostream* out)
{
    *out << value.name;
}

class ModelTest : public DelegateTest, public testing::WithParamInterface<Model> {};

// Model value 4 gives a Plus model with JPEG quality 90, a preview at size index 1 and a single
// SetScanMode per switch. Value 3 gives a Standard model with quality -1, a preview at index 0,
// and a graph rebuilt at the still size on each switch.
TEST_P(ModelTest, DecidesSizesAndModeSwitch)
{
    Bind(GetParam().value);
    EXPECT_EQ(GetParam().plus, delegate.IsPlusModel());
    EXPECT_EQ(GetParam().quality, delegate.JpegQuality());

    ASSERT_TRUE(delegate.StartPreview(&sink, preview));
    EXPECT_EQ(GetParam().previewSize, fake->lastSizeIndex);
    fake->calls.clear();
    EXPECT_TRUE(delegate.SwitchToCapture());
    EXPECT_EQ(GetParam().switchCalls, fake->calls);
    EXPECT_EQ(2, delegate.ScanMode());
    fake->calls.clear();
    EXPECT_TRUE(delegate.SwitchToPreview());
    EXPECT_EQ(GetParam().backCalls, fake->calls);
    EXPECT_EQ(1, delegate.ScanMode());
}

// A run given up without its switch back (its page left, the graph closed): the next
// preview graph, whoever opens it, must not leave the digitizer moving film for stills.
TEST_P(ModelTest, APreviewOpenedAfterCaptureModeIsInPreviewMode)
{
    Bind(GetParam().value);
    ASSERT_TRUE(delegate.StartPreview(&sink, preview));
    ASSERT_TRUE(delegate.SwitchToCapture());
    delegate.CloseGraphAndWait();
    fake->calls.clear();
    // Reopening after capture mode sends SetScanMode 1. The Plus model sends it right after
    // InitStillGraph 1; the Standard model stops the graph, sets the mode and runs it again.
    ASSERT_TRUE(delegate.StartPreview(nullptr, nullptr));
    EXPECT_EQ(GetParam().reopenCalls, fake->calls);
    EXPECT_EQ(1, delegate.ScanMode());
    // Once in preview mode, opening it again sends no mode.
    delegate.CloseGraphAndWait();
    fake->calls.clear();
    ASSERT_TRUE(delegate.StartPreview(nullptr, nullptr));
    // The second reopen finds preview mode already set, so only InitStillGraph with the model's
    // preview size is sent.
    EXPECT_EQ(std::vector<std::string>{"InitStillGraph " + std::to_string(GetParam().previewSize)}, fake->calls);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelTest,
    testing::Values(Model{"Plus", 4, 1, 90, 1, {"SetScanMode 2"}, {"SetScanMode 1"},
                          {"InitStillGraph 1", "SetScanMode 1"}},
                    // Capture mode only once the graph runs at the still size, preview mode
                    // before it leaves it: no capture-mode still at the preview size.
                    Model{"Standard", 3, 0, -1, 0,
                          {"StopGraph", "CloseGraph", "InitStillGraph 1", "StopGraph", "SetScanMode 2", "RunGraph"},
                          {"StopGraph", "SetScanMode 1", "RunGraph", "CloseGraph", "InitStillGraph 0"},
                          {"InitStillGraph 0", "StopGraph", "SetScanMode 1", "RunGraph"}}),
    [](const testing::TestParamInfo<Model>& info) { return info.param.name; });

// Without Bind, privates holds no 0x100, so the model read fails. IsPlusModel stays 1 and
// JpegQuality stays -1.
TEST_F(DelegateTest, FailedModelReadChangesNothing)
{
    ASSERT_TRUE(delegate.RedetectDevice());
    delegate.DetectPlusModel();
    EXPECT_EQ(1, delegate.IsPlusModel());
    EXPECT_EQ(-1, delegate.JpegQuality());
}

// With InitGraph failing, the rebuild for preview fails. The last call is CloseGraph, and the
// frame size drops to 0 x 0.
TEST_F(DelegateTest, FailedRebuildClosesTheGraphAgain)
{
    Bind(3);
    ASSERT_TRUE(delegate.StartPreview(&sink, preview));
    fake->initResult = E_FAIL;
    fake->calls.clear();
    EXPECT_FALSE(delegate.SwitchToPreview());
    EXPECT_EQ("CloseGraph", fake->calls.back());
    EXPECT_EQ(wxSize(0, 0), delegate.GetCurrentFrameSize());
}

// One million polls never finish within 300 ms, so the wait gives up, logs the limit in
// milliseconds and still clears the frame size.
TEST_F(DelegateTest, CloseGraphAndWaitGivesUpOnAGraphThatNeverCloses)
{
    Bind(4);
    ASSERT_TRUE(delegate.StartPreview(&sink, preview));
    fake->closePolls = 1000000;
    delegate.SetCloseWaitLimitMs(300);
    LogCapture log;
    delegate.CloseGraphAndWait();
    EXPECT_TRUE(log.Contains("LenscoreDelegate: the graph did not close within 300 ms."));
    EXPECT_EQ(wxSize(0, 0), delegate.GetCurrentFrameSize());
}

struct Rebuild {
    const char* name;
    HRESULT result;
    bool switched;
    bool deviceGone;
};
void PrintTo(const Rebuild& value, std::ostream* out)
{
    *out << value.name;
}

class RebuildTest : public DelegateTest, public testing::WithParamInterface<Rebuild> {};

// E_FAIL makes the switch fail without marking the device gone, while LENSCORE_E_DEVICE_GONE marks
// it gone. A later successful switch to preview clears the mark.
TEST_P(RebuildTest, ModeSwitchTellsWhetherTheDigitizerLeft)
{
    Bind(3);
    ASSERT_TRUE(delegate.StartPreview(&sink, preview));
    EXPECT_FALSE(delegate.DeviceGone());
    fake->initResult = GetParam().result;
    EXPECT_EQ(GetParam().switched, delegate.SwitchToCapture());
    EXPECT_EQ(GetParam().deviceGone, delegate.DeviceGone());
    fake->initResult = S_OK;
    EXPECT_TRUE(delegate.SwitchToPreview());
    EXPECT_FALSE(delegate.DeviceGone());
}

INSTANTIATE_TEST_SUITE_P(Results, RebuildTest,
                         testing::Values(Rebuild{"Built", S_OK, true, false},
                                         Rebuild{"OtherFailure", E_FAIL, false, false},
                                         Rebuild{"DeviceLeft", LENSCORE_E_DEVICE_GONE, false, true}),
                         ParamName());

// The switch fails before StartPreview has given a sink, and fails again after the preview control
// is cleared.
TEST_F(DelegateTest, ModeSwitchNeedsSinkAndPreviewControl)
{
    Bind(4);
    EXPECT_FALSE(delegate.SwitchToCapture());
    ASSERT_TRUE(delegate.StartPreview(&sink, preview));
    delegate.ClearPreviewControl();
    EXPECT_FALSE(delegate.SwitchToCapture());
}

// A do-nothing hook whose address is only compared with what the fake received.
void MarkFrame(const uint8_t*, int32_t, const BitmapInfoHeader*, const uint8_t*) {}

// For model 4 at mode 0, InitGraph hands the fake the sink's target, the hook and device index 0,
// reports 2176 x 1944, clears DeviceLostFlag and sets TransportIdleFlag.
TEST_F(DelegateTest, InitGraphHandsOverTargetCallbackAndResetsFlags)
{
    Bind(4);
    delegate.SetFrameCallback(MarkFrame);
    Global::DeviceLostFlag.Set(true);
    Global::TransportIdleFlag.Set(false);

    ASSERT_TRUE(delegate.InitGraph(&sink, preview, 0));
    EXPECT_EQ(&sink.target, fake->lastNotify);
    EXPECT_EQ(&MarkFrame, fake->lastCallback);
    EXPECT_EQ(0, fake->lastDeviceIndex);
    EXPECT_EQ(wxSize(2176, 1944), delegate.GetCurrentFrameSize());
    EXPECT_FALSE(Global::DeviceLostFlag.Get());
    EXPECT_TRUE(Global::TransportIdleFlag.Get());

    // Without a sink nothing is posted; without a hook frames go nowhere but the library
    // still gets a callback.
    delegate.SetFrameCallback(nullptr);
    ASSERT_TRUE(delegate.InitGraph(nullptr, preview, 0));
    EXPECT_EQ(nullptr, fake->lastNotify);
    EXPECT_NE(nullptr, fake->lastCallback);
}

TEST_F(DelegateTest, CloseGraphAndWaitPollsUntilClosed)
{
    Bind(4);
    ASSERT_TRUE(delegate.StartPreview(&sink, preview));
    EXPECT_FALSE(delegate.IsGraphClosed());
    fake->closePolls = 2;
    delegate.CloseGraphAndWait();
    EXPECT_TRUE(delegate.IsGraphClosed());
    EXPECT_EQ(wxSize(0, 0), delegate.GetCurrentFrameSize());
}

TEST_F(DelegateTest, InitGraphWithoutDeviceFails)
{
    EXPECT_FALSE(delegate.InitGraph(&sink, preview, 0));
    EXPECT_EQ(&sink, delegate.Sink());
}

// A global, because the reset hook is a lambda without captures.
int g_lostWatchResets = 0;

struct Exposures {
    const char* name;
    int firmware;
    std::vector<std::string> calls;
};
void PrintTo(const Exposures& value, std::ostream* out)
{
    *out << value.name;
}

class ExposureTest : public DelegateTest, public testing::WithParamInterface<Exposures> {};

// Firmware 8198 sends SetPrivate 14 0 before SetCaptureStart, and 8197 sends only SetCaptureStart.
// Both reset the lost watch exactly once.
TEST_P(ExposureTest, ResetsTheWatchAndSignalsOnNewFirmware)
{
    g_lostWatchResets = 0;
    delegate.SetLostWatchReset([] { ++g_lostWatchResets; });
    fake->firmware = GetParam().firmware;
    fake->privates[14] = 1;
    EXPECT_TRUE(delegate.SetCaptureExposures(3, 4));
    EXPECT_EQ(1, g_lostWatchResets);
    EXPECT_EQ(GetParam().calls, fake->calls);
}

INSTANTIATE_TEST_SUITE_P(Firmware, ExposureTest,
                         testing::Values(Exposures{"Old", 8197, {"SetCaptureStart 3 4"}},
                                         Exposures{"New", 8198, {"SetPrivate 14 0", "SetCaptureStart 3 4"}}),
                         [](const testing::TestParamInfo<Exposures>& info) { return info.param.name; });

TEST_F(DelegateTest, CommandsForwardAndReport)
{
    // 0x8000 has bit 15 set and bit 0 clear, so the reads give 0 and 1. After the key is erased
    // both reads give -1.
    fake->privates[0x1100] = 0x8000;
    fake->privates[0xFE] = 7;
    fake->privates[0x2001] = 0;
    fake->privates[0x85] = 0;
    EXPECT_EQ(0, delegate.ReadControlBit0());
    EXPECT_EQ(1, delegate.ReadControlBit15());
    int fe = 0;
    EXPECT_TRUE(delegate.ReadValueFE(fe));
    EXPECT_EQ(7, fe);
    EXPECT_TRUE(delegate.EnableValue2001());
    EXPECT_EQ(1, fake->privates[0x2001]);
    delegate.PosFeedback(-12);
    EXPECT_EQ(-12, fake->privates[0x85]);

    fake->calls.clear();
    EXPECT_TRUE(delegate.QueueMoveFilm(-2));
    EXPECT_TRUE(delegate.SetEv(5, 1));
    EXPECT_TRUE(delegate.SetCmd117(2, 1));
    EXPECT_TRUE(delegate.SetCmd1100(1));
    EXPECT_TRUE(delegate.SetCmd136(1));
    EXPECT_TRUE(delegate.SetCmd131(2));
    EXPECT_TRUE(delegate.SetCmd130(3));
    EXPECT_TRUE(delegate.SetCmd132(4));
    EXPECT_TRUE(delegate.ShutdownScanner(1));
    EXPECT_TRUE(delegate.EnterUpdateMode());
    EXPECT_TRUE(delegate.RequestStill());
    delegate.ResetStill();
    // Each call appears once, in call order; ShutdownScanner(1) shows up as QueueSetCmd4 1.
    const std::vector<std::string> want = {
        "QueueMoveFilm -2", "SetEv 5 1",      "SetCmd117 2 1",   "SetCmd1100 1",
        "SetCmd136 1",      "SetCmd131 2",    "SetCmd130 3",     "SetCmd132 4",
        "QueueSetCmd4 1",   "EnterUpdateMode", "RequestStill",   "ResetStill"};
    EXPECT_EQ(want, fake->calls);

    fake->privates.erase(0x1100);
    EXPECT_EQ(-1, delegate.ReadControlBit0());
    EXPECT_EQ(-1, delegate.ReadControlBit15());
}

// With nothing adopted or loaded, every call returns a fallback. Unbound, GetStoredDpi gives 0,
// whereas a failed read on a bound device gives -1.
TEST(DelegateUnbound, AnswersWithFallbacks)
{
    LenscoreDelegate delegate;
    bool ok = true;
    wxImage image;
    int value = 0;
    EXPECT_FALSE(delegate.RedetectDevice());
    EXPECT_FALSE(delegate.InitGraph(nullptr, nullptr, 0));
    EXPECT_TRUE(delegate.IsGraphClosed());
    EXPECT_EQ(0, delegate.GetFirmwareVersion());
    EXPECT_EQ(0, delegate.GetStoredDpi());
    EXPECT_EQ(0, delegate.GetStoredSearchWidth());
    EXPECT_EQ("", delegate.ReadSerialNumber(ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(-1, delegate.ReadControlBit0());
    EXPECT_FALSE(delegate.GrabStillImage(image));
    EXPECT_FALSE(delegate.ReadValueFE(value));
    EXPECT_FALSE(delegate.SetCaptureExposures(1, 2));
    EXPECT_FALSE(delegate.EnableValue2001());
    EXPECT_EQ(-1, delegate.JpegQuality());
    EXPECT_EQ(DeviceKindNone, delegate.DeviceKind());
}

// Still conversions: a 2 x 1 still in each layout and the first pixel's RGB expected.
struct Still {
    const char* name;
    int bits;
    int channels;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> rgb;  // both pixels
};
void PrintTo(const Still& value, std::ostream* out)
{
    *out << value.name;
}

class StillTest : public DelegateTest, public testing::WithParamInterface<Still> {};

TEST_P(StillTest, ConvertsToRgb)
{
    const Still& p = GetParam();
    // A 2 x 1 still in the row's layout, marked ready so GrabStillImage takes it.
    fake->still = StillImageRecord{2, 1, p.bits, p.channels, new uint8_t[p.bytes.size()],
                                   static_cast<int32_t>(p.bytes.size())};
    std::copy(p.bytes.begin(), p.bytes.end(), fake->still.pixels);
    fake->stillReady = true;

    wxImage image;
    ASSERT_TRUE(delegate.GrabStillImage(image));
    ASSERT_TRUE(image.IsOk());
    ASSERT_EQ(wxSize(2, 1), image.GetSize());
    EXPECT_EQ(p.rgb, std::vector<uint8_t>(image.GetData(), image.GetData() + 6));
}

// A 16-bit gray sample is stored low byte first and only its high byte is kept, so 0x34, 0x12
// gives 0x12. 16-bit RGB comes out black, and a 3-byte buffer fills only the first pixel, leaving
// the second at 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StillTest,
    testing::Values(Still{"Rgb8", 8, 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
                    Still{"Gray8", 8, 1, {10, 200}, {10, 10, 10, 200, 200, 200}},
                    Still{"Gray16HighByte", 16, 1, {0x34, 0x12, 0xFF, 0xAB}, {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}},
                    Still{"Rgb16StaysBlack", 16, 3, std::vector<uint8_t>(12, 0xFF), std::vector<uint8_t>(6, 0)},
                    Still{"ShortBufferIsNotOverread", 8, 3, {9, 8, 7}, {9, 8, 7, 0, 0, 0}}),
    [](const testing::TestParamInfo<Still>& info) { return info.param.name; });

TEST_F(DelegateTest, NoStillLeavesTheImageAlone)
{
    wxImage image;
    // With no still ready, the grab fails and the image stays invalid.
    EXPECT_FALSE(delegate.GrabStillImage(image));
    EXPECT_FALSE(image.IsOk());
}

// Loading the library from a folder.
struct Load {
    const char* name;
    const char* folder;  // below the build folder; "" = a scratch folder
    std::string libraryBytes;  // written into the scratch folder when not empty
    std::vector<std::string> lines;
};
void PrintTo(const Load& value, std::ostream* out)
{
    *out << value.name;
}

class LoadTest : public testing::TestWithParam<Load> {};

TEST_P(LoadTest, LogsWhyTheBindingFailed)
{
    TempDir scratch;
    std::string folder = scratch.Path().string();
    // An empty folder name means the scratch folder, which holds the written bytes if the row
    // gives any.
    if (*GetParam().folder)
        folder = std::string(KADRIX_BUILD_DIR) + "/" + GetParam().folder;
    if (!GetParam().libraryBytes.empty())
        scratch.Write("libLenscore.so", GetParam().libraryBytes);

    LogCapture log;
    LenscoreDelegate delegate;
    EXPECT_FALSE(delegate.LoadDevice(scratch.File("Lenscore.log"), folder));
    EXPECT_FALSE(delegate.IsBound());
    std::vector<std::string> ours;
    for (const std::string& line : log.messages) {
        // Keeps the delegate's own failure lines and drops the loader's message about the shared
        // library, so the expected list stays fixed.
        if (line.find("failed!") != std::string::npos && line.find("shared library") == std::string::npos)
            ours.push_back(line);
    }
    EXPECT_EQ(GetParam().lines, ours) << testing::PrintToString(log.messages);
}

// A missing file and a file that is not a library fail at the load. tests/nofactory loads but
// lacks the factory symbol, so GetProcAddress fails. Every row ends with GetLenscore() failed!.
INSTANTIATE_TEST_SUITE_P(
    Folders, LoadTest,
    testing::Values(Load{"Missing", "", "", {"Load libLenscore.so failed!", "GetLenscore() failed!"}},
                    Load{"NotALibrary", "", "\x7f" "ELF garbage, not a library", {"Load libLenscore.so failed!", "GetLenscore() failed!"}},
                    Load{"NoFactory", "tests/nofactory", "", {"GetProcAddress() failed!", "GetLenscore() failed!"}}),
    [](const testing::TestParamInfo<Load>& info) { return info.param.name; });

TEST(DelegateLibrary, BindsThroughTheFactoryAndReleasesInOrder)
{
    TempDir scratch;
    LenscoreDelegate delegate;
    // The library in tests/fakelib provides the factory, and the bound controller lists one Super8
    // device at index 0.
    ASSERT_TRUE(delegate.LoadDevice(scratch.File("Lenscore.log"), KADRIX_BUILD_DIR "/tests/fakelib"));
    EXPECT_TRUE(delegate.IsBound());
    EXPECT_EQ(0, delegate.DeviceIndex());
    EXPECT_EQ(DeviceKindSuper8, delegate.DeviceKind());
    // The controller's code lives in the library: destroying it after unloading would crash.
    delegate.Release();
    EXPECT_FALSE(delegate.IsBound());
}

}  // namespace
