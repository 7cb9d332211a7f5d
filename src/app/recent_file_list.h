// RecentFileList: the most recently used source files as the File menu lists
// them, newest first, at most ten, kept in the framework's profile (section
// "Recent File List", values File1 to File10), never in the product's store.
#pragma once

#include <QSettings>

#include <string>
#include <vector>

namespace velkor {

class RecentFileList {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr const char* kSection = "Recent File List";

    explicit RecentFileList(int maxEntries = kMaxEntries) : m_maxEntries(maxEntries) {}

    // A path opened or saved goes to the front; the same file appears once
    // (names compared without regard to case where file names ignore it).
    void add(const std::string& path);
    void remove(const std::string& path);
    const std::vector<std::string>& entries() const { return m_entries; }

    void load(QSettings& profile);
    void save(QSettings& profile) const;

private:
    int m_maxEntries;
    std::vector<std::string> m_entries;
};

} // namespace velkor
