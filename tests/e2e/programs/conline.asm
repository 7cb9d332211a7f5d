; Enter and Backspace read through INT 21h 01h: DOS echoes only the carriage return for Enter,
; so what follows writes over the line, and Backspace steps the cursor back one column.
.MODEL SMALL
.STACK 100h
.DATA
enter   DB  'Press Enter: $'
over    DB  'Written over$'
back    DB  13, 10, 'Backspace after this:$'
.CODE
start:  mov  ax, @data
        mov  ds, ax
        mov  dx, OFFSET enter
        mov  ah, 09h
        int  21h
        mov  ah, 01h
        int  21h
        mov  dx, OFFSET over
        mov  ah, 09h
        int  21h
        mov  dx, OFFSET back
        int  21h
        mov  ah, 01h
        int  21h
        mov  ah, 02h
        mov  dl, '#'
        int  21h
        mov  ax, 4C00h
        int  21h
END start
