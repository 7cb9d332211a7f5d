segment code public class=CODE
        resb 100h
..start:
        mov dx, msg
        mov ah, 9
        int 21h
        ret
msg     db 'COM file works', 13, 10, '$'
