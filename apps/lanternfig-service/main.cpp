// lanternfig-service: the account and computation service, and its administration commands.
#include "lanternfig-service/Admin.h"
#include "lanternfig-service/Service.h"
#include "lanternfig-service/ServiceSettings.h"
#include "Lanternfig/Persistence/DataDirectory.h"

#include <csignal>
#include <iostream>
#include <pthread.h>

namespace {

const char* const usage =
    "Usage:\n"
    "  lanternfig-service [--config FILE] [--SETTING VALUE ...] [serve]\n"
    "  lanternfig-service --local [--port N] [--data-directory DIR]\n"
    "  lanternfig-service [--config FILE] add-user NAME      (password from standard input or a prompt)\n"
    "  lanternfig-service [--config FILE] remove-user NAME | ban NAME | unban NAME | list-users | flush-outbox\n"
    "  lanternfig-service migrate --from sqlite:PATH --to postgresql://USER@HOST:PORT/DATABASE\n"
    "Settings are described in the service's README.\n";

// Matches the flag alone or with a value attached: for "--port", both "--port" and "--port=80"
// count, but "--portable" does not.
bool Given(const std::vector<std::string>& arguments, const std::string& flag) {
    for (const std::string& argument : arguments) {
        if (argument == flag || argument.rfind(flag + "=", 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace Lanternfig::Service;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Answered before any setting is read, so the usage can be shown even when the configuration
    // is broken.
    if (Given(arguments, "--help") || Given(arguments, "-h")) {
        std::cout << usage;
        return 0;
    }
    // Recognised as the first argument only, and handled before the settings because both stores
    // are named on the command line.
    if (!arguments.empty() && arguments[0] == "migrate") {
        std::string from, to;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            const std::string& argument = arguments[i];
            // One body serves both flags. After ++i, argument still refers to the flag's own text,
            // so the second pair is not compared with the value just taken. A flag that ends the
            // line with no value leaves its string empty for RunMigrate.
            for (auto [flag, target] : {std::pair{"--from", &from}, std::pair{"--to", &to}}) {
                std::string prefix = std::string(flag) + "=";
                if (argument == flag && i + 1 < arguments.size()) {
                    *target = arguments[++i];
                } else if (argument.rfind(prefix, 0) == 0) {
                    *target = argument.substr(prefix.size());
                }
            }
        }
        return RunMigrate(from, to, std::cout, std::cerr);
    }
    ServiceSettings settings;
    std::vector<std::string> rest;
    try {
        rest = settings.ApplyFlags(arguments);
        if (settings.dataDirectory.empty()) {
            settings.dataDirectory = Lanternfig::Persistence::DataDirectory::Path() / "service";
        }
        // Only the command line counts here. Port 0 asks the system for a free port, so a local
        // service does not collide with another program.
        if (settings.local && !Given(arguments, "--port")) {
            settings.port = 0;
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n" << usage;
        return 2;
    }

    try {
        // Runs before the signals are blocked below, so Ctrl-C still ends an administration
        // command in the usual way.
        if (!rest.empty() && IsAdminCommand(rest[0])) {
            return RunAdmin(rest, settings, StandardInputPasswordReader(), std::cout, std::cerr);
        }
        if (!rest.empty() && !(rest.size() == 1 && rest[0] == "serve")) {
            std::cerr << "Unknown command " << rest[0] << ".\n" << usage;
            return 2;
        }
        // The worker threads inherit this mask, so only sigwait below sees the stop signals.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        // Has to come before the Service is built: a thread started earlier would keep the signals
        // unblocked, and their default action would end the process without Stop.
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        // Writing to a connection the other side has closed then fails with an error instead of
        // killing the process.
        std::signal(SIGPIPE, SIG_IGN);

        Service service(settings);
        service.Start();
        // Printed after Start, and std::endl flushes it, so a program reading through a pipe sees
        // the address at once.
        std::cout << "Lanternfig service listening on " << service.BaseAddress()
                  << (service.Settings().local ? " (local mode)" : "") << std::endl;
        int received = 0;
        // The main thread sleeps here until SIGINT or SIGTERM arrives; both lead to the same Stop.
        sigwait(&stopSignals, &received);
        service.Stop();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
