// One look-up at a time on a detached helper thread; the frame polls it. An abandoned helper owns its job, so
// nothing waits for a slow name server when the game ends or starts another look-up.
#include "net/lookup.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

struct Job {
    std::mutex lock;
    LookupState state = LookupState::Pending;
    NetAddress address{};
};

std::atomic<NameResolver> s_resolver{nullptr};
std::shared_ptr<Job> s_job;
std::atomic<int> s_unfiled{0};

} // namespace

void lookup_set_resolver(NameResolver resolver)
{
    s_resolver = resolver;
}

void lookup_start(const char* name)
{
    auto job = std::make_shared<Job>();
    s_job = job;
    NameResolver resolver = s_resolver.load();
    if (!resolver) resolver = udp_lookup_name;
    s_unfiled++;
    auto work = [job, resolver, text = std::string(name)] {
        NetAddress found{};
        bool ok = resolver(text.c_str(), &found);
        {
            std::lock_guard<std::mutex> hold(job->lock);
            job->address = found;
            job->state = ok ? LookupState::Found : LookupState::NotFound;
        }
        s_unfiled--;
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work(); // no thread to be had: wait for the answer here rather than never get one
    }
}

LookupState lookup_poll(NetAddress* out)
{
    if (!s_job) return LookupState::Idle;
    std::lock_guard<std::mutex> hold(s_job->lock);
    if (s_job->state == LookupState::Found && out) *out = s_job->address;
    return s_job->state;
}

void lookup_cancel()
{
    s_job.reset();
}

int lookup_unfiled()
{
    return s_unfiled.load();
}
