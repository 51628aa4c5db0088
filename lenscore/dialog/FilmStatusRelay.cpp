/*
 * Links the command thread's completion callback to at most one GUI receiver, through static state
 * behind one mutex. OnFilmStatus reads the current ticket and posts a job. On the GUI thread,
 * Deliver runs the receiver only if that ticket is still attached, so a result meant for a page
 * that detached or was replaced is dropped.
 */
#include "FilmStatusRelay.h"

#include <wx/app.h>

#include <utility>

std::mutex FilmStatusRelay::lock_;
uint64_t FilmStatusRelay::ticket_ = 0;
uint64_t FilmStatusRelay::lastTicket_ = 0;
FilmStatusRelay::Receiver FilmStatusRelay::receiver_;
FilmStatusRelay::Poster FilmStatusRelay::poster_;

namespace {

void PostToGuiThread(std::function<void()> job)
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app != nullptr)
        app->CallAfter(std::move(job));
}

}  // namespace

uint64_t FilmStatusRelay::Attach(Receiver receiver)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Tickets come from a counter that starts at 1 and only grows, so a new registration does not
    // reuse a former page's ticket.
    ticket_ = ++lastTicket_;
    receiver_ = std::move(receiver);
    return ticket_;
}

void FilmStatusRelay::Detach(uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(lock_);
    // A stale ticket cannot detach a newer receiver, and ticket 0 never names a registration.
    if (ticket != 0 && ticket == ticket_) {
        ticket_ = 0;
        receiver_ = nullptr;
    }
}

void FilmStatusRelay::SetPoster(Poster poster)
{
    std::lock_guard<std::mutex> lock(lock_);
    poster_ = std::move(poster);
}

void FilmStatusRelay::OnFilmStatus(int32_t result)
{
    uint64_t ticket = 0;
    Poster poster;
    {
        std::lock_guard<std::mutex> lock(lock_);
        ticket = ticket_;
        poster = poster_;
    }
    // With no receiver attached, the result is dropped without posting anything.
    if (ticket == 0)
        return;
    // The job carries the ticket read now rather than the receiver, so a Detach before the job
    // runs still stops delivery.
    auto job = [ticket, result] { Deliver(ticket, result); };
    if (poster)
        poster(job);
    else
        PostToGuiThread(job);
}

void FilmStatusRelay::Deliver(uint64_t ticket, int32_t result)
{
    Receiver receiver;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (ticket != ticket_)
            return;
        // The receiver is copied so that it can run after the lock is released.
        receiver = receiver_;
    }
    // Called without the lock: the receiver may attach or detach.
    receiver(result);
}
