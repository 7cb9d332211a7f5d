; The library module of a two-object program: PUBLIC procedures and data for twomain.asm.
        PUBLIC  PRINTSTR, PRINTNUM, GREETING

DATA    SEGMENT PUBLIC 'DATA'
GREETING DB     'Joined by PUBLIC and EXTRN', 13, 10, '$'
DATA    ENDS

UTIL    SEGMENT PUBLIC 'CODE'
        ASSUME  CS:UTIL
; Prints the $-terminated text at DS:DX.
PRINTSTR PROC   FAR
        MOV     AH, 9
        INT     21H
        RET
PRINTSTR ENDP

; Prints AX as an unsigned decimal number.
PRINTNUM PROC   FAR
        MOV     BX, 10
        XOR     CX, CX
DIGIT:  XOR     DX, DX
        DIV     BX
        PUSH    DX
        INC     CX
        OR      AX, AX
        JNZ     DIGIT
SHOW:   POP     DX
        ADD     DL, '0'
        MOV     AH, 2
        INT     21H
        LOOP    SHOW
        RET
PRINTNUM ENDP
UTIL    ENDS
        END
