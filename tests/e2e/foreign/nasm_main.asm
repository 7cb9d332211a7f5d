extern printmsg
extern shared_msg
global counter

segment stack stack class=STACK
        resb 256
stacktop:

segment data public class=DATA
msg     db 'NASM main says hi', 13, 10, '$'
counter dw 3
buf     times 8 db '*'
        db 13,10,'$'

segment bss public class=BSS
scratch resb 100

group dgroup data bss

segment code public class=CODE
..start:
        mov ax, dgroup
        mov ds, ax
        mov dx, msg wrt dgroup
        mov ah, 9
        int 21h
again:
        mov ax, seg shared_msg
        mov es, ax
        call far printmsg
        dec word [counter wrt dgroup]
        jnz again
        call near local
        mov dx, buf wrt dgroup
        mov ah, 9
        int 21h
        mov ax, 4c00h
        int 21h
local:
        mov byte [scratch wrt dgroup], 'X'
        mov dl, [scratch wrt dgroup]
        mov ah, 2
        int 21h
        ret
