; A line through INT 21h 0Ah typed longer than its buffer: DOS refuses the extra keys (with a
; beep) until Enter ends the line.
.MODEL SMALL
.STACK 100h
.DATA
ask     DB  'Three letters at most: $'
got     DB  13, 10, 'Kept $'
letters DB  ' letters: $'
buffer  DB  4, ?, 4 DUP(?)
.CODE
start:  mov  ax, @data
        mov  ds, ax
        mov  dx, OFFSET ask
        mov  ah, 09h
        int  21h
        mov  dx, OFFSET buffer
        mov  ah, 0Ah
        int  21h
        mov  dx, OFFSET got
        mov  ah, 09h
        int  21h
        mov  dl, buffer+1
        add  dl, '0'
        mov  ah, 02h
        int  21h
        mov  dx, OFFSET letters
        mov  ah, 09h
        int  21h
        mov  bl, buffer+1
        mov  bh, 0
        mov  buffer[bx+2], '$'
        mov  dx, OFFSET buffer+2
        int  21h
        mov  ax, 4C00h
        int  21h
END start
