; Hello world with simplified segments: .MODEL SMALL, .STACK, .DATA, .CONST, .CODE,
; .STARTUP and .EXIT, and a PROC taking the near default of the model.
        .MODEL  SMALL, C
        .STACK  200h
        .DATA
msg     DB      'Hello from .MODEL SMALL!', 13, 10, '$'
        .CODE
main    PROC
        .STARTUP
        mov     dx, OFFSET msg
        mov     ah, 09h
        int     21h
        call    show
        .EXIT   0
main    ENDP
show    PROC
        mov     ax, @data
        mov     dx, OFFSET done
        mov     ah, 09h
        int     21h
        ret
show    ENDP
        .CONST
done    DB      'Done.', 13, 10, '$'
        END
