; Takes over the timer interrupt itself (INT 08h) and passes every tick on to the old handler,
; as a resident clock would: the new handler counts, the main program waits with HLT and shows
; the count as a bar of blocks in colour until three ticks have passed.
CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
OLD08   DD      ?
COUNT   DW      0

TICK    PROC    FAR
        INC     CS:COUNT
        JMP     CS:OLD08                ; the BIOS's handler ends the interrupt
TICK    ENDP

START:  MOV     AX, DATA
        MOV     DS, AX
        MOV     AX, 3508H
        INT     21H
        MOV     WORD PTR CS:OLD08, BX
        MOV     WORD PTR CS:OLD08+2, ES
        PUSH    DS
        PUSH    CS
        POP     DS
        MOV     DX, OFFSET TICK
        MOV     AX, 2508H
        INT     21H
        POP     DS

        MOV     DX, OFFSET TITLE1
        MOV     AH, 09H
        INT     21H
        MOV     AX, 0B800H
        MOV     ES, AX
        MOV     DI, 2*160
        STI
WAITLP: HLT
        MOV     AX, CS:COUNT
        CMP     AX, 3
        JB      WAITLP

        MOV     CX, AX                  ; one block per tick, in bright yellow on blue
        MOV     AX, 1EDBH
        CLD
        REP     STOSW

        PUSH    DS
        LDS     DX, CS:OLD08
        MOV     AX, 2508H
        INT     21H
        POP     DS
        MOV     DX, OFFSET DONE1
        MOV     AH, 09H
        INT     21H
        MOV     AX, 4C00H
        INT     21H
CODE    ENDS

DATA    SEGMENT
TITLE1  DB      'INT 08h taken over, chaining to the BIOS', 13, 10, '$'
DONE1   DB      'Three ticks seen', 13, 10, '$'
DATA    ENDS

STACK   SEGMENT STACK
        DW      128 DUP(?)
STACK   ENDS
        END     START
