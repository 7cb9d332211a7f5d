// Loading and saving AppSettings through CRegistryKey. One table gives the
// stored values in the order they are loaded and saved; the defaults are those
// of a default-constructed AppSettings.
#include "settings/app_settings.h"

#include "settings/registry_key.h"

#include <QDir>

#include <array>
#include <cstdint>
#include <string_view>

namespace velkor {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

struct StoredValue {
    const char* name;
    int AppSettings::*number = nullptr;
    std::string AppSettings::*text = nullptr;
    // The range of a number, compared as the unsigned 32-bit value stored.
    std::uint32_t lowest = 0, highest = 1;
};

constexpr std::uint32_t kNoLimit = UINT32_MAX;

constexpr std::array<StoredValue, 17> kStoredValues{{
    {"hideall", &AppSettings::m_bHideAll},
    {"undolimit", &AppSettings::m_bUndoLimit},
    {"undonum", &AppSettings::m_nUndoNum, nullptr, kMinUndoSteps, kNoLimit},
    {"changecaseconst", &AppSettings::m_bCaseConst},
    {"changecasekeyword", &AppSettings::m_bCaseKeyword},
    {"changecaseregister", &AppSettings::m_bCaseRegister},
    {"changeconstupper", &AppSettings::m_nConstUpper},
    {"changekeywordupper", &AppSettings::m_nKeywordUpper},
    {"changeregisterupper", &AppSettings::m_nRegisterUpper},
    {"autospace1", &AppSettings::m_nAutoSpace1, nullptr, 0, kMaxColumnWidth},
    {"autospace2", &AppSettings::m_nAutoSpace2, nullptr, 0, kMaxColumnWidth},
    {"autoback", &AppSettings::m_bAutoBack},
    {"stackseg", nullptr, &AppSettings::m_strStackSeg},
    {"dataseg", nullptr, &AppSettings::m_strDataSeg},
    {"codeseg", nullptr, &AppSettings::m_strCodeSeg},
    {"awcomment", &AppSettings::m_bAwComment},
    {"runtarget", &AppSettings::m_nRunTarget, nullptr, kRunInMachine, kRunInDosBox},
}};

bool inRange(const StoredValue& value, int number) {
    const auto stored = static_cast<std::uint32_t>(number);
    return value.number && stored >= value.lowest && stored <= value.highest;
}

// A number out of its range reads as missing: the caller takes the default.
long getNumber(const CRegistryKey& key, const StoredValue& value, int& out) {
    int number = 0;
    const long read = key.GetDword(value.name, number);
    if (read != ERROR_SUCCESS)
        return read;
    if (!inRange(value, number))
        return ERROR_INVALID_DATA;
    out = number;
    return ERROR_SUCCESS;
}

// The settings that decide case switching; a change means recolouring.
constexpr std::size_t kFirstCaseValue = 3, kCaseValueCount = 6;

constexpr const char* kWorkingPath = "workingpath";

long store(CRegistryKey& key, const StoredValue& value, const AppSettings& from) {
    return value.number ? key.SetDword(value.name, from.*value.number)
                        : key.SetString(value.name, (from.*value.text).c_str());
}

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == kSeparator;
#endif
}

} // namespace

bool IsStoredNumberInRange(const char* name, int value) {
    for (const StoredValue& stored : kStoredValues)
        if (std::string_view(stored.name) == name)
            return inRange(stored, value);
    return false;
}

std::string withTrailingSeparator(std::string folder) {
    if (folder.empty() || !isSeparator(folder.back()))
        folder += kSeparator;
    return folder;
}

std::string DefaultWorkingFolder() {
    const QString folder = QDir::homePath() + "/velkor-work";
    QDir().mkpath(folder);
    return withTrailingSeparator(QDir::toNativeSeparators(folder).toStdString());
}

void MainFrameSettings::LoadAtCreation() {
    CRegistryKey key;
    std::string workingPath;
    // A store that cannot be opened also leaves the question to the first
    // command: the answer then serves this session.
    if (key.Open() != ERROR_SUCCESS || key.GetString(kWorkingPath, workingPath) != ERROR_SUCCESS)
        m_bAskWorkingPath = true;
    else
        m_settings.m_strWorkingPath = workingPath;
    key.Close();
    LoadSettings(1);
}

void MainFrameSettings::LoadSettings(int mode) {
    CRegistryKey key;
    const bool open = key.Open() == ERROR_SUCCESS;
    if (mode == 1) {
        if (!open)
            return; // the fields keep their defaults
        const AppSettings defaults;
        for (const StoredValue& value : kStoredValues) {
            const long read = value.number ? getNumber(key, value, m_settings.*value.number)
                                           : key.GetString(value.name, m_settings.*value.text);
            if (read == ERROR_SUCCESS)
                continue;
            if (value.number)
                m_settings.*value.number = defaults.*value.number;
            else
                m_settings.*value.text = defaults.*value.text;
            store(key, value, defaults);
        }
        return;
    }

    std::string folder;
    if (open && key.GetString(kWorkingPath, folder) == ERROR_SUCCESS) {
        m_settings.m_strWorkingPath = folder;
        return;
    }
    folder = DefaultWorkingFolder();
    const std::optional<std::string> chosen = m_asker.askWorkingFolder(kWorkingPathPrompt, folder);
    if (chosen && !chosen->empty())
        folder = withTrailingSeparator(*chosen);
    if (open)
        key.SetString(kWorkingPath, folder.c_str());
    m_settings.m_strWorkingPath = folder;
}

void MainFrameSettings::BeforeCommand() {
    if (!m_bAskWorkingPath)
        return;
    m_bAskWorkingPath = false;
    LoadSettings(0);
}

bool MainFrameSettings::SaveSettings() {
    CRegistryKey key;
    if (key.Open() != ERROR_SUCCESS)
        return true; // nothing stored to compare with: recolouring is the safe answer
    key.SetString(kWorkingPath, m_settings.m_strWorkingPath.c_str());
    bool caseChanged = false;
    for (std::size_t i = 0; i < kStoredValues.size(); ++i) {
        const StoredValue& value = kStoredValues[i];
        if (i == kFirstCaseValue) {
            // The case settings as stored before this save; one that cannot be
            // read counts as changed.
            for (std::size_t c = i; c < i + kCaseValueCount; ++c) {
                int stored = 0;
                const StoredValue& caseValue = kStoredValues[c];
                if (key.GetDword(caseValue.name, stored) != ERROR_SUCCESS ||
                    stored != m_settings.*caseValue.number)
                    caseChanged = true;
            }
        }
        store(key, value, m_settings);
    }
    return caseChanged;
}

long MainFrameSettings::WriteInstallPath(const std::string& programFile) {
    // Cut at the last separator found from the last character down to the second.
    std::string folder = programFile;
    for (std::size_t i = folder.size(); i-- > 1;) {
        if (isSeparator(folder[i])) {
            folder.resize(i);
            break;
        }
    }
    CRegistryKey key;
    const long opened = key.Open();
    return opened != ERROR_SUCCESS ? opened : key.SetString("installpath", folder.c_str());
}

} // namespace velkor
