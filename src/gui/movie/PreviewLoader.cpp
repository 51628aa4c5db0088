/*
 * Runs one worker thread that turns frame wishes into fitted preview pictures. The GUI thread
 * calls Want with a new wish list; the worker waits on the condition variable, takes wishes one at
 * a time from the front, decodes and scales outside the lock, then appends the result to a short
 * list of pictures and calls ready. Find copies a finished picture out under the lock. Clear
 * raises a generation number so that a picture already being decoded is thrown away, and Stop
 * wakes and joins the worker. All shared state is touched only under m_lock.
 */
#include "gui/movie/PreviewLoader.h"

#include "movie/MovieFrameComposer.h"


PreviewLoader::PreviewLoader(std::function<void()> ready) : m_ready(std::move(ready))
{
    // m_worker is declared last, so every other member is built before the thread starts and reads
    // them.
    m_worker = std::thread([this] { Work(); });
}

PreviewLoader::~PreviewLoader()
{
    // The worker must be joined before the members it uses are destroyed.
    Stop();
}

void PreviewLoader::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The flag is set under the lock so the worker's wait condition cannot miss it; the
        // cleared wishes stop any further work from starting.
        m_stopping = true;
        m_wishes.clear();
    }
    m_changed.notify_all();
    // The joinable check lets Stop run twice, once explicitly and once from the destructor,
    // without joining again.
    if (m_worker.joinable())
        m_worker.join();
}

PreviewLoader::Picture PreviewLoader::Make(int index, const wxString& path, wxSize area)
{
    Picture picture;
    picture.index = index;
    picture.area = area;
    STImage decoded;
    // A missing or undecodable file still returns a picture with its index and area but no image,
    // so the frame counts as made and is not tried again.
    if (path.empty() || !decoded.LoadJpeg(path) || !decoded.ExpandGreyToRgb())
        return picture;
    const wxRect place = MovieFrameComposer::FitRect(area, wxSize(decoded.width, decoded.height));
    auto scaled = std::make_shared<STImage>();
    // An empty fitting rectangle, for example from a zero-sized area, or a failed resize also
    // leaves the picture without image.
    if (place.IsEmpty() || !scaled->ResizeFrom(decoded, place.width, place.height))
        return picture;
    picture.place = place;
    picture.image = std::move(scaled);
    return picture;
}

// The caller must hold m_lock; a picture matches only when both the frame and the area are the
// same, so a resized preview makes new pictures.
bool PreviewLoader::HasLocked(int index, wxSize area) const
{
    for (const Picture& picture : m_pictures) {
        if (picture.index == index && picture.area == area)
            return true;
    }
    return false;
}

void PreviewLoader::Want(const std::vector<Wish>& frames, wxSize area)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_stopping)
            return;
        // Wishes from the previous call that have not started are dropped, so only the newest list
        // is worked on.
        m_wishes.clear();
        for (const Wish& wish : frames) {
            // Frames already made for this area are left out, so asking again is cheap.
            if (!HasLocked(wish.first, area))
                m_wishes.emplace_back(wish, area);
        }
    }
    m_changed.notify_all();
}

bool PreviewLoader::Find(int index, wxSize area, Picture& out) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Picture& picture : m_pictures) {
        if (picture.index == index && picture.area == area) {
            out = picture;
            return true;
        }
    }
    return false;
}

void PreviewLoader::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_wishes.clear();
    m_pictures.clear();
    ++m_generation;
}

void PreviewLoader::Work()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        // The wait returns only when there is work or a stop request, which guards against
        // spurious wakeups.
        m_changed.wait(hold, [this] { return m_stopping || !m_wishes.empty(); });
        if (m_stopping)
            return;
        const auto [wish, area] = m_wishes.front();
        m_wishes.pop_front();
        // Checked again here because an earlier wish in the same list may have made this frame
        // already, for example when a frame is listed twice.
        if (HasLocked(wish.first, area))
            continue;
        // The generation is noted before the lock is released, because the decode is slow and
        // Clear may run meanwhile.
        const unsigned generation = m_generation;
        hold.unlock();
        Picture picture = Make(wish.first, wish.second, area);
        hold.lock();
        if (m_stopping)
            return;
        // A Clear during the decode means this picture belongs to an old frame list, so it is not
        // stored.
        if (generation != m_generation)
            continue;
        m_pictures.push_back(std::move(picture));
        // Only the newest kKeep (8) pictures are kept; the oldest goes first.
        if (m_pictures.size() > kKeep)
            m_pictures.pop_front();
        // ready runs without the lock, so it may call Find or Want without blocking on a lock the
        // worker already holds.
        hold.unlock();
        if (m_ready)
            m_ready();
        hold.lock();
    }
}
