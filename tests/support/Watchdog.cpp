/*
 * A thread waits up to the given seconds for the destructor to set m_finished under the mutex and
 * notify. If the time runs out first, it prints a failure and ends the process at once.
 */
#include "Watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

Watchdog::Watchdog(const char* step, int seconds)
    : m_thread([this, step, seconds] {
          std::unique_lock<std::mutex> lock(m_mutex);
          // The predicate catches a notify sent before the wait began, and spurious wake-ups.
          if (m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; }))
              return;
          std::fprintf(stderr, "FAIL!  : %s still blocks after %d s\n", step, seconds);
          std::fflush(stderr);
          std::_Exit(EXIT_FAILURE);
      })
{
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
}
