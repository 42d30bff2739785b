// The platform on SDL2: the game's window at any size, keys, mouse and game controllers, the pixel surface,
// cursor, sound and time.
#include <SDL.h>

#include <cstdint>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "shell/platform.h"
#include "shell/platform_sdl_probe.h"
#include "shell/view.h"
#include "shell/wav_convert.h"

namespace {

struct Wav {
    std::vector<uint8_t> bytes; // converted to the device's format; empty when the file is unusable
};

struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Cursor* crosshair = nullptr;
    int width = 0;
    int height = 0;
    bool flipped = false;
    std::vector<uint32_t> surface;
    std::deque<WindowEvent> pending;
    bool held[256] = {};
    SDL_AudioDeviceID audio = 0;
    bool audio_tried = false;
    SDL_AudioSpec audio_spec{};
    std::map<std::string, Wav> wavs;
    uint64_t last_present = 0;
    double refresh_seconds = 1.0 / 60.0; // the window's display's, as SDL reports it
    std::string open_error;
    int32_t scale = ScaleFit;
    std::map<SDL_JoystickID, SDL_GameController*> pads;
};

static_assert((int)PadDpadRight == (int)SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "the button order is SDL's");
static_assert((int)PadRightTrigger == (int)SDL_CONTROLLER_AXIS_TRIGGERRIGHT &&
                  (int)PadAxisCount == (int)SDL_CONTROLLER_AXIS_MAX,
              "the axis order is SDL's");

// A present that vsync holds returns a whole refresh after the one before; one that comes back in well under
// that was not held (no vsync, as under Wine or on some virtual displays) and would spin a core.
constexpr double UnheldFraction = 0.75;
// Refresh rates SDL may report that no display has: the interval is then a 60 Hz one.
constexpr int MinRefreshHz = 24;
constexpr int MaxRefreshHz = 500;

Sdl g_sdl;
void (*g_probe_hook)();

void refresh_update()
{
    SDL_DisplayMode mode;
    int display = g_sdl.window ? SDL_GetWindowDisplayIndex(g_sdl.window) : -1;
    int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    if (hz < MinRefreshHz || hz > MaxRefreshHz) hz = 60;
    g_sdl.refresh_seconds = 1.0 / hz;
}

// Virtual-key codes as the game knows them; 0 for keys it has no code for.
int key_code(SDL_Keycode k)
{
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return 112 + (k - SDLK_F1);
    switch (k) {
    case SDLK_LEFT:
        return 37;
    case SDLK_UP:
        return 38;
    case SDLK_RIGHT:
        return 39;
    case SDLK_DOWN:
        return 40;
    case SDLK_SPACE:
        return 32;
    case SDLK_RETURN:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_PERIOD:
        return 190;
    case SDLK_MINUS:
        return 189;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 17;
    case SDLK_LALT:
    case SDLK_RALT:
        return 18;
    default:
        return 0;
    }
}

void push_key(int code, bool down)
{
    g_sdl.held[code & 0xFF] = down;
    g_sdl.pending.push_back({down ? WindowEventType::KeyDown : WindowEventType::KeyUp, code, 0, 0});
}

// Keys held while the window loses focus would never see their release; nor would controllers, whose events
// SDL holds back while the window is in the background.
void release_held_keys()
{
    for (int code = 0; code < 256; code++) {
        if (g_sdl.held[code]) push_key(code, false);
    }
    for (const auto& [id, pad] : g_sdl.pads) {
        g_sdl.pending.push_back({WindowEventType::PadRemoved, 0, 0, 0, id, 0});
        g_sdl.pending.push_back({WindowEventType::PadAdded, 0, 0, 0, id, 0});
    }
}

// The picture's place in the window's drawing area, in output pixels.
ViewPlace view_now()
{
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(g_sdl.renderer, &out_w, &out_h);
    return view_place(out_w, out_h, g_sdl.width, g_sdl.height, g_sdl.scale);
}

// A click in window coordinates to the picture pixel it shows; borders are no click.
void push_click(int x, int y)
{
    int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(g_sdl.window, &win_w, &win_h);
    SDL_GetRendererOutputSize(g_sdl.renderer, &out_w, &out_h);
    if (win_w <= 0 || win_h <= 0) return;
    // High-density displays have more output pixels than window coordinates.
    int ox = (int)((int64_t)x * out_w / win_w);
    int oy = (int)((int64_t)y * out_h / win_h);
    int px, py;
    if (view_to_picture(view_now(), g_sdl.width, g_sdl.height, ox, oy, &px, &py)) {
        g_sdl.pending.push_back({WindowEventType::Click, 0, px, py});
    }
}

void toggle_fullscreen()
{
    bool on = (SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(g_sdl.window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void pad_added(int device_index)
{
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (!pad) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (g_sdl.pads.count(id)) {
        SDL_GameControllerClose(pad); // opened twice: SDL counts it, one close evens it
        return;
    }
    g_sdl.pads[id] = pad;
    g_sdl.pending.push_back({WindowEventType::PadAdded, 0, 0, 0, id, 0});
}

void pad_removed(SDL_JoystickID id)
{
    auto found = g_sdl.pads.find(id);
    if (found == g_sdl.pads.end()) return;
    SDL_GameControllerClose(found->second);
    g_sdl.pads.erase(found);
    g_sdl.pending.push_back({WindowEventType::PadRemoved, 0, 0, 0, id, 0});
}

void translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        g_sdl.pending.push_back({WindowEventType::Close, 0, 0, 0});
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) g_sdl.pending.push_back({WindowEventType::Close, 0, 0, 0});
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_held_keys();
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) refresh_update();
        break;
    case SDL_KEYDOWN:
        // The window's own keys: fullscreen on and off.
        if (e.key.keysym.sym == SDLK_F11 || (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
            if (!e.key.repeat) toggle_fullscreen();
            break;
        }
        [[fallthrough]];
    case SDL_KEYUP: {
        int code = key_code(e.key.keysym.sym);
        if (code != 0) push_key(code, e.type == SDL_KEYDOWN);
        break;
    }
    case SDL_TEXTINPUT:
        // The layout's own characters, so the chat line types what the key says; beyond ASCII the font has nothing.
        for (const char* c = e.text.text; *c != '\0'; c++) {
            if (*c >= 32 && *c <= 126) g_sdl.pending.push_back({WindowEventType::Text, *c, 0, 0});
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            push_click(e.button.x, e.button.y);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        pad_added(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        pad_removed(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.button < PadButtonCount && g_sdl.pads.count(e.cbutton.which)) {
            g_sdl.pending.push_back({WindowEventType::PadButton, e.cbutton.button, 0, 0, e.cbutton.which,
                                     e.type == SDL_CONTROLLERBUTTONDOWN ? 1 : 0});
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis < PadAxisCount && g_sdl.pads.count(e.caxis.which)) {
            g_sdl.pending.push_back({WindowEventType::PadAxis, e.caxis.axis, 0, 0, e.caxis.which, e.caxis.value});
        }
        break;
    default:
        break;
    }
}

// The sound libraries under SDL write their own complaints to standard error while they look for a device
// (ALSA prints a dozen lines on a machine without a card); the player gets the game's one line instead.
struct QuietStderr {
#ifndef _WIN32
    int saved = -1;
    QuietStderr()
    {
        fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = dup(2);
        dup2(null, 2);
        close(null);
    }
    ~QuietStderr()
    {
        if (saved < 0) return;
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
#endif
};

// What the device is asked for; SDL converts to the hardware for us, so it is also what it gives.
SDL_AudioSpec wanted_audio_spec()
{
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    return want;
}

bool audio_ready()
{
    if (g_sdl.audio_tried) return g_sdl.audio != 0;
    g_sdl.audio_tried = true;
    SDL_AudioSpec want = wanted_audio_spec();
    {
        [[maybe_unused]] QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            g_sdl.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &g_sdl.audio_spec, 0);
    }
    if (g_sdl.audio == 0) {
        // Said once; the game then plays on in silence.
        fprintf(stderr, "skarvel: no sound device (%s); playing without sound\n", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(g_sdl.audio, 0);
    return true;
}

// SDL takes a chunk's stated length at its word and allocates all of it: a 100-byte file that states
// 4 GB would have it reserve 4 GB. Every chunk after the RIFF header must fit in the file (the header's
// own length is left to SDL, as writers often get it wrong).
bool wav_chunks_fit(const uint8_t* file, size_t size)
{
    if (size < 12 || memcmp(file, "RIFF", 4) != 0 || memcmp(file + 8, "WAVE", 4) != 0) return false;
    size_t pos = 12;
    while (size - pos >= 8) {
        const uint8_t* n = file + pos + 4;
        size_t length = (size_t)n[0] | (size_t)n[1] << 8 | (size_t)n[2] << 16 | (size_t)n[3] << 24;
        if (length > size - pos - 8) return false;
        pos += 8 + length;
        if (length % 2 == 1 && pos < size) pos++; // chunks are padded to even lengths
    }
    return true;
}

// Converts a WAV file's bytes to out; pcm is left empty when they are unusable.
void wav_read_converted(const uint8_t* file, size_t size, const SDL_AudioSpec& out, std::vector<uint8_t>* pcm)
{
    pcm->clear();
    if (!wav_chunks_fit(file, size) || size > (size_t)INT32_MAX) return;
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(file, (int)size);
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &data, &length)) return;
    // A file without samples plays nothing (and an empty buffer has no memory to copy into).
    if (length == 0) {
        SDL_FreeWAV(data);
        return;
    }
    SDL_AudioCVT cvt;
    int rc = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, out.format, out.channels, out.freq);
    if (rc >= 0) {
        std::vector<uint8_t> buffer((size_t)length * (cvt.len_mult > 0 ? cvt.len_mult : 1));
        memcpy(buffer.data(), data, length);
        cvt.buf = buffer.data();
        cvt.len = (int)length;
        if (rc == 0 || SDL_ConvertAudio(&cvt) == 0) {
            // Whole sample frames only: a stray byte would be half a sample on the device.
            size_t frame = (size_t)SDL_AUDIO_BITSIZE(out.format) / 8 * (out.channels > 0 ? out.channels : 1);
            size_t n = rc == 0 ? length : (size_t)cvt.len_cvt;
            buffer.resize(frame > 0 ? n - n % frame : n);
            pcm->swap(buffer);
        }
    }
    SDL_FreeWAV(data);
}

// Larger than any sound the game has; a file beyond it plays nothing.
constexpr Sint64 MaxWavFileBytes = 64 << 20;

// Each file is read and converted once, at its first play.
const Wav& wav_for(const char* path)
{
    auto found = g_sdl.wavs.find(path);
    if (found != g_sdl.wavs.end()) return found->second;
    Wav& wav = g_sdl.wavs[path];
    SDL_RWops* rw = SDL_RWFromFile(path, "rb");
    if (!rw) return wav;
    Sint64 size = SDL_RWsize(rw);
    std::vector<uint8_t> file(size > 0 && size <= MaxWavFileBytes ? (size_t)size : 0);
    bool read = !file.empty() && SDL_RWread(rw, file.data(), 1, file.size()) == file.size();
    SDL_RWclose(rw);
    if (read) wav_read_converted(file.data(), file.size(), g_sdl.audio_spec, &wav.bytes);
    return wav;
}

} // namespace

void platform_alert(const char* title, const char* text)
{
    // Without a window of the game's own; SDL opens what it needs for the box and fails at once without a
    // display, which the caller has already written to standard error.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

const char* window_open_error()
{
    return g_sdl.open_error.c_str();
}

bool window_open(int width, int height, const char* title, int32_t scale, bool fullscreen)
{
    auto fail = [](const std::string& why) {
        g_sdl.open_error = why;
        for (char& c : g_sdl.open_error) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        return false;
    };
    // Left to itself, SDL without a display falls back to drawing nowhere, and the game would run unseen for
    // ever. Unless the player names a driver, only those with a display to reach are tried.
    // (Windows always has its own display driver.)
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
#ifdef _WIN32
    asked = "windows";
#endif
    if (!asked || !*asked) {
        std::string drivers;
        if (SDL_getenv("WAYLAND_DISPLAY")) drivers += "wayland,";
        if (SDL_getenv("DISPLAY")) drivers += "x11,";
        drivers += "KMSDRM"; // a console with a graphics card
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_GAMECONTROLLER) != 0) {
        std::string why = SDL_GetError();
        SDL_Quit();
#ifndef _WIN32
        if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) why = "DISPLAY and WAYLAND_DISPLAY are not set";
#endif
        return fail("no display to open the game window on (" + why + ")");
    }
    g_sdl.width = width;
    g_sdl.height = height;
    g_sdl.scale = scale;
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    g_sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!g_sdl.window) return fail(std::string("cannot open the game window: ") + SDL_GetError());
    g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, 0);
    if (!g_sdl.renderer) return fail(std::string("cannot draw in the game window: ") + SDL_GetError());
    g_sdl.texture =
        SDL_CreateTexture(g_sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!g_sdl.texture) return fail(std::string("cannot draw in the game window: ") + SDL_GetError());
    g_sdl.crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (g_sdl.crosshair) SDL_SetCursor(g_sdl.crosshair);
    refresh_update();
    SDL_StartTextInput(); // the chat line's characters come as text
    g_sdl.last_present = 0;
    return true;
}

bool window_fullscreen()
{
    if (!g_sdl.window) return false;
    return (SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void window_close()
{
    for (const auto& [id, pad] : g_sdl.pads) SDL_GameControllerClose(pad);
    g_sdl.pads.clear();
    if (g_sdl.audio) SDL_CloseAudioDevice(g_sdl.audio);
    g_sdl.audio = 0;
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    if (g_sdl.renderer) SDL_DestroyRenderer(g_sdl.renderer);
    if (g_sdl.window) SDL_DestroyWindow(g_sdl.window);
    if (g_sdl.crosshair) SDL_FreeCursor(g_sdl.crosshair);
    g_sdl.texture = nullptr;
    g_sdl.renderer = nullptr;
    g_sdl.window = nullptr;
    g_sdl.crosshair = nullptr;
    SDL_Quit();
}

bool window_next_event(WindowEvent* event)
{
    SDL_Event e;
    while (g_sdl.pending.empty() && SDL_PollEvent(&e)) translate(e);
    if (g_sdl.pending.empty()) return false;
    *event = g_sdl.pending.front();
    g_sdl.pending.pop_front();
    return true;
}

uint32_t* surface_create(bool flipped)
{
    g_sdl.flipped = flipped;
    std::vector<uint32_t> fresh((size_t)g_sdl.width * g_sdl.height, 0);
    g_sdl.surface.swap(fresh);
    return g_sdl.surface.data();
}

void surface_destroy()
{
    g_sdl.surface.clear();
    g_sdl.surface.shrink_to_fit();
}

void surface_present()
{
    if (!g_sdl.renderer || g_sdl.surface.empty()) return;
    SDL_UpdateTexture(g_sdl.texture, nullptr, g_sdl.surface.data(), g_sdl.width * 4);
    ViewPlace view = view_now();
    SDL_SetTextureScaleMode(g_sdl.texture, view.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetRenderDrawColor(g_sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_sdl.renderer);
    SDL_Rect dst{view.x, view.y, view.w, view.h};
    SDL_RenderCopyEx(g_sdl.renderer, g_sdl.texture, nullptr, &dst, 0.0, nullptr,
                     g_sdl.flipped ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    SDL_RenderPresent(g_sdl.renderer);
    if (g_probe_hook) g_probe_hook();
    uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t now = SDL_GetPerformanceCounter();
    double since = (double)(now - g_sdl.last_present) / (double)frequency;
    // Not held by vsync: the frame waits out the display's interval itself, so the game runs at the
    // display's rate everywhere. Whole milliseconds, rounded down: a frame a little early beats one late.
    if (g_sdl.last_present != 0 && since < g_sdl.refresh_seconds * UnheldFraction) {
        SDL_Delay((Uint32)((g_sdl.refresh_seconds - since) * 1000.0));
        now = SDL_GetPerformanceCounter();
    }
    g_sdl.last_present = now;
}

void platform_sdl_set_probe(void (*hook)())
{
    g_probe_hook = hook;
}

void cursor_show(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void sound_play_file(const char* path)
{
    if (!audio_ready()) return;
    const Wav& wav = wav_for(path);
    SDL_ClearQueuedAudio(g_sdl.audio);
    if (!wav.bytes.empty()) SDL_QueueAudio(g_sdl.audio, wav.bytes.data(), (Uint32)wav.bytes.size());
}

bool wav_convert(const uint8_t* file, size_t size, std::vector<uint8_t>* pcm)
{
    SDL_AudioSpec out = g_sdl.audio != 0 ? g_sdl.audio_spec : wanted_audio_spec();
    wav_read_converted(file, size, out, pcm);
    return !pcm->empty();
}

int64_t counter_now()
{
    return (int64_t)SDL_GetPerformanceCounter();
}

int64_t counter_frequency()
{
    return (int64_t)SDL_GetPerformanceFrequency();
}
