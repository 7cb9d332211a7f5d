; A program with every record kind: group, externals, publics, far pointer, DUP, start.
        NAME    prog
        EXTRN   PRINT:NEAR, COUNT:WORD
        PUBLIC  MAIN, TABLE
DATA    SEGMENT WORD PUBLIC 'DATA'
TABLE   DW      3 DUP (7)
ENTRY   DD      MAIN
MSG     DB      'ok$'
DATA    ENDS
DGROUP  GROUP   DATA
STK     SEGMENT PARA STACK 'STACK'
        DB      64 DUP (?)
STK     ENDS
CODE    SEGMENT BYTE PUBLIC 'CODE'
        ASSUME  CS:CODE, DS:DGROUP
MAIN    PROC    FAR
        MOV     AX, DGROUP
        MOV     DS, AX
        MOV     DX, OFFSET MSG
        CALL    PRINT
        MOV     AX, COUNT
        MOV     BX, TABLE+2
        RET
MAIN    ENDP
CODE    ENDS
        END     MAIN
