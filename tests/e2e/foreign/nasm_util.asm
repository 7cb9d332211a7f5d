global printmsg
global shared_msg
extern counter

segment data public class=DATA
shared_msg db 'util: count=$'
nl      db 13, 10, '$'

group dgroup data

segment utext public class=CODE
printmsg:
        push ds
        mov ax, dgroup
        mov ds, ax
        mov dx, shared_msg
        mov ah, 9
        int 21h
        mov dl, [counter]
        add dl, '0'
        mov ah, 2
        int 21h
        mov dx, nl
        mov ah, 9
        int 21h
        pop ds
        retf
