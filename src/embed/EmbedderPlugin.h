#pragma once

#include <memory>

#include "bridge/ZVPlugin.h"
#include "zarvel/Plugin.h"

namespace zarvel::embed {

// An embedding application's plugin as the bridge sees it: each of its actions is offered
// under the handler name "<action>:withDict:", and its answers become the page's callback
// scripts.
class EmbedderPlugin : public ZVPlugin {
public:
    EmbedderPlugin(const PluginContext& context, std::unique_ptr<Plugin> plugin);
    ~EmbedderPlugin() override;

protected:
    const ActionTable& actions() const override { return table_; }

private:
    void run(const Plugin::Action& action, Value& arguments, Value& options);
    void answer(const std::string& callbackId, bool ok, std::string_view message, bool keepCallback);

    std::unique_ptr<Plugin> plugin_;
    ActionTable table_;
    // Answers given after the plugin is gone reach no page.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zarvel::embed
