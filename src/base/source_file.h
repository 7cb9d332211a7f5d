// Reading and writing assembly source files: the path rules (letter case, the
// ".asm" extension), the question before a large file, the stop at a NUL byte,
// and a save that replaces the old file only once the new one is fully written.
// The text is the file's bytes (GBK, CR LF) unchanged; windows stay outside,
// behind UserPrompts.
#pragma once

#include "base/user_prompts.h"

#include <cstddef>
#include <string>

namespace velkor {

// Files of this many bytes or more are opened only after the user agrees.
inline constexpr std::size_t kLargeSourceBytes = 65535;

enum class OpenOutcome {
    Opened,
    NotFound,   // the user was told
    Declined,   // the user declined a large file
    ReadFailed, // found but not readable to the end; `error` says why
};

struct OpenedSource {
    OpenOutcome outcome = OpenOutcome::NotFound;
    std::string text;     // the bytes up to the first NUL
    std::string readPath; // the file actually read
    std::string error;
};

// The file opening `path` reads: the first readable plain file of the name as
// given, its lower-case form, and both with ".asm"; empty when there is none.
std::string FindSourceFile(const std::string& path);

OpenedSource OpenSourceFile(const std::string& path, UserPrompts& prompts);

struct SavedSource {
    bool ok = false;
    std::string path;  // where the text went (or was meant to go)
    std::string error; // why not, for the user
};

// Writes `text` to exactly `path` (see SavePathFor for a name the user typed).
SavedSource SaveSourceFile(const std::string& path, const std::string& text);

// Whether the platform's file names ignore letter case. Only there may a path
// be lower-cased; elsewhere NAME.Asm and name.asm are two different files.
#ifdef _WIN32
inline constexpr bool kFileNamesIgnoreCase = true;
#else
inline constexpr bool kFileNamesIgnoreCase = false;
#endif

// `path` as the program keeps paths: lower case where file names ignore case,
// unchanged elsewhere.
std::string PathInProgramCase(const std::string& path);

// The file a save under a new name writes: the name in program case, with
// ".asm" appended unless it already ends in ".asm" in any letter case.
std::string SavePathFor(const std::string& path);

// ASCII letters only: the bytes of Chinese characters stay as they are.
std::string toLowerAscii(std::string text);
// Ends in ".asm" in any letter case.
bool endsWithAsm(const std::string& path);
// The part after the last path separator (all of it when there is none).
std::string fileNameOf(const std::string& path);

} // namespace velkor
