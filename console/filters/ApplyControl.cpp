/*
 * Changes the pause flag under the mutex, so a run about to wait in Checkpoint cannot miss the
 * wake-up.
 */
#include "console/filters/ApplyControl.h"

void ApplyControl::Pause()
{
    std::lock_guard lock(m_lock);
    m_paused = true;
}

void ApplyControl::Resume()
{
    {
        std::lock_guard lock(m_lock);
        m_paused = false;
    }
    m_resumed.notify_all();
}

bool ApplyControl::IsPaused() const
{
    return m_paused.load();
}

void ApplyControl::RequestStop()
{
    {
        std::lock_guard lock(m_lock);
        m_paused = false;
    }
    m_stop.request_stop();
    m_resumed.notify_all();
}

void ApplyControl::RequestCancel()
{
    // Set first, so a run that sees this stop also sees the cancel.
    m_cancelled = true;
    RequestStop();
}
