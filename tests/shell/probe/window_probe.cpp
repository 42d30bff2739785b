// The game on its real SDL platform with a probe for the window tests: between frames it reads commands on
// standard input, drives a virtual game controller through SDL and answers on standard output.
//   attach           a virtual game controller is plugged in; answers "attached", then 1 when SDL takes it
//                    for a game controller
//   button N V       button N (SDL's game controller order) to V (1 pressed, 0 released)
//   axis N V         axis N to V (-32768..32767)
//   detach           the controller is unplugged
//   window?          answers "window F WxH": F 1 while SDL's fullscreen flag is set, the window's size
#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "shell/command_line.h"
#include "shell/driver.h"
#include "shell/platform_sdl_probe.h"

namespace {

SDL_Joystick* s_stick = nullptr;
int s_device = -1;
std::string s_input;

void answer(const std::string& text)
{
    fprintf(stdout, "%s\n", text.c_str());
    fflush(stdout);
}

void run(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    int n = 0, v = 0;
    words >> command >> n >> v;
    if (command == "attach" && !s_stick) {
        s_device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                             SDL_CONTROLLER_BUTTON_MAX, 0);
        if (s_device >= 0) s_stick = SDL_JoystickOpen(s_device);
        answer(std::string("attached ") + (s_stick && SDL_IsGameController(s_device) ? "1" : "0 ") +
               (s_stick ? "" : SDL_GetError()));
    } else if (command == "button" && s_stick) {
        SDL_JoystickSetVirtualButton(s_stick, n, (Uint8)v);
    } else if (command == "axis" && s_stick) {
        SDL_JoystickSetVirtualAxis(s_stick, n, (Sint16)v);
    } else if (command == "detach" && s_stick) {
        SDL_JoystickClose(s_stick);
        s_stick = nullptr;
        SDL_JoystickDetachVirtual(s_device);
    } else if (command == "window?") {
        SDL_Window* window = SDL_GetWindowFromID(1);
        int w = 0, h = 0;
        if (window) SDL_GetWindowSize(window, &w, &h);
        Uint32 flags = window ? SDL_GetWindowFlags(window) : 0;
        bool full = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        answer("window " + std::to_string(full ? 1 : 0) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
}

// After every present, on the game's thread: whatever whole lines have arrived.
void probe()
{
    pollfd in{0, POLLIN, 0};
    while (poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP))) {
        char buffer[256];
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) break;
        s_input.append(buffer, (size_t)n);
    }
    size_t end;
    while ((end = s_input.find('\n')) != std::string::npos) {
        std::string line = s_input.substr(0, end);
        s_input.erase(0, end + 1);
        run(line);
    }
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    int status = 0;
    if (!command_line_parse(argc, argv, &line, &status, std::cout, std::cerr)) return status;
    platform_sdl_set_probe(probe);
    return program_run(line);
}
