// Entry point of the game: the command line, then the program's life.
#include <iostream>

#include "shell/command_line.h"
#include "shell/driver.h"

int main(int argc, char** argv)
{
    CommandLine line;
    int status = 0;
    if (!command_line_parse(argc, argv, &line, &status, std::cout, std::cerr)) return status;
    return program_run(line);
}
