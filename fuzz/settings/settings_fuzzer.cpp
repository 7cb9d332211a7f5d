// libFuzzer target: arbitrary bytes as the settings file. Loading must never
// crash or hang, every number it hands the program must lie in the range its
// options page allows, every text must fit the store's limit, and what is in
// memory afterwards must be what the store now holds.
#include "base/gbk.h"
#include "base/whole_file_writer.h"
#include "settings/app_settings.h"
#include "settings/registry_key.h"
#include "settings/store_format.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace velkor;

class NoAsker : public WorkingFolderAsker {
public:
    std::optional<std::string> askWorkingFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

const std::string& storeFile() {
    static const std::string path = [] {
        const std::string folder =
            QDir::tempPath().toStdString() + "/velkor-settings-fuzz-" + std::to_string(::getpid());
        QDir().mkpath(QString::fromStdString(folder));
        CRegistryKey::setStoreFile(folder + "/Velkor.conf");
        setenv("HOME", folder.c_str(), 1); // the fallback working folder lands here
        static const std::string removeAtExit = folder;
        std::atexit([] { QDir(QString::fromStdString(removeAtExit)).removeRecursively(); });
        // Syncing every write to the disk only slows the runs down.
        FileCalls calls = SystemFileCalls();
        calls.sync = [](int) { return 0; };
        setFileCallsForTesting(std::move(calls));
        return folder + "/Velkor.conf";
    }();
    return path;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The text reader alone, on the same bytes.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap values;
    readStoreText(buffer, values);

    QFile file(QString::fromStdString(storeFile()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return 0;
    file.close();

    NoAsker asker;
    MainFrameSettings frame(asker);
    frame.LoadAtCreation();
    const AppSettings& s = frame.m_settings;
    const std::pair<const char*, int> numbers[] = {
        {"hideall", s.m_bHideAll},
        {"undolimit", s.m_bUndoLimit},
        {"undonum", s.m_nUndoNum},
        {"changecaseconst", s.m_bCaseConst},
        {"changecasekeyword", s.m_bCaseKeyword},
        {"changecaseregister", s.m_bCaseRegister},
        {"changeconstupper", s.m_nConstUpper},
        {"changekeywordupper", s.m_nKeywordUpper},
        {"changeregisterupper", s.m_nRegisterUpper},
        {"autospace1", s.m_nAutoSpace1},
        {"autospace2", s.m_nAutoSpace2},
        {"autoback", s.m_bAutoBack},
        {"awcomment", s.m_bAwComment},
    };
    CRegistryKey key;
    check(key.Open() == ERROR_SUCCESS);
    for (const auto& [name, value] : numbers) {
        check(IsStoredNumberInRange(name, value));
        int stored = 0;
        check(key.GetDword(name, stored) == ERROR_SUCCESS && stored == value);
    }
    for (const std::string* text : {&s.m_strStackSeg, &s.m_strDataSeg, &s.m_strCodeSeg}) {
        check(utf8ToGbk(*text).size() + 1 < kMaxStringBytes);
    }
    std::string path;
    if (!frame.m_bAskWorkingPath)
        check(key.GetString("workingpath", path) == ERROR_SUCCESS && path == s.m_strWorkingPath);
    return 0;
}
