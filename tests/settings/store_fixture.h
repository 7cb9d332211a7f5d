// A settings store of the test's own: a fresh file in a temporary folder,
// with helpers to put raw text into it and to read values back.
#pragma once

#include "settings/registry_key.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velkor {

class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() { CRegistryKey::setStoreFile(storePath()); }
    ~StoreFixture() override { CRegistryKey::useDefaultStore(); }

    std::string storePath() const {
        return QDir(m_dir.path()).filePath("Velkor.conf").toStdString();
    }

    void writeStoreText(const std::string& bytes) const {
        QFile file(QString::fromStdString(storePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    }

    static std::optional<int> storedDword(const char* name) {
        CRegistryKey key;
        int value = 0;
        if (key.Open() != ERROR_SUCCESS || key.GetDword(name, value) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }
    static std::optional<std::string> storedString(const char* name) {
        CRegistryKey key;
        std::string value;
        if (key.Open() != ERROR_SUCCESS || key.GetString(name, value) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

    QTemporaryDir m_dir;
};

} // namespace velkor
