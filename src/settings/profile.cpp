// Where the framework's profile is kept.
#include "settings/profile.h"

#include "settings/store_format.h"

#include <QFileDevice>

namespace velkor {
namespace {

std::string& chosenProfileFile() {
    static std::string path;
    return path;
}

// QSettings writes the profile through a buffered file that it renames over
// the old one. A full disk shows only when the buffer is flushed, and QSettings
// does not look then; flushing here turns it into a failed write, after which
// the old file stays.
bool writeProfileText(QIODevice& device, const QSettings::SettingsMap& values) {
    if (!writeStoreText(device, values))
        return false;
    auto* file = qobject_cast<QFileDevice*>(&device);
    return !file || file->flush();
}

QSettings::Format profileFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat("ini", readStoreText, writeProfileText, Qt::CaseSensitive);
    return format;
}

} // namespace

std::unique_ptr<QSettings> OpenProfile() {
    const std::string& file = chosenProfileFile();
    if (!file.empty())
        return std::make_unique<QSettings>(QString::fromStdString(file), profileFormat());
#ifdef _WIN32
    const QSettings::Format format = QSettings::NativeFormat;
#else
    const QSettings::Format format = profileFormat();
#endif
    return std::make_unique<QSettings>(format, QSettings::UserScope,
                                       "Local AppWizard-Generated Applications", "Velkor");
}

void setProfileFile(const std::string& path) {
    chosenProfileFile() = path;
}

void useDefaultProfile() {
    chosenProfileFile().clear();
}

} // namespace velkor
