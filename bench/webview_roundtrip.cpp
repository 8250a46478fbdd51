// The bridge round trip in the real web view, beside the cheapest round trip WebKitGTK
// offers.
//
// The bench bundle runs in the real host, put together as `zarvel run` does it (GTK
// application, shell, AppDelegate, Linux device, request guard), so that its page calls the
// plugins through zarvel.js exactly as an app does. On the same web view this program also
// registers a script message handler, "zarvelBench", that answers every post with one
// evaluated script calling `ZarvelBench.answer(n)`: a post and one evaluation are the least
// any page-to-native-and-back exchange can cost, so the page can time both in the same run
// and report them side by side.
//
// WebKit's performance.now() moves in whole milliseconds, so the page marks the start and
// the end of each timed span with posts to a second handler, "zarvelBenchClock", which notes
// their arrival on a microsecond clock and hands the spans back when the page asks.
//
//   webview_roundtrip [--headless] [--no-proxy] [--anatomy] [--data-dir DIR] [--timeout SECONDS] BUNDLE
//
// With --anatomy a third handler, "zarvelBenchReply" (with reply), lets the page time the
// post path's parts without the page library and the bridge: what WebKit's reply costs by
// itself, and what the shapes of the post and of the reply add to it.
//
// After each timed series the page also hears the CPU time that this process and every
// process it started spent on it (the scheduler's accounting in /proc): unlike the spans it
// hardly depends on what else runs on the machine.
//
// The page reports through its console (on stdout when headless) and ends the run with
// `com.zarvel.app` `exit`; this program exits with the code the page asked for.

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/HeadlessSession.h"
#include "cli/RequestGuardWiring.h"
#include "host/LaunchWhitelist.h"
#include "host/AppDelegate.h"
#include "host/Bundle.h"
#include "platform/AppFolders.h"
#include "platform/linux/GRef.h"
#include "platform/linux/GtkApplicationShell.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/linux/StderrLog.h"
#include "platform/linux/WebKitBrowserView.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvel;
using namespace zarvel::platform::linux_backend;

constexpr const char* kHandlerName = "zarvelBench";
constexpr const char* kClockHandlerName = "zarvelBenchClock";
constexpr const char* kAnatomyHandlerName = "zarvelBenchReply";
// What the page posts to the clock.
enum ClockMark { kMarkStart = 1, kMarkEnd = 2, kMarkCollect = 3 };
constexpr int kTimedOutExitCode = 3;

struct Options {
    fs::path bundle;
    std::optional<fs::path> dataDir;
    bool headless = false;
    bool noProxy = false;
    bool anatomy = false;
    unsigned timeoutSeconds = 600;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == "--headless")
            options.headless = true;
        else if (argument == "--no-proxy")
            options.noProxy = true;
        else if (argument == "--anatomy")
            options.anatomy = true;
        else if (argument == "--data-dir" && hasValue)
            options.dataDir = fs::path(argv[++i]);
        else if (argument == "--timeout" && hasValue)
            options.timeoutSeconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (!argument.starts_with("--") && options.bundle.empty())
            options.bundle = argument;
        else
            return std::nullopt;
    }
    if (options.bundle.empty())
        return std::nullopt;
    return options;
}

// CPU time (ns) spent so far by this process and every process it started (the web process,
// the network process, the display server when headless).
uint64_t processTreeCpuNs()
{
    std::map<long, std::vector<long>> children;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent)
            children[parent].push_back(std::stol(name));
    }
    uint64_t total = 0;
    std::vector<long> pending{static_cast<long>(getpid())};
    while (!pending.empty()) {
        long pid = pending.back();
        pending.pop_back();
        for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
            std::ifstream schedstat(task.path() / "schedstat");
            uint64_t onCpu = 0;
            if (schedstat >> onCpu)
                total += onCpu;
        }
        auto found = children.find(pid);
        if (found != children.end())
            pending.insert(pending.end(), found->second.begin(), found->second.end());
    }
    return total;
}

// The anatomy handler's answer to one post. A number is answered with itself. An object
// (the post path's former message, {page, queue, n}) is read as the bridge read it, and
// answered with n. A text "KIND n\nTOKEN\nQUEUE" (the post path's message now) is read
// whole and answered with n (KIND "number") or with a one-answer unit of JSON text as the
// bridge writes it (KIND "unit").
void answerAnatomyPost(JSCValue* post, WebKitScriptMessageReply* reply)
{
    JSCContext* context = jsc_value_get_context(post);
    int n = 0;
    bool unit = false;
    if (jsc_value_is_number(post)) {
        n = jsc_value_to_int32(post);
    } else if (jsc_value_is_string(post)) {
        GCharPtr text(jsc_value_to_string(post));
        std::string kind(64, '\0');
        std::sscanf(text.get(), "%63s %d", kind.data(), &n);
        unit = kind.starts_with("unit");
    } else {
        for (const char* name : {"page", "queue"}) {
            GRef<JSCValue> member = GRef<JSCValue>::adopt(jsc_value_object_get_property(post, name));
            GCharPtr text(jsc_value_to_string(member.get()));
        }
        GRef<JSCValue> member = GRef<JSCValue>::adopt(jsc_value_object_get_property(post, "n"));
        n = jsc_value_to_int32(member.get());
    }
    GRef<JSCValue> answer;
    if (unit) {
        std::string text = "[0,null,[\"com.zarvel.app_123456789\",1,1,0,[" + std::to_string(n) + "]]]";
        std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(g_bytes_new(text.data(), text.size()), g_bytes_unref);
        answer = GRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
    } else {
        answer = GRef<JSCValue>::adopt(jsc_value_new_number(context, n));
    }
    webkit_script_message_reply_return_value(reply, answer.get());
}

class RoundTripBench {
public:
    explicit RoundTripBench(Options options) : options_(std::move(options)) {}

    ~RoundTripBench()
    {
        if (timeout_)
            g_source_remove(timeout_);
        // No post may reach this object once it is going.
        if (webView_)
            g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(webView_), this);
        // The host goes before the shell whose web view it uses; the device after both.
        host_.reset();
        shell_.reset();
        application_.reset();
        headless_.stop();
    }

    RoundTripBench(const RoundTripBench&) = delete;
    RoundTripBench& operator=(const RoundTripBench&) = delete;

    int run()
    {
        if (options_.headless) {
            if (auto problem = headless_.start()) {
                std::cerr << "webview_roundtrip: cannot run headless: " << *problem << std::endl;
                return 1;
            }
        }
        bundle_.emplace(fs::absolute(options_.bundle));
        folders_ = platform::AppFolders::forApp(bundle_->appId(), options_.dataDir);
        folders_->create();
        log_ = std::make_unique<StderrLog>();
        device_ = std::make_unique<LinuxDevice>(*log_, bundle_->appId(), folders_->data);

        application_ = GRef<GtkApplication>::adopt(
            gtk_application_new("com.zarvel.bench.roundtrip", G_APPLICATION_NON_UNIQUE));
        g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
        g_signal_connect(application_.get(), "shutdown", G_CALLBACK(onShutdown), this);
        timeout_ = g_timeout_add_seconds(options_.timeoutSeconds, onTimeout, this);
        char* argv[] = {const_cast<char*>("webview_roundtrip"), nullptr};
        g_application_run(G_APPLICATION(application_.get()), 1, argv);

        if (timedOut_)
            return kTimedOutExitCode;
        if (!launched_)
            return 1;
        return shell_->requestedExitCode().value_or(1);
    }

private:
    static void onActivate(GApplication*, gpointer data) { static_cast<RoundTripBench*>(data)->launch(); }

    static void onShutdown(GApplication*, gpointer data)
    {
        auto* self = static_cast<RoundTripBench*>(data);
        if (self->launched_)
            self->host_->applicationWillTerminate();
    }

    static gboolean onTimeout(gpointer data)
    {
        auto* self = static_cast<RoundTripBench*>(data);
        self->timeout_ = 0;
        self->timedOut_ = true;
        std::cerr << "webview_roundtrip: the page did not finish in time" << std::endl;
        g_application_quit(G_APPLICATION(self->application_.get()));
        return G_SOURCE_REMOVE;
    }

    void launch()
    {
        ShellConfig config{"Zarvel bench", folders_->data, false};
        // As `zarvel run`: ZARVEL_BRIDGE=signal keeps the page library on the signal and pull.
        config.bridgePosts = g_strcmp0(g_getenv("ZARVEL_BRIDGE"), "signal") != 0;
        shell_ = std::make_unique<GtkApplicationShell>(application_.get(), *log_, config);
        // The same whitelist and guard as `zarvel run` gives its web view (without the proxy
        // when asked, to measure what it costs).
        auto whitelist = launchWhitelist(*bundle_, *log_);
        auto guard = zarvel::cli::requestGuardFor(whitelist, *bundle_, *folders_, *log_);
        guard.proxy = !options_.noProxy;
        shell_->setRequestGuard(std::move(guard));
        host_ = std::make_unique<AppDelegate>(
            HostEnvironment{*device_, *shell_, *bundle_, *folders_, &PluginFactory::shared(), whitelist});
        if (!host_->didFinishLaunchingWithOptions(LaunchOptions{})) {
            std::cerr << "webview_roundtrip: the host did not launch the bundle" << std::endl;
            return;
        }
        launched_ = true;
        auto view = shell_->mainWebView();
        if (!view) {
            std::cerr << "webview_roundtrip: the host made no web view" << std::endl;
            g_application_quit(G_APPLICATION(application_.get()));
            return;
        }
        webView_ = view->webKitView();
        // The page waits for "deviceready" before it posts, by which time the handler is
        // known in the web process; the page checks that it is there anyway.
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(webView_);
        g_signal_connect(manager, "script-message-received::zarvelBench", G_CALLBACK(onScriptMessage), this);
        g_signal_connect(manager, "script-message-received::zarvelBenchClock", G_CALLBACK(onClockMark), this);
        for (const char* name : {kHandlerName, kClockHandlerName}) {
            if (!webkit_user_content_manager_register_script_message_handler(manager, name, nullptr))
                std::cerr << "webview_roundtrip: cannot register the script message handler " << name << std::endl;
        }
        if (options_.anatomy) {
            std::string signal = std::string("script-message-with-reply-received::") + kAnatomyHandlerName;
            g_signal_connect(manager, signal.c_str(), G_CALLBACK(onAnatomyPost), this);
            webkit_user_content_manager_register_script_message_handler_with_reply(manager, kAnatomyHandlerName,
                                                                                   nullptr);
        }
    }

    // The baseline's native half: one evaluation per post, with no completion to wait for.
    static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data)
    {
        auto* self = static_cast<RoundTripBench*>(data);
        char script[64];
        int length = std::snprintf(script, sizeof script, "ZarvelBench.answer(%d)", jsc_value_to_int32(value));
        webkit_web_view_evaluate_javascript(self->webView_, script, length, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    }

    static gboolean onAnatomyPost(WebKitUserContentManager*, JSCValue* post, WebKitScriptMessageReply* reply, gpointer)
    {
        answerAnatomyPost(post, reply);
        return TRUE;
    }

    // The clock's half: a start mark opens a span, an end mark closes it, a collection hands
    // the closed spans (in ms) to the page and forgets them.
    static void onClockMark(WebKitUserContentManager*, JSCValue* value, gpointer data)
    {
        auto now = std::chrono::steady_clock::now();
        auto* self = static_cast<RoundTripBench*>(data);
        switch (jsc_value_to_int32(value)) {
        case kMarkStart:
            self->spanStart_ = now;
            break;
        case kMarkEnd:
            self->spansMs_.push_back(std::chrono::duration<double, std::milli>(now - self->spanStart_).count());
            break;
        case kMarkCollect:
            self->handSpansToPage();
            break;
        default:
            break;
        }
    }

    void handSpansToPage()
    {
        std::string script = "ZarvelBench.spans([";
        char number[32];
        for (size_t i = 0; i < spansMs_.size(); ++i) {
            std::snprintf(number, sizeof number, i ? ",%.4f" : "%.4f", spansMs_[i]);
            script += number;
        }
        // And the CPU time all the processes spent since the last collection.
        uint64_t cpu = processTreeCpuNs();
        std::snprintf(number, sizeof number, "],%.3f)", lastCpuNs_ ? static_cast<double>(cpu - lastCpuNs_) / 1e6 : 0.0);
        script += number;
        lastCpuNs_ = cpu;
        spansMs_.clear();
        webkit_web_view_evaluate_javascript(webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    Options options_;
    zarvel::cli::HeadlessSession headless_;
    std::optional<Bundle> bundle_;
    std::optional<platform::AppFolders> folders_;
    std::unique_ptr<StderrLog> log_;
    std::unique_ptr<LinuxDevice> device_;
    GRef<GtkApplication> application_;
    std::unique_ptr<GtkApplicationShell> shell_;
    std::unique_ptr<AppDelegate> host_;
    WebKitWebView* webView_ = nullptr;
    std::chrono::steady_clock::time_point spanStart_;
    std::vector<double> spansMs_;
    uint64_t lastCpuNs_ = 0;
    guint timeout_ = 0;
    bool launched_ = false;
    bool timedOut_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr
            << "usage: webview_roundtrip [--headless] [--no-proxy] [--anatomy] [--data-dir DIR] [--timeout SECONDS] "
               "BUNDLE\n";
        return 2;
    }
    RoundTripBench bench(std::move(*options));
    return bench.run();
}
