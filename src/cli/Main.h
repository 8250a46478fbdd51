#pragma once

namespace zarvel::cli {

// The zarvel command: parses the arguments and runs what they ask for; answers the exit code.
int runMain(int argc, char** argv);

}  // namespace zarvel::cli
