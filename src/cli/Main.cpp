/*
 * Runs the zarvel command: runMain turns the arguments after the program name into a Command or a
 * UsageError. A usage error prints its message and the usage text and exits with 2; otherwise
 * runCommand dispatches on the command's kind and answers that command's exit code.
 */
#include "cli/Main.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/AppRunner.h"
#include "cli/BundleCommand.h"
#include "cli/CommandLine.h"
#include "cli/CreateCommand.h"
#include "cli/InstallCommand.h"
#include "host/ZarvelDelegate.h"

namespace {

// Set apart from the 1 the commands answer when they fail.
constexpr int kUsageExitCode = 2;

int runCommand(const zarvel::cli::Command& command)
{
    using Kind = zarvel::cli::Command::Kind;
    switch (command.kind) {
    case Kind::Help: std::cout << zarvel::cli::usageText(); return 0;
    case Kind::Version: std::cout << "zarvel " << zarvel::ZarvelDelegate::kZarvelVersion << "\n"; return 0;
    case Kind::Create: return zarvel::cli::createBundle(command.createDir);
    case Kind::Install: return zarvel::cli::installBundle(command.installBundle);
    case Kind::Uninstall: return zarvel::cli::uninstallBundle(command.installBundle);
    case Kind::Bundle: return zarvel::cli::bundleCommand(command.bundle);
    // Run breaks out of the switch so the AppRunner can be declared outside a case label; its
    // run() answers the exit code.
    case Kind::Run: break;
    }
    zarvel::cli::AppRunner runner(command.run);
    return runner.run();
}

}  // namespace

namespace zarvel::cli {

int runMain(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = zarvel::cli::parseCommandLine(arguments);
    if (auto* error = std::get_if<zarvel::cli::UsageError>(&parsed)) {
        std::cerr << "zarvel: " << error->message << "\n\n" << zarvel::cli::usageText();
        return kUsageExitCode;
    }
    return runCommand(std::get<zarvel::cli::Command>(parsed));
}

}  // namespace zarvel::cli
