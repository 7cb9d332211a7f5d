// Mnemonic search and splash placement.
#include "dressing/menu_rules.h"

#include <cctype>

namespace velkor {

namespace {
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
} // namespace

int MenuMnemonicMatch(char key, const std::vector<std::string>& itemTexts) {
    const char wanted = lower(key);
    for (int i = int(itemTexts.size()) - 1; i >= 0; --i) {
        const std::string& text = itemTexts[std::size_t(i)];
        const std::size_t amp = text.find('&');
        if (amp == std::string::npos || amp + 1 >= text.size())
            continue;
        if (lower(text[amp + 1]) == wanted)
            return i;
    }
    return -1;
}

Point SplashOrigin(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight) {
    return {(screenWidth - pictureWidth) / 2, (screenHeight - pictureHeight) / 2};
}

} // namespace velkor
