/*
 * Workers take frame numbers in order, load and start a private canvas copy freely, then wait
 * until m_pasteTurn equals their number to finish the copy against the composer, pass the turn on
 * and prepare writer data. Results land in m_made keyed by frame number, and Next waits for
 * exactly the next number, so output order never depends on which worker finishes first. Next also
 * advances m_consumed, which reopens Take's window, and returns spent buffers to the spare pool.
 * Every wait uses m_changed, notified after each change made under m_lock.
 */
#include "movie/CombinePipeline.h"

#include "restore/FrameRestorer.h"

#include <algorithm>
#include <system_error>

#include <wx/log.h>

CombinePipeline::CombinePipeline(MovieFrameComposer& composer, const MovieWriter& writer,
                                 const std::vector<wxString>& frames, int threads, const FrameRestorer* restorer)
    : m_composer(composer), m_writer(writer), m_frames(frames), m_restorer(restorer)
{
    const int count = ThreadCount(threads);
    if (count <= 1)
        return;
    // With four workers the window is 8: before Next consumes anything, frames 0 to 7 can be taken
    // and the worker asking for frame 8 waits.
    m_window = 2 * count;
    // If no thread starts, m_workers stays empty and Next does all the work itself.
    try {
        for (int i = 0; i < count; ++i)
            m_workers.emplace_back(&CombinePipeline::Work, this);
    } catch (const std::system_error& error) {
        // Fewer helpers than asked (or none) still make the same movie.
        wxLogStatus("CombinePipeline: started %zu of %d threads: %s", m_workers.size(), count, error.what());
    }
}

CombinePipeline::~CombinePipeline()
{
    Stop();
}

int CombinePipeline::ThreadCount(int requested)
{
    // A positive request is used as given; otherwise one core gives 2, eight cores give 4, and an
    // unknown count of 0 gives 1, which starts no workers.
    if (requested > 0)
        return requested;
    // Two per core: a helper waiting for its paste turn or its file leaves its core to the
    // other, and on a machine busy with other work the combine keeps its share.
    return std::clamp(2 * static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
}

bool CombinePipeline::LoadFrame(int n, MovieFrameComposer::Frame& frame) const
{
    const wxString& path = m_frames[static_cast<size_t>(n)];
    if (path.empty())
        return false;
    if (!m_restorer)
        return m_composer.Load(path, frame);
    // Cleared so that a restorer failure without a message reports nothing stale from this Frame's
    // last use.
    frame.problem.clear();
    return m_restorer->Restore(n, frame.decoded, &frame.problem) && m_composer.Fit(frame);
}

void CombinePipeline::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so no waiter can test its predicate and then miss the notify.
        m_stopping = true;
    }
    m_changed.notify_all();
    // Joined before clearing, because destroying a joinable std::thread calls std::terminate.
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

bool CombinePipeline::Take(int& frame)
{
    std::unique_lock<std::mutex> hold(m_lock);
    const int total = static_cast<int>(m_frames.size());
    m_changed.wait(hold, [&] { return m_stopping || m_taken >= total || m_taken < m_consumed + m_window; });
    if (m_stopping || m_taken >= total)
        return false;
    frame = m_taken++;
    return true;
}

bool CombinePipeline::WaitForPasteTurn(int frame)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_stopping || m_pasteTurn == frame; });
    return !m_stopping;
}

std::vector<uint8_t> CombinePipeline::TakeSpare()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_spare.empty())
        return {};
    std::vector<uint8_t> spare = std::move(m_spare.back());
    m_spare.pop_back();
    return spare;
}

void CombinePipeline::Deliver(int frame, Made made)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_made.emplace(frame, std::move(made));
    }
    m_changed.notify_all();
}

void CombinePipeline::Work()
{
    MovieFrameComposer::Frame frame;
    STImage canvas;
    MovieFrameComposer::Surroundings held;  // what canvas holds around its frames
    int n = 0;
    while (Take(n)) {
        const wxString& path = m_frames[static_cast<size_t>(n)];
        const bool loaded = LoadFrame(n, frame);
        Made made;
        if (!loaded && !path.empty())
            made.problem = frame.problem;
        // The frame goes into our copy of the canvas ahead of our turn; only what lies
        // around it depends on the frames before.
        const bool started = loaded && m_composer.StartCopy(frame, canvas);
        // Waited even after a failed load, so the turn still moves past this frame and later
        // workers do not block forever.
        if (!WaitForPasteTurn(n))
            return;
        // Our turn: no other thread touches the composer's canvas now.
        const bool pasted = started && m_composer.FinishCopy(frame, canvas, held);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Released before preparing, so the next worker's paste overlaps this frame's
            // encoding.
            ++m_pasteTurn;
        }
        m_changed.notify_all();
        made.data = TakeSpare();
        made.ok = pasted && m_writer.Prepare(canvas, made.data, &made.problem);
        Deliver(n, std::move(made));
    }
}

bool CombinePipeline::Next(std::vector<uint8_t>& data)
{
    const int n = m_next++;
    if (n >= static_cast<int>(m_frames.size()))
        return false;
    if (m_workers.empty()) {
        const wxString& path = m_frames[static_cast<size_t>(n)];
        if (path.empty())
            return false;
        std::string problem;
        if (!LoadFrame(n, m_frame)) {
            LogProblem(n, m_frame.problem);
            return false;
        }
        const bool ok = m_composer.Paste(m_frame) && m_writer.Prepare(m_composer.Canvas(), data, &problem);
        if (!ok)
            LogProblem(n, problem);
        return ok;
    }
    Made made;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_made.count(n) > 0; });
        made = std::move(m_made[n]);
        m_made.erase(n);
        m_consumed = n + 1;
        // The swap hands the caller the frame's bytes and takes back the caller's old buffer,
        // which joins the pool while it holds fewer than m_window buffers.
        data.swap(made.data);
        if (m_spare.size() < static_cast<size_t>(m_window))
            m_spare.push_back(std::move(made.data));
    }
    m_changed.notify_all();
    if (!made.ok)
        LogProblem(n, made.problem);
    return made.ok;
}

void CombinePipeline::LogProblem(int frame, const std::string& problem) const
{
    // An empty message, as a missing frame gives, logs nothing.
    if (!problem.empty())
        wxLogStatus("CombinePipeline: %s: %s", m_frames[static_cast<size_t>(frame)], problem);
}
