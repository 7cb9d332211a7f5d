// The text form of the settings file and of the framework's profile (Linux and
// macOS, and any file a test chooses): one value a line, `name=123` for
// numbers, `name="text"` for strings, `name=true` for flags and `name=@BASE64`
// for bytes (the window layout), UTF-8; names may hold blanks and '/' between
// groups. Reading is lenient and never fails: a line that is not a
// well-formed value (binary junk, bad UTF-8, a broken quote) is skipped, and a
// file past kMaxStoreFileBytes is not read at all, so its values are missing.
#pragma once

#include <QSettings>

namespace velkor {

inline constexpr qint64 kMaxStoreFileBytes = 1 << 20;

bool readStoreText(QIODevice& device, QSettings::SettingsMap& values);
bool writeStoreText(QIODevice& device, const QSettings::SettingsMap& values);

} // namespace velkor
