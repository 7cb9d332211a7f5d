; Straight into video memory: a message with its own attribute on row 1, a chart of all 256
; attributes (16 by 16 cells showing their number's last hex digit), and a string copied with
; STOSW and the attribute in AH.
DATA    SEGMENT
MSG     DB      'Written straight to B800:0000', 0
HEX     DB      '0123456789ABCDEF'
NAMES   DB      'Attribute chart, rows = background'
NAMELEN EQU     $ - NAMES
DATA    ENDS

STACK   SEGMENT STACK
        DW      128 DUP(?)
STACK   ENDS

CODE    SEGMENT
        ASSUME  CS:CODE, DS:DATA, SS:STACK
START:  MOV     AX, DATA
        MOV     DS, AX
        MOV     AX, 0B800H
        MOV     ES, AX

        MOV     DI, 1*160 + 2*20        ; row 1, column 20
        MOV     SI, OFFSET MSG
        MOV     AH, 1EH
MSGLP:  LODSB
        CMP     AL, 0
        JE      CHART
        STOSW
        JMP     MSGLP

CHART:  MOV     DI, 3*160 + 2*10        ; 16 rows from row 3, 16 cells each
        XOR     BL, BL                  ; the attribute
        MOV     DX, 16
CROW:   PUSH    DI
        MOV     CX, 16
CCELL:  MOV     AL, BL
        AND     AL, 0FH
        PUSH    BX
        MOV     BX, OFFSET HEX
        XLAT
        POP     BX
        MOV     AH, BL
        STOSW
        MOV     AL, ' '
        STOSW
        INC     BL
        LOOP    CCELL
        POP     DI
        ADD     DI, 160
        DEC     DX
        JNZ     CROW

        MOV     DI, 20*160 + 2*10
        MOV     SI, OFFSET NAMES
        MOV     CX, NAMELEN
        MOV     AH, 70H
        CLD
NAMELP: LODSB
        STOSW
        LOOP    NAMELP

        MOV     AX, 4C00H
        INT     21H
CODE    ENDS
        END     START
