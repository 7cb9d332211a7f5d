// FindInText: the search behind Find, Find Next and Replace of the editor view,
// on the GBK bytes of the text. Case folding touches ASCII letters only, and a
// whole-word match needs a non-word byte (or the text's end) on both sides.
#pragma once

#include "editor/text_control.h"

#include <optional>
#include <string_view>

namespace velkor {

struct FindOptions {
    bool matchCase = false;
    bool wholeWord = false;
    bool forward = true;
};

// The first match starting at or after `from` (forward), or the last one
// ending at or before `from` (backward); none for an empty needle.
std::optional<CharRange> FindInText(std::string_view text, std::string_view needle, Pos from,
                                    const FindOptions& options);

} // namespace velkor
