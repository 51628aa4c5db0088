// Decodes and fits the movie page's preview frames on a worker thread, so that the GUI
// thread only draws. The page says which frames it wants next (the one due and a few
// ahead); the loader keeps the newest few pictures, each fitted into the preview area
// with its aspect kept. A missing or unreadable file gives a picture without image
// (drawn black), so the page knows the frame is done.
#pragma once

#include "image/STImage.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

class PreviewLoader {
public:
    static constexpr size_t kKeep = 8;  // pictures kept ready

    struct Picture {
        int index = -1;
        wxSize area;
        wxRect place;                          // where the fitted picture goes in the area
        std::shared_ptr<const STImage> image;  // RGB of place's size; null: draw black
    };
    using Wish = std::pair<int, wxString>;  // frame number and its file (empty: missing)

    // ready is called on the worker thread after each picture is made.
    explicit PreviewLoader(std::function<void()> ready);
    ~PreviewLoader();
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    // The frames wanted next, in order, for this area; wishes not yet started are
    // dropped, and frames already made for the area are not made again.
    void Want(const std::vector<Wish>& frames, wxSize area);
    // The picture of frame index made for area, when it is ready.
    bool Find(int index, wxSize area, Picture& out) const;
    // Forgets every picture and wish (a new frame list).
    void Clear();
    // Ends the worker; no ready call follows. Called by the destructor too.
    void Stop();

    // Loads one frame file and fits it into area (also used by the benchmark).
    static Picture Make(int index, const wxString& path, wxSize area);

private:
    bool HasLocked(int index, wxSize area) const;
    void Work();

    std::function<void()> m_ready;
    mutable std::mutex m_lock;  // guards everything below; the worker and the GUI thread
    std::condition_variable m_changed;
    std::deque<std::pair<Wish, wxSize>> m_wishes;
    std::deque<Picture> m_pictures;  // oldest first
    bool m_stopping = false;
    unsigned m_generation = 0;  // raised by Clear: a picture of an older list is dropped
    std::thread m_worker;
};
