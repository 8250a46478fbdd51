#include "host/BundleCheck.h"

#include <system_error>

namespace zarvel {

namespace fs = std::filesystem;

namespace {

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
    return "empty";
}

void checkPropertyList(const Bundle& bundle, const std::string& name, bool stopsTheApp,
                       std::vector<BundleProblem>& problems)
{
    fs::path path = bundle.root() / (name + ".plist");
    std::error_code error;
    if (name == "Zarvel" && !fs::exists(path, error)) {
        problems.push_back({"ERROR: " + path.string() + ": no such file; it names the app's plugins", stopsTheApp});
        return;
    }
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

}  // namespace

std::vector<BundleProblem> checkBundle(const Bundle& bundle, const std::string& startPage)
{
    std::vector<BundleProblem> problems;
    checkPropertyList(bundle, "Info", true, problems);
    checkPropertyList(bundle, "Zarvel", false, problems);
    checkPropertyList(bundle, "Settings", false, problems);
    if (!bundle.pathForResource(startPage)) {
        fs::path page = bundle.wwwFolder() / startPage;
        std::error_code error;
        std::string why = fs::exists(page, error) ? "not a file inside the web folder" : "no such file";
        problems.push_back({"ERROR: " + page.string() + ": " + why + "; the app has no start page", false});
    }
    return problems;
}

}  // namespace zarvel
