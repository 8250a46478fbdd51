#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "bridge/ZVPlugin.h"
#include "platform/Timers.h"

namespace zarvel {

// The app itself, service "com.zarvel.app":
// - `exit` with the exit code in argument 1 ends the app as on a normal shutdown (the
//   page's temporary files are removed, plugins hear of it); `zarvel run` exits with it.
// - `echo` answers the arguments after the callback id, a bridge self-test for apps and
//   tests; with the option "repeat" (n > 1) it answers n times, keeping the callback
//   registered for all but the last answer. With "events" true every answer is preceded
//   by the document event "echo" (`Zarvel.fireDocumentEvent('echo', {...})`), and both carry
//   "ordinal", which counts everything echo wrote: the page can check it hears the scripts
//   in the order they were written. With "later" (milliseconds) the answers are written from
//   a timer, outside the command's own pass.
class ZVApp : public ZVPlugin {
public:
    using ZVPlugin::ZVPlugin;

    void exit(Value& arguments, Value& options);
    void echo(Value& arguments, Value& options);

protected:
    const ActionTable& actions() const override;

private:
    void writeEchoes(const std::string& callbackId, const Value& echoed, int32_t repeat, bool events);

    int64_t ordinal_ = 0;
    std::map<uint64_t, platform::Timers::Handle> laterEchoes_;
    std::vector<uint64_t> firedEchoes_;
    uint64_t nextEchoKey_ = 0;
};

}  // namespace zarvel
