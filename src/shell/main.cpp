// Entry point of the game.
#include <cstring>

#include "shell/driver.h"
#include "shell/lan.h"
#include "world/config.h"

int main(int argc, char** argv)
{
    bool find = false;
    bool join_lan = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--find") == 0) find = true;
        if (strcmp(argv[i], "--join") == 0 && (i + 1 == argc || argv[i + 1][0] == '-')) join_lan = true;
    }
    if (find) {
        config_read();
        return lan_find_run((uint16_t)(g_config.port & 0xFFFF), FindListMs, stdout);
    }
    if (join_lan) mode_set_join_lan(true);
    return program_run();
}
