; Hooks the timer tick (INT 1Ch): the handler counts ticks and shows the count in the top right
; corner of the screen; the main program prints a dot for every tick until five have passed,
; then puts the old handler back.
.MODEL SMALL
.STACK 100h
.DATA
msg     DB  'Waiting for five ticks', '$'
done    DB  ' done', 13, 10, '$'
ticks   DW  0
oldoff  DW  ?
oldseg  DW  ?
.CODE
tick PROC FAR
        push ax
        push ds
        push es
        mov  ax, @data
        mov  ds, ax
        inc  ticks
        mov  ax, 0B800h
        mov  es, ax
        mov  al, BYTE PTR ticks
        add  al, '0'
        mov  ah, 4Eh
        mov  es:[158], ax
        pop  es
        pop  ds
        pop  ax
        iret
tick ENDP

main PROC
        mov  ax, @data
        mov  ds, ax
        mov  ax, 351Ch          ; keep the old vector
        int  21h
        mov  oldoff, bx
        mov  oldseg, es
        push ds
        mov  ax, SEG tick
        mov  ds, ax
        mov  dx, OFFSET tick
        mov  ax, 251Ch
        int  21h
        pop  ds

        mov  ah, 09h
        mov  dx, OFFSET msg
        int  21h
        mov  bx, 0              ; ticks seen so far
wait1:  mov  ax, ticks
        cmp  ax, bx
        je   wait1
        mov  bx, ax
        mov  dl, '.'
        mov  ah, 02h
        int  21h
        cmp  bx, 5
        jb   wait1

        push ds
        mov  dx, oldoff
        mov  ds, oldseg
        mov  ax, 251Ch
        int  21h
        pop  ds
        mov  ah, 09h
        mov  dx, OFFSET done
        int  21h
        mov  ax, 4C00h
        int  21h
main ENDP
END main
