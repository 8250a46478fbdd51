/*
 * Exposes the command-line program's main routine through the library, returning its exit code.
 */
#include "cli/Main.h"
#include "zarvel/View.h"

namespace zarvel {

int runCommandLine(int argc, char** argv)
{
    return cli::runMain(argc, argv);
}

}  // namespace zarvel
