// Menu rules that need no window: the mnemonic search of a menu (the letter
// after the first '&' of an item's text, compared without case, the last
// matching item winning) and the splash window's place on the screen.
#pragma once

#include <string>
#include <vector>

namespace velkor {

// The index of the item whose mnemonic is `key` (any case), searching from
// the last item to the first; -1 when none. Empty texts are skipped.
int MenuMnemonicMatch(char key, const std::vector<std::string>& itemTexts);

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Top-left corner that centres a picture on the screen.
Point SplashOrigin(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight);

inline constexpr int kSplashMilliseconds = 1500;

} // namespace velkor
