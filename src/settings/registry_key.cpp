// CRegistryKey over QSettings. The store is persistent: the registry key on
// Windows, elsewhere a text file in the user's configuration folder (see
// store_format.h). A value that does not read as the asked type is missing to
// the caller, so damaged or hand-edited files cost at most their bad values.
#include "settings/registry_key.h"

#include "app/gbk.h"
#include "settings/store_format.h"

#include <QFileInfo>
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

#ifndef _WIN32
QString defaultStoreFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Drammel/Velkor.conf";
}
#endif

// Null when the store is there but is no file that can be read without
// blocking (a folder, a pipe, a device).
std::unique_ptr<QSettings> openStore() {
    QString file = QString::fromStdString(chosenStoreFile());
#ifdef _WIN32
    if (file.isEmpty())
        return std::make_unique<QSettings>("HKEY_CURRENT_USER\\software\\Drammel",
                                           QSettings::NativeFormat);
#else
    if (file.isEmpty())
        file = defaultStoreFile();
#endif
    const QFileInfo info(file);
    if (info.exists() && !info.isFile())
        return nullptr;
    return std::make_unique<QSettings>(file, storeFormat());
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
    std::unique_ptr<QSettings> settings;

    long set(const char* name, const QVariant& value) {
        if (!settings->isWritable())
            return ERROR_ACCESS_DENIED;
        settings->setValue(QString::fromUtf8(name), value);
        return ERROR_SUCCESS;
    }
};

CRegistryKey::CRegistryKey() = default;

CRegistryKey::~CRegistryKey() {
    Close();
}

long CRegistryKey::Open(const char* subkey) {
    Close();
    m_path = subkey ? subkey : "";
    auto settings = openStore();
    if (!settings || settings->status() == QSettings::AccessError)
        return ERROR_ACCESS_DENIED;
    if (const QString group = groupFor(m_path); !group.isEmpty())
        settings->beginGroup(group);
    m_impl = new Impl{std::move(settings)};
    return ERROR_SUCCESS;
}

void CRegistryKey::Close() {
    if (!m_impl)
        return;
    m_impl->settings->sync();
    if (m_impl->settings->status() != QSettings::NoError)
        qWarning("settings could not be written to %s", qPrintable(m_impl->settings->fileName()));
    delete m_impl;
    m_impl = nullptr;
}

bool CRegistryKey::isOpen() const {
    return m_impl != nullptr;
}

long CRegistryKey::GetDword(const char* name, int& out) const {
    if (!m_impl)
        return ERROR_INVALID_HANDLE;
    const QVariant value = m_impl->settings->value(QString::fromUtf8(name));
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
    const QVariant value = m_impl->settings->value(QString::fromUtf8(name));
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
