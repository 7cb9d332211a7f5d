// Links object bytes in memory (parse, link, write) and keeps the messages, for linker tests.
#pragma once

#include "on/exe.h"
#include "on/linker.h"
#include "on/object.h"

#include <optional>
#include <string>
#include <vector>

namespace velkor::on::testing {

struct Linked {
    std::optional<Program> program;
    Diagnostics diag;
    std::string messages() const {
        std::string s;
        for (const auto& l : diag.lines())
            s += l + "\n";
        return s;
    }
    std::vector<uint8_t> exe() const { return write_mz(*program); }
};

inline Linked link_objects(const std::vector<std::vector<uint8_t>>& objects, bool com = false) {
    Linked out;
    std::vector<Module> modules;
    for (std::size_t i = 0; i < objects.size(); ++i)
        modules.push_back(parse_object(objects[i], "m" + std::to_string(i + 1) + ".obj"));
    out.program = link(modules, LinkOptions{com}, out.diag);
    return out;
}

inline uint16_t word_at(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

} // namespace velkor::on::testing
