; A line through INT 21h 0Ah where Escape throws away what was typed so far: DOS shows a
; backslash and the line starts again below.
.MODEL SMALL
.STACK 100h
.DATA
prompt  DB  'Type your name and press Enter:', 13, 10, '$'
result  DB  13, 10, 'You typed: $'
buffer  DB  30
count   DB  ?
chars   DB  30 DUP(?)
.CODE
start:  mov  ax, @data
        mov  ds, ax
        mov  ah, 09h
        mov  dx, OFFSET prompt
        int  21h
        mov  ah, 0Ah
        mov  dx, OFFSET buffer
        int  21h
        mov  ah, 09h
        mov  dx, OFFSET result
        int  21h
        mov  bl, count
        mov  bh, 0
        mov  chars[bx], '$'
        mov  ah, 09h
        mov  dx, OFFSET chars
        int  21h
        mov  ax, 4C00h
        int  21h
END start
