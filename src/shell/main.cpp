// Entry point of the game.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "shell/driver.h"
#include "shell/lan.h"
#include "world/config.h"

int main(int argc, char** argv)
{
    bool find = false;
    bool join_lan = false;
    bool setup = false;
    int port = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = atoi(argv[i + 1]);
        if (strcmp(argv[i], "--find") == 0) find = true;
        if (strcmp(argv[i], "--setup") == 0) setup = true;
        if (strcmp(argv[i], "--join") == 0 && (i + 1 == argc || argv[i + 1][0] == '-')) join_lan = true;
    }
    if (find) {
        config_read();
        if (port > 0) g_config.port = port;
        return lan_find_run((uint16_t)(g_config.port & 0xFFFF), FindListMs, stdout);
    }
    struct stat st;
    bool first_run = stat(ConfigPath, &st) != 0;
    program_set_settings_path(ConfigPath);
    program_set_start_screen(setup || (first_run && !join_lan));
    if (join_lan) mode_set_join_lan(true);
    program_set_port(port);
    return program_run();
}
