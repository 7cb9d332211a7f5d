; Tabs in a line typed through INT 21h 0Ah: DOS shows a tab as blanks up to the next multiple of
; 8 columns, and Backspace over it takes all of them back.
.MODEL SMALL
.STACK 100h
.DATA
ask     DB  'Line: $'
first   DB  13, 10, 'First line had $'
chars   DB  ' characters$'
again   DB  13, 10, 'Again: $'
buffer  DB  20, ?, 20 DUP(?)
.CODE
start:  mov  ax, @data
        mov  ds, ax
        mov  dx, OFFSET ask
        mov  ah, 09h
        int  21h
        mov  dx, OFFSET buffer
        mov  ah, 0Ah
        int  21h
        mov  dx, OFFSET first
        mov  ah, 09h
        int  21h
        mov  dl, buffer+1
        add  dl, '0'
        mov  ah, 02h
        int  21h
        mov  dx, OFFSET chars
        mov  ah, 09h
        int  21h
        mov  dx, OFFSET again
        int  21h
        mov  dx, OFFSET buffer
        mov  ah, 0Ah
        int  21h
        mov  ax, 4C00h
        int  21h
END start
