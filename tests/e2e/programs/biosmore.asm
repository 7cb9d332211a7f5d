; More of INT 10h: the mode set (which clears the screen), the mode and the cursor shape read
; back, strings through 13h that hold CR and LF and that run past the last row, 09h with a count
; that goes on into the next row, a window cleared by 06h with AL = 0, a narrow window scrolled
; down, teletype backspace at column 0 and a line feed on its own.
.MODEL SMALL
.STACK 100h
.DATA
modemsg DB  'Mode ', 0
colmsg  DB  ' columns ', 0
pagemsg DB  ' page ', 0
shape   DB  ' cursor ', 0
twoline DB  'First', 13, 10, 'Second'
twolen  EQU $ - twoline
longstr DB  'A string through function 13h that runs past the end of the last row'
longlen EQU $ - longstr
.CODE
start:  mov  ax, @data
        mov  ds, ax
        mov  es, ax
        mov  ax, 0003h
        int  10h

        mov  ah, 02h            ; on row 1: mode, columns, page
        mov  bh, 0
        mov  dx, 0100h
        int  10h
        mov  ah, 0Fh
        int  10h
        push bx
        push ax
        mov  si, OFFSET modemsg
        call puts
        pop  ax
        push ax
        call phex
        mov  si, OFFSET colmsg
        call puts
        pop  ax
        mov  al, ah
        call phex
        mov  si, OFFSET pagemsg
        call puts
        pop  bx
        mov  al, bh
        call phex
        mov  ah, 03h            ; the cursor shape a DOS program starts with
        mov  bh, 0
        int  10h
        push cx
        mov  si, OFFSET shape
        call puts
        pop  cx
        push cx
        mov  al, ch
        call phex
        pop  cx
        mov  al, cl
        call phex

        mov  ax, 1301h          ; CR and LF inside a string
        mov  bx, 0002h
        mov  cx, twolen
        mov  dx, 0304h
        mov  bp, OFFSET twoline
        int  10h

        mov  ah, 02h            ; 09h from column 75 of row 5: 10 cells, into row 6
        mov  bh, 0
        mov  dx, 054Bh
        int  10h
        mov  ax, 0924h
        mov  bx, 005Eh
        mov  cx, 10
        int  10h

        mov  ax, 0600h          ; a block of colour, then part of it cleared again
        mov  bh, 4Fh
        mov  cx, 0800h
        mov  dx, 0C27h
        int  10h
        mov  ax, 0600h
        mov  bh, 1Fh
        mov  cx, 0905h
        mov  dx, 0B0Ah
        int  10h
        mov  ax, 0702h          ; a narrow window inside it scrolled down two lines
        mov  bh, 2Fh
        mov  cx, 0819h
        mov  dx, 0C1Eh
        int  10h

        mov  ah, 02h            ; backspace at column 0 stays there; LF keeps the column
        mov  bh, 0
        mov  dx, 0E00h
        int  10h
        mov  ax, 0E08h
        int  10h
        mov  ax, 0E41h
        int  10h
        mov  ax, 0E0Ah
        int  10h
        mov  ax, 0E42h
        int  10h

        mov  ax, 1301h          ; on the last row, running past its end: the screen scrolls
        mov  bx, 0003h
        mov  cx, longlen
        mov  dx, 1820h
        mov  bp, OFFSET longstr
        int  10h

        mov  ax, 4C00h
        int  21h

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
END start
