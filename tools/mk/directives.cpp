// The directive table.
#include "mk/directives.h"

#include "mk/lexer.h"

#include <algorithm>
#include <array>

namespace velkor::mk {

namespace {

using D = Directive;
using N = NameUse;

constexpr DirectiveInfo kDirectives[] = {
    {"DB", D::Db, N::Optional},
    {"DW", D::Dw, N::Optional},
    {"DD", D::Dd, N::Optional},
    {"DQ", D::Dq, N::Optional},
    {"DT", D::Dt, N::Optional},
    // The later dialect names data by its type.
    {"BYTE", D::Db, N::Optional},
    {"SBYTE", D::Db, N::Optional},
    {"WORD", D::Dw, N::Optional},
    {"SWORD", D::Dw, N::Optional},
    {"DWORD", D::Dd, N::Optional},
    {"SDWORD", D::Dd, N::Optional},
    {"QWORD", D::Dq, N::Optional},
    {"TBYTE", D::Dt, N::Optional},
    {"EQU", D::Equ, N::Required},
    {"SEGMENT", D::Segment, N::Required},
    {"ENDS", D::Ends, N::Required},
    {"PROC", D::Proc, N::Required},
    {"ENDP", D::Endp, N::Required},
    {"LABEL", D::Label, N::Required},
    {"GROUP", D::Group, N::Required},
    {"STRUC", D::Struc, N::Required},
    {"STRUCT", D::Struc, N::Required},
    {"RECORD", D::Record, N::Required},
    {"ASSUME", D::Assume, N::None},
    {"ORG", D::Org, N::None},
    {"EVEN", D::Even, N::None},
    {"ALIGN", D::Align, N::None},
    {"PUBLIC", D::Public, N::None},
    {"EXTRN", D::Extrn, N::None},
    {"EXTERN", D::Extrn, N::None},
    {"END", D::End, N::None},
    {"NAME", D::Name, N::None},
    {"TITLE", D::Title, N::None},
    {"SUBTTL", D::Subttl, N::None},
    {"PAGE", D::Page, N::None},
    {"COMMENT", D::Comment, N::None},
    {".RADIX", D::Radix, N::None},
    {".8086", D::Cpu8086, N::None},
    {".186", D::Cpu186, N::None},
    {".286", D::Cpu286, N::None},
    {".286C", D::Cpu286, N::None},
    {".286P", D::Cpu286, N::None},
    {".386", D::Cpu386, N::None},
    {".386P", D::Cpu386, N::None},
    {".8087", D::Coprocessor, N::None},
    {".287", D::Coprocessor, N::None},
    {".387", D::Coprocessor, N::None},
    {".MODEL", D::Model, N::None},
    {".CODE", D::SimplifiedSegment, N::None},
    {".DATA", D::SimplifiedSegment, N::None},
    {".DATA?", D::SimplifiedSegment, N::None},
    {".CONST", D::SimplifiedSegment, N::None},
    {".FARDATA", D::SimplifiedSegment, N::None},
    {".FARDATA?", D::SimplifiedSegment, N::None},
    {".STACK", D::SimplifiedSegment, N::None},
    {".STARTUP", D::Startup, N::None},
    {".EXIT", D::Exit, N::None},
    {"OPTION", D::Option, N::None},
    {"DOSSEG", D::Dosseg, N::None},
    {".DOSSEG", D::Dosseg, N::None},
    {"INCLUDELIB", D::IncludeLib, N::None},
    {"ECHO", D::Echo, N::None},
    {"TEXTEQU", D::TextEqu, N::Required},
    {".IF", D::ControlFlow, N::None},
    {".ELSEIF", D::ControlFlow, N::None},
    {".ELSE", D::ControlFlow, N::None},
    {".ENDIF", D::ControlFlow, N::None},
    {".WHILE", D::ControlFlow, N::None},
    {".ENDW", D::ControlFlow, N::None},
    {".REPEAT", D::ControlFlow, N::None},
    {".UNTIL", D::ControlFlow, N::None},
    {".UNTILCXZ", D::ControlFlow, N::None},
    {".BREAK", D::ControlFlow, N::None},
    {".CONTINUE", D::ControlFlow, N::None},
    {"MACRO", D::Macro, N::Required},
    {"ENDM", D::Endm, N::None},
    {"LOCAL", D::Local, N::None},
    {"REPT", D::Rept, N::None},
    {"IRP", D::Irp, N::None},
    {"FOR", D::Irp, N::None},
    {"IRPC", D::Irpc, N::None},
    {"FORC", D::Irpc, N::None},
    {"WHILE", D::While, N::None},
    {"EXITM", D::Exitm, N::None},
    {"PURGE", D::Purge, N::None},
    {".LIST", D::Listing, N::None},
    {".XLIST", D::Listing, N::None},
    {".LALL", D::Listing, N::None},
    {".SALL", D::Listing, N::None},
    {".XALL", D::Listing, N::None},
    {".SFCOND", D::Listing, N::None},
    {".LFCOND", D::Listing, N::None},
    {".TFCOND", D::Listing, N::None},
    {".CREF", D::Listing, N::None},
    {".XCREF", D::Listing, N::None},
};

} // namespace

std::span<const DirectiveInfo> directive_table() {
    return kDirectives;
}

bool usable_as_name(const DirectiveInfo& info) {
    return info.directive == Directive::Name || info.directive == Directive::Title ||
           info.directive == Directive::Subttl || info.directive == Directive::Page ||
           info.word == "FOR" || info.word == "FORC";
}

namespace {

constexpr std::size_t kLongestDirective = [] {
    std::size_t n = 0;
    for (const auto& d : kDirectives)
        n = std::max(n, d.word.size());
    return n;
}();

// The table's rows bucketed by first letter and length, built by the compiler: most words are
// no directive and are turned down by an empty bucket or a compare or two.
struct DirectiveBucket {
    uint8_t first = 0; // index into kDirectivesByBucket
    uint8_t count = 0;
};
static_assert(std::size(kDirectives) < 256);

constexpr auto kDirectiveBuckets = [] {
    std::array<std::array<DirectiveBucket, kLongestDirective + 1>, 128> buckets{};
    for (const auto& d : kDirectives)
        ++buckets[static_cast<unsigned char>(d.word[0])][d.word.size()].count;
    uint8_t next = 0;
    for (auto& by_length : buckets)
        for (auto& bucket : by_length) {
            bucket.first = next;
            next = static_cast<uint8_t>(next + bucket.count);
        }
    return buckets;
}();

constexpr auto kDirectivesByBucket = [] {
    std::array<uint8_t, std::size(kDirectives)> order{};
    auto filled = kDirectiveBuckets;
    for (auto& by_length : filled)
        for (auto& bucket : by_length)
            bucket.count = 0;
    for (std::size_t i = 0; i < std::size(kDirectives); ++i) {
        const auto& d = kDirectives[i];
        auto& bucket = filled[static_cast<unsigned char>(d.word[0])][d.word.size()];
        order[bucket.first + bucket.count++] = static_cast<uint8_t>(i);
    }
    return order;
}();

} // namespace

const DirectiveInfo* find_directive(std::string_view word) {
    if (word.empty() || word.size() > kLongestDirective ||
        static_cast<unsigned char>(word[0]) >= 128)
        return nullptr;
    const DirectiveBucket bucket =
        kDirectiveBuckets[static_cast<unsigned char>(ascii_upper(word[0]))][word.size()];
    for (std::size_t i = bucket.first; i < bucket.first + bucket.count; ++i) {
        const DirectiveInfo& d = kDirectives[kDirectivesByBucket[i]];
        if (equals_upper(word, d.word))
            return &d;
    }
    return nullptr;
}

} // namespace velkor::mk
