// store-server: serves a folder tree over the store's HTTP protocol.

#include "store_request.h"
#include "store_server.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <csignal>
#include <pthread.h>

namespace {

// Shared by --help, on standard output, and fail(), on standard error.
constexpr const char *usage = R"(Usage: store-server --root DIR [--host ADDRESS] [--port PORT] [--allow-host NAME]...

Serves the folder DIR as a file store: POST requests to /kestrova/api.php with
the form field "action" set to list, create_folder, rename, delete, download
or upload (multipart/form-data). Names are UTF-8; every path stays inside DIR.

Options:
  --root DIR       the folder to serve (must exist)
  --host ADDRESS   the address to listen on (default 127.0.0.1). The protocol
                   has no authentication: anyone who reaches the address can
                   read, change and delete everything under DIR.
  --port PORT      the TCP port (default 8080; 0 picks a free one)
  --allow-host NAME  also answer requests whose Host is NAME (with the port).
                   Without it only IP addresses and localhost are answered,
                   and requests from web pages (Origin, Sec-Fetch-Site) never.
  --help           show this text

One line per request goes to standard error: time, action, store path,
status, body bytes in and out, and milliseconds.
)";

// What the command line sets. The host and port defaults are repeated in the usage text, so change
// both together; root has no default, and main refuses to start without it.
struct Options {
    std::string root;
    std::string host = "127.0.0.1";
    int port = 8080;
    std::vector<std::string> allowedHosts;
};

// The result is the exit code: 2 for a wrong command line, apart from the 1 main returns when
// starting or running fails.
int fail(const std::string &message)
{
    std::fprintf(stderr, "store-server: %s\n\n%s", message.c_str(), usage);
    return 2;
}

// The whole text must be the number: from_chars stops at the x in "80x", so end falls short and it
// is refused. "-1" and "70000" parse, but fail the range check. An empty text is an error too.
std::optional<int> parsePort(std::string_view text)
{
    int port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

// One set for both the block and the wait. sigwait needs its signals blocked beforehand, so a
// signal added here is covered in both places.
sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Ctrl+C and SIGTERM stop the server the regular way, in any phase: no new
// connections, requests in progress get a few seconds, uploads cut off
// remove their temporary files. Blocked from the start, before any thread
// exists, so every thread inherits the block; a signal that comes early
// waits for the thread that takes them.
void blockStopSignals()
{
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void stopOnSignals(store::StoreServer &server)
{
    // Detached, since sigwait returns only once a signal comes and a join could wait forever.
    std::thread([&server] {
        const sigset_t signals = stopSignals();
        int signal = 0;
        // Taking the signal in an ordinary thread, not in a handler, means stop() isn't limited to
        // async-signal-safe calls.
        sigwait(&signals, &signal);
        server.stop();
    }).detach();
}

} // namespace

int main(int argc, char **argv)
{
    blockStopSignals();
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Acts at once, so --help wins over mistakes later on the line, but not over those before
        // it.
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument != "--root" && argument != "--host" && argument != "--port" && argument != "--allow-host")
            return fail("unknown option " + std::string(argument));
        if (i + 1 >= argc)
            return fail(std::string(argument) + " needs a value");
        // Takes the next argument whatever it looks like: in "--root --port" the folder is
        // "--port". The ++i keeps the loop from reading the value as an option.
        const std::string value = argv[++i];
        if (argument == "--root") {
            options.root = value;
        } else if (argument == "--host") {
            options.host = value;
        } else if (argument == "--allow-host") {
            // Adds to the list, while the other options keep the last value given.
            options.allowedHosts.push_back(value);
        } else if (const auto port = parsePort(value)) {
            // Only --port gets this far: the check above lets four names through, and the other
            // three have their own branches.
            options.port = *port;
        } else {
            return fail("the port must be a number from 0 to 65535");
        }
    }
    if (options.root.empty())
        return fail("--root is required");

    std::string error;
    // The root is opened and locked before a port is bound, so a bad folder or a failed lock ends
    // the program before a client can connect.
    std::optional<store::StoreRoot> root = store::StoreRoot::open(store::pathFromUtf8(options.root), error);
    if (!root) {
        std::fprintf(stderr, "store-server: %s\n", error.c_str());
        return 1;
    }
    if (!root->lockExclusive(error)) {
        std::fprintf(stderr, "store-server: %s\n", error.c_str());
        return 1;
    }
    if (!root->followsLinks())
        std::fprintf(
            stderr, "store-server: the system has no openat2, so symbolic links in the store are not followed\n");
    // An upload holds three descriptors: the usual 1024 would cap the store
    // well below its connections.
    store::raiseDescriptorLimit();
    store::StoreServer server{store::StoreCommands(std::move(*root))};
    server.allowHosts(options.allowedHosts);
    // Started before bind, so a stop signal held back since the block reaches stop() from here on,
    // during the sweep as well.
    stopOnSignals(server);
    // The port returned can differ from the one asked for: with 0 the system picks it. The URL
    // below is built from this one, not from options.port.
    const int port = server.bind(options.host, options.port);
    if (port < 0) {
        std::fprintf(stderr, "store-server: can't listen on %s port %d: %s\n", options.host.c_str(), options.port,
            server.bindError().c_str());
        return 1;
    }
    const store::Capacity capacity = server.capacity();
    std::fprintf(stderr, "store-server: up to %d connections at once, %d of them uploads (%llu descriptors)\n",
        capacity.connections, capacity.uploads, static_cast<unsigned long long>(capacity.descriptors));
    // Only with the root locked (above), the port ours and before the first
    // connection: the files of uploads in flight must never be taken.
    const std::optional<std::size_t> swept = server.removeUploadLeftovers();
    if (!swept)
        return 0; // stopped meanwhile
    if (*swept > 0)
        std::fprintf(stderr, "store-server: removed %zu unfinished upload files\n", *swept);
    if (!store::isLoopbackHost(options.host)) {
        std::fprintf(stderr,
            "store-server: WARNING: listening on %s, reachable from other machines. The store protocol has no "
            "authentication: anyone who reaches it can read, change and delete every file in the store.\n",
            options.host.c_str());
    }
    const std::string url = "http://"
        + (options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host) + ":"
        + std::to_string(port) + store::endpointPath;
    std::fprintf(stderr, "store-server: serving %s at %s\n", options.root.c_str(), url.c_str());
    // A false from run() gives exit code 1, the same as the start failures above.
    return server.run() ? 0 : 1;
}
