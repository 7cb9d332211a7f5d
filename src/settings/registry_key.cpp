// CRegistryKey over the settings file in the user's configuration folder (see
// store_format.h), or over the registry key on Windows. A value that does not
// read as the asked type is missing to the caller, so damaged or hand-edited
// files cost at most their bad values.
#include "settings/registry_key.h"

#include "base/gbk.h"
#include "base/whole_file_writer.h"
#include "settings/store_format.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

namespace velkor {
namespace {

std::string& chosenStoreFile() {
    static std::string path;
    return path;
}

// The store's file; empty for the Windows registry.
QString storeFile() {
    const QString file = QString::fromStdString(chosenStoreFile());
#ifdef _WIN32
    return file;
#else
    return file.isEmpty()
               ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     "/Drammel/Velkor.conf"
               : file;
#endif
}

// The values of the store file; none for a file that does not exist yet, and
// nothing at all when the store is there but is no file that can be read
// without blocking (a folder, a pipe, a device) or cannot be read.
std::optional<QSettings::SettingsMap> readStoreFile(const QString& path) {
    QSettings::SettingsMap values;
    const QFileInfo info(path);
    if (!info.exists())
        return values;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    readStoreText(file, values);
    return values;
}

// Whether the file can be written, or created where it does not exist yet
// (with the folders leading to it).
bool canWrite(const QString& path) {
    QFileInfo info(path);
    if (info.exists())
        return info.isWritable();
    for (QDir folder = info.absoluteDir();; folder.setPath(QFileInfo(folder.path()).path())) {
        const QFileInfo folderInfo(folder.path());
        if (folderInfo.exists())
            return folderInfo.isDir() && folderInfo.isWritable();
        if (folder.isRoot())
            return false;
    }
}

// Subkeys below the product key become groups of the store.
QString groupFor(const std::string& subkey) {
    QString group = QString::fromStdString(subkey).replace('\\', '/');
    const QString product = QString(kProductKey).replace('\\', '/');
    if (group.startsWith(product, Qt::CaseInsensitive))
        group = group.mid(product.size());
    while (group.endsWith('/'))
        group.chop(1);
    return group;
}

// 32-bit values are stored unsigned (as the registry's DWORD), read back as
// int; signed text is accepted from hand-edited files.
std::optional<int> dwordFromText(QByteArray text) {
    text = text.trimmed();
    if (text.startsWith('+'))
        text.remove(0, 1);
    int base = 10;
    if (text.startsWith("0x") || text.startsWith("0X")) {
        text.remove(0, 2);
        base = 16;
    }
    long long number = 0;
    const char* end = text.constData() + text.size();
    const auto [stop, error] = std::from_chars(text.constData(), end, number, base);
    if (text.isEmpty() || error != std::errc() || stop != end)
        return std::nullopt;
    if (number < INT32_MIN || number > UINT32_MAX)
        return std::nullopt;
    return static_cast<int>(static_cast<std::uint32_t>(number));
}

std::optional<int> dwordFrom(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return dwordFromText(value.toString().toLatin1());
    default:
        return std::nullopt;
    }
}

} // namespace

// Writes reach the file when the key is closed, in one go, as the registry
// too writes lazily; a set answers whether the store can take the value.
struct CRegistryKey::Impl {
    QString file;                        // empty for the Windows registry
    std::unique_ptr<QSettings> registry; // the Windows registry only
    QString prefix;                      // "group/" of a subkey, or empty
    QSettings::SettingsMap values;       // the file's values as read at Open
    QSettings::SettingsMap changes;      // set since, written at Close
    bool writable = false;

    QVariant value(const char* name) const {
        const QString key = prefix + QString::fromUtf8(name);
        if (registry)
            return registry->value(key);
        const auto changed = changes.constFind(key);
        return changed != changes.cend() ? *changed : values.value(key);
    }

    long set(const char* name, const QVariant& value) {
        if (!writable)
            return ERROR_ACCESS_DENIED;
        const QString key = prefix + QString::fromUtf8(name);
        if (registry)
            registry->setValue(key, value);
        else
            changes.insert(key, value);
        return ERROR_SUCCESS;
    }

    // The changes go into the file as it is now (another instance of the
    // program may have written it since Open), through a temporary file so
    // that a full disk costs this write and never the values already stored.
    void write() {
        if (registry) {
            registry->sync();
            if (registry->status() != QSettings::NoError)
                qWarning("settings could not be written to %s", qPrintable(registry->fileName()));
            return;
        }
        if (changes.isEmpty())
            return;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QLockFile lock(file + ".lock");
        lock.tryLock(2000); // a lock that cannot be had only makes a clash more likely
        QSettings::SettingsMap merged = readStoreFile(file).value_or(values);
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            merged.insert(it.key(), it.value());
        QBuffer text;
        text.open(QIODevice::WriteOnly);
        writeStoreText(text, merged);
        // Values set as they already were (the colours a new view stores right
        // after reading them) cost no write.
        QFile current(file);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == text.data())
            return;
        const WholeFileWrite written =
            WriteWholeFile(file.toStdString(), text.data().toStdString());
        if (!written.ok)
            qWarning("settings could not be written to %s: %s", qPrintable(file),
                     written.error.c_str());
    }
};

CRegistryKey::CRegistryKey() = default;

CRegistryKey::~CRegistryKey() {
    Close();
}

long CRegistryKey::Open(const char* subkey) {
    Close();
    m_path = subkey ? subkey : "";
    auto impl = std::make_unique<Impl>();
    impl->file = storeFile();
    if (impl->file.isEmpty()) {
        impl->registry = std::make_unique<QSettings>("HKEY_CURRENT_USER\\software\\Drammel",
                                                     QSettings::NativeFormat);
        if (impl->registry->status() == QSettings::AccessError)
            return ERROR_ACCESS_DENIED;
        impl->writable = impl->registry->isWritable();
    } else {
        std::optional<QSettings::SettingsMap> values = readStoreFile(impl->file);
        if (!values)
            return ERROR_ACCESS_DENIED;
        impl->values = std::move(*values);
        impl->writable = canWrite(impl->file);
    }
    if (const QString group = groupFor(m_path); !group.isEmpty())
        impl->prefix = group + '/';
    m_impl = impl.release();
    return ERROR_SUCCESS;
}

void CRegistryKey::Close() {
    if (!m_impl)
        return;
    m_impl->write();
    delete m_impl;
    m_impl = nullptr;
}

bool CRegistryKey::isOpen() const {
    return m_impl != nullptr;
}

long CRegistryKey::GetDword(const char* name, int& out) const {
    if (!m_impl)
        return ERROR_INVALID_HANDLE;
    const QVariant value = m_impl->value(name);
    if (!value.isValid())
        return ERROR_FILE_NOT_FOUND;
    const std::optional<int> number = dwordFrom(value);
    if (!number)
        return ERROR_INVALID_DATA;
    out = *number;
    return ERROR_SUCCESS;
}

long CRegistryKey::SetDword(const char* name, int value) {
    if (!m_impl)
        return ERROR_INVALID_HANDLE;
    return m_impl->set(name, static_cast<std::uint32_t>(value));
}

long CRegistryKey::GetString(const char* name, std::string& out) const {
    if (!m_impl)
        return ERROR_INVALID_HANDLE;
    const QVariant value = m_impl->value(name);
    if (!value.isValid())
        return ERROR_FILE_NOT_FOUND;
    if (value.typeId() != QMetaType::QString)
        return ERROR_INVALID_DATA;
    std::string text = value.toString().toStdString();
    text.resize(std::min(text.size(), text.find('\0'))); // a zero ends the text, as it always has
    if (utf8ToGbk(text).size() + 1 >= kMaxStringBytes)
        return ERROR_MORE_DATA;
    out = std::move(text);
    return ERROR_SUCCESS;
}

long CRegistryKey::SetString(const char* name, const char* text) {
    if (!m_impl)
        return ERROR_INVALID_HANDLE;
    return m_impl->set(name, QString::fromUtf8(text ? text : ""));
}

void CRegistryKey::setStoreFile(const std::string& path) {
    chosenStoreFile() = path;
}

void CRegistryKey::useDefaultStore() {
    chosenStoreFile().clear();
}

} // namespace velkor
