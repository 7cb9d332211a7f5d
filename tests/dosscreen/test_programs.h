// Programs for the run-session and window tests, built with mk and on in a scratch folder.
#pragma once

#include "toolchain.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace velkor::testing {

// A SMALL-model program around code: DS set to the data, the code, then the end with the code.
inline std::string SmallProgram(const std::string& data, const std::string& code,
                                int exitCode = 0) {
    char exit[16];
    std::snprintf(exit, sizeof exit, "4C%02Xh", exitCode & 0xFF);
    return ".MODEL SMALL\n.STACK 100h\n.DATA\n" + data + ".CODE\nstart:\n  mov ax,@data\n" +
           "  mov ds,ax\n" + code + "  mov ax," + exit + "\n  int 21h\nEND start\n";
}

// Writes dir/NAME.asm and builds NAME.exe; the program's path, empty when the build failed.
inline std::filesystem::path BuildProgram(const std::filesystem::path& dir, const std::string& name,
                                          const std::string& source) {
    std::ofstream(dir / (name + ".asm")) << source;
    if (!velkor::debug::testing::build_with_mk_and_on(dir, name))
        return {};
    return dir / (name + ".exe");
}

// Colours: "Hi" in yellow on blue (1Eh) through INT 10h/09h at row 2, column 4; 'Z' white on
// red (4Fh) written at B800:0000; "DOS$" printed through INT 21h/09h at the cursor (row 5).
// Ends with code 3.
inline const char* const kColouredText =
    "  mov ah,02h\n  mov bh,0\n  mov dx,0204h\n  int 10h\n"
    "  mov ax,0948h\n  mov bx,001Eh\n  mov cx,1\n  int 10h\n"
    "  mov ah,02h\n  mov dx,0205h\n  int 10h\n"
    "  mov ax,0969h\n  mov bx,001Eh\n  mov cx,1\n  int 10h\n"
    "  mov ax,0B800h\n  mov es,ax\n  mov word ptr es:[0],4F5Ah\n"
    "  mov ah,02h\n  mov dx,0500h\n  int 10h\n"
    "  mov dx,OFFSET msg\n  mov ah,09h\n  int 21h\n";
inline const char* const kColouredTextData = "msg DB 'DOS$'\n";

// Reads two keys with INT 16h/00h: the first one's character goes to B800:0000 (attribute 0Ah),
// the second one's scan code is the exit code.
inline const char* const kTwoKeys = "  mov ah,0\n  int 16h\n  mov bx,0B800h\n  mov es,bx\n"
                                    "  mov ah,0Ah\n  mov es:[0],ax\n"
                                    "  mov ah,0\n  int 16h\n  mov al,ah\n  mov ah,4Ch\n  int 21h\n";

} // namespace velkor::testing
