// Generates a MASM-dialect program of a given number of lines for the assembler benchmark:
// three segments (data with strings, DUP and address constants; a second data segment reached
// through ES; code), near and far procedures, labels with backward and forward jumps, and
// register, immediate and memory operands in every addressing mode.
#pragma once

#include <string>

namespace velkor::mk::bench {

inline std::string generate_source(int lines) {
    std::string s;
    s.reserve(static_cast<std::size_t>(lines) * 24);
    int written = 0;
    auto line = [&](const std::string& text) {
        s += text;
        s += "\r\n";
        ++written;
    };
    const int data_lines = lines / 5;
    const int extra_lines = lines / 20;
    line("; generated benchmark source");
    line("DATA SEGMENT WORD PUBLIC 'DATA'");
    for (int i = 0; written < data_lines; ++i) {
        switch (i % 5) {
        case 0:
            line("MSG" + std::to_string(i) + " DB 'message number " + std::to_string(i) +
                 "', 0DH, 0AH, '$'");
            break;
        case 1:
            line("W" + std::to_string(i) + " DW " + std::to_string(i) + ", 1234H, -1, 0");
            break;
        case 2:
            line("BUF" + std::to_string(i) + " DB 16 DUP (0)");
            break;
        case 3:
            line("P" + std::to_string(i) + " DW OFFSET MSG" + std::to_string(i - 3));
            break;
        default:
            line("D" + std::to_string(i) + " DD " + std::to_string(i * 1000));
        }
    }
    line("DATA ENDS");
    line("EXTRA SEGMENT PARA 'DATA'");
    for (int i = 0; written < data_lines + extra_lines; ++i)
        line("E" + std::to_string(i) + " DW ?");
    line("EXTRA ENDS");
    line("STACK SEGMENT STACK");
    line("  DW 256 DUP (?)");
    line("STACK ENDS");
    line("CODE SEGMENT BYTE PUBLIC 'CODE'");
    line("  ASSUME CS:CODE, DS:DATA, ES:EXTRA, SS:STACK");
    static const char* const kBody[] = {
        "  MOV AX, W1",
        "  MOV BX, OFFSET MSG0",
        "  ADD AX, [BX+SI+4]",
        "  MOV CX, E0",
        "  CMP AL, 'A'",
        "  JB L%d",
        "  MOV BYTE PTR [DI], 5",
        "  INC WORD PTR W1",
        "  SHL AX, 1",
        "  PUSH AX",
        "  POP DX",
        "  XOR SI, SI",
        "  MOV DL, BUF2[SI]",
        "  LEA DI, BUF2",
        "  LOOP L%d",
        "  TEST AX, 8000H",
        "  JNZ L%d",
        "  MOV AH, 9",
        "  INT 21H",
        "  AND DX, 0FFH",
    };
    int proc = 0;
    const int end_at = lines - 3;
    while (written < end_at) {
        const bool far = proc % 4 == 3;
        const std::string name = "PROC" + std::to_string(proc);
        line(name + (far ? " PROC FAR" : " PROC NEAR"));
        const int label = proc;
        line("L" + std::to_string(label) + ":");
        for (int k = 0; k < 40 && written < end_at - 3; ++k) {
            std::string text = kBody[(k + proc) % std::size(kBody)];
            if (auto pos = text.find("%d"); pos != std::string::npos)
                text.replace(pos, 2, std::to_string(label));
            line(text);
        }
        if (proc > 0 && written < end_at - 2)
            line(std::string(proc % 4 == 0 ? "  CALL FAR PTR PROC" : "  CALL PROC") +
                 std::to_string(proc - 1 - (proc - 1) % 1));
        line("  RET");
        line(name + " ENDP");
        ++proc;
    }
    line("CODE ENDS");
    line("  END PROC0");
    return s;
}

} // namespace velkor::mk::bench
