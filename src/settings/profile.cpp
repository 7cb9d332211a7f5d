// Where the framework's profile is kept.
#include "settings/profile.h"

namespace velkor {
namespace {

std::string& chosenProfileFile() {
    static std::string path;
    return path;
}

} // namespace

std::unique_ptr<QSettings> OpenProfile() {
    const std::string& file = chosenProfileFile();
    if (!file.empty())
        return std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
#ifdef _WIN32
    constexpr QSettings::Format kFormat = QSettings::NativeFormat;
#else
    constexpr QSettings::Format kFormat = QSettings::IniFormat;
#endif
    return std::make_unique<QSettings>(kFormat, QSettings::UserScope,
                                       "Local AppWizard-Generated Applications", "Velkor");
}

void setProfileFile(const std::string& path) {
    chosenProfileFile() = path;
}

void useDefaultProfile() {
    chosenProfileFile().clear();
}

} // namespace velkor
