// The core keeps text as UTF-8 in std::string; Qt takes QString. One spelling
// for the crossing, so that every caller converts the same way.
#pragma once

#include <QString>

#include <string>

namespace velkor {

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace velkor
