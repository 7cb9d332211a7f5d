// GBK <-> UTF-8 through two tables built once from the system's converter
// (iconv here, the code-page functions on Windows). Only characters whose
// bytes come back unchanged from a decode and encode enter the tables, which
// is what makes the conversion round-trip safe whatever the converter does.
#include "base/gbk.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace velkor {
namespace {

constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40, kTrailCount = 0xFF - kFirstTrail; // 0x40..0xFE

// One-character conversions with the system converter: false when it does not
// know the sequence.
class SystemConverter {
public:
#ifdef _WIN32
    bool decode(const char* bytes, std::size_t length, char32_t& codePoint) {
        wchar_t wide[2];
        int count = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, int(length), wide, 2);
        if (count != 1 || (wide[0] >= 0xD800 && wide[0] <= 0xDFFF))
            return false;
        codePoint = wide[0];
        return true;
    }
    std::string encode(char32_t codePoint) {
        if (codePoint > 0xFFFF)
            return {};
        wchar_t wide = wchar_t(codePoint);
        char out[4];
        BOOL usedDefault = FALSE;
        int count = WideCharToMultiByte(936, 0, &wide, 1, out, 4, nullptr, &usedDefault);
        if (count <= 0 || usedDefault)
            return {};
        return std::string(out, std::size_t(count));
    }
#else
    SystemConverter()
        : m_decoder(iconv_open("UTF-32LE", "GBK")), m_encoder(iconv_open("GBK", "UTF-32LE")) {}
    ~SystemConverter() {
        if (usable()) {
            iconv_close(m_decoder);
            iconv_close(m_encoder);
        }
    }
    SystemConverter(const SystemConverter&) = delete;
    SystemConverter& operator=(const SystemConverter&) = delete;

    bool usable() const {
        return m_decoder != kNoConverter && m_encoder != kNoConverter;
    }

    bool decode(const char* bytes, std::size_t length, char32_t& codePoint) {
        unsigned char out[4];
        if (!convert(m_decoder, bytes, length, out, sizeof out))
            return false;
        codePoint = char32_t(out[0] | out[1] << 8 | out[2] << 16 | unsigned(out[3]) << 24);
        return true;
    }
    std::string encode(char32_t codePoint) {
        const unsigned char in[4] = {static_cast<unsigned char>(codePoint),
                                     static_cast<unsigned char>(codePoint >> 8),
                                     static_cast<unsigned char>(codePoint >> 16),
                                     static_cast<unsigned char>(codePoint >> 24)};
        char out[8];
        std::size_t produced = 0;
        if (!convert(m_encoder, reinterpret_cast<const char*>(in), 4, out, sizeof out, &produced))
            return {};
        return std::string(out, produced);
    }

private:
    static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

    // Converts the whole input; with `produced` null the output must be filled exactly.
    static bool convert(iconv_t converter, const char* in, std::size_t inLength, void* out,
                        std::size_t outLength, std::size_t* produced = nullptr) {
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in);
        char* outPtr = static_cast<char*>(out);
        std::size_t inLeft = inLength, outLeft = outLength;
        if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1) || inLeft)
            return false;
        if (produced) {
            *produced = outLength - outLeft;
            return true;
        }
        return outLeft == 0;
    }

    iconv_t m_decoder;
    iconv_t m_encoder;
#endif
};

struct Tables {
    std::array<char32_t, 0x80> single{}; // bytes 0x80..0xFF; 0 = not a character alone
    std::vector<char32_t> pairs;         // (lead - 0x81) * kTrailCount + trail - 0x40; 0 = none
    std::vector<std::pair<char32_t, std::uint16_t>> encoding; // sorted by code point

    Tables() : pairs((kLastLead - kFirstLead + 1) * kTrailCount, 0) {
        SystemConverter converter;
#ifndef _WIN32
        if (!converter.usable()) {
            qWarning("GBK converter unavailable: non-ASCII bytes are kept as raw bytes");
            return;
        }
#endif
        auto admit = [&](const std::string& bytes, char32_t& slot) {
            char32_t codePoint = 0;
            if (!converter.decode(bytes.data(), bytes.size(), codePoint) || codePoint < 0x80 ||
                isRawByte(codePoint) || converter.encode(codePoint) != bytes)
                return;
            slot = codePoint;
            std::uint16_t code =
                bytes.size() == 1
                    ? std::uint16_t(std::uint8_t(bytes[0]))
                    : std::uint16_t(std::uint8_t(bytes[0]) << 8 | std::uint8_t(bytes[1]));
            encoding.emplace_back(codePoint, code);
        };
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
            admit(std::string(1, char(byte)), single[byte - 0x80]);
        for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead)
            for (unsigned trail = kFirstTrail; trail < 0xFF; ++trail)
                if (trail != 0x7F)
                    admit(std::string{char(lead), char(trail)}, pairs[pairIndex(lead, trail)]);
        std::sort(encoding.begin(), encoding.end());
        // A code point reached from two byte forms would encode to only one of them.
        auto duplicate = std::adjacent_find(encoding.begin(), encoding.end(),
                                            [](auto& a, auto& b) { return a.first == b.first; });
        Q_ASSERT(duplicate == encoding.end());
    }

    static std::size_t pairIndex(unsigned lead, unsigned trail) {
        return (lead - kFirstLead) * kTrailCount + (trail - kFirstTrail);
    }
    static bool isRawByte(char32_t codePoint) {
        return codePoint >= kRawByteBase + 0x80 && codePoint <= kRawByteBase + 0xFF;
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The UTF-8 character at text[0]; length 0 when the bytes are not well-formed
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
GbkChar decodeUtf8Char(std::string_view text) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
    const std::uint8_t first = byte(0);
    if (first < 0x80)
        return {first, 1};
    std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    if (length == 0 || first > 0xF4 || text.size() < length)
        return {};
    char32_t c = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {};
        c = c << 6 | (byte(i) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {};
    return {c, length};
}

} // namespace

GbkChar decodeGbkChar(std::string_view bytes) {
    if (bytes.empty())
        return {};
    const std::uint8_t first = std::uint8_t(bytes[0]);
    if (first < 0x80)
        return {first, 1};
    const Tables& t = tables();
    if (bytes.size() >= 2 && first >= kFirstLead && first <= kLastLead) {
        const std::uint8_t trail = std::uint8_t(bytes[1]);
        if (trail >= kFirstTrail && trail < 0xFF) {
            if (char32_t c = t.pairs[Tables::pairIndex(first, trail)])
                return {c, 2};
        }
    }
    if (char32_t c = t.single[first - 0x80])
        return {c, 1};
    return {kRawByteBase + first, 1};
}

std::string gbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    while (!gbk.empty()) {
        const GbkChar c = decodeGbkChar(gbk);
        appendUtf8(out, c.codePoint);
        gbk.remove_prefix(c.length);
    }
    return out;
}

std::string utf8ToGbk(std::string_view utf8, std::size_t* lost) {
    const auto& encoding = tables().encoding;
    std::string out;
    out.reserve(utf8.size());
    std::size_t unknown = 0;
    while (!utf8.empty()) {
        GbkChar c = decodeUtf8Char(utf8);
        if (c.length == 0) {
            ++unknown;
            out += '?';
            utf8.remove_prefix(1);
            continue;
        }
        utf8.remove_prefix(c.length);
        if (c.codePoint < 0x80) {
            out += char(c.codePoint);
        } else if (Tables::isRawByte(c.codePoint)) {
            out += char(c.codePoint - kRawByteBase);
        } else {
            auto it = std::lower_bound(encoding.begin(), encoding.end(),
                                       std::pair<char32_t, std::uint16_t>(c.codePoint, 0));
            if (it == encoding.end() || it->first != c.codePoint) {
                ++unknown;
                out += '?';
            } else if (it->second > 0xFF) {
                out += char(it->second >> 8);
                out += char(it->second & 0xFF);
            } else {
                out += char(it->second);
            }
        }
    }
    if (lost)
        *lost = unknown;
    return out;
}

} // namespace velkor
