; A .COM program with simplified segments: .MODEL TINY puts the code and data in DGROUP and
; .STARTUP starts the code at 100h.
        .MODEL  TINY
        .CODE
        .STARTUP
        mov     dx, OFFSET msg
        mov     ah, 09h
        int     21h
        .EXIT
        .DATA
msg     DB      'Tiny model, one segment.', 13, 10, '$'
        END
