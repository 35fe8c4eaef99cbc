/*
 * SVOExt.so: the file-manager integration of Sortivo.
 *
 * The module adds the item "Rearrange files in this folder" to the context
 * menu of folders in the common Linux file managers and starts
 * `sortivo /pdm FOLDER` when the item is chosen. It links nothing of the
 * program; Sortivo (or an installer) loads it with dlopen and calls the entry
 * points below by name. Only these four symbols are exported.
 *
 * Installation folder: the folder that holds SVOExt.so (found with dladdr)
 * when `sortivo` is beside it, as in the build tree; installed (SVOExt.so in
 * a folder of its own below the library folder, the program in bin), the bin
 * folder found by the relative path between the two that the build computes.
 * The KDE, Nemo and FileManager-Actions items name the program as a
 * condition, so those file managers hide them once it is removed. When
 * `sortivo` is missing at the moment an item is chosen, the message "Sortivo
 * is not properly installed or not found!" with the missing path, titled
 * "SVOExt", is shown with the first dialog tool found (kdialog on KDE, else
 * zenity, kdialog, xmessage, notify-send) when a display is present, and is
 * always written to standard error, which the file manager keeps in the
 * session log.
 *
 * Result codes are 32-bit values with the meaning of their Windows
 * counterparts: 0 success, negative failure.
 */
#ifndef SORTIVO_SVOEXT_H
#define SORTIVO_SVOEXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SVOResult;

#define SVO_S_OK ((SVOResult)0)
#define SVO_S_FALSE ((SVOResult)1)
#define SVO_E_ACCESSDENIED ((SVOResult)0x80070005)
#define SVO_E_INVALIDARG ((SVOResult)0x80070057)
#define SVO_E_OUTOFMEMORY ((SVOResult)0x8007000E)
#define SVO_E_FAIL ((SVOResult)0x80004005)
#define SVO_E_NOINTERFACE ((SVOResult)0x80004002)
#define SVO_CLASS_E_CLASSNOTAVAILABLE ((SVOResult)0x80040111)

typedef struct SVOGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} SVOGuid;

/* The one class of the module, {5D1E7C20-3B94-4F6A-A8C2-7E0B91D4F356}. */
#define SVO_CLSID_SVOSHLEXT                                                                                  \
    {                                                                                                        \
        0x5D1E7C20, 0x3B94, 0x4F6A, {                                                                        \
            0xA8, 0xC2, 0x7E, 0x0B, 0x91, 0xD4, 0xF3, 0x56                                                   \
        }                                                                                                    \
    }
/* SVOClassFactory, {06DF559E-63BC-44BB-8296-A2D1BAA528F2}. */
#define SVO_IID_CLASSFACTORY                                                                                 \
    {                                                                                                        \
        0x06DF559E, 0x63BC, 0x44BB, {                                                                        \
            0x82, 0x96, 0xA2, 0xD1, 0xBA, 0xA5, 0x28, 0xF2                                                   \
        }                                                                                                    \
    }
/* SVOContextMenu, {1CC9E9FC-B1A0-4274-A540-6128312BFDFF}. */
#define SVO_IID_CONTEXTMENU                                                                                  \
    {                                                                                                        \
        0x1CC9E9FC, 0xB1A0, 0x4274, {                                                                        \
            0xA5, 0x40, 0x61, 0x28, 0x31, 0x2B, 0xFD, 0xFF                                                   \
        }                                                                                                    \
    }

/* QueryContextMenu flags. */
#define SVO_CMF_NORMAL 0x0u
#define SVO_CMF_DEFAULTONLY 0x1u /* the caller wants the default item only */

/* GetCommandString flags. */
#define SVO_GCS_VERBA 0x0u
#define SVO_GCS_HELPTEXTA 0x1u /* help text, UTF-8 */
#define SVO_GCS_VERBW 0x4u
#define SVO_GCS_HELPTEXTW 0x5u /* help text, UTF-16 */
#define SVO_GCS_HELPTEXT 0x1u
#define SVO_GCS_UNICODE 0x4u

/* Flags of an inserted menu item. */
#define SVO_MF_STRING 0x0u
#define SVO_MF_BYPOSITION 0x400u

/* One menu item as the extension asks the host to insert it. The strings
 * belong to the module and live as long as the module stays loaded. */
typedef struct SVOMenuItem {
    uint32_t position;    /* where to insert, counted from 0 */
    uint32_t commandId;   /* the id the host reports back when the item is chosen */
    uint32_t flags;       /* SVO_MF_* */
    const char* text;     /* UTF-8; '&' marks the accelerator */
    const char* iconName; /* a freedesktop.org icon name */
} SVOMenuItem;

/* The host's menu. InsertItem returns nonzero when the item was inserted. */
typedef struct SVOMenu {
    void* context;
    int (*InsertItem)(void* context, const SVOMenuItem* item);
} SVOMenu;

typedef struct SVOInvokeCommandInfo {
    uint32_t size;          /* sizeof(SVOInvokeCommandInfo) */
    const char* verb;       /* a verb by name, or NULL to choose by commandOffset */
    uint32_t commandOffset; /* the chosen item's id minus the first id given to QueryContextMenu */
} SVOInvokeCommandInfo;

typedef struct SVOContextMenu SVOContextMenu;

/*
 * The context-menu object. Use an object from one thread at a time (the
 * thread that created it, as the file managers do); different objects may be
 * used on different threads. Call order: Initialize, QueryContextMenu, then
 * GetCommandString and InvokeCommand when the user picks the item. The
 * object lives until its count of references drops to 0.
 */
typedef struct SVOContextMenuVtbl {
    uint32_t (*AddRef)(SVOContextMenu* self);
    uint32_t (*Release)(SVOContextMenu* self);
    /* Takes the selected items (UTF-8 or byte paths); only the first one is
     * used, a relative one is taken from the current folder. No paths, or an
     * empty first path: SVO_E_INVALIDARG. */
    SVOResult (*Initialize)(SVOContextMenu* self, const char* const* paths, size_t count);
    /* Inserts the item at indexMenu with idCmdFirst. Returns the number of
     * command ids used (0 or 1), or a failure code. Nothing is inserted for
     * SVO_CMF_DEFAULTONLY or when the id range is empty. */
    SVOResult (*QueryContextMenu)(SVOContextMenu* self, const SVOMenu* menu, uint32_t indexMenu,
                                  uint32_t idCmdFirst, uint32_t idCmdLast, uint32_t flags);
    /* Copies the help text "Sort files in this folder by categories" into
     * buffer: UTF-16 (char16_t, bufferSize in characters) with
     * SVO_GCS_UNICODE, else UTF-8 (bufferSize in bytes); truncated and always
     * terminated when bufferSize > 0. Offset other than 0, or neither
     * SVO_GCS_HELPTEXT nor SVO_GCS_UNICODE in flags: SVO_E_INVALIDARG. */
    SVOResult (*GetCommandString)(SVOContextMenu* self, uint32_t commandOffset, uint32_t flags, void* buffer,
                                  uint32_t bufferSize);
    /* Starts `sortivo /pdm FOLDER` from the installation folder, as a
     * process of its own that outlives the host, or shows the not-installed
     * message; both give SVO_S_OK. A verb by name, an offset other than 0 or
     * an object without a folder: SVO_E_INVALIDARG. Does not wait for the
     * program or the message. */
    SVOResult (*InvokeCommand)(SVOContextMenu* self, const SVOInvokeCommandInfo* info);
} SVOContextMenuVtbl;

struct SVOContextMenu {
    const SVOContextMenuVtbl* vtbl;
};

typedef struct SVOClassFactory SVOClassFactory;

/* The class factory; thread-safe. It keeps the module locked while a
 * reference to it is held. */
typedef struct SVOClassFactoryVtbl {
    uint32_t (*AddRef)(SVOClassFactory* self);
    uint32_t (*Release)(SVOClassFactory* self);
    /* iid must be SVO_IID_CONTEXTMENU; *object receives an SVOContextMenu
     * with one reference. */
    SVOResult (*CreateInstance)(SVOClassFactory* self, const SVOGuid* iid, void** object);
    /* Nonzero lock adds a module lock, zero removes one. */
    SVOResult (*LockServer)(SVOClassFactory* self, int lock);
} SVOClassFactoryVtbl;

struct SVOClassFactory {
    const SVOClassFactoryVtbl* vtbl;
};

/*
 * Installs the menu item for the current user: a KDE service menu, a Nemo
 * action, a Nautilus script, a FileManager-Actions entry (Caja and others)
 * and a Thunar custom action merged into its uca.xml, all under
 * $XDG_DATA_HOME and $XDG_CONFIG_HOME (default ~/.local/share and
 * ~/.config), plus the small launcher they share in $XDG_DATA_HOME/SVO.
 * Registering again replaces the entries. Returns SVO_S_OK, or
 * SVO_E_ACCESSDENIED when a location cannot be written, SVO_E_FAIL for other
 * failures (a full disk, a damaged uca.xml, a file of the user's in one of
 * the module's places); on failure every file is as it was before the call.
 * Blocks while writing; calls are serialised within the process, but two
 * processes must not register at the same moment.
 */
SVOResult DllRegisterServer(void);

/*
 * Removes what DllRegisterServer installed: its files, its Thunar action,
 * and the folders it created when they are empty again; the user's other
 * actions and shared folders stay. Returns SVO_S_OK (also when nothing was
 * installed), SVO_E_ACCESSDENIED or SVO_E_FAIL when something could not be
 * removed; what could be removed is removed.
 */
SVOResult DllUnregisterServer(void);

/* SVO_S_OK when no object, factory reference or lock is alive, so the module
 * may be unloaded; SVO_S_FALSE otherwise. */
SVOResult DllCanUnloadNow(void);

/* Gives the class factory of SVO_CLSID_SVOSHLEXT for SVO_IID_CLASSFACTORY,
 * with one reference. Other classes: SVO_CLASS_E_CLASSNOTAVAILABLE; other
 * interfaces: SVO_E_NOINTERFACE; null arguments: SVO_E_INVALIDARG. */
SVOResult DllGetClassObject(const SVOGuid* clsid, const SVOGuid* iid, void** object);

#ifdef __cplusplus
}
#endif

#endif /* SORTIVO_SVOEXT_H */
