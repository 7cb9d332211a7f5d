// Writes the seed corpus for fuzz_on: the test programs' objects, alone and joined, plus
// objects with threads, LIDATA and groups, each a file in the folder given as argument.
#include "omf/builder.h"
#include "programs.h"

#include <fstream>
#include <string>

using namespace velkor::omf;
using namespace velkor::on::testing;

static void save(const std::string& dir, const std::string& name, const Bytes& b) {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    save(dir, "hello", hello_object());
    save(dir, "two", concat({two_part_main(), two_part_print()}));

    ModuleBuilder m("groups.asm");
    const unsigned d1 = m.segment("_DATA", "DATA", Align::Word, Combine::Public, 8);
    const unsigned d2 = m.segment("_BSS", "BSS", Align::Word, Combine::Public, 4);
    const unsigned g = m.group("DGROUP", {d1, d2});
    const unsigned cs = m.segment("_TEXT", "CODE", Align::Byte, Combine::Public, 9);
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x100);
    const unsigned x = m.external("X");
    m.public_symbol("X", d2, 2, g);
    m.lidata(d1, 0, Bytes{2, 0, 2, 0, 1, 0, 0, 0, 1, 7, 1, 0, 0, 0, 2, 1, 2},
             {Fixup::offset_in_group(9, g, d1, 4)});
    m.data(cs, 0, Bytes{0xB8, 0, 0, 0xBB, 0, 0, 0xEA, 0, 0},
           {Fixup::group_base(1, g),
            Fixup{4, Location::Offset, false, Frame::External, x, Target::External, x, 0}});
    RecordWriter fx(FIXUPP);
    fx.byte(0x44 | 1); // frame thread 1 = F1 group
    fx.index(g);
    fx.byte(0x00 | 2); // target thread 2 = T0 segment
    fx.index(cs);
    m.raw(fx);
    m.start(cs, 0, g);
    save(dir, "groups", m.finish());
    return 0;
}
