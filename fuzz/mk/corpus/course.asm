; Course-style program: procedures, strings, arithmetic, structures, far call.
TITLE course
PAGE 60,132
CR      EQU 0DH
LF      EQU 0AH
POINT   STRUC
PX      DW 0
PY      DW 0
POINT   ENDS
DATA    SEGMENT
MSG1    DB 'Sum=', '$'
NUMBUF  DB 6 DUP (' '), '$'
CRLF    DB CR, LF, '$'
TABLE   DW 10, 20, 30, 40, 50
COUNT   EQU ($ - TABLE) / 2
SRC     DB 'copied!$'
DST     DB 8 DUP (?)
PT      POINT <3, 4>
DATA    ENDS
STACK   SEGMENT PARA STACK 'STACK'
        DW 64 DUP (?)
STACK   ENDS
FARSEG  SEGMENT
        ASSUME CS:FARSEG
SHOWCR  PROC FAR
        PUSH DX
        PUSH AX
        MOV DX, OFFSET CRLF
        MOV AH, 9
        INT 21H
        POP AX
        POP DX
        RET
SHOWCR  ENDP
FARSEG  ENDS
CODE    SEGMENT
        ASSUME CS:CODE, DS:DATA, ES:DATA, SS:STACK
MAIN    PROC FAR
START:  MOV AX, DATA
        MOV DS, AX
        MOV ES, AX
        ; sum the table
        XOR AX, AX
        MOV CX, COUNT
        MOV SI, OFFSET TABLE
NEXT:   ADD AX, [SI]
        ADD SI, 2
        LOOP NEXT
        ADD AX, PT.PX
        ADD AX, PT.PY          ; 150 + 7 = 157
        PUSH AX
        MOV DX, OFFSET MSG1
        MOV AH, 9
        INT 21H
        POP AX
        CALL PRINTNUM
        CALL FAR PTR SHOWCR
        ; copy a string with REP MOVSB
        CLD
        MOV SI, OFFSET SRC
        MOV DI, OFFSET DST
        MOV CX, 8
        REP MOVSB
        MOV DX, OFFSET DST
        MOV AH, 9
        INT 21H
        CALL SHOWCR
        MOV AX, 4C00H
        INT 21H
MAIN    ENDP
; print AX in decimal
PRINTNUM PROC NEAR
        MOV BX, 10
        MOV DI, OFFSET NUMBUF + 5
AGAIN:  XOR DX, DX
        DIV BX
        ADD DL, '0'
        MOV [DI], DL
        DEC DI
        OR AX, AX
        JNZ AGAIN
        LEA DX, [DI+1]
        MOV AH, 9
        INT 21H
        RET
PRINTNUM ENDP
CODE    ENDS
        END START
