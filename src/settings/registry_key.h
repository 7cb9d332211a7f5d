// CRegistryKey: the one door to the product's per-user settings store, named
// values of two types (32-bit numbers and strings) under the product key.
// Callers open the key, read or write, and close it; no key stays open between
// operations. Every get and set answers a result code, 0 meaning success; the
// values set reach the store when the key is closed (or destroyed).
// The store is persistent (a per-user settings file on Linux and macOS, the
// registry on Windows); tests point it at a file of their own.
#pragma once

#include <string>

namespace velkor {

// Result codes, numbered as the platform's registry functions number them.
enum : long {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_DATA = 13, // stored, but not readable as the asked type
    ERROR_MORE_DATA = 234,
};

// The key every caller opens.
inline constexpr const char* kProductKey = "software\\Drammel\\";

// Longest string value the store hands out, including the terminating zero:
// a stored text of this many bytes or more counts as missing.
inline constexpr std::size_t kMaxStringBytes = 200;

class CRegistryKey {
public:
    CRegistryKey();
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    long Open(const char* subkey = kProductKey);
    void Close();
    bool isOpen() const;

    long GetDword(const char* name, int& out) const;
    long SetDword(const char* name, int value);
    // Strings are UTF-8; the length limit applies to their GBK form, the form
    // in which the store has always held them.
    long GetString(const char* name, std::string& out) const;
    long SetString(const char* name, const char* text);

    // Where the store lives: the per-user default, or a file chosen by tests.
    static void setStoreFile(const std::string& path);
    static void useDefaultStore();

private:
    struct Impl;
    Impl* m_impl = nullptr;
    std::string m_path;
};

} // namespace velkor
