// libFuzzer target for the OMF reader and the linker: the input is one or more object modules
// back to back. Each is dumped as text, parsed, and the modules are linked and written as MZ,
// .COM and map. Malformed input must end in omf::Error or linker messages, never a crash.
#include "omf/dump.h"
#include "omf/reader.h"
#include "on/exe.h"
#include "on/linker.h"
#include "on/map.h"
#include "on/object.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> all(data, size);
    (void)omf::dump(all);
    std::vector<on::Module> modules;
    std::size_t pos = 0;
    while (pos < size && modules.size() < 8) {
        const auto rest = all.subspan(pos);
        std::optional<omf::Error> framing;
        const auto records = omf::read_records(rest, &framing);
        if (records.empty())
            break;
        const omf::Record& last = records.back();
        const std::size_t end = last.offset + 3 + last.body.size() + 1;
        try {
            modules.push_back(on::parse_object(rest.first(end), "fuzz.obj"));
        } catch (const omf::Error&) {
            return 0;
        }
        pos += end;
    }
    on::Diagnostics diag;
    if (auto program = on::link(modules, on::LinkOptions{}, diag)) {
        (void)on::write_mz(*program);
        (void)on::write_map(*program);
        (void)on::write_com(*program, diag);
    }
    return 0;
}
