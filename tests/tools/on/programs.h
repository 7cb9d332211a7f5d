// Small DOS programs as OMF objects, built with ModuleBuilder from hand-encoded 8086 machine
// code (encodings from the Intel 8086 manual). Linker tests check their layout; the end-to-end
// tests run what the linker makes of them in DOSBox.
#pragma once

#include "omf/builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velkor::on::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// STACK (256 bytes, no data), DATA with the message, CODE printing it through INT 21h/09h:
//   mov ax, DATA ; mov ds, ax ; mov dx, offset msg ; mov ah, 9 ; int 21h ; mov ax, 4C00h ; int 21h
inline Bytes hello_object(const std::string& message = "Hello, world!\r\n$") {
    using namespace velkor::omf;
    ModuleBuilder m("hello.asm");
    const unsigned stack = m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x100);
    (void)stack;
    const unsigned data = m.segment("DATA", "DATA", Align::Para, Combine::Public,
                                    static_cast<uint32_t>(message.size()));
    const Bytes code{0xB8, 0x00, 0x00, 0x8E, 0xD8, 0xBA, 0x00, 0x00, 0xB4,
                     0x09, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
    const unsigned cs =
        m.segment("CODE", "CODE", Align::Para, Combine::Public, static_cast<uint32_t>(code.size()));
    m.public_symbol("START", cs, 0);
    m.data(data, 0, text(message));
    m.data(cs, 0, code, {Fixup::segment_base(1, data), Fixup::offset_in_segment(6, data)});
    m.start(cs, 0);
    return m.finish();
}

// Two objects joined by PUBLIC/EXTRN: main.obj calls the far procedure PRINT of print.obj
// (CALL FAR through a far-pointer fixup) with DS:DX at its message; PRINT prints it and
// returns with RETF. print.obj also exports MSG2, which main prints with a near CALL to its
// own local procedure.
inline Bytes two_part_main() {
    using namespace velkor::omf;
    ModuleBuilder m("main.asm");
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x200);
    const std::string msg = "Called far. ";
    const unsigned data = m.segment("DATA", "DATA", Align::Para, Combine::Public,
                                    static_cast<uint32_t>(msg.size() + 1));
    const unsigned print = m.external("PRINT");
    const unsigned msg2 = m.external("MSG2");
    // 0: mov ax, DATA        B8 ll hh        (base)
    // 3: mov ds, ax          8E D8
    // 5: mov dx, offset msg  BA ll hh        (offset in DATA)
    // 8: call far PRINT      9A oo oo ss ss  (pointer)
    // D: mov ax, seg MSG2    B8 ll hh        (base, frame of MSG2)
    // 10: mov ds, ax          8E D8
    // 12: mov dx, offset MSG2 BA ll hh        (offset of external)
    // 15: call near local     E8 dd dd        (self-relative, to 1F)
    // 18: mov ax, 4C00h       B8 00 4C
    // 1B: int 21h             CD 21
    // 1D: nop ; nop           90 90
    // 1F: local: mov ah, 9    B4 09
    // 21: int 21h             CD 21
    // 23: ret                 C3
    const Bytes code{0xB8, 0,    0,    0x8E, 0xD8, 0xBA, 0,    0,    0x9A, 0,    0,    0,
                     0,    0xB8, 0,    0,    0x8E, 0xD8, 0xBA, 0,    0,    0xE8, 0,    0,
                     0xB8, 0x00, 0x4C, 0xCD, 0x21, 0x90, 0x90, 0xB4, 0x09, 0xCD, 0x21, 0xC3};
    const unsigned cs =
        m.segment("CODE", "CODE", Align::Para, Combine::Public, static_cast<uint32_t>(code.size()));
    m.data(data, 0, concat({text(msg), text("$")}));
    Fixup seg_of_msg2{0x0E, Location::Base,   false, Frame::External,
                      msg2, Target::External, msg2,  0};
    m.data(cs, 0, code,
           {Fixup::segment_base(1, data), Fixup::offset_in_segment(6, data),
            Fixup::far_pointer(9, print), seg_of_msg2, Fixup::offset_of_external(0x13, msg2),
            Fixup{0x16, Location::Offset, true, Frame::Location, 0, Target::Segment, cs, 0x1F}});
    m.start(cs, 0);
    return m.finish();
}

inline Bytes two_part_print() {
    using namespace velkor::omf;
    ModuleBuilder m("print.asm");
    const std::string msg = "Joined by PUBLIC and EXTRN.\r\n$";
    const unsigned data =
        m.segment("PDATA", "DATA", Align::Para, Combine::Public, static_cast<uint32_t>(msg.size()));
    // PRINT: mov ah, 9 ; int 21h ; retf
    const Bytes code{0xB4, 0x09, 0xCD, 0x21, 0xCB};
    const unsigned cs = m.segment("PCODE", "CODE", Align::Byte, Combine::Public,
                                  static_cast<uint32_t>(code.size()));
    m.public_symbol("PRINT", cs, 0);
    m.public_symbol("MSG2", data, 0);
    m.data(data, 0, text(msg));
    m.data(cs, 0, code);
    return m.finish();
}

} // namespace velkor::on::testing
