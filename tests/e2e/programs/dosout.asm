; Output through DOS on a coloured screen: enough numbered lines that DOS scrolls it, then
; strings with 09h and characters with 02h (a tab, a backspace, a bell).
.MODEL SMALL
.STACK 100h
.DATA
hello   DB  'DOS output with function 09h', 13, 10, '$'
tabbed  DB  'A', 9, 'tab', 9, 'stops', 13, 10, '$'
lineno  DB  'Line $'
crlf    DB  13, 10, '$'
.CODE
start:  mov  ax, @data
        mov  ds, ax

        mov  ax, 0600h          ; yellow on cyan everywhere
        mov  bh, 3Eh
        mov  cx, 0
        mov  dx, 184Fh
        int  10h
        mov  ah, 02h
        mov  bh, 0
        mov  dx, 0
        int  10h

        mov  cx, 1              ; lines 1 to 25, then the rest
again:  mov  ah, 09h
        mov  dx, OFFSET lineno
        int  21h
        mov  ax, cx
        mov  bl, 10
        div  bl
        mov  bx, ax
        mov  dl, bl
        add  dl, '0'
        mov  ah, 02h
        int  21h
        mov  dl, bh
        add  dl, '0'
        int  21h
        mov  ah, 09h
        mov  dx, OFFSET crlf
        int  21h
        inc  cx
        cmp  cx, 25
        jbe  again

        mov  ah, 09h
        mov  dx, OFFSET hello
        int  21h
        mov  dx, OFFSET tabbed
        int  21h

        mov  dl, 'x'            ; x, backspace, y: y over x
        mov  ah, 02h
        int  21h
        mov  dl, 8
        int  21h
        mov  dl, 'y'
        int  21h
        mov  dl, 7
        int  21h
        mov  dl, '!'
        int  21h

        mov  ax, 4C00h
        int  21h
END start
