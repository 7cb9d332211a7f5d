; A menu in a .COM program: the arrow keys (INT 16h 00h, extended keys with AL = 0) move a
; highlight bar, Enter chooses, F1 shows a help line; then a line through INT 21h 0Ah with a
; correction, the chosen item through INT 21h 40h, and a last look for a key with 06h.
CODE    SEGMENT
        ASSUME  CS:CODE, DS:CODE, ES:CODE
        ORG     100H
START:  JMP     BEGIN

ITEMS   DB      ' New game   '
        DB      ' Load game  '
        DB      ' High score '
        DB      ' Quit       '
ITEMLEN EQU     12
CHOSEN  DB      0
HELP    DB      'Up/Down move, Enter chooses'
HELPLEN EQU     $ - HELP
YOUR    DB      'You chose: $'
ASK     DB      13, 10, 'Name: $'
BACK    DB      13, 10, 'Hello, $'
NONE    DB      13, 10, 'Nothing more typed$'
MORE    DB      13, 10, 'Still a key$'
BUF     DB      20, ?, 20 DUP(?)

BEGIN:  CALL    DRAW
KEYLP:  MOV     AH, 00H
        INT     16H
        CMP     AL, 13
        JE      PICKED
        CMP     AL, 0
        JNE     KEYLP
        CMP     AH, 48H                 ; Up
        JNE     NOTUP
        CMP     CHOSEN, 0
        JE      KEYLP
        DEC     CHOSEN
        JMP     REDRAW
NOTUP:  CMP     AH, 50H                 ; Down
        JNE     NOTDN
        CMP     CHOSEN, 3
        JE      KEYLP
        INC     CHOSEN
        JMP     REDRAW
NOTDN:  CMP     AH, 3BH                 ; F1
        JNE     KEYLP
        MOV     AX, 1300H
        MOV     BX, 0030H
        MOV     CX, HELPLEN
        MOV     DX, 0A05H
        MOV     BP, OFFSET HELP
        INT     10H
        JMP     KEYLP
REDRAW: CALL    DRAW
        JMP     KEYLP

PICKED: MOV     AH, 02H
        MOV     BH, 0
        MOV     DX, 0C00H
        INT     10H
        MOV     DX, OFFSET YOUR
        MOV     AH, 09H
        INT     21H
        MOV     AL, CHOSEN              ; the item, through 40h to standard output
        MOV     BL, ITEMLEN
        MUL     BL
        ADD     AX, OFFSET ITEMS
        MOV     DX, AX
        MOV     CX, ITEMLEN
        MOV     BX, 1
        MOV     AH, 40H
        INT     21H

        MOV     DX, OFFSET ASK
        MOV     AH, 09H
        INT     21H
        MOV     DX, OFFSET BUF
        MOV     AH, 0AH
        INT     21H
        MOV     DX, OFFSET BACK
        MOV     AH, 09H
        INT     21H
        MOV     BL, BUF+1
        MOV     BH, 0
        MOV     BUF[BX+2], '$'
        MOV     DX, OFFSET BUF+2
        INT     21H

        MOV     AH, 06H
        MOV     DL, 0FFH
        INT     21H
        MOV     DX, OFFSET NONE
        JZ      SAY
        MOV     DX, OFFSET MORE
SAY:    MOV     AH, 09H
        INT     21H
        MOV     AX, 4C00H
        INT     21H

; The four items from row 3, column 5, the chosen one in black on light grey.
DRAW    PROC    NEAR
        MOV     SI, 0
        MOV     DX, 0305H
        MOV     BP, OFFSET ITEMS
DRAWLP: MOV     BL, 1FH
        MOV     AX, SI
        CMP     AL, CHOSEN
        JNE     PLAIN
        MOV     BL, 70H
PLAIN:  MOV     AX, 1300H
        MOV     BH, 0
        MOV     CX, ITEMLEN
        INT     10H
        ADD     BP, ITEMLEN
        INC     DH
        INC     SI
        CMP     SI, 4
        JB      DRAWLP
        RET
DRAW    ENDP

CODE    ENDS
        END     START
