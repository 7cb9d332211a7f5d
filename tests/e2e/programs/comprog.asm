; A .COM program: one segment, ORG 100h, no segment fixups; linked with on -com.
CODE    SEGMENT
        ASSUME  CS:CODE, DS:CODE
        ORG     100H
START:  MOV     DX, OFFSET MSG
        MOV     AH, 9
        INT     21H
        MOV     BX, OFFSET COUNT
        MOV     CX, 3
AGAIN:  MOV     DL, [BX]
        MOV     AH, 2
        INT     21H
        INC     BYTE PTR [BX]
        LOOP    AGAIN
        MOV     DX, OFFSET CRLF
        MOV     AH, 9
        INT     21H
        MOV     AX, 4C00H
        INT     21H
MSG     DB      'A .COM program counts: $'
COUNT   DB      '1'
CRLF    DB      13, 10, '$'
CODE    ENDS
        END     START
