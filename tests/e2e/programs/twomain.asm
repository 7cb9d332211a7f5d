; The main module of a two-object program: it uses procedures and data of twoutil.asm.
        EXTRN   PRINTSTR:FAR, PRINTNUM:FAR, GREETING:BYTE

DATA    SEGMENT PUBLIC 'DATA'
MSG     DB      'The answer is $'
CRLF    DB      13, 10, '$'
DATA    ENDS

STACK   SEGMENT STACK 'STACK'
        DW      128 DUP(?)
STACK   ENDS

CODE    SEGMENT PUBLIC 'CODE'
        ASSUME  CS:CODE, DS:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX
        MOV     DX, OFFSET GREETING
        CALL    PRINTSTR
        MOV     DX, OFFSET MSG
        CALL    PRINTSTR
        MOV     AX, 42
        CALL    PRINTNUM
        MOV     DX, OFFSET CRLF
        CALL    PRINTSTR
        MOV     AX, 4C00H
        INT     21H
CODE    ENDS
        END     START
