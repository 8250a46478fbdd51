/*
 * Checks an app bundle and gathers every fault as a BundleProblem instead of stopping at the
 * first. checkBundle first checks the three property lists and the start page, whose faults are
 * errors for every use. It then builds a Lint bound to the bundle, the use and the same problem
 * list, and passes it to the identity, URL-scheme and plugin checks; the version and icon checks
 * run only for Install and Package. Through Lint, one check body serves every use, and the use
 * alone decides whether a fault is an error or a warning.
 */
#include "host/BundleCheck.h"

#include <cctype>
#include <system_error>

#include "bridge/PluginFactory.h"

namespace zarvel {

namespace fs = std::filesystem;

namespace {

// The kind of a value, worded for messages; anything not matched, such as a JSON null, is called
// "empty".
std::string kindOf(const Value& value)
{
    if (value.is_array())
        return "a list";
    if (value.is_string())
        return "a text";
    if (value.is_boolean())
        return "a boolean";
    if (value.is_number())
        return "a number";
    if (value.is_object())
        return "a dictionary";
    return "empty";
}

// The cast keeps bytes above 127 from reaching isdigit as negative values, which it does not
// accept.
bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool isIdCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// The rules checked past the launch's own: errors for a package, warnings otherwise.
class Lint {
public:
    Lint(const Bundle& bundle, BundleUse use, std::vector<BundleProblem>& problems)
        : bundle_(bundle), use_(use), problems_(problems)
    {
    }

    // An error for Package and a warning for Run and Install; it never sets stopsTheApp.
    void fault(const fs::path& file, const std::string& what)
    {
        bool error = use_ == BundleUse::Package;
        problems_.push_back({(error ? "ERROR: " : "WARNING: ") + file.string() + ": " + what, false, !error});
    }

    // An error for every use: faults that the launch itself fails on.
    void error(const fs::path& file, const std::string& what)
    {
        problems_.push_back({"ERROR: " + file.string() + ": " + what, false, false});
    }

    // A warning for every use, Package included.
    void note(const fs::path& file, const std::string& what)
    {
        problems_.push_back({"WARNING: " + file.string() + ": " + what, false, true});
    }

    const Bundle& bundle() const { return bundle_; }
    BundleUse use() const { return use_; }

private:
    const Bundle& bundle_;
    BundleUse use_;
    std::vector<BundleProblem>& problems_;
};

// Only Zarvel.plist gets its own missing-file message; for the other names the path goes straight
// to propertyListProblem. checkBundle passes stopsTheApp as true for Info alone.
void checkPropertyList(const Bundle& bundle, const std::string& name, bool stopsTheApp,
                       std::vector<BundleProblem>& problems)
{
    fs::path path = bundle.root() / (name + ".plist");
    std::error_code error;
    if (name == "Zarvel" && !fs::exists(path, error)) {
        problems.push_back({"ERROR: " + path.string() + ": no such file; it names the app's plugins", stopsTheApp});
        return;
    }
    // Returning here keeps the top-level check from adding a second message for a file that could
    // not be read.
    if (auto problem = propertyListProblem(path.string())) {
        problems.push_back({"ERROR: " + path.string() + ": " + *problem, stopsTheApp});
        return;
    }
    auto list = bundle.getBundlePlist(name);
    // Settings.plist may hold any value the page is to get; the others are dictionaries.
    if (list && name != "Settings" && !list->value.is_object())
        problems.push_back({"ERROR: " + path.string() + ": the top level is " + kindOf(list->value) +
                                ", not a dictionary (<dict>)",
                            stopsTheApp});
}

// A missing identifier is noted only for Install and Package, because running from the folder is
// expected to use the folder's name. A non-text or malformed identifier goes through fault, and
// the message names the id the app runs as instead, as appId computes it.
void checkIdentity(Lint& lint)
{
    fs::path info = lint.bundle().root() / "Info.plist";
    const Value& dictionary = lint.bundle().infoDictionary();
    auto id = dictionary.find("CFBundleIdentifier");
    if (id == dictionary.end()) {
        // Running from the folder is fine: the folder's name stands in, as documented.
        if (lint.use() != BundleUse::Run)
            lint.note(info,
                      "no CFBundleIdentifier; the app's id is the folder's name, '" + lint.bundle().appId() + "'");
    } else if (!id->is_string()) {
        lint.fault(info, "CFBundleIdentifier is " + kindOf(*id) + ", not a text");
    } else if (!isValidAppId(id->get<std::string>())) {
        lint.fault(info, "CFBundleIdentifier '" + id->get<std::string>() +
                             "' is not an app id (like org.example.notes: "
                             "two or more parts of letters, digits, '_' or '-', joined by dots, none starting with a "
                             "digit); the app runs as '" +
                             lint.bundle().appId() + "'");
    }
}

// An absent CFBundleURLTypes is not a fault. Each entry that is not a dictionary with a
// CFBundleURLSchemes list gets one fault and is skipped, and each bad scheme of a good entry gets
// its own fault: "my+app" passes, while "1app" and "my app" fail.
void checkUrlSchemes(Lint& lint)
{
    fs::path info = lint.bundle().root() / "Info.plist";
    auto types = lint.bundle().infoDictionary().find("CFBundleURLTypes");
    if (types == lint.bundle().infoDictionary().end())
        return;
    if (!types->is_array()) {
        lint.fault(info, "CFBundleURLTypes is " + kindOf(*types) + ", not a list");
        return;
    }
    for (const auto& type : *types) {
        // find is asked only of dictionaries; for anything else schemes is end(), so the next test
        // reports the entry as malformed.
        auto schemes = type.is_object() ? type.find("CFBundleURLSchemes") : type.end();
        if (!type.is_object() || schemes == type.end() || !schemes->is_array()) {
            lint.fault(info, "CFBundleURLTypes: each entry is a dictionary with a CFBundleURLSchemes list");
            continue;
        }
        for (const auto& scheme : *schemes) {
            // A non-text scheme is shown in its JSON form so the message can name it; valid is
            // already false for it.
            std::string text = scheme.is_string() ? scheme.get<std::string>() : scheme.dump();
            bool valid = scheme.is_string() && !text.empty() && std::isalpha(static_cast<unsigned char>(text[0]));
            for (char c : text)
                valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
            if (!valid)
                lint.fault(info, "CFBundleURLSchemes: '" + text +
                                     "' is not a URL scheme (a letter, then letters, "
                                     "digits, '+', '-' or '.'); it is not registered");
        }
    }
}

// An absent version is not a fault. The short circuit reads the text only after is_string, and
// dump shows a text with its quotes.
void checkVersion(Lint& lint)
{
    auto version = lint.bundle().infoDictionary().find("CFBundleShortVersionString");
    if (version == lint.bundle().infoDictionary().end())
        return;
    if (!version->is_string() || !isValidPackageVersion(version->get<std::string>()))
        lint.fault(lint.bundle().root() / "Info.plist",
                   "CFBundleShortVersionString " + version->dump() +
                       " is not a version (a digit, then letters, digits, '.', '+', '~' or '-')");
}

void checkServices(Lint& lint)
{
    // Returns without a message when the file is missing or not a dictionary, since
    // checkPropertyList already reported that.
    auto settings = lint.bundle().getBundlePlist("Zarvel");
    if (!settings || !settings->value.is_object())
        return;  // named by the file's own check
    fs::path file = lint.bundle().root() / "Zarvel.plist";
    auto plugins = settings->value.find("Plugins");
    // Without a Plugins dictionary the launch stops, so this is an error for every use and
    // bypasses fault.
    if (plugins == settings->value.end() || !plugins->is_object()) {
        // The launch stops without it: an error for every use.
        std::string what = plugins == settings->value.end() ? "no Plugins dictionary"
                                                            : "Plugins is " + kindOf(*plugins) + ", not a dictionary";
        lint.error(file, what + "; the app gets no window");
        return;
    }
    // Each service name is checked on its own; a class that PluginFactory does not know leaves the
    // service's calls unanswered.
    for (const auto& [service, className] : plugins->items()) {
        if (!className.is_string())
            lint.fault(file, "Plugins: '" + service + "' maps to " + kindOf(className) + ", not a plugin class name");
        else if (!PluginFactory::shared().hasClass(className.get<std::string>()))
            lint.fault(file, "Plugins: '" + service + "' maps to the class '" + className.get<std::string>() +
                                 "', which this zarvel does not have; the page's calls to it go unanswered");
    }
}

// Either icon file is enough. The note is a warning even for Package.
void checkIcon(Lint& lint)
{
    std::error_code error;
    const fs::path& root = lint.bundle().root();
    // The error_code overloads return false instead of throwing, so an unreadable path counts as
    // missing.
    if (!fs::is_regular_file(root / "icon.svg", error) && !fs::is_regular_file(root / "icon.png", error))
        lint.note(root, "no icon.svg or icon.png; the installed app shows a generic icon");
}

}  // namespace

// Splits the id at each dot and tests each part. "org.example.notes" gives three good parts and
// passes; "notes" has one part; "org..x" has an empty part; "org.9x" has a part starting with a
// digit.
bool isValidAppId(const std::string& id)
{
    if (id.empty() || id.size() > 255)
        return false;
    size_t parts = 0;
    size_t start = 0;
    while (true) {
        size_t dot = id.find('.', start);
        // With no further dot the rest of the text is the last part; otherwise the part runs up to
        // the dot.
        std::string part = id.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || isDigit(part[0]))
            return false;
        for (char c : part) {
            if (!isIdCharacter(c))
                return false;
        }
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts >= 2;
}

// "1.0~beta+2" passes; "v1.0" fails on its first character, and "1.0 beta" fails on the space.
bool isValidPackageVersion(const std::string& version)
{
    if (version.empty() || !isDigit(version[0]))
        return false;
    for (char c : version) {
        bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '~' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

// Info.plist is the only file whose faults set stopsTheApp. A missing start page is an error but
// does not stop the app.
std::vector<BundleProblem> checkBundle(const Bundle& bundle, const std::string& startPage, BundleUse use)
{
    std::vector<BundleProblem> problems;
    checkPropertyList(bundle, "Info", true, problems);
    checkPropertyList(bundle, "Zarvel", false, problems);
    checkPropertyList(bundle, "Settings", false, problems);
    if (!bundle.pathForResource(startPage)) {
        fs::path page = bundle.wwwFolder() / startPage;
        std::error_code error;
        // Tells apart a start page that exists but resolves outside the web folder, such as one
        // reached through a link or "..", from one that does not exist.
        std::string why = fs::exists(page, error) ? "not a file inside the web folder" : "no such file";
        problems.push_back({"ERROR: " + page.string() + ": " + why + "; the app has no start page", false});
    }
    // Lint appends to the same problems list, after the faults found above.
    Lint lint(bundle, use, problems);
    checkIdentity(lint);
    checkUrlSchemes(lint);
    checkServices(lint);
    if (use != BundleUse::Run) {
        checkVersion(lint);
        checkIcon(lint);
    }
    return problems;
}

}  // namespace zarvel
