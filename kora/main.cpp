/*
 * Starts the program by handing the command line to RunKora and returning its exit code.
 */
#include "kora/KoraProgram.h"

int main(int argc, char *argv[])
{
    return RunKora(argc, argv);
}
