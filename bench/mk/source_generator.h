// Generates a MASM-dialect program of a given number of lines for the assembler benchmark:
// three segments (data with strings, DUP and address constants; a second data segment reached
// through ES; code), near and far procedures, labels with backward and forward jumps, and
// register, immediate and memory operands in every addressing mode.
#pragma once

#include <algorithm>
#include <string>

namespace velkor::mk::bench {

// One module's worth of segments, at most kBlockLines lines, so that no segment outgrows 64 KB:
// a longer source repeats the block with its own segment and variable names (block 0 uses the
// plain names DATA, EXTRA, CODE, MSG0 ...; block 1 DATA1, B1MSG0 ...).
constexpr int kBlockLines = 20000;

inline void append_block(std::string& s, int& written, int block, int block_lines, int& proc) {
    const std::string tag = block == 0 ? "" : "B" + std::to_string(block);
    const std::string seg = block == 0 ? "" : std::to_string(block);
    const int first = written;
    auto line = [&](const std::string& text) {
        s += text;
        s += "\r\n";
        ++written;
    };
    auto at = [&] { return written - first; };
    const int data_lines = block_lines / 5;
    const int extra_lines = block_lines / 20;
    if (block == 0)
        line("; generated benchmark source");
    line("DATA" + seg + " SEGMENT WORD PUBLIC 'DATA'");
    for (int i = 0; at() < data_lines; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            line(tag + "MSG" + n + " DB 'message number " + n + "', 0DH, 0AH, '$'");
            break;
        case 1:
            line(tag + "W" + n + " DW " + n + ", 1234H, -1, 0");
            break;
        case 2:
            line(tag + "BUF" + n + " DB 16 DUP (0)");
            break;
        case 3:
            line(tag + "P" + n + " DW OFFSET " + tag + "MSG" + std::to_string(i - 3));
            break;
        default:
            line(tag + "D" + n + " DD " + std::to_string(i * 1000));
        }
    }
    line("DATA" + seg + " ENDS");
    line("EXTRA" + seg + " SEGMENT PARA 'DATA'");
    for (int i = 0; at() < data_lines + extra_lines; ++i)
        line(tag + "E" + std::to_string(i) + " DW ?");
    line("EXTRA" + seg + " ENDS");
    if (block == 0) {
        line("STACK SEGMENT STACK");
        line("  DW 256 DUP (?)");
        line("STACK ENDS");
    }
    line("CODE" + seg + " SEGMENT BYTE PUBLIC 'CODE'");
    line("  ASSUME CS:CODE" + seg + ", DS:DATA" + seg + ", ES:EXTRA" + seg + ", SS:STACK");
    // '#' stands for the block's name tag, %d for the procedure's label number.
    static const char* const kBody[] = {
        "  MOV AX, #W1",
        "  MOV BX, OFFSET #MSG0",
        "  ADD AX, [BX+SI+4]",
        "  MOV CX, #E0",
        "  CMP AL, 'A'",
        "  JB L%d",
        "  MOV BYTE PTR [DI], 5",
        "  INC WORD PTR #W1",
        "  SHL AX, 1",
        "  PUSH AX",
        "  POP DX",
        "  XOR SI, SI",
        "  MOV DL, #BUF2[SI]",
        "  LEA DI, #BUF2",
        "  LOOP L%d",
        "  TEST AX, 8000H",
        "  JNZ L%d",
        "  MOV AH, 9",
        "  INT 21H",
        "  AND DX, 0FFH",
    };
    const int block_first_proc = proc;
    const int end_at = block_lines - 3;
    while (at() < end_at) {
        const bool far = proc % 4 == 3;
        const std::string name = "PROC" + std::to_string(proc);
        line(name + (far ? " PROC FAR" : " PROC NEAR"));
        const int label = proc;
        line("L" + std::to_string(label) + ":");
        for (int k = 0; k < 40 && at() < end_at - 3; ++k) {
            std::string text = kBody[(k + proc) % std::size(kBody)];
            if (auto pos = text.find("%d"); pos != std::string::npos)
                text.replace(pos, 2, std::to_string(label));
            if (auto pos = text.find('#'); pos != std::string::npos)
                text.replace(pos, 1, tag);
            line(text);
        }
        // Calls stay within the block's code segment.
        if (proc > block_first_proc && at() < end_at - 2)
            line(std::string(proc % 4 == 0 ? "  CALL FAR PTR PROC" : "  CALL PROC") +
                 std::to_string(proc - 1));
        line("  RET");
        line(name + " ENDP");
        ++proc;
    }
    line("CODE" + seg + " ENDS");
}

inline std::string generate_source(int lines) {
    std::string s;
    s.reserve(static_cast<std::size_t>(lines) * 24);
    int written = 0;
    int proc = 0;
    for (int block = 0; written < lines - 1; ++block)
        append_block(s, written, block, std::min(kBlockLines, lines - 1 - written), proc);
    s += "  END PROC0\r\n";
    return s;
}

} // namespace velkor::mk::bench
