/*
 * Handles one click on the shell-integration box. It looks up the extension module's register and
 * unregister entry points with dlsym and calls the one that matches the box's new state. Failures
 * reach the user as warnings through the prompter. The return value is the state the box should
 * show.
 */
#include "ui/ShellIntegration.h"

#include <dlfcn.h>
#include <string>

#include "platform/StringTable.h"

namespace svo {

namespace {

using EntryPoint = std::uint32_t (*)();

EntryPoint Lookup(void* module, const char* name) {
    return reinterpret_cast<EntryPoint>(dlsym(module, name));
}

void Warn(IPrompter& prompter, StringId text) {
    prompter.Ask({std::string(LoadString(text)), Buttons::Ok, Icon::Warning});
}

} // namespace

bool OnShellIntegrationClick(void* module, bool checked, IPrompter& prompter) {
    if (module == nullptr) {
        return checked;
    }
    // Both entry points must exist before either is called.
    const EntryPoint registerServer = Lookup(module, "DllRegisterServer");
    const EntryPoint unregisterServer = Lookup(module, "DllUnregisterServer");
    // A module without its entry points registered nothing, so the box
    // does not claim otherwise.
    if (registerServer == nullptr) {
        Warn(prompter, StringId::IDS_SHELL_ADD_FAILED);
        return false;
    }
    if (unregisterServer == nullptr) {
        Warn(prompter, StringId::IDS_SHELL_REMOVE_FAILED);
        return false;
    }
    if (checked) {
        const std::uint32_t result = registerServer();
        if (result == kShellOk) {
            return true;
        }
        // An access-denied code gets the message asking for rights; any other non-zero code gets
        // the general add failure.
        Warn(prompter,
             result == kShellAccessDenied ? StringId::IDS_NEED_ADMIN : StringId::IDS_SHELL_ADD_FAILED);
        return false;
    }
    // Unchecking always ends unchecked, even when unregistering fails; the failure is only
    // reported.
    if (unregisterServer() != kShellOk) {
        Warn(prompter, StringId::IDS_SHELL_REMOVE_FAILED);
    }
    return false;
}

} // namespace svo
