; Arithmetic printed in decimal: MUL, DIV with remainder, a summing loop, and a negative
; difference printed with its sign.
DATA    SEGMENT
T1      DB      '123*45=$'
T2      DB      '1000/7=$'
T3      DB      ' r $'
T4      DB      'sum 1..100=$'
T5      DB      '300-456=$'
CRLF    DB      13, 10, '$'
DATA    ENDS

STACK   SEGMENT STACK
        DW      128 DUP(?)
STACK   ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX

        MOV     DX, OFFSET T1
        CALL    PRINTS
        MOV     AX, 123
        MOV     BX, 45
        MUL     BX
        CALL    PRINTNUM
        CALL    NEWLINE

        MOV     DX, OFFSET T2
        CALL    PRINTS
        MOV     AX, 1000
        XOR     DX, DX
        MOV     BX, 7
        DIV     BX
        PUSH    DX
        CALL    PRINTNUM
        MOV     DX, OFFSET T3
        CALL    PRINTS
        POP     AX
        CALL    PRINTNUM
        CALL    NEWLINE

        MOV     DX, OFFSET T4
        CALL    PRINTS
        XOR     AX, AX
        MOV     CX, 100
SUM:    ADD     AX, CX
        LOOP    SUM
        CALL    PRINTNUM
        CALL    NEWLINE

        MOV     DX, OFFSET T5
        CALL    PRINTS
        MOV     AX, 300
        SUB     AX, 456
        CALL    PRINTSIGNED
        CALL    NEWLINE

        MOV     AX, 4C00H
        INT     21H

; Prints AX as a signed decimal number.
PRINTSIGNED PROC NEAR
        OR      AX, AX
        JNS     POSITIVE
        PUSH    AX
        MOV     DL, '-'
        MOV     AH, 2
        INT     21H
        POP     AX
        NEG     AX
POSITIVE:
        CALL    PRINTNUM
        RET
PRINTSIGNED ENDP

; Prints AX as an unsigned decimal number.
PRINTNUM PROC   NEAR
        MOV     BX, 10
        XOR     CX, CX
DIGIT:  XOR     DX, DX
        DIV     BX
        PUSH    DX
        INC     CX
        OR      AX, AX
        JNZ     DIGIT
SHOWDIGIT:
        POP     DX
        ADD     DL, '0'
        MOV     AH, 2
        INT     21H
        LOOP    SHOWDIGIT
        RET
PRINTNUM ENDP

PRINTS  PROC    NEAR
        MOV     AH, 9
        INT     21H
        RET
PRINTS  ENDP

NEWLINE PROC    NEAR
        MOV     DX, OFFSET CRLF
        MOV     AH, 9
        INT     21H
        RET
NEWLINE ENDP
CODE    ENDS
        END     START
