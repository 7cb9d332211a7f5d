; String instructions: SCASB finds the length, REP MOVSB copies, LODSB/STOSB convert to upper
; case, REPE CMPSB compares.
DATA    SEGMENT
SRC     DB      'string instructions', 0
DST     DB      40 DUP(?)
UPPER   DB      40 DUP(?)
CRLF    DB      13, 10, '$'
SAME    DB      'copy equals source', 13, 10, '$'
DIFF    DB      'copy differs', 13, 10, '$'
DATA    ENDS

STACK   SEGMENT STACK
        DW      64 DUP(?)
STACK   ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, ES:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX
        MOV     ES, AX
        CLD
        MOV     DI, OFFSET SRC
        MOV     CX, 0FFFFH
        XOR     AL, AL
        REPNE   SCASB
        NOT     CX
        DEC     CX
        MOV     BX, CX
        MOV     SI, OFFSET SRC
        MOV     DI, OFFSET DST
        REP     MOVSB
        MOV     AL, '$'
        STOSB
        MOV     SI, OFFSET DST
        MOV     DI, OFFSET UPPER
        MOV     CX, BX
UP:     LODSB
        CMP     AL, 'a'
        JB      KEEP
        CMP     AL, 'z'
        JA      KEEP
        SUB     AL, 20H
KEEP:   STOSB
        LOOP    UP
        MOV     AL, '$'
        STOSB
        MOV     DX, OFFSET DST
        CALL    PRINT
        MOV     DX, OFFSET CRLF
        CALL    PRINT
        MOV     DX, OFFSET UPPER
        CALL    PRINT
        MOV     DX, OFFSET CRLF
        CALL    PRINT
        MOV     SI, OFFSET SRC
        MOV     DI, OFFSET DST
        MOV     CX, BX
        REPE    CMPSB
        MOV     DX, OFFSET SAME
        JE      SHOW
        MOV     DX, OFFSET DIFF
SHOW:   CALL    PRINT
        MOV     AX, 4C00H
        INT     21H

PRINT   PROC    NEAR
        MOV     AH, 9
        INT     21H
        RET
PRINT   ENDP
CODE    ENDS
        END     START
