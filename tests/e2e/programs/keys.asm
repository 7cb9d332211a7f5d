; Reading the keyboard: two keys through INT 16h function 00h shown with their scan codes, one
; key through INT 21h function 01h (echoed by DOS), one through 08h (not echoed, shown in
; brackets), a line through 0Ah with a correction, INT 21h 0Bh asking whether more is typed,
; 07h and 06h reading it, and INT 16h function 01h once the keys are used up.
DATA    SEGMENT
ASK1    DB      'Press two keys: $'
ASK2    DB      13, 10, 'Key with echo: $'
ASK3    DB      13, 10, 'Key without echo: [$'
ASK4    DB      ']', 13, 10, 'Your name: $'
GOT     DB      13, 10, 'Length $'
HELLO   DB      ', hello $'
STATUS  DB      'Status $'
RAW     DB      ', raw keys $'
NOKEY   DB      13, 10, 'No key waiting$'
WAITING DB      13, 10, 'A key is waiting$'
ENDL    DB      '!', 13, 10, '$'
BUF     DB      10, ?, 10 DUP(?)
DATA    ENDS

STACK   SEGMENT STACK
        DW      128 DUP(?)
STACK   ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX

        MOV     DX, OFFSET ASK1
        CALL    PRINT
        MOV     CX, 2
TWO:    MOV     AH, 00H
        INT     16H
        CALL    SHOWKEY
        LOOP    TWO

        MOV     DX, OFFSET ASK2
        CALL    PRINT
        MOV     AH, 01H
        INT     21H

        MOV     DX, OFFSET ASK3
        CALL    PRINT
        MOV     AH, 08H
        INT     21H
        MOV     DL, AL
        MOV     AH, 02H
        INT     21H

        MOV     DX, OFFSET ASK4
        CALL    PRINT
        MOV     DX, OFFSET BUF
        MOV     AH, 0AH
        INT     21H

        MOV     DX, OFFSET GOT
        CALL    PRINT
        MOV     DL, BUF+1
        ADD     DL, '0'
        MOV     AH, 02H
        INT     21H
        MOV     DX, OFFSET HELLO
        CALL    PRINT
        MOV     BL, BUF+1
        MOV     BH, 0
        MOV     BUF[BX+2], '$'
        MOV     DX, OFFSET BUF+2
        CALL    PRINT
        MOV     DX, OFFSET ENDL
        CALL    PRINT

        MOV     DX, OFFSET STATUS       ; FF: something is typed
        CALL    PRINT
        MOV     AH, 0BH
        INT     21H
        CALL    HEX2
        MOV     DX, OFFSET RAW
        CALL    PRINT
        MOV     AH, 07H
        INT     21H
        MOV     DL, AL
        MOV     AH, 02H
        INT     21H
        MOV     AH, 06H
        MOV     DL, 0FFH
        INT     21H
        MOV     DL, AL
        MOV     AH, 02H
        INT     21H

        MOV     AH, 01H
        INT     16H
        MOV     DX, OFFSET NOKEY
        JZ      NONE
        MOV     DX, OFFSET WAITING
NONE:   CALL    PRINT

        MOV     AX, 4C00H
        INT     21H

PRINT   PROC    NEAR
        MOV     AH, 09H
        INT     21H
        RET
PRINT   ENDP

; Shows the key in AX as its character and scan code: "a=1E ".
SHOWKEY PROC    NEAR
        PUSH    CX
        PUSH    AX
        MOV     DL, AL
        MOV     AH, 02H
        INT     21H
        MOV     DL, '='
        INT     21H
        POP     AX
        MOV     AL, AH
        CALL    HEX2
        MOV     DL, ' '
        MOV     AH, 02H
        INT     21H
        POP     CX
        RET
SHOWKEY ENDP

HEX2    PROC    NEAR
        PUSH    AX
        MOV     CL, 4
        SHR     AL, CL
        CALL    DIGIT
        POP     AX
        AND     AL, 0FH
        CALL    DIGIT
        RET
HEX2    ENDP

DIGIT   PROC    NEAR
        MOV     DL, AL
        ADD     DL, '0'
        CMP     DL, '9'
        JBE     ISDIG
        ADD     DL, 7
ISDIG:  MOV     AH, 02H
        INT     21H
        RET
DIGIT   ENDP

CODE    ENDS
        END     START
