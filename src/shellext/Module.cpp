// The exported entry points, the class factory and the context-menu object.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "shellext/Actions.h"
#include "shellext/Launch.h"
#include "shellext/Registration.h"
#include "shellext/SVOExt.h"

namespace svo::shellext {

namespace {

// Live objects plus factory references and server locks: the module may be
// unloaded only when this is 0.
std::atomic<long> g_moduleUsers{0};

// Compares field by field, so padding bytes in SVOGuid play no part in the result.
bool SameGuid(const SVOGuid& a, const SVOGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

constexpr SVOGuid kClassId = SVO_CLSID_SVOSHLEXT;
constexpr SVOGuid kFactoryId = SVO_IID_CLASSFACTORY;
constexpr SVOGuid kContextMenuId = SVO_IID_CONTEXTMENU;

// The context-menu object; the C interface is its base, so the pointer the
// caller holds converts back with a plain downcast.
class CSVOShlExt : public SVOContextMenu {
public:
    // Every live object counts as a module user from construction to destruction, so
    // DllCanUnloadNow answers SVO_S_FALSE while any object exists.
    CSVOShlExt() : SVOContextMenu{&kVtbl} { ++g_moduleUsers; }
    ~CSVOShlExt() { --g_moduleUsers; }
    CSVOShlExt(const CSVOShlExt&) = delete;
    CSVOShlExt& operator=(const CSVOShlExt&) = delete;

    // Valid only for pointers handed out by CreateInstance, whose objects really are CSVOShlExt.
    static CSVOShlExt* From(SVOContextMenu* self) { return static_cast<CSVOShlExt*>(self); }

    uint32_t AddRef() { return ++m_references; }
    // Returns the count that is left; at 0 the object is gone, and the caller's pointer must not
    // be used again.
    uint32_t Release() {
        const uint32_t left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    SVOResult Initialize(const char* const* paths, size_t count) {
        m_strFolder.clear();
        // The folder is cleared before validating, so a failed Initialize leaves no stale folder
        // and a later InvokeCommand returns SVO_E_INVALIDARG.
        if (paths == nullptr || count == 0 || paths[0] == nullptr || paths[0][0] == '\0') {
            return SVO_E_INVALIDARG;
        }
        // The program changes to its own folder, so a relative path must be
        // fixed now, against the folder the host meant.
        std::string folder = paths[0];
        // For example, "photos" with the working folder /home/u becomes /home/u/photos.
        if (folder[0] != '/') {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd) == nullptr) {
                return SVO_E_INVALIDARG;
            }
            folder = std::string(cwd) + "/" + folder;
        }
        m_strFolder = std::move(folder);
        return SVO_S_OK;
    }

    SVOResult QueryContextMenu(const SVOMenu* menu, uint32_t indexMenu, uint32_t idCmdFirst,
                               uint32_t idCmdLast, uint32_t flags) const {
        // Returning 0 means no command ids were used; for example, idCmdFirst 100 with idCmdLast
        // 99 is an empty range.
        if ((flags & SVO_CMF_DEFAULTONLY) != 0 || idCmdLast < idCmdFirst) {
            return 0;
        }
        if (menu == nullptr || menu->InsertItem == nullptr) {
            return SVO_E_INVALIDARG;
        }
        const SVOMenuItem item{indexMenu, idCmdFirst, SVO_MF_STRING | SVO_MF_BYPOSITION, kMenuText.data(),
                               kIconName.data()};
        // On success exactly one id (idCmdFirst) is taken, so the host's next free id is
        // idCmdFirst + 1.
        return menu->InsertItem(menu->context, &item) != 0 ? 1 : SVO_E_FAIL;
    }

    // Static because it reads no object state; the table entry ignores self.
    static SVOResult GetCommandString(uint32_t commandOffset, uint32_t flags, void* buffer, uint32_t size) {
        if (commandOffset != 0 || (flags & (SVO_GCS_HELPTEXT | SVO_GCS_UNICODE)) == 0) {
            return SVO_E_INVALIDARG;
        }
        // A missing or empty buffer still succeeds, with nothing written.
        if (buffer == nullptr || size == 0) {
            return SVO_S_OK;
        }
        // The help text is ASCII, so a character is a byte and a UTF-16 unit.
        const std::size_t copied = std::min<std::size_t>(kHelpText.size(), size - 1);
        if ((flags & SVO_GCS_UNICODE) != 0) {
            auto* out = static_cast<char16_t*>(buffer);
            for (std::size_t i = 0; i < copied; ++i) {
                out[i] = static_cast<char16_t>(kHelpText[i]);
            }
            out[copied] = u'\0';
        } else {
            auto* out = static_cast<char*>(buffer);
            std::memcpy(out, kHelpText.data(), copied);
            out[copied] = '\0';
        }
        return SVO_S_OK;
    }

    // Only a lower bound on info->size is checked, so a larger structure passes as well.
    SVOResult InvokeCommand(const SVOInvokeCommandInfo* info) const {
        if (info == nullptr || info->size < sizeof(SVOInvokeCommandInfo) || info->verb != nullptr ||
            info->commandOffset != 0 || m_strFolder.empty()) {
            return SVO_E_INVALIDARG;
        }
        // Whether the program is there is decided by the launcher at the
        // moment it runs, exactly as for the file managers' items.
        if (!StartLauncher(InstallFolder(), m_strFolder)) {
            return SVO_E_FAIL;
        }
        return SVO_S_OK;
    }

private:
    // Starts at 1 for the reference that CreateInstance hands to the caller.
    std::atomic<uint32_t> m_references{1};
    std::string m_strFolder; // set by Initialize

    static const SVOContextMenuVtbl kVtbl;
};

// The entries must stay in the field order of SVOContextMenuVtbl; each lambda converts self back
// and forwards the call.
const SVOContextMenuVtbl CSVOShlExt::kVtbl = {
    [](SVOContextMenu* self) { return From(self)->AddRef(); },
    [](SVOContextMenu* self) { return From(self)->Release(); },
    [](SVOContextMenu* self, const char* const* paths, size_t count) {
        return From(self)->Initialize(paths, count);
    },
    [](SVOContextMenu* self, const SVOMenu* menu, uint32_t index, uint32_t first, uint32_t last,
       uint32_t flags) { return From(self)->QueryContextMenu(menu, index, first, last, flags); },
    [](SVOContextMenu*, uint32_t offset, uint32_t flags, void* buffer, uint32_t size) {
        return GetCommandString(offset, flags, buffer, size);
    },
    [](SVOContextMenu* self, const SVOInvokeCommandInfo* info) { return From(self)->InvokeCommand(info); },
};

// The one class factory: a static object whose references count as module
// users.
SVOResult CreateInstance(SVOClassFactory*, const SVOGuid* iid, void** object) {
    if (iid == nullptr || object == nullptr) {
        return SVO_E_INVALIDARG;
    }
    *object = nullptr;
    if (!SameGuid(*iid, kContextMenuId)) {
        return SVO_E_NOINTERFACE;
    }
    // The nothrow form turns a failed allocation into SVO_E_OUTOFMEMORY instead of an exception
    // escaping through the C interface.
    auto* created = new (std::nothrow) CSVOShlExt;
    if (created == nullptr) {
        return SVO_E_OUTOFMEMORY;
    }
    *object = static_cast<SVOContextMenu*>(created);
    return SVO_S_OK;
}

// AddRef and Release change only the module count and return it; g_factory is static and is never
// freed.
const SVOClassFactoryVtbl kFactoryVtbl = {
    [](SVOClassFactory*) { return static_cast<uint32_t>(++g_moduleUsers); },
    [](SVOClassFactory*) { return static_cast<uint32_t>(--g_moduleUsers); },
    CreateInstance,
    [](SVOClassFactory*, int lock) {
        if (lock != 0) {
            ++g_moduleUsers;
        } else {
            --g_moduleUsers;
        }
        return SVO_S_OK;
    },
};

// A single factory instance is shared by every caller of DllGetClassObject.
SVOClassFactory g_factory{&kFactoryVtbl};

} // namespace

} // namespace svo::shellext

extern "C" {

__attribute__((visibility("default"))) SVOResult DllRegisterServer(void) {
    return svo::shellext::Register();
}

__attribute__((visibility("default"))) SVOResult DllUnregisterServer(void) {
    return svo::shellext::Unregister();
}

__attribute__((visibility("default"))) SVOResult DllCanUnloadNow(void) {
    return svo::shellext::g_moduleUsers.load() == 0 ? SVO_S_OK : SVO_S_FALSE;
}

__attribute__((visibility("default"))) SVOResult DllGetClassObject(const SVOGuid* clsid, const SVOGuid* iid,
                                                                   void** object) {
    using namespace svo::shellext;
    if (clsid == nullptr || iid == nullptr || object == nullptr) {
        return SVO_E_INVALIDARG;
    }
    *object = nullptr;
    // The class is checked before the interface, so an unknown class reports
    // SVO_CLASS_E_CLASSNOTAVAILABLE whatever the iid.
    if (!SameGuid(*clsid, kClassId)) {
        return SVO_CLASS_E_CLASSNOTAVAILABLE;
    }
    if (!SameGuid(*iid, kFactoryId)) {
        return SVO_E_NOINTERFACE;
    }
    // This count belongs to the reference handed out here and is dropped by the factory's Release.
    ++g_moduleUsers;
    *object = &g_factory;
    return SVO_S_OK;
}

} // extern "C"
