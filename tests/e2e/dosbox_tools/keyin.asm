; KEYIN: puts keys into the BIOS keyboard buffer as if they had been typed, so that the program
; run after it reads them through INT 16h or the DOS console. Standard input holds the keys as
; pairs of bytes (character, scan code); INT 16h function 05h stores each one.
DATA    SEGMENT
KEY     DW      ?
DATA    ENDS

STACK   SEGMENT STACK
        DW      64 DUP(?)
STACK   ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX
NEXT:   MOV     AH, 3FH
        XOR     BX, BX
        MOV     CX, 2
        MOV     DX, OFFSET KEY
        INT     21H
        JC      DONE
        CMP     AX, 2
        JNE     DONE
        MOV     CX, KEY
        MOV     AH, 05H
        INT     16H
        JMP     NEXT
DONE:   MOV     AX, 4C00H
        INT     21H
CODE    ENDS
        END     START
