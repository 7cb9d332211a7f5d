// The build name: the short base name (no folder, no extension) under which
// the build commands hand a source to the DOS tools. It is always a valid DOS
// 8.3 base name in lower case, so that programs running under DOS find the
// files; the editor view keeps it as m_strBuildName.
#pragma once

#include "base/user_prompts.h"

#include <string>

namespace velkor {

// Where a name comes from when the caller passes none: the document's file
// and, for a document never saved, its title.
struct DocumentNames {
    std::string pathName;
    std::string title;
};

// Takes `path`, or the document's path name, or its title, or (telling the
// user) "temp"; the result of the view's SetBuildName.
std::string SetBuildName(const std::string& path, const DocumentNames& document,
                         UserPrompts& prompts);

// The 8.3 rule alone, for a file name without folder: lower case, ".asm"
// dropped, characters DOS names cannot hold removed or replaced, and a name
// that is too long or had to be changed cut to its first six characters plus
// "~1". Empty when nothing usable is left.
std::string DosBaseName(const std::string& fileName);

} // namespace velkor
