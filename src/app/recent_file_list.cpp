// The recent-file list and its place in the profile.
#include "app/recent_file_list.h"

#include "base/source_file.h"

#include <algorithm>
#include <cctype>

namespace velkor {

namespace {

// Two names of one file: letter case tells files apart only where the file
// system does.
bool samePath(const std::string& a, const std::string& b) {
    if (!kFileNamesIgnoreCase)
        return a == b;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

QString entryKey(int index) {
    return QStringLiteral("File%1").arg(index + 1);
}

} // namespace

void RecentFileList::add(const std::string& path) {
    if (path.empty())
        return;
    remove(path);
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_maxEntries)
        m_entries.resize(m_maxEntries);
}

void RecentFileList::remove(const std::string& path) {
    std::erase_if(m_entries, [&](const std::string& entry) { return samePath(entry, path); });
}

void RecentFileList::load(QSettings& profile) {
    m_entries.clear();
    profile.beginGroup(kSection);
    for (int i = 0; i < m_maxEntries; ++i) {
        const QString value = profile.value(entryKey(i)).toString();
        if (!value.isEmpty())
            m_entries.push_back(value.toStdString());
    }
    profile.endGroup();
}

void RecentFileList::save(QSettings& profile) const {
    profile.beginGroup(kSection);
    for (int i = 0; i < m_maxEntries; ++i) {
        if (i < static_cast<int>(m_entries.size()))
            profile.setValue(entryKey(i), QString::fromStdString(m_entries[i]));
        else
            profile.remove(entryKey(i));
    }
    profile.endGroup();
}

} // namespace velkor
