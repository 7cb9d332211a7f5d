; A menu in a double-line box with a single-line box inside it, drawn with the IBM character
; set's line characters through INT 10h function 09h.
.MODEL SMALL
.STACK 100h
.DATA
top     DB  'Main menu', 0
item1   DB  '1. Add', 0
item2   DB  '2. Remove', 0
item3   DB  '3. Quit', 0
dframe  DB  0C9h, 0CDh, 0BBh, 0BAh, 0C8h, 0BCh
sframe  DB  0DAh, 0C4h, 0BFh, 0B3h, 0C0h, 0D9h
.CODE
; Draws CX copies of AL with attribute BL at row DH, column DL.
putn PROC
        push cx
        mov  ah, 02h
        mov  bh, 0
        int  10h
        pop  cx
        mov  ah, 09h
        int  10h
        ret
putn ENDP

; Draws a box: top left at DH,DL, inner width CX, inner height SI, the six characters at DS:DI
; (top left, horizontal, top right, vertical, bottom left, bottom right), attribute BL.
box PROC
        push dx
        push cx
        mov  al, [di]
        push cx
        mov  cx, 1
        call putn
        pop  cx
        inc  dl
        mov  al, [di+1]
        call putn
        add  dl, cl
        mov  al, [di+2]
        mov  cx, 1
        call putn
        pop  cx
        pop  dx
        push dx
        push si
sides:  inc  dh
        push cx
        push dx
        mov  al, [di+3]
        mov  cx, 1
        call putn
        pop  dx
        pop  cx
        push dx
        add  dl, cl
        inc  dl
        push cx
        mov  cx, 1
        call putn
        pop  cx
        pop  dx
        dec  si
        jnz  sides
        inc  dh
        mov  al, [di+4]
        push cx
        mov  cx, 1
        call putn
        pop  cx
        inc  dl
        mov  al, [di+1]
        call putn
        add  dl, cl
        mov  al, [di+5]
        mov  cx, 1
        call putn
        pop  si
        pop  dx
        ret
box ENDP

; Writes the zero-terminated string at DS:SI at row DH, column DL by teletype.
text PROC
        mov  ah, 02h
        mov  bh, 0
        int  10h
tnext:  lodsb
        cmp  al, 0
        je   tdone
        mov  ah, 0Eh
        int  10h
        jmp  tnext
tdone:  ret
text ENDP

start:  mov  ax, @data
        mov  ds, ax

        mov  dx, 0314h          ; outer double box, 38 wide, 9 high
        mov  cx, 38
        mov  si, 9
        mov  bl, 1Fh
        mov  di, OFFSET dframe
        call box
        mov  dx, 0514h          ; a divider under the title: ╠════╣
        mov  al, 0CCh
        mov  cx, 1
        call putn
        mov  dx, 0515h
        mov  al, 0CDh
        mov  cx, 38
        call putn
        mov  dx, 053Bh
        mov  al, 0B9h
        mov  cx, 1
        call putn
        mov  dx, 0618h          ; inner single box
        mov  cx, 14
        mov  si, 3
        mov  bl, 1Eh
        mov  di, OFFSET sframe
        call box

        mov  si, OFFSET top
        mov  dx, 041Eh
        call text
        mov  si, OFFSET item1
        mov  dx, 0719h
        call text
        mov  si, OFFSET item2
        mov  dx, 0819h
        call text
        mov  si, OFFSET item3
        mov  dx, 0919h
        call text

        mov  ah, 02h            ; the cursor below the box
        mov  bh, 0
        mov  dx, 0F00h
        int  10h
        mov  ax, 4C00h
        int  21h

END start
