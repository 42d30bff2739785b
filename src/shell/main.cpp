// Entry point of the game.
#include "shell/driver.h"

int main()
{
    return program_run();
}
