// The platform without a screen, sound card or real clock, for tests and tools.
#include "shell/platform_headless.h"

#include <deque>

namespace {

// Keeps window, surface, clock, events and sounds in one record in memory, which the platform
// functions change and the headless_ functions drive and inspect. Pushed events come back from
// window_next_event in the order they went in, and a picture travels from surface to shown at
// surface_present. window_open must come before surface_create, which takes its size from the
// window.
struct Headless {
    int width = 0;
    int height = 0;
    bool open = false;
    int32_t scale = ScaleFit;
    bool fullscreen = false;
    bool flipped = false;
    bool cursor = true;
    bool present_copies = true;
    int presents = 0;
    int64_t counter = 0;
    std::vector<uint32_t> surface;
    std::vector<uint32_t> shown;
    std::deque<WindowEvent> events;
    std::vector<std::string> sounds;
};

Headless& hl()
{
    // Built at the first call, so it is ready even when another file's static initializer asks for
    // it.
    static Headless h;
    return h;
}

} // namespace

bool window_open(int width, int height, const char*, int32_t scale, bool fullscreen)
{
    hl().width = width;
    hl().height = height;
    hl().open = true;
    hl().scale = scale;
    hl().fullscreen = fullscreen;
    return true;
}

bool window_fullscreen()
{
    return hl().fullscreen;
}

const char* window_open_error()
{
    return "";
}

void platform_alert(const char*, const char*) {}

void window_close()
{
    // Only the flag falls; the size, the pictures and the queued events outlive the window.
    hl().open = false;
}

bool window_next_event(WindowEvent* event)
{
    if (hl().events.empty()) return false;
    *event = hl().events.front();
    hl().events.pop_front();
    return true;
}

uint32_t* surface_create(bool flipped)
{
    Headless& h = hl();
    h.flipped = flipped;
    // A fresh allocation each time, so the pointer changes as the real surface's does.
    std::vector<uint32_t> fresh((size_t)h.width * h.height, 0);
    // The old pixels end up in fresh and are freed on return, so pointers from an earlier call
    // must no longer be used.
    h.surface.swap(fresh);
    return h.surface.data();
}

void surface_destroy()
{
    hl().surface.clear();
    hl().surface.shrink_to_fit();
}

void surface_present()
{
    Headless& h = hl();
    // Counted before the early return, so presents that copy nothing are counted too.
    h.presents++;
    if (!h.present_copies) return;
    const size_t n = (size_t)h.width * h.height;
    // Without a whole surface the window shows black; otherwise every pixel is overwritten, so no clearing.
    if (h.surface.size() != n) {
        h.shown.assign(n, 0);
        return;
    }
    h.shown.resize(n);
    if (!h.flipped) {
        std::copy(h.surface.begin(), h.surface.end(), h.shown.begin());
        return;
    }
    for (int r = 0; r < h.height; r++) {
        // Rows are mirrored: at height 3, shown rows 0, 1 and 2 come from surface rows 2, 1 and 0.
        int src = h.height - 1 - r;
        std::copy(h.surface.begin() + (size_t)src * h.width, h.surface.begin() + (size_t)(src + 1) * h.width,
                  h.shown.begin() + (size_t)r * h.width);
    }
}

void cursor_show(bool visible)
{
    hl().cursor = visible;
}

void sound_play_file(const char* path)
{
    hl().sounds.emplace_back(path);
}

int64_t counter_now()
{
    return hl().counter;
}

int64_t counter_frequency()
{
    return HeadlessFrequency;
}

void headless_advance_us(int64_t us)
{
    hl().counter += us;
}
void headless_advance_ms(int64_t ms)
{
    // The counter is in microseconds, so 16 ms adds 16000.
    hl().counter += ms * 1000;
}
void headless_push_event(const WindowEvent& event)
{
    hl().events.push_back(event);
}
const std::vector<uint32_t>& headless_shown()
{
    // A reference to the live picture: copy it before the next present to compare two frames.
    return hl().shown;
}
int headless_width()
{
    return hl().width;
}
int headless_height()
{
    return hl().height;
}
bool headless_surface_flipped()
{
    return hl().flipped;
}
bool headless_window_is_open()
{
    return hl().open;
}
bool headless_cursor_visible()
{
    return hl().cursor;
}
int headless_present_count()
{
    return hl().presents;
}
void headless_set_present_copies(bool copies)
{
    hl().present_copies = copies;
}
const std::vector<std::string>& headless_sounds()
{
    return hl().sounds;
}
int32_t headless_window_scale()
{
    return hl().scale;
}

void headless_reset()
{
    Headless& h = hl();
    int64_t counter = h.counter; // the counter only grows
    // Puts back every default, so present_copies is true again and events and sounds are empty.
    // The surface goes too, which ends the life of its pointer.
    h = Headless{};
    h.counter = counter;
}
