// The stored forms of a category in the configuration file.
#include "config/Archive.h"
#include "engine/Category.h"

namespace svo {

void CCategory::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        m_nVersion = 4;
    }
    ar.Int32(m_nVersion);
    ar.String(m_strName);
    ar.String(m_strTargetFolder);
    ar.String(m_strMasks);
    ar.Int32(m_nIcon);
    if (m_nVersion >= 2) {
        ar.Int32(m_nFilterType);
        ar.String(m_strRegExpMasks);
        ar.String(m_strExtra);
    }
    if (m_nVersion >= 3) {
        ar.Int32(m_bEnabled);
    }
    if (m_nVersion >= 4) {
        ar.Int32(m_nAction);
    }
}

// The record of options version 1: name, folder, masks as bare extensions
// ("mp3 wav"), icon. The masks become wildcards (" *.mp3 *.wav").
void CCategory::ReadLegacy(CArchive& ar) {
    Reset();
    m_strName = ar.ReadString();
    m_strTargetFolder = ar.ReadString();
    std::string masks = ar.ReadString();
    m_nIcon = ar.ReadInt32();

    const auto first = masks.find_first_not_of(' ');
    masks = first == std::string::npos ? std::string()
                                       : masks.substr(first, masks.find_last_not_of(' ') - first + 1);
    std::string converted = " *.";
    for (char c : masks) {
        if (c == ' ') {
            converted += " *.";
        } else {
            converted += c;
        }
    }
    m_strMasks = converted;
}

} // namespace svo
