// A stand-in name resolver that answers only once the test lets it. Frames that run while it is held prove
// that nothing waited for it, with no clock involved, so a busy machine cannot fail the test. It gives up
// by itself after a long while: a frame that did wait then shows as a failure rather than a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "net/udp.h"

namespace held_resolver {

inline std::mutex lock;
inline std::condition_variable changed;
inline bool open = true;        // answer at once
inline bool waited_out = false; // somebody kept it waiting until it gave up
inline int asked = 0;
inline int answered = 0;
inline uint32_t answer = 0; // 0: no such name

// Back to answering at once, with no address; the counts start again.
inline void reset()
{
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    waited_out = false;
    asked = answered = 0;
    answer = 0;
}

// Look-ups from now on wait for release(), then give address (0: no such name).
inline void hold(uint32_t address = 0)
{
    std::lock_guard<std::mutex> hold(lock);
    open = false;
    answer = address;
}

inline void release()
{
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
}

inline bool resolve(const char*, NetAddress* out)
{
    std::unique_lock<std::mutex> hold(lock);
    asked++;
    if (!changed.wait_for(hold, std::chrono::seconds(10), [] { return open; })) waited_out = true;
    answered++;
    changed.notify_all();
    if (answer == 0) return false;
    *out = NetAddress{answer, 0};
    return true;
}

// Waits until n look-ups have been answered (false if that takes longer than a generous limit).
inline bool wait_answered(int n)
{
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [n] { return answered >= n; });
}

inline bool was_waited_out()
{
    std::lock_guard<std::mutex> hold(lock);
    return waited_out;
}

inline int times_asked()
{
    std::lock_guard<std::mutex> hold(lock);
    return asked;
}

} // namespace held_resolver
