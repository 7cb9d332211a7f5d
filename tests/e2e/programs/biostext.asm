; Text through the BIOS: a coloured screen cleared with 06h, a title written with 13h, teletype
; output (0Eh) with CR, LF, BS and BEL, a row of characters with 09h and without an attribute
; with 0Ah, the character under the cursor read back with 08h, a window scrolled up and down,
; the cursor position read with 03h and printed, and teletype output that runs past the end of
; the last row so that the whole screen scrolls.
.MODEL SMALL
.STACK 100h
.DATA
title    DB  'BIOS text services'
titlelen EQU $ - title
pairs    DB  'C', 4Fh, 'e', 2Fh, 'l', 1Fh, 'l', 6Fh
line1    DB  'Teletype: one', 13, 10, 'two', 8, 8, 'X', 7, 13, 10, 0
line2    DB  'Window line A', 13, 10, 'Window line B', 0
place    DB  'Cursor was at row ', 0
col      DB  ' column ', 0
tail     DB  'This line starts near the end of the last row and wraps.', 0
readback DB  'Read back: ', 0

.CODE
main PROC
        mov  ax, @data
        mov  ds, ax
        mov  es, ax

        mov  ax, 0600h          ; clear the whole screen, white on blue
        mov  bh, 17h
        mov  cx, 0000h
        mov  dx, 184Fh
        int  10h

        mov  ax, 1301h          ; title at row 1, column 31, cursor moves
        mov  bx, 001Eh
        mov  cx, titlelen
        mov  dx, 011Fh
        mov  bp, OFFSET title
        int  10h

        mov  ax, 1302h          ; character and attribute pairs, cursor stays
        mov  bx, 0
        mov  cx, 4
        mov  dx, 0140h
        mov  bp, OFFSET pairs
        int  10h

        mov  dx, 0300h
        call setcur
        mov  si, OFFSET line1
        call puts

        mov  dx, 050Ah          ; ten stars, red on white
        call setcur
        mov  ax, 092Ah
        mov  bx, 0074h
        mov  cx, 10
        int  10h
        mov  dx, 0514h          ; five hashes that keep the attribute there
        call setcur
        mov  ax, 0A23h
        mov  bh, 0
        mov  cx, 5
        int  10h

        mov  dx, 0510h          ; read the character under the cursor back
        call setcur
        mov  ah, 08h
        mov  bh, 0
        int  10h
        push ax
        mov  dx, 0600h
        call setcur
        mov  si, OFFSET readback
        call puts
        pop  ax
        push ax
        mov  ah, 0Eh
        int  10h
        mov  al, ' '
        int  10h
        pop  ax
        mov  al, ah
        call phex

        mov  ax, 0600h          ; a green window on rows 8 to 12
        mov  bh, 2Fh
        mov  cx, 0814h
        mov  dx, 0C3Bh
        int  10h
        mov  dx, 0916h
        call setcur
        mov  si, OFFSET line2
        call puts
        mov  ax, 0601h          ; scrolled up one line, brown fill
        mov  bh, 6Eh
        mov  cx, 0814h
        mov  dx, 0C3Bh
        int  10h
        mov  ax, 0702h          ; the right half scrolled down two lines
        mov  bh, 4Fh
        mov  cx, 0828h
        mov  dx, 0C3Bh
        int  10h

        mov  dx, 0E05h
        call setcur
        mov  ah, 03h            ; where is the cursor?
        mov  bh, 0
        int  10h
        push dx
        mov  dx, 0F00h
        call setcur
        mov  si, OFFSET place
        call puts
        pop  dx
        push dx
        mov  al, dh
        call phex
        mov  si, OFFSET col
        call puts
        pop  dx
        mov  al, dl
        call phex

        mov  dx, 1840h          ; last row, column 64: the text wraps and scrolls
        call setcur
        mov  si, OFFSET tail
        call puts

        mov  ax, 4C00h
        int  21h
main ENDP

; cursor of page 0 to DH = row, DL = column
setcur PROC
        mov  ah, 02h
        mov  bh, 0
        int  10h
        ret
setcur ENDP

; teletype output of the string at DS:SI up to its zero byte
puts PROC
next:   lodsb
        cmp  al, 0
        je   done
        mov  ah, 0Eh
        mov  bh, 0
        int  10h
        jmp  next
done:   ret
puts ENDP

; AL as two hexadecimal digits through teletype
phex PROC
        push ax
        mov  cl, 4
        shr  al, cl
        call pdig
        pop  ax
        and  al, 0Fh
        call pdig
        ret
phex ENDP

pdig PROC
        add  al, '0'
        cmp  al, '9'
        jbe  show
        add  al, 7
show:   mov  ah, 0Eh
        mov  bh, 0
        int  10h
        ret
pdig ENDP

END main
