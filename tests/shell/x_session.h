// A small Xlib client for the window test, loaded at run time: a virtual display when none is given,
// the game window's pixels, and the close box's message.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace xsession {

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// libX11 is opened with dlopen so the test program needs no X library at link time.
struct Xlib {
    void* lib = nullptr;
    decltype(&XOpenDisplay) open_display = nullptr;
    decltype(&XCloseDisplay) close_display = nullptr;
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XSendEvent) send_event = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XGetImage) get_image = nullptr;
    decltype(&XSetErrorHandler) set_error_handler = nullptr;
    decltype(&XSync) sync = nullptr;
    Display* display = nullptr;

    bool open(const char* name)
    {
        lib = dlopen("libX11.so.6", RTLD_NOW);
        if (!lib) return false;
        open_display = (decltype(open_display))dlsym(lib, "XOpenDisplay");
        close_display = (decltype(close_display))dlsym(lib, "XCloseDisplay");
        intern_atom = (decltype(intern_atom))dlsym(lib, "XInternAtom");
        send_event = (decltype(send_event))dlsym(lib, "XSendEvent");
        flush = (decltype(flush))dlsym(lib, "XFlush");
        get_image = (decltype(get_image))dlsym(lib, "XGetImage");
        set_error_handler = (decltype(set_error_handler))dlsym(lib, "XSetErrorHandler");
        sync = (decltype(sync))dlsym(lib, "XSync");
        if (!open_display || !close_display || !intern_atom || !send_event || !flush || !get_image ||
            !set_error_handler || !sync)
            return false;
        // A window read at a size it does not have yet is a failed capture, not the end of the test program.
        set_error_handler([](Display*, XErrorEvent*) { return 0; });
        display = open_display(name);
        return display != nullptr;
    }
    // Before the server goes away: Xlib ends the process when it loses its connection.
    void close()
    {
        if (display) close_display(display);
        display = nullptr;
    }
    ~Xlib()
    {
        close();
        if (lib) dlclose(lib);
    }

    bool capture(unsigned long window, int width, int height, Shot* shot)
    {
        XImage* image = get_image(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        sync(display, False);
        if (!image) return false;
        shot->width = width;
        shot->height = height;
        shot->pixels.resize((size_t)width * height);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) shot->pixels[(size_t)y * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
        }
        XDestroyImage(image);
        return true;
    }

    // What a window manager sends when the close box is pressed.
    void send_delete(unsigned long window)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)intern_atom(display, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        send_event(display, window, False, NoEventMask, &e);
        flush(display);
    }
};

// CI=true (or any value but "false" and "0"): the X tools are part of the job, so their absence is a failure.
inline bool in_ci()
{
    const char* v = std::getenv("CI");
    return v && *v && std::string(v) != "false" && std::string(v) != "0";
}

inline bool on_path(const char* program)
{
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// An Xvfb that picks a free display number itself and reports it; the display name, or "" on failure.
inline std::string start_xvfb(pid_t* pid)
{
    int fds[2];
    if (pipe(fds) != 0) return "";
    *pid = fork();
    if (*pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive a test that was killed
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return "";
    return ":" + number;
}

inline void stop_process(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
}

// Waits up to timeout for the child to end; its wait status, or -1 if it is still running.
inline int wait_exit(pid_t pid, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

inline std::string run_output(const std::string& command)
{
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, f)) out += buffer;
    pclose(f);
    return out;
}

// A picture for people to look at: binary PPM.
inline void save_ppm(const Shot& shot, const std::string& path)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", shot.width, shot.height);
    for (uint32_t p : shot.pixels) {
        unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
        fwrite(rgb, 1, 3, f);
    }
    fclose(f);
}

// The window's picture, black where it cannot be read (yet), kept in SKARVEL_SHOT_DIR when that is set.
inline Shot window_shot(Xlib& x, unsigned long window, int width, int height, const std::string& name)
{
    Shot s;
    if (!x.capture(window, width, height, &s)) {
        s.width = width;
        s.height = height;
        s.pixels.assign((size_t)width * height, 0);
    }
    if (const char* keep = std::getenv("SKARVEL_SHOT_DIR")) save_ppm(s, std::string(keep) + "/" + name);
    return s;
}

// The window's picture once ready says so, or the last one taken when the limit has passed.
template <class Ready>
Shot window_shot_when(Xlib& x, unsigned long window, int width, int height, const std::string& name, Ready ready,
                      std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    Shot s = window_shot(x, window, width, height, name);
    while (!ready(s) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s = window_shot(x, window, width, height, name);
    }
    return s;
}

} // namespace xsession

// A machine without the X tools skips the tests that need them; in CI it must have them, so there they fail instead.
#define REQUIRE_X_TOOL(present, what)                                                                                  \
    do {                                                                                                               \
        if (!(present)) {                                                                                              \
            if (xsession::in_ci()) FAIL() << what << ", which CI must provide";                                        \
            GTEST_SKIP() << what;                                                                                      \
        }                                                                                                              \
    } while (0)
