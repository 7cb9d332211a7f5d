// Where the framework's profile is kept.
#include "settings/profile.h"

#include "settings/store_format.h"

#include <QFile>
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

// Earlier versions wrote the profile in the toolkit's own INI form, under the
// same file name. Its sections ("[General]") never start a line of the text
// form, so such a file is read with the toolkit's parser and its recent files
// and layout carry over; the next write replaces it in the text form.
static void carryOverEarlierForm(QSettings& profile) {
    QFile file(profile.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.read(kMaxStoreFileBytes);
    if (!text.startsWith('[') && !text.contains("\n["))
        return;
    const QSettings earlier(profile.fileName(), QSettings::IniFormat);
    for (const QString& key : earlier.allKeys())
        if (!profile.contains(key))
            profile.setValue(key, earlier.value(key));
}

std::unique_ptr<QSettings> OpenProfile() {
    const std::string& file = chosenProfileFile();
    std::unique_ptr<QSettings> profile;
    if (!file.empty()) {
        profile = std::make_unique<QSettings>(QString::fromStdString(file), profileFormat());
    } else {
#ifdef _WIN32
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           "Local AppWizard-Generated Applications", "Velkor");
#else
        profile = std::make_unique<QSettings>(profileFormat(), QSettings::UserScope,
                                              "Local AppWizard-Generated Applications", "Velkor");
#endif
    }
    carryOverEarlierForm(*profile);
    return profile;
}

void setProfileFile(const std::string& path) {
    chosenProfileFile() = path;
}

void useDefaultProfile() {
    chosenProfileFile().clear();
}

} // namespace velkor
