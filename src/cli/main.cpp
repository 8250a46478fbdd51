#include "zarvel/View.h"

// The zarvel program is libzarvel's command line.
int main(int argc, char** argv)
{
    return zarvel::runCommandLine(argc, argv);
}
