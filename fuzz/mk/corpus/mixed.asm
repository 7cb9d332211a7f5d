.RADIX 16
TITLE mixed
S STRUC
F1 DB 'ab'
F2 DW ?
S ENDS
N EQU 10
T EQU <[BX+SI]>
X = 3
X = X + 1
DATA SEGMENT PARA PUBLIC 'DATA'
V S <'xy', 5>, <>
A DW N DUP (1, 2 DUP (?))
P DD LBL
DATA ENDS
DGROUP GROUP DATA
EXTRN EF:FAR, EV:WORD
PUBLIC LBL
CODE SEGMENT BYTE PUBLIC 'CODE'
ASSUME CS:CODE, DS:DGROUP, ES:NOTHING
COMMENT * block
 comment *
LBL PROC NEAR
  mov ax, V.F2
  mov al, byte ptr A[bx][si]
  les di, P
  call EF
  rep movsb
  jmp short LBL
  cmp ax, high (offset LBL + 1)
  ret
LBL ENDP
ORG 100
EVEN
CODE ENDS
END LBL
