; Two data segments joined in DGROUP: DS holds the group, and LEA and memory operands use
; offsets relative to the group (SECOND lies 20h bytes into DGROUP, 0 bytes into DATA2).
DGROUP  GROUP   DATA1, DATA2

DATA1   SEGMENT PARA PUBLIC 'DATA'
FIRST   DB      'First segment of DGROUP', 13, 10, '$'
DATA1   ENDS

DATA2   SEGMENT PARA PUBLIC 'DATA'
SECOND  DB      'Second segment, reached through DGROUP', 13, 10, '$'
NUMBER  DW      1234H
DATA2   ENDS

STACK   SEGMENT PARA STACK 'STACK'
        DW      64 DUP(?)
STACK   ENDS

CODE    SEGMENT PARA PUBLIC 'CODE'
        ASSUME  CS:CODE, DS:DGROUP, SS:STACK
START:  MOV     AX, DGROUP
        MOV     DS, AX
        LEA     DX, FIRST
        MOV     AH, 9
        INT     21H
        LEA     DX, SECOND
        MOV     AH, 9
        INT     21H
        MOV     AX, NUMBER
        CMP     AX, 1234H
        JNE     WRONG
        MOV     DL, 'Y'
        JMP     SHORT SHOW
WRONG:  MOV     DL, 'N'
SHOW:   MOV     AH, 2
        INT     21H
        MOV     AX, 4C00H
        INT     21H
CODE    ENDS
        END     START
