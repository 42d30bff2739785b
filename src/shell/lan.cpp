// The --find listing: a finder runs for a fixed time, then every host heard is printed once.
#include "shell/lan.h"

#include "net/discovery.h"

int lan_find_run(uint16_t port, int duration_ms, FILE* out)
{
    if (!finder_start(port)) {
        fprintf(stderr, "skarvel: no network socket could be opened to look for hosts\n");
        return 1;
    }
    int64_t end = net_now_ms() + duration_ms;
    for (int64_t now = net_now_ms(); now < end; now = net_now_ms()) finder_wait((int)(end - now));
    for (int i = 0; i < g_finder.count; i++) {
        char line[96];
        found_host_format(g_finder.hosts[i], line, sizeof line);
        fprintf(out, "%s\n", line);
    }
    fflush(out);
    finder_stop();
    return 0;
}
