#pragma once

// What the module writes for each file manager, and the merge of its action
// into Thunar's uca.xml. Pure text functions: no file is touched here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace svo::shellext {

// The module's own texts (the extension has no access to the program's
// string table).
inline constexpr std::string_view kMenuText = "&Rearrange files in this folder";
inline constexpr std::string_view kHelpText = "Sort files in this folder by categories";
inline constexpr std::string_view kMessageTitle = "SVOExt";
inline constexpr std::string_view kIconName = "view-sort-ascending";
inline constexpr std::string_view kProgramName = "sortivo";

// Every file the module writes carries this line, so that unregistration
// never removes a file of the user's that happens to have the same name.
inline constexpr std::string_view kMarker = "# Sortivo shell integration: written by SVOExt.so, "
                                            "removed by its DllUnregisterServer.";
// The unique-id of the Thunar action.
inline constexpr std::string_view kThunarId = "sortivo-rearrange";

// The menu text for file managers without accelerators: no '&'.
[[nodiscard]] std::string PlainMenuText();

// The shell program that starts `sortivo /pdm FOLDER` from the folder in
// $dir, FOLDER being its first argument (the current folder when there is
// none; a relative one is taken from the current folder), or shows the
// not-installed message.
[[nodiscard]] std::string_view LauncherBody();

// The launcher script (also the Nautilus script) for an installation folder.
[[nodiscard]] std::string LauncherScript(std::string_view installFolder);
// The program the launcher starts from an installation folder. The items of
// the formats that can check a program name it, so that they hide
// themselves once it is removed; the others reach the launcher's message.
[[nodiscard]] std::string ProgramPath(std::string_view installFolder);
[[nodiscard]] std::string KdeServiceMenu(std::string_view launcher, std::string_view program);
// Nemo shows an action either on a selection or on the folder's
// background, so the item comes in two files.
enum class NemoPlace { SelectedFolder, Background };
[[nodiscard]] std::string NemoAction(std::string_view launcher, std::string_view program, NemoPlace place);
[[nodiscard]] std::string FileManagerAction(std::string_view launcher, std::string_view program);
// The <action> element for uca.xml.
[[nodiscard]] std::string ThunarAction(std::string_view launcher);

// The command that runs the launcher on the paths of a field code (%F the
// selected paths), for formats whose reader expands field codes and splits
// arguments as a shell would.
[[nodiscard]] std::string ActionCommand(std::string_view launcher, std::string_view fieldCode = "%F");

// Whether a path can go into the files safely: valid UTF-8, no control
// characters.
[[nodiscard]] bool IsWritablePath(std::string_view path);

// uca.xml with our action (replacing an earlier one), from the current
// document (empty when there is none). Nothing when the document is not an
// <actions> document we can read; it is then left alone.
[[nodiscard]] std::optional<std::string> ThunarWithAction(std::string_view document, std::string_view action);

struct ThunarRemoval {
    std::string document;
    bool found = false;        // our action was there
    std::size_t remaining = 0; // the user's actions left
};
// uca.xml without our action; nothing when the document cannot be read.
[[nodiscard]] std::optional<ThunarRemoval> ThunarWithoutAction(std::string_view document);

} // namespace svo::shellext
