; Tables made with DUP: repeated characters, nested DUP, and an uninitialised table filled
; at run time.
DATA    SEGMENT
STARS   DB      5 DUP('*'), '$'
NESTED  DB      2 DUP(3 DUP('ab'), '-'), 13, 10, '$'
DIGITS  DB      10 DUP(?)
        DB      13, 10, '$'
WORDS   DW      4 DUP(1234H)
DATA    ENDS

STACK   SEGMENT STACK
        DW      64 DUP(?)
STACK   ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX
        MOV     SI, 0
        MOV     CX, 10
        MOV     AL, '0'
FILL:   MOV     DIGITS[SI], AL
        INC     AL
        INC     SI
        LOOP    FILL
        MOV     DX, OFFSET STARS
        MOV     AH, 9
        INT     21H
        MOV     DX, OFFSET NESTED
        MOV     AH, 9
        INT     21H
        MOV     DX, OFFSET DIGITS
        MOV     AH, 9
        INT     21H
        ; the last word of WORDS holds 1234H: print its low byte's high nibble as a digit
        MOV     AX, WORDS+6
        MOV     DL, AL
        MOV     CL, 4
        SHR     DL, CL
        ADD     DL, '0'
        MOV     AH, 2
        INT     21H
        MOV     AX, 4C00H
        INT     21H
CODE    ENDS
        END     START
