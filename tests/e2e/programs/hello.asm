; Hello world through INT 21h, function 09h.
DATA    SEGMENT
MSG     DB      'Hello, world!', 13, 10, '$'
DATA    ENDS

STACK   SEGMENT STACK
        DW      64 DUP(?)
STACK   ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX
        MOV     DX, OFFSET MSG
        MOV     AH, 09H
        INT     21H
        MOV     AX, 4C00H
        INT     21H
CODE    ENDS
        END     START
