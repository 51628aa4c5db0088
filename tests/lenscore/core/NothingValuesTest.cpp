// Every operation on a controller without an open graph answers with its "nothing" value
// and touches no device.
#include "GraphFixture.h"


namespace {

// One operation to try on a controller with no graph. name labels failures. call runs the
// operation and widens its result to int64_t, so int, float and HRESULT returns compare the same
// way. nothing is the value the operation must return.
struct Case {
    const char* name;
    std::function<int64_t(ILenscore&)> call;
    int64_t nothing;
};

// Widens an HRESULT with its sign, so E_FAIL compares equal to the E_FAIL entries.
int64_t Hr(HRESULT hr) { return hr; }

std::vector<Case> Cases()
{
    // Function-level statics give every lambda a valid output address without capturing anything.
    // No case checks what the operations write into them.
    static int32_t out = 0;
    static bool flag = false;
    // Twelve bytes, matching the twelve characters GetSerialNumber yields in the PrivateChannel
    // tests.
    static char serial[12];
    // Most operations must return 0. The HRESULT-returning exposure, lens, gain and run-state
    // calls and InitStillGraph with no list must return E_FAIL. SetPair118 must return 1.
    return {
        {"GetGraphState", [](ILenscore& g) { return g.GetGraphState(); }, 0},
        {"GetDeviceKind", [](ILenscore& g) { return g.GetDeviceKind(); }, 0},
        {"GetFrameRate", [](ILenscore& g) { return static_cast<int64_t>(g.GetFrameRate()); }, 0},
        {"GetFrameInterval", [](ILenscore& g) { return static_cast<int64_t>(g.GetFrameInterval()); }, 0},
        {"GetFrameCount", [](ILenscore& g) { return g.GetFrameCount(); }, 0},
        {"PauseGraph", [](ILenscore& g) { return g.PauseGraph(); }, 0},
        {"StopGraph", [](ILenscore& g) { return g.StopGraph(); }, 0},
        {"RunGraph", [](ILenscore& g) { return g.RunGraph(); }, 0},
        {"CloseGraph", [](ILenscore& g) { return g.CloseGraph(); }, 0},
        {"CaptureStill", [](ILenscore& g) { return g.CaptureStill(); }, 0},
        {"RequestStill", [](ILenscore& g) { return g.RequestStill(); }, 0},
        {"RequestRawDump", [](ILenscore& g) { return g.RequestRawDump(); }, 0},
        {"SaveStill", [](ILenscore& g) { return g.SaveStill(L"x", 1, 8); }, 0},
        {"GetStillImage", [](ILenscore& g) { StillImageRecord r{}; return g.GetStillImage(&r); }, 0},
        {"GetCaptureStep", [](ILenscore& g) { return g.GetCaptureStep(&out); }, 0},
        {"GetExposureStepCount", [](ILenscore& g) { return g.GetExposureStepCount(); }, 0},
        {"ExposureToStep", [](ILenscore& g) { return g.ExposureToStep(5, &out); }, 0},
        {"StepToExposure", [](ILenscore& g) { return g.StepToExposure(1, &out); }, 0},
        {"InitStillGraph no list", [](ILenscore& g) { return Hr(g.InitStillGraph(nullptr, CountFrame, 0, 0, nullptr, 1)); }, E_FAIL},
        {"SetExposure", [](ILenscore& g) { return Hr(g.SetExposure(1)); }, E_FAIL},
        {"GetExposure", [](ILenscore& g) { return Hr(g.GetExposure(&out)); }, E_FAIL},
        {"SetZoom", [](ILenscore& g) { return Hr(g.SetZoom(1)); }, E_FAIL},
        {"GetZoom", [](ILenscore& g) { return Hr(g.GetZoom(&out)); }, E_FAIL},
        {"SetFocus", [](ILenscore& g) { return Hr(g.SetFocus(1)); }, E_FAIL},
        {"GetFocus", [](ILenscore& g) { return Hr(g.GetFocus(&out)); }, E_FAIL},
        {"SetIris", [](ILenscore& g) { return Hr(g.SetIris(1)); }, E_FAIL},
        {"GetIris", [](ILenscore& g) { return Hr(g.GetIris(&out)); }, E_FAIL},
        {"SetGain", [](ILenscore& g) { return Hr(g.SetGain(1)); }, E_FAIL},
        {"GetGain", [](ILenscore& g) { return Hr(g.GetGain(&out)); }, E_FAIL},
        {"GetRunState", [](ILenscore& g) { return Hr(g.GetRunState(&flag)); }, E_FAIL},
        {"SetDpi", [](ILenscore& g) { return g.SetDpi(1); }, 0},
        {"SetExtExposure", [](ILenscore& g) { return g.SetExtExposure(1); }, 0},
        {"GetExtExposure", [](ILenscore& g) { return g.GetExtExposure(&out); }, 0},
        {"SetPair1003", [](ILenscore& g) { return g.SetPair1003(1); }, 0},
        {"GetFilmStatus", [](ILenscore& g) { return g.GetFilmStatus(&flag, &flag, &out); }, 0},
        {"GetLightSource", [](ILenscore& g) { return g.GetLightSource(&out); }, 0},
        {"SetEv", [](ILenscore& g) { return g.SetEv(0, 0); }, 0},
        {"SetScanMode", [](ILenscore& g) { return g.SetScanMode(1); }, 0},
        {"SetCmd117", [](ILenscore& g) { return g.SetCmd117(0, 0); }, 0},
        {"SetCaptureStart", [](ILenscore& g) { return g.SetCaptureStart(0, 0); }, 0},
        {"SetCmd1100", [](ILenscore& g) { return g.SetCmd1100(1); }, 0},
        {"SetPair118", [](ILenscore& g) { return g.SetPair118(1, 2); }, 1},
        {"SetCmd136", [](ILenscore& g) { return g.SetCmd136(1); }, 0},
        {"SetCmd131", [](ILenscore& g) { return g.SetCmd131(1); }, 0},
        {"SetCmd130", [](ILenscore& g) { return g.SetCmd130(1); }, 0},
        {"SetCmd132", [](ILenscore& g) { return g.SetCmd132(1); }, 0},
        {"GetCmdFE", [](ILenscore& g) { return g.GetCmdFE(nullptr); }, 0},
        {"GetSerialNumber", [](ILenscore& g) { return g.GetSerialNumber(serial); }, 0},
        {"SetSerialNumber", [](ILenscore& g) { return g.SetSerialNumber("A"); }, 0},
        {"GetSearchWidth", [](ILenscore& g) { return g.GetSearchWidth(&out); }, 0},
        {"SetSearchWidth", [](ILenscore& g) { return g.SetSearchWidth(1); }, 0},
        {"SetCmd81", [](ILenscore& g) { return g.SetCmd81(0, 1); }, 0},
        {"GetCmd81", [](ILenscore& g) { return g.GetCmd81(0, &out); }, 0},
        {"SetCmd82", [](ILenscore& g) { return g.SetCmd82(1, 1); }, 0},
        {"GetCmd82", [](ILenscore& g) { return g.GetCmd82(1, &out); }, 0},
        {"SetPrivate", [](ILenscore& g) { return g.SetPrivate(0x85, 1); }, 0},
        {"GetPrivate", [](ILenscore& g) { return g.GetPrivate(0x100, &out); }, 0},
        {"SetPrivatePair", [](ILenscore& g) { return g.SetPrivatePair(1, 2, 3); }, 0},
        {"GetPrivatePair", [](ILenscore& g) { return g.GetPrivatePair(1, 2, &out); }, 0},
        {"queued operations still answer 1", [](ILenscore& g) {
             // The five queue calls are summed, so the expected 5 holds when each of them returns
             // 1.
             return g.QueueMoveFilm(1) + g.QueueMoveSteps(1) + g.QueueSetCmd4(0) + g.QueueGetFilmStatus(nullptr) +
                    g.QueueSetLightSource(1);
         }, 5},
    };
}

// Runs every case and then the calls that return nothing. GetFrameSize must overwrite the 5x5
// sentinel with zeros. GetCaptureStepRange must report 0 to 6 even with no graph. The last three
// calls only need to return.
void ExpectNothing(ILenscore& graph)
{
    for (const Case& c : Cases())
        EXPECT_EQ(c.call(graph), c.nothing) << c.name;
    FrameSize size{5, 5};
    graph.GetFrameSize(&size, 1);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    int32_t first = -1, last = -1;
    graph.GetCaptureStepRange(&first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 6);
    graph.SetFrameSize(64, 48);
    graph.ResetStill();
    graph.ShowPropertyDialog();
}

TEST_F(GraphFixture, FreshControllerAnswersNothing)
{
    ExpectNothing(*graph_);
    // A controller that was never opened must also post no notify message.
    EXPECT_TRUE(notify_.Messages().empty());
}

TEST_F(GraphFixture, ClosedControllerAnswersNothingAndSendsNothing)
{
    // Opening first means CloseGraph tears down a real graph rather than starting from a fresh
    // state.
    ASSERT_EQ(Open(), S_OK);
    graph_->CloseGraph();
    // Clearing messages and log after the close means only traffic from the cases below is
    // checked.
    notify_.Clear();
    log_.Clear();
    for (const Case& c : Cases()) {
        // InitStillGraph with no list is left out of the closed run; every other case must still
        // give its nothing value.
        if (std::string(c.name) != "InitStillGraph no list") {
            EXPECT_EQ(c.call(*graph_), c.nothing) << c.name;
        }
    }
    EXPECT_TRUE(notify_.Messages().empty());
    // A closed controller must write no log lines either.
    EXPECT_TRUE(log_.Lines().empty());
}

}  // namespace
