;******************************************************
;* Stack, data and code segments as the wizard lays them out
;******************************************************
STACK_SEG     SEGMENT   STACK
    STACK_BUF DW        120 DUP(?)
    TOP       EQU       $-STACK_BUF
STACK_SEG     ENDS
DATA_SEG      SEGMENT   PARA
MSG           DB        'Separate stack, data and code segments.',13,10,'$'
SPMSG         DB        'SP=$'
HEXDIGITS     DB        '0123456789ABCDEF'
CRLF          DB        13,10,'$'
DATA_SEG      ENDS
CODE_SEG      SEGMENT   PARA
;------------------------------------------------------
MAIN          PROC      FAR
              ASSUME    CS:CODE_SEG,DS:DATA_SEG
              ASSUME    SS:STACK_SEG
START:
              MOV       AX,STACK_SEG
              MOV       SS,AX
              MOV       SP,TOP
              MOV       AX,DATA_SEG
              MOV       DS,AX
              MOV       DX,OFFSET MSG
              MOV       AH,9
              INT       21H
              MOV       DX,OFFSET SPMSG
              MOV       AH,9
              INT       21H
              MOV       BX,SP
              MOV       CX,4
NEXTDIGIT:    PUSH      CX
              MOV       CL,4
              ROL       BX,CL
              MOV       AL,BL
              AND       AL,0FH
              PUSH      BX
              MOV       BX,OFFSET HEXDIGITS
              XLAT
              POP       BX
              MOV       DL,AL
              MOV       AH,2
              INT       21H
              POP       CX
              LOOP      NEXTDIGIT
              MOV       DX,OFFSET CRLF
              MOV       AH,9
              INT       21H
              MOV       AX,4C00H
              INT       21H
MAIN          ENDP
;------------------------------------------------------
CODE_SEG      ENDS
              END       START
