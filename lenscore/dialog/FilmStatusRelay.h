// Carries the answer of a queued film-status read from the command thread to the
// extension page on the GUI thread. The controller's completion callback is a plain
// function without context, so the page registers itself here; a page that has gone
// (the dialog closed while the read was on the wire) is simply not found any more.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

class FilmStatusRelay {
public:
    using Receiver = std::function<void(int32_t result)>;
    // Runs a job on the GUI thread; by default CallAfter of the running wx application,
    // dropping the job when there is none.
    using Poster = std::function<void(std::function<void()> job)>;

    // GUI thread. The receiver replaces any earlier one; the ticket names this registration.
    static uint64_t Attach(Receiver receiver);
    // GUI thread. Forgets the receiver when the ticket still names it.
    static void Detach(uint64_t ticket);

    // The CommandDoneCallback handed to QueueGetFilmStatus; called on the command thread.
    // Touches no window: it posts the result to the GUI thread for the receiver attached now.
    static void OnFilmStatus(int32_t result);

    // Tests: replaces the poster (an empty function restores the default).
    static void SetPoster(Poster poster);

private:
    static void Deliver(uint64_t ticket, int32_t result);  // GUI thread

    static std::mutex lock_;        // guards the fields below
    static uint64_t ticket_;        // 0: no receiver
    static uint64_t lastTicket_;
    static Receiver receiver_;
    static Poster poster_;
};
