#pragma once
// The commands the page may call, each run as its own task off the GUI thread: app_command
// through the backend, the templates export, the updater, external links and the few
// notification and event commands of the page's modules.
#include <memory>
#include <string>

#include "policy/external_links.hpp"
#include "shell/app_backend.hpp"
#include "shell/bridge.hpp"
#include "shell/task_pools.hpp"
#include "updater/updater.hpp"

namespace vornalith {

class DesktopNotifications;

class ShellCommands {
public:
    ShellCommands(AppBackend& backend, TaskPools& pools, std::shared_ptr<Updater> updater,
                  LinkHosts link_hosts = {});

    // Runs on the GUI thread: matches the command and spawns its task; never waits.
    void handle(const std::string& command, const std::string& args_json, Bridge::Done done);

    // Where notify shows its notifications; none: nowhere.
    void set_notifications(DesktopNotifications* notifications) { notifications_ = notifications; }

private:
    void app_command(const std::string& args_json, Bridge::Done done);
    void export_file(Bridge::Done done);
    void open_external(const std::string& args_json, Bridge::Done done);
    void update_check(Bridge::Done done);
    void update_install(Bridge::Done done);
    void notification(const std::string& command, const std::string& args_json, Bridge::Done done);

    AppBackend& backend_;
    TaskPools& pools_;
    std::shared_ptr<Updater> updater_;
    LinkHosts link_hosts_;
    DesktopNotifications* notifications_ = nullptr;
};

}  // namespace vornalith
