; Procedures called near (same segment) and far (another code segment).
DATA    SEGMENT
M1      DB      'near procedure', 13, 10, '$'
M2      DB      'far procedure in another segment', 13, 10, '$'
M3      DB      'far procedure in this segment', 13, 10, '$'
M4      DB      'back in main', 13, 10, '$'
DATA    ENDS

STACK   SEGMENT STACK
        DW      128 DUP(?)
STACK   ENDS

LIB     SEGMENT
        ASSUME  CS:LIB, DS:DATA
FARPROC PROC    FAR
        MOV     DX, OFFSET M2
        MOV     AH, 9
        INT     21H
        RET
FARPROC ENDP
LIB     ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
NEARPROC PROC   NEAR
        MOV     DX, OFFSET M1
        MOV     AH, 9
        INT     21H
        RET
NEARPROC ENDP

LOCALFAR PROC   FAR
        MOV     DX, OFFSET M3
        MOV     AH, 9
        INT     21H
        RET
LOCALFAR ENDP

START:  MOV     AX, DATA
        MOV     DS, AX
        CALL    NEARPROC
        CALL    FARPROC
        CALL    LOCALFAR
        MOV     DX, OFFSET M4
        MOV     AH, 9
        INT     21H
        MOV     AX, 4C00H
        INT     21H
CODE    ENDS
        END     START
