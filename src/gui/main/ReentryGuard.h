// Lets one caller at a time into a section that runs a nested event loop (a modal
// question), so timer ticks arriving inside it skip the section instead of stacking a
// second question. The scope releases it on every exit path.
#pragma once

class ReentryGuard {
public:
    class Scope {
    public:
        explicit Scope(ReentryGuard& guard) : m_guard(guard), m_entered(!guard.m_busy) { guard.m_busy = true; }
        ~Scope()
        {
            if (m_entered)
                m_guard.m_busy = false;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        // False when someone else is inside; the caller returns at once.
        bool Entered() const { return m_entered; }

    private:
        ReentryGuard& m_guard;
        bool m_entered;
    };

    bool Busy() const { return m_busy; }

private:
    bool m_busy = false;
};
