#pragma once
// Ends the test program when a step that must never block still runs after
// its time, so that a hang fails at once instead of at the runner's time-out.

#include <condition_variable>
#include <mutex>
#include <thread>

class Watchdog {
public:
    Watchdog(const char* step, int seconds = 20);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
