// The film capture page as a capture worker's owner: the worker's events reach the page as
// thread events with identifier 6000 from any thread, the final one takes the run out of
// the page's worker list, and the crop geometry is the one prepared before the run.
#include "gui/capture/FilmCaptureOwner.h"
#include "gui/capture/WorkerList.h"

#include <gtest/gtest.h>

#include <wx/event.h>

#include <thread>
#include <vector>

namespace {

struct EventSink : wxEvtHandler {
    EventSink() { Bind(wxEVT_THREAD, [this](wxThreadEvent& e) { codes.push_back({e.GetId(), e.GetInt()}); }); }
    std::vector<std::pair<int, int>> codes;
};

TEST(FilmCaptureOwnerTest, EventsFromTheWorkerArriveInOrderAndTheLastEndsTheRun)
{
    EventSink sink;
    WorkerList workers;
    FilmCaptureOwner owner(sink, workers);
    workers.Add(owner.RunToken());
    std::thread worker([&] {
        for (int code : {int(kCaptureStarted), 1, 2, 3, int(kCaptureStopped)})
            owner.PostCaptureEvent(code);
    });
    worker.join();
    EXPECT_TRUE(workers.Empty()) << "the final event leaves the list";
    for (int i = 0; i < 5; ++i)
        sink.ProcessPendingEvents();  // one queued event per call
    const std::vector<std::pair<int, int>> want = {
        {kCaptureEventId, 0}, {kCaptureEventId, 1}, {kCaptureEventId, 2}, {kCaptureEventId, 3}, {kCaptureEventId, -2}};
    EXPECT_EQ(want, sink.codes);
}

TEST(FilmCaptureOwnerTest, TheWorkerReadsThePreparedGeometryAndTheFlags)
{
    EventSink sink;
    WorkerList workers;
    FilmCaptureOwner owner(sink, workers);
    CaptureGeometry prepared;
    prepared.cropA = wxRect(10, 20, 300, 200);
    prepared.adjustFrame = 45;
    owner.SetGeometry(prepared);
    CaptureGeometry seen;
    bool stop = false;
    std::thread worker([&] {
        seen = owner.GetCaptureGeometry();
        owner.SetFilmStuck();
        stop = owner.StopRequested();
    });
    worker.join();
    EXPECT_EQ(prepared.cropA, seen.cropA);
    EXPECT_EQ(45, seen.adjustFrame);
    EXPECT_TRUE(owner.filmStuck.Get());
    EXPECT_FALSE(stop);
    EXPECT_EQ(0, owner.FrameLimit()) << "the page runs until the film ends or it is stopped";
}

}  // namespace
