// Look-up of the four word lists. The lists are folded at compile time into one
// open-addressing hash table keyed by the lower-cased word packed into 64 bits
// (no listed word is longer than eight bytes), so a look-up is a few operations
// and never walks a list; it runs for every word of every colouring pass.
#include "editor/lexer/vocabulary.h"

#include <array>
#include <cstdint>

namespace velkor {

namespace {

enum ListBit : std::uint8_t {
    kDirectiveBit = 1,
    kInstructionBit = 2,
    kRegisterBit = 4,
    kOperatorWordBit = 8,
};

constexpr std::size_t kMaxListedLength = 8;

constexpr unsigned char toLowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

// Callers make sure word.size() <= kMaxListedLength.
constexpr std::uint64_t packLower(std::string_view word) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < word.size(); ++i)
        key |= std::uint64_t{toLowerAscii(static_cast<unsigned char>(word[i]))} << (8 * i);
    return key;
}

struct Slot {
    std::uint64_t key = 0;
    std::uint8_t length = 0; // 0: empty slot (no listed word is empty)
    std::uint8_t lists = 0;
};

constexpr unsigned kTableBits = 9; // 512 slots for about 225 distinct words
constexpr std::size_t kTableSize = std::size_t{1} << kTableBits;
using Table = std::array<Slot, kTableSize>;

constexpr std::size_t slotOf(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kTableBits));
}

template <std::size_t N>
constexpr void addList(Table& table, const std::string_view (&words)[N], std::uint8_t bit) {
    for (std::string_view word : words) {
        if (word.empty() || word.size() > kMaxListedLength)
            throw "listed words must be 1 to 8 bytes long"; // fails the constant evaluation
        const std::uint64_t key = packLower(word);
        std::size_t slot = slotOf(key);
        while (table[slot].length != 0 &&
               !(table[slot].key == key && table[slot].length == word.size()))
            slot = (slot + 1) & (kTableSize - 1);
        table[slot].key = key;
        table[slot].length = static_cast<std::uint8_t>(word.size());
        table[slot].lists |= bit;
    }
}

constexpr Table buildTable() {
    Table table{};
    addList(table, kDirectiveWords, kDirectiveBit);
    addList(table, kInstructionWords, kInstructionBit);
    addList(table, kRegisterWords, kRegisterBit);
    addList(table, kOperatorWords, kOperatorWordBit);
    return table;
}

constexpr Table kTable = buildTable();

std::uint8_t listsOf(std::string_view word) {
    if (word.empty() || word.size() > kMaxListedLength)
        return 0;
    const std::uint64_t key = packLower(word);
    for (std::size_t slot = slotOf(key);; slot = (slot + 1) & (kTableSize - 1)) {
        const Slot& entry = kTable[slot];
        if (entry.length == 0)
            return 0;
        if (entry.key == key && entry.length == word.size())
            return entry.lists;
    }
}

} // namespace

bool IsDirective(std::string_view word) {
    return (listsOf(word) & kDirectiveBit) != 0;
}
bool IsInstruction(std::string_view word) {
    return (listsOf(word) & kInstructionBit) != 0;
}
bool IsRegister(std::string_view word) {
    return (listsOf(word) & kRegisterBit) != 0;
}
bool IsOperatorWord(std::string_view word) {
    return (listsOf(word) & kOperatorWordBit) != 0;
}

bool IsOutWord(std::string_view word) {
    return word.size() == 3 && packLower(word) == packLower("out");
}

TokenKind ClassifyWord(std::string_view word, bool afterPercent) {
    const std::uint8_t lists = listsOf(word);
    if (lists & kDirectiveBit)
        return kDirectiveToken;
    if (afterPercent && IsOutWord(word))
        return kDirectiveToken;
    if (lists & kRegisterBit)
        return kRegisterToken;
    if (lists & kInstructionBit)
        return kInstructionToken;
    if (lists & kOperatorWordBit)
        return kOperatorToken;
    return kPlainWordToken;
}

} // namespace velkor
