#include "shellext/Actions.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace svo::shellext {

namespace {

// Starts the program, else tells the user, on standard error always (the
// session log) and in a dialog when a display is there. The folder is made
// absolute before the change to the installation folder, so a relative one
// (Nautilus passes names) still means the folder the user chose.
constexpr std::string_view kBody = R"sh(folder=${1:-$PWD}
case $folder in
/*) ;;
*) folder=$PWD/$folder ;;
esac
program=$dir/sortivo
if [ -f "$program" ] && [ -x "$program" ]; then
    cd "$dir" && exec "$program" /pdm "$folder"
fi
title=SVOExt
message="Sortivo is not properly installed or not found!

$program is missing:
Sortivo has been removed or moved since this menu item was added."
printf '%s: %s\n' "$title" "$message" >&2
[ -n "$WAYLAND_DISPLAY$DISPLAY" ] || exit 1
case ${XDG_CURRENT_DESKTOP:-} in
*KDE*) tools='kdialog zenity xmessage notify-send' ;;
*) tools='zenity kdialog xmessage notify-send' ;;
esac
for tool in $tools; do
    command -v "$tool" >/dev/null 2>&1 || continue
    case $tool in
    zenity) exec zenity --error --title="$title" --text="$message" ;;
    kdialog) exec kdialog --title "$title" --error "$message" ;;
    xmessage) [ -n "$DISPLAY" ] && exec xmessage -center -title "$title" "$message" ;;
    notify-send) exec notify-send --urgency=critical "$title" "$message" ;;
    esac
done
exit 1
)sh";

std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// A desktop-entry value: the backslash is the one escape our values need
// (they hold no line breaks and start with no space).
std::string KeyFileValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// One item of a desktop-entry list value, ';' ending it.
std::string KeyFileListItem(std::string_view text) {
    std::string out;
    for (char c : KeyFileValue(text)) {
        if (c == ';') {
            out += '\\';
        }
        out += c;
    }
    return out + ";";
}

// A desktop-entry style file after our marker line: "[Group]" entries open a
// group, the others are key=value lines.
std::string KeyFile(std::initializer_list<std::pair<std::string_view, std::string>> lines) {
    std::string text(kMarker);
    text += "\n";
    for (const auto& [key, value] : lines) {
        if (key.starts_with('[')) {
            const bool first = text.size() == kMarker.size() + 1;
            text += (first ? "" : "\n") + std::string(key) + "\n";
        } else {
            text += std::string(key) + "=" + value + "\n";
        }
    }
    return text;
}

std::string XmlText(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// --- A reader for the little XML that uca.xml is -------------------------

struct Element {
    std::size_t begin = 0; // at '<'
    std::size_t end = 0;   // after the closing '>'
    std::string uniqueId;
};

struct ActionsDocument {
    std::size_t rootBegin = 0;
    std::size_t rootContentEnd = 0; // at "</actions>", or at "<actions/>" when empty
    bool rootEmpty = false;         // written as <actions/>
    std::size_t rootEnd = 0;
    std::vector<Element> actions;
};

bool IsNameChar(char c) {
    return c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\n' && c != '\r';
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Finds the end of a start or end tag from its '<', skipping quoted attribute
// values; npos when the document ends first.
std::size_t TagEnd(std::string_view doc, std::size_t pos) {
    char quote = 0;
    for (std::size_t i = pos + 1; i < doc.size(); ++i) {
        const char c = doc[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The structure of an <actions> document: the root's extent and its <action>
// children with their unique-id. Nothing when the elements do not nest, the
// root is not <actions>, or there is more than one root.
std::optional<ActionsDocument> ReadActions(std::string_view doc) {
    ActionsDocument result;
    std::vector<std::string> open;
    bool rootSeen = false;
    std::string* idText = nullptr;
    std::size_t pos = 0;
    auto skipTo = [&](std::string_view end) {
        const auto found = doc.find(end, pos);
        pos = found == std::string_view::npos ? found : found + end.size();
        return found != std::string_view::npos;
    };
    while (pos < doc.size()) {
        const auto lt = doc.find('<', pos);
        if (idText != nullptr) {
            idText->append(doc.substr(pos, lt == std::string_view::npos ? lt : lt - pos));
        }
        if (lt == std::string_view::npos) {
            break;
        }
        pos = lt;
        const std::string_view rest = doc.substr(pos);
        if (rest.starts_with("<?")) {
            if (!skipTo("?>")) {
                return std::nullopt;
            }
            continue;
        }
        if (rest.starts_with("<!--")) {
            if (!skipTo("-->")) {
                return std::nullopt;
            }
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            const auto start = pos + 9;
            if (!skipTo("]]>")) {
                return std::nullopt;
            }
            if (idText != nullptr) {
                idText->append(doc.substr(start, pos - 3 - start));
            }
            continue;
        }
        if (rest.starts_with("<!")) {
            // DOCTYPE, with an internal subset in brackets at most.
            const auto bracket = doc.find('[', pos);
            const auto close = doc.find('>', pos);
            if (bracket != std::string_view::npos && bracket < close) {
                pos = bracket;
                if (!skipTo("]")) {
                    return std::nullopt;
                }
            }
            if (!skipTo(">")) {
                return std::nullopt;
            }
            continue;
        }
        const auto gt = TagEnd(doc, pos);
        if (gt == std::string_view::npos) {
            return std::nullopt;
        }
        const bool closing = doc[pos + 1] == '/';
        const bool empty = !closing && doc[gt - 1] == '/';
        std::size_t nameEnd = pos + (closing ? 2 : 1);
        while (nameEnd < gt && IsNameChar(doc[nameEnd])) {
            ++nameEnd;
        }
        const std::size_t nameBegin = pos + (closing ? 2 : 1);
        const std::string name(doc.substr(nameBegin, nameEnd - nameBegin));
        if (name.empty()) {
            return std::nullopt;
        }
        if (closing) {
            if (open.empty() || open.back() != name) {
                return std::nullopt;
            }
            open.pop_back();
            if (idText != nullptr && open.size() == 2 && name == "unique-id") {
                idText = nullptr;
            } else if (open.size() == 1 && name == "action") {
                result.actions.back().end = gt + 1;
            } else if (open.empty()) {
                result.rootContentEnd = pos;
                result.rootEnd = gt + 1;
            }
        } else {
            if (open.empty()) {
                if (rootSeen || name != "actions") {
                    return std::nullopt;
                }
                rootSeen = true;
                result.rootBegin = pos;
                if (empty) {
                    result.rootEmpty = true;
                    result.rootContentEnd = pos;
                    result.rootEnd = gt + 1;
                }
            } else if (open.size() == 1 && name == "action") {
                result.actions.push_back({pos, gt + 1, {}});
            } else if (open.size() == 2 && open[1] == "action" && name == "unique-id" && !empty) {
                idText = &result.actions.back().uniqueId;
            }
            if (!empty) {
                open.push_back(name);
            }
        }
        pos = gt + 1;
    }
    if (!rootSeen || !open.empty()) {
        return std::nullopt;
    }
    return result;
}

bool IsOurs(const Element& action) {
    return Trim(action.uniqueId) == kThunarId;
}

// The document without our actions, each with the line break after it.
std::string WithoutOurs(std::string_view doc, const ActionsDocument& parsed) {
    std::string out;
    std::size_t from = 0;
    for (const Element& action : parsed.actions) {
        if (!IsOurs(action)) {
            continue;
        }
        out.append(doc.substr(from, action.begin - from));
        from = action.end;
        if (from < doc.size() && doc[from] == '\n') {
            ++from;
        }
    }
    out.append(doc.substr(from));
    return out;
}

} // namespace

std::string PlainMenuText() {
    std::string text;
    for (char c : kMenuText) {
        if (c != '&') {
            text += c;
        }
    }
    return text;
}

std::string_view LauncherBody() {
    return kBody;
}

std::string LauncherScript(std::string_view installFolder) {
    std::string script = "#!/bin/sh\n";
    script += kMarker;
    script += "\n# Starts Sortivo on the first folder given: \"" + PlainMenuText() + "\".\n";
    script += "dir=" + ShellQuote(installFolder) + "\n";
    script += kBody;
    return script;
}

std::string ActionCommand(std::string_view launcher, std::string_view fieldCode) {
    // Quoted as the desktop-entry rules say (they also suit a shell and the
    // GLib and KDE argument splitters); '%' doubled as the readers expand
    // field codes. The file managers quote each path they insert, and the
    // launcher takes the first one.
    std::string command = "\"";
    for (char c : launcher) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            command += '\\';
        }
        command += c;
        if (c == '%') {
            command += '%';
        }
    }
    return command + "\" " + std::string(fieldCode);
}

std::string ProgramPath(std::string_view installFolder) {
    return std::string(installFolder) + "/" + std::string(kProgramName);
}

std::string KdeServiceMenu(std::string_view launcher, std::string_view program) {
    // TryExec: the menu hides the item once the program is gone.
    return KeyFile({{"[Desktop Entry]", ""},
                    {"Type", "Service"},
                    {"Name", "Sortivo"},
                    {"Comment", std::string(kHelpText)},
                    {"TryExec", KeyFileValue(program)},
                    {"MimeType", "inode/directory;"},
                    {"X-KDE-ServiceTypes", "KonqPopupMenu/Plugin"},
                    {"X-KDE-Priority", "TopLevel"},
                    {"Actions", "rearrange;"},
                    {"[Desktop Action rearrange]", ""},
                    {"Name", std::string(kMenuText)},
                    {"Icon", std::string(kIconName)},
                    {"Exec", KeyFileValue(ActionCommand(launcher))}});
}

std::string NemoAction(std::string_view launcher, std::string_view program, NemoPlace place) {
    // EscapeSpaces: older Nemo inserts paths unescaped without it; newer
    // versions escape them anyway and ignore the key. Dependencies: Nemo
    // hides the item once the program is gone. On the background %P is the
    // folder shown.
    const bool background = place == NemoPlace::Background;
    return KeyFile({{"[Nemo Action]", ""},
                    {"Active", "true"},
                    {"Name", PlainMenuText()},
                    {"Comment", std::string(kHelpText)},
                    {"Exec", KeyFileValue(ActionCommand(launcher, background ? "%P" : "%F"))},
                    {"Icon-Name", std::string(kIconName)},
                    {"Selection", background ? "none" : "notnone"},
                    {"Extensions", background ? "any;" : "dir;"},
                    {"Dependencies", KeyFileListItem(program)},
                    {"EscapeSpaces", "true"}});
}

std::string FileManagerAction(std::string_view launcher, std::string_view program) {
    return KeyFile({{"[Desktop Entry]", ""},
                    {"Type", "Action"},
                    {"Name", PlainMenuText()},
                    {"Tooltip", std::string(kHelpText)},
                    {"Icon", std::string(kIconName)},
                    {"TryExec", KeyFileValue(program)},
                    {"Profiles", "main;"},
                    {"[X-Action-Profile main]", ""},
                    {"Name", "Folders"},
                    {"MimeTypes", "inode/directory;"},
                    {"Exec", KeyFileValue(ActionCommand(launcher))}});
}

std::string ThunarAction(std::string_view launcher) {
    std::string text = "<action>\n\t<icon>";
    text += kIconName;
    text += "</icon>\n\t<name>" + XmlText(PlainMenuText()) + "</name>\n\t<submenu></submenu>\n\t<unique-id>";
    text += kThunarId;
    text += "</unique-id>\n\t<command>" + XmlText(ActionCommand(launcher)) + "</command>\n\t<description>";
    text += XmlText(kHelpText);
    text += "</description>\n\t<range></range>\n\t<patterns>*</patterns>\n\t<directories/>\n</action>";
    return text;
}

bool IsWritablePath(std::string_view path) {
    for (std::size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        if (length == 0 || i + length > path.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(path[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::optional<std::string> ThunarWithAction(std::string_view document, std::string_view action) {
    if (Trim(document).empty()) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + std::string(action) +
               "\n</actions>\n";
    }
    const auto parsed = ReadActions(document);
    if (!parsed) {
        return std::nullopt;
    }
    const std::string cleaned = WithoutOurs(document, *parsed);
    const auto again = ReadActions(cleaned);
    if (!again) {
        return std::nullopt;
    }
    std::string out = cleaned.substr(0, again->rootContentEnd);
    if (again->rootEmpty) {
        out += "<actions>\n" + std::string(action) + "\n</actions>";
    } else {
        out += std::string(action) + "\n" +
               cleaned.substr(again->rootContentEnd, again->rootEnd - again->rootContentEnd);
    }
    out += cleaned.substr(again->rootEnd);
    return out;
}

std::optional<ThunarRemoval> ThunarWithoutAction(std::string_view document) {
    const auto parsed = ReadActions(document);
    if (!parsed) {
        return std::nullopt;
    }
    ThunarRemoval removal;
    for (const Element& action : parsed->actions) {
        if (IsOurs(action)) {
            removal.found = true;
        } else {
            ++removal.remaining;
        }
    }
    removal.document = removal.found ? WithoutOurs(document, *parsed) : std::string(document);
    return removal;
}

} // namespace svo::shellext
