// Makes a combine's movie frames ahead of the writer on worker threads. Loading and
// scaling run freely in parallel; pasting onto the shared canvas happens strictly in frame
// order (each frame's picture depends on the ones before it); each pasted canvas is copied
// and prepared for the writer (JPEG encoding, colour conversion) in parallel again. The caller takes the frames in order with Next, so the
// movie's bytes are the same as when every step runs one after another. At most `window`
// frames are in flight, so memory does not grow with the length of the film.
// With one thread everything runs inside Next on the caller's thread.
#pragma once

#include "movie/MovieFrameComposer.h"
#include "movie/MovieWriter.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

class FrameRestorer;

class CombinePipeline {
public:
    // frames: one path per frame, empty for a missing one. threads 0: two per core of the
    // machine, at most four. restorer: when given, each frame is restored on its way
    // (from its file and its neighbours') before it is fitted.
    CombinePipeline(MovieFrameComposer& composer, const MovieWriter& writer, const std::vector<wxString>& frames,
                    int threads, const FrameRestorer* restorer = nullptr);
    ~CombinePipeline();
    CombinePipeline(const CombinePipeline&) = delete;
    CombinePipeline& operator=(const CombinePipeline&) = delete;

    // The next frame's data for the writer, in order; false when that frame is skipped
    // (missing, unreadable or not encodable).
    bool Next(std::vector<uint8_t>& data);
    int Threads() const { return static_cast<int>(m_workers.size()); }

private:
    struct Made {
        bool ok = false;
        std::vector<uint8_t> data;
        std::string problem;  // the decoder's or encoder's message, logged by Next
    };

    static int ThreadCount(int requested);
    bool LoadFrame(int n, MovieFrameComposer::Frame& frame) const;
    void Work();
    bool Take(int& frame);
    bool WaitForPasteTurn(int frame);
    std::vector<uint8_t> TakeSpare();
    void Deliver(int frame, Made made);
    void Stop();
    // On the caller's thread: workers never log (the toolkit's log keeps state for every
    // thread that uses it, which it frees only for threads it started itself).
    void LogProblem(int frame, const std::string& problem) const;

    MovieFrameComposer& m_composer;
    const MovieWriter& m_writer;
    const std::vector<wxString>& m_frames;
    const FrameRestorer* m_restorer;
    int m_next = 0;                    // caller's thread only: the frame Next hands out
    MovieFrameComposer::Frame m_frame;  // caller's thread only, without workers

    // Guarded by m_lock; the canvas belongs to the worker whose frame is m_pasteTurn.
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_taken = 0;
    int m_pasteTurn = 0;
    int m_consumed = 0;
    int m_window = 0;
    bool m_stopping = false;
    std::map<int, Made> m_made;
    // Frame buffers handed back by Next, so frames reuse their memory instead of growing
    // a new buffer each time.
    std::vector<std::vector<uint8_t>> m_spare;

    std::vector<std::thread> m_workers;
};
