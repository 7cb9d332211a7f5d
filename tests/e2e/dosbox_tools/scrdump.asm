; SCRDUMP: writes the text screen to standard output in the layout of dosrun -a: for each of
; the 25 rows, its 80 characters (control characters and 0 as spaces) and a line feed, then its
; 80 attributes as two hexadecimal digits each and a line feed. The page shown is the one
; the BIOS displays (its start is in the BIOS data area at 0040:004E).
DATA    SEGMENT
LINE    DB      80 DUP(?), 10
ATTRS   DB      160 DUP(?), 10
HEXDIG  DB      '0123456789ABCDEF'
DATA    ENDS

STACK   SEGMENT STACK
        DW      64 DUP(?)
STACK   ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX
        MOV     AX, 40H
        MOV     ES, AX
        MOV     SI, ES:[4EH]            ; start of the displayed page
        MOV     AX, 0B800H
        MOV     ES, AX
        MOV     BP, 25
ROW:    MOV     CX, 80
        MOV     DI, OFFSET LINE
        MOV     BX, OFFSET ATTRS
CELL:   MOV     AX, ES:[SI]
        ADD     SI, 2
        CMP     AL, 20H
        JAE     SHOWN
        MOV     AL, ' '
SHOWN:  MOV     [DI], AL
        INC     DI
        MOV     AL, AH
        PUSH    BX
        MOV     BX, OFFSET HEXDIG
        SHR     AL, 1
        SHR     AL, 1
        SHR     AL, 1
        SHR     AL, 1
        XLAT
        MOV     DL, AL
        MOV     AL, AH
        AND     AL, 0FH
        XLAT
        MOV     DH, AL
        POP     BX
        MOV     [BX], DX
        ADD     BX, 2
        LOOP    CELL
        MOV     AH, 40H
        MOV     BX, 1
        MOV     CX, 81 + 161
        MOV     DX, OFFSET LINE
        INT     21H
        DEC     BP
        JNZ     ROW
        MOV     AX, 4C00H
        INT     21H
CODE    ENDS
        END     START
