; The VKT run-time library: console input and output, formatted output.
; putchar, getchar, puts, gets, printf, sprintf, snprintf, vsprintf.
; Included after vktrt.asm (which sets up the sections and describes the
; calling convention); each public function is assembled only when the
; program calls it (vktrt.asm says how).  Standard input and output are the streams
; stdin and stdout of stream.asm: getchar and gets read stdin's buffer,
; printf and puts write their text into stdout's and out with one DOS call
; at the end of the call.
; Public labels are written $name: the $ keeps a name apart from NASM's own
; words and does not change it.

        section .bss
__vkt_chbuf:    resb 2                  ; the byte putchar and the start-up's
                                        ; messages pass to DOS

        section .data
__vkt_digits:   db '0123456789abcdefghijklmnopqrstuvwxyz' ; also itoa's

; __vkt_formatter ROUTINE, {set BX}, {set SI}, {set DI}: the entry of a
; function of the printf family: saves the registers the formatter
; changes, gives it BX (stream or limit), SI (format) and DI (arguments)
; and returns its count.
%macro __vkt_formatter 4
        __vkt_enter bx, cx, dx, si, di
        %2
        %3
        %4
        call %1
        __vkt_leave bx, cx, dx, si, di
%endmacro

; The code that the functions of standard input and output, the streams
; and formatted input share (here, in stream.asm and in scan.asm) comes
; only with one of them.
__vkt_wanted putchar, getchar, puts, gets, printf, sprintf, snprintf, vsprintf, cprintf, stdin, stdout, stderr, fopen, fclose, fgetc, getc, fputc, putc, ungetc, fgets, fputs, fread, fwrite, feof, ferror, clearerr, fflush, fseek, ftell, rewind, remove, tmpnam, fprintf, vfprintf, vprintf, sscanf, fscanf, scanf
%assign __vkt_with_stdio __vkt_any
__vkt_wanted sscanf, fscanf, scanf
%assign __vkt_with_scan __vkt_any

%if __vkt_with_stdio
        section .bss
__vkt_count:    resw 1                  ; characters written by this printf
__vkt_outp:     resw 1                  ; where sprintf stores next
__vkt_outlim:   resw 1                  ; sprintf stores while __vkt_count
                                        ; is below this minus 1 (snprintf)
__vkt_outf:     resw 1                  ; the stream printf writes to; 0:
                                        ; sprintf's buffer
__vkt_fwidth:   resw 1                  ; the conversion being written:
__vkt_fprec:    resw 1                  ;   width, precision (-1: none),
__vkt_fstart:   resw 1                  ;   where its % stands
__vkt_fdigits:  resb 8                  ; digits of a number, from the end

        section .data
__vkt_udigits:  db '0123456789ABCDEF'
__vkt_null:     db '(null)', 0

        section .text

; AL -> standard output, written out at once (one 40h call: stdout's
; buffer is empty between calls); counts the character in __vkt_count.
; Keeps all registers.
__vkt_putc:
        push ax
        push bx
        push cx
        push dx
        mov [__vkt_chbuf], al
        mov ah, 40h
        mov bx, [__vkt_stdout_rec+F_HANDLE]
        mov cx, 1
        mov dx, __vkt_chbuf
        int 21h
        inc word [__vkt_count]
        pop dx
        pop cx
        pop bx
        pop ax
        ret

; -> AX: the next byte of standard input (0-255), or -1 at its end.  The
; bytes that gets gave back come first.
__vkt_getc:
        push bx
        mov bx, __vkt_stdin_rec
        call __vkt_sgetc
        pop bx
        ret

; Gives AL back to __vkt_getc: it comes before the bytes given back
; earlier (gets gives back at most two).
__vkt_ungetc:
        push bx
        push si
        mov bx, __vkt_stdin_rec
        mov si, [bx+F_BACKN]
        mov [bx+F_BACK+si], al
        inc si
        mov [bx+F_BACKN], si
        pop si
        pop bx
        ret

%ifdef __vkt_want_putchar
; putchar(c): writes the byte c; returns c (0-255).
$putchar:
        push bp
        mov bp, sp
        mov al, [bp+4]
        call __vkt_putc
        xor ah, ah
        pop bp
        ret
%endif

%ifdef __vkt_want_getchar
; getchar(): the next byte of standard input (0-255), or -1 at its end.
; A byte in the buffer is taken here, without the calls of the general
; path (__vkt_sgetc), which also gives the bytes given back first.
$getchar:
        mov ax, [__vkt_stdin_rec+F_POS]
        cmp ax, [__vkt_stdin_rec+F_END]
        jae __vkt_getc
        cmp word [__vkt_stdin_rec+F_BACKN], 0
        jne __vkt_getc
        push bx
        mov bx, ax
        inc ax
        mov [__vkt_stdin_rec+F_POS], ax
        add bx, [__vkt_stdin_rec+F_BUF]
        mov al, [bx]
        xor ah, ah
        pop bx
        ret
%endif

%ifdef __vkt_want_puts
; puts(s): writes s and a line feed; returns 0.
$puts:
        __vkt_enter si
        mov si, [bp+4]
        push bx
        mov bx, __vkt_stdout_rec
.loop:
        lodsb
        test al, al
        jz .end
        call __vkt_sputc
        jmp .loop
.end:
        mov al, 10
        call __vkt_sputc
        xor ax, ax
        call __vkt_sdone
        __vkt_leave si, bx
%endif

%ifdef __vkt_want_gets
; gets(buf, n): reads one line of standard input into buf, at most n-1
; characters and a 0.  The line feed that ends the line is not stored, nor
; a carriage return just before it.  Only a longer line is cut: when buf is
; full, the next bytes are read to tell a line that ends there (LF, or CR
; LF) from a longer one, whose rest gets gives back to __vkt_getc for the
; next call.  Returns the number of characters stored, or -1 (and an empty
; buf) at the end of the input; -1 without storing anything when n < 1;
; n = 1 stores the 0 and reads nothing.
$gets:
        __vkt_enter bx, cx, di
        mov di, [bp+4]
        mov cx, [bp+6]
        cmp cx, 1
        jl .none
        xor bx, bx                      ; characters stored
        dec cx                          ; room for characters
        jz .end
.next:
        call __vkt_getc
        cmp ax, -1
        je .eof
        cmp al, 10
        je .linefeed
        cmp bx, cx
        jae .full
        mov [bx+di], al
        inc bx
        jmp .next
.linefeed:
        test bx, bx
        jz .end
        cmp byte [bx+di-1], 13
        jne .end
        dec bx
        jmp .end
.full:
        ; AL follows the n-1 characters: a line feed ended the line above;
        ; a carriage return ends it only before a line feed.
        cmp al, 13
        jne .giveback
        call __vkt_getc
        cmp ax, 10
        je .end
        cmp ax, -1
        je .backcr
        call __vkt_ungetc               ; the byte after the CR comes second
.backcr:
        mov al, 13
.giveback:
        call __vkt_ungetc
        jmp .end
.eof:
        test bx, bx
        jnz .end
        mov byte [di], 0
.none:
        mov ax, -1
        jmp .out
.end:
        mov byte [bx+di], 0
        mov ax, bx
.out:
        __vkt_leave bx, cx, di
%endif

%ifdef __vkt_want_printf
; printf(format, ...): writes format to standard output with each
; conversion replaced (see __vkt_format); returns the number of characters
; written (-1 when writing failed).
$printf:
        __vkt_formatter __vkt_sformat, {mov bx, __vkt_stdout_rec}, {mov si, [bp+4]}, {lea di, [bp+6]}
%endif

%ifdef __vkt_want_sprintf
; sprintf(buf, format, ...): as printf, into buf, ended by a 0; returns
; the number of characters stored before the 0.
$sprintf:
        __vkt_formatter __vkt_mformat, {mov bx, 0FFFFh}, {mov si, [bp+6]}, {lea di, [bp+8]}
%endif

%ifdef __vkt_want_snprintf
; snprintf(buf, n, format, ...): as sprintf, but stores at most n-1
; characters and the 0 (nothing for n = 0); returns the number of
; characters the whole text has.
$snprintf:
        __vkt_formatter __vkt_mformat, {mov bx, [bp+6]}, {mov si, [bp+8]}, {lea di, [bp+10]}
%endif

%ifdef __vkt_want_vsprintf
; vsprintf(buf, format, args): sprintf with the arguments in the words at
; args.
$vsprintf:
        __vkt_formatter __vkt_mformat, {mov bx, 0FFFFh}, {mov si, [bp+6]}, {mov di, [bp+8]}
%endif

; [BP+4] = the buffer, BX = its size, SI = format, DI = the first argument
; -> the text in the buffer, at most BX-1 characters and a 0 (nothing for
; BX = 0); AX = the characters of the whole text.  Changes BX, CX, DX, SI,
; DI.
__vkt_mformat:
        mov ax, [bp+4]
        mov [__vkt_outp], ax
        mov [__vkt_outlim], bx
        mov word [__vkt_outf], 0
        call __vkt_format
        cmp word [__vkt_outlim], 0
        je .out
        mov bx, [__vkt_outp]
        mov byte [bx], 0
.out:
        ret

; AL -> where this printf writes: the stream __vkt_outf, or sprintf's
; buffer.  Keeps all registers.
__vkt_emit:
        push bx
        mov bx, [__vkt_outf]
        test bx, bx
        jnz .stream
        mov bx, [__vkt_outp]
        push ax
        mov ax, [__vkt_count]
        inc ax
        cmp ax, [__vkt_outlim]
        pop ax
        jae .counted                    ; beyond snprintf's n: counted only
        mov [bx], al
        inc bx
        mov [__vkt_outp], bx
.counted:
        inc word [__vkt_count]
        pop bx
        ret
.stream:
        push ax
        call __vkt_sputc
        inc word [__vkt_count]
        pop ax
        pop bx
        ret

; AX blanks or zeros (none when AX <= 0) -> __vkt_emit; keeps all registers.
__vkt_zeros:
        push bx
        mov bl, '0'
        jmp __vkt_repeat
__vkt_spaces:
        push bx
        mov bl, ' '
__vkt_repeat:
        push ax
        push cx
        mov cx, ax
        test cx, cx
        jle .done
        mov al, bl
.put:
        call __vkt_emit
        loop .put
.done:
        pop cx
        pop ax
        pop bx
        ret

; The formatter of printf and sprintf.  SI = the format, DI = the first
; argument word; each conversion takes the next word.  -> AX = the number
; of characters written.  Changes BX, CX, DX, SI, DI.
;
; A conversion is % [flags] [width] [.precision] [l] letter:
;   flags  -  left-justify in the field      0  pad numbers with zeros
;          +  a + before non-negative %d     blank  a blank there instead
;   width, precision: digits or * (the next argument; a negative width
;   means - and its size, a negative precision means none)
;   d i signed decimal, u unsigned decimal, x X o unsigned hexadecimal
;   (lower, upper case) and octal, c a character, s a string (0: "(null)";
;   a precision limits its length), %% a %.
; For numbers the precision is the least number of digits (0 with the
; value 0: no digits) and 0 is ignored when a precision or - is given.
; Anything else after % is written as it stands, % included.
;
; While a conversion is read: DL = flags (1 -, 2 0, 4 +, 8 blank, 16 upper
; case digits), DH = the sign to write (0: none), CX = width.
__vkt_format:
        mov word [__vkt_count], 0
.loop:
        lodsb
        test al, al
        jz .done
        cmp al, '%'
        je .begin_conversion
        call __vkt_emit
        jmp .loop
.done:
        mov ax, [__vkt_count]
        ret

.begin_conversion:  ; from the % on (%% is a conversion too)
        lea ax, [si-1]
        mov [__vkt_fstart], ax
        xor dx, dx
.flag:
        lodsb
        mov ah, 1
        cmp al, '-'
        je .setflag
        mov ah, 2
        cmp al, '0'
        je .setflag
        mov ah, 4
        cmp al, '+'
        je .setflag
        mov ah, 8
        cmp al, ' '
        jne .width
.setflag:
        or dl, ah
        jmp .flag

.width:
        xor cx, cx
        cmp al, '*'
        jne .wdigit
        mov cx, [di]
        add di, 2
        lodsb
        test cx, cx
        jns .precision
        or dl, 1
        neg cx
        jmp .precision
.wdigit:
        cmp al, '0'
        jb .precision
        cmp al, '9'
        ja .precision
        sub al, '0'
        xor ah, ah
        mov bx, cx                      ; CX = CX * 10 + digit
        shl cx, 1
        shl cx, 1
        add cx, bx
        shl cx, 1
        add cx, ax
        lodsb
        jmp .wdigit

.precision:
        mov word [__vkt_fprec], -1
        cmp al, '.'
        jne .size
        lodsb
        xor bx, bx
        cmp al, '*'
        jne .pdigit
        mov bx, [di]
        add di, 2
        lodsb
        test bx, bx
        js .size                        ; negative: no precision
        jmp .pdone
.pdigit:
        cmp al, '0'
        jb .pdone
        cmp al, '9'
        ja .pdone
        sub al, '0'
        xor ah, ah
        push ax                         ; BX = BX * 10 + digit
        mov ax, bx
        shl bx, 1
        shl bx, 1
        add bx, ax
        shl bx, 1
        pop ax
        add bx, ax
        lodsb
        jmp .pdigit
.pdone:
        mov [__vkt_fprec], bx

.size:
        cmp al, 'l'
        jne .conversion
        lodsb
.conversion:
        mov [__vkt_fwidth], cx
        cmp al, 'd'
        je .signed
        cmp al, 'i'
        je .signed
        mov bx, 10
        cmp al, 'u'
        je .unsigned
        mov bx, 16
        cmp al, 'x'
        je .unsigned
        cmp al, 'X'
        je .upper
        mov bx, 8
        cmp al, 'o'
        je .unsigned
        cmp al, 'c'
        je .char
        cmp al, 's'
        je .string
        cmp al, '%'
        je .percent
        test al, al
        jnz .asis
        dec si                          ; the format ended: back to its 0
.asis:                                  ; written as it stands, from the %
        mov bx, [__vkt_fstart]
.asisput:
        cmp bx, si
        jae .loop
        mov al, [bx]
        call __vkt_emit
        inc bx
        jmp .asisput

.percent:
        call __vkt_emit
        jmp .loop

.char:
        mov cx, [__vkt_fwidth]
        dec cx                          ; the blanks around the character
        mov ax, cx
        test dl, 1
        jnz .charput
        call __vkt_spaces
        xor cx, cx
.charput:
        mov al, [di]
        add di, 2
        call __vkt_emit
        mov ax, cx
        call __vkt_spaces
        jmp .loop

.string:
        mov bx, [di]
        add di, 2
        test bx, bx
        jnz .measure
        mov bx, __vkt_null
.measure:                               ; CX = length, at most the precision
        push si
        mov si, bx
        xor cx, cx
.count:
        cmp cx, [__vkt_fprec]
        jae .counted                    ; (unsigned: -1 never stops)
        cmp byte [si], 0
        je .counted
        inc si
        inc cx
        jmp .count
.counted:
        pop si
        mov ax, [__vkt_fwidth]
        sub ax, cx                      ; AX = blanks
        test dl, 1
        jnz .stringput
        call __vkt_spaces
        xor ax, ax
.stringput:
        push ax
        jcxz .stringdone
.stringchar:
        mov al, [bx]
        call __vkt_emit
        inc bx
        loop .stringchar
.stringdone:
        pop ax
        call __vkt_spaces
        jmp .loop

.signed:
        mov bx, 10
        mov ax, [di]
        add di, 2
        test ax, ax
        jns .plus
        neg ax                          ; -32768 stays 8000h: right unsigned
        mov dh, '-'
        jmp .number
.plus:
        test dl, 4
        jz .blank
        mov dh, '+'
        jmp .number
.blank:
        test dl, 8
        jz .number
        mov dh, ' '
        jmp .number

.upper:
        or dl, 16
.unsigned:
        mov ax, [di]
        add di, 2

; AX = the value (unsigned), BX = the base, DL = flags, DH = sign or 0.
.number:
        push si
        push di
        mov di, __vkt_fdigits + 8
        xor cx, cx
        cmp word [__vkt_fprec], 0
        jne .divide
        test ax, ax
        jz .digitsdone                  ; precision 0 and value 0: no digits
.divide:
        push dx
        xor dx, dx
        div bx
        mov si, dx
        pop dx
        push ax
        mov al, [__vkt_digits + si]
        test dl, 16
        jz .lower
        mov al, [__vkt_udigits + si]
.lower:
        dec di
        mov [di], al
        pop ax
        inc cx
        test ax, ax
        jnz .divide
.digitsdone:                            ; CX digits at DI
        mov si, [__vkt_fprec]           ; SI = zeros: precision - digits
        sub si, cx
        jge .zeros
        xor si, si
.zeros:
        cmp word [__vkt_fprec], 0       ; the 0 flag: zeros fill the field
        jge .pad
        test dl, 2
        jz .pad
        test dl, 1
        jnz .pad
        mov ax, [__vkt_fwidth]
        sub ax, cx
        test dh, dh
        jz .nosign1
        dec ax
.nosign1:
        cmp ax, si
        jle .pad
        mov si, ax
.pad:
        mov ax, [__vkt_fwidth]          ; AX = blanks: width - everything
        sub ax, cx
        sub ax, si
        test dh, dh
        jz .nosign2
        dec ax
.nosign2:
        test dl, 1
        jnz .numberput
        call __vkt_spaces
        xor ax, ax
.numberput:
        push ax
        test dh, dh
        jz .nosign3
        mov al, dh
        call __vkt_emit
.nosign3:
        mov ax, si
        call __vkt_zeros
        jcxz .numberdone
.digit:
        mov al, [di]
        call __vkt_emit
        inc di
        loop .digit
.numberdone:
        pop ax
        call __vkt_spaces
        pop di
        pop si
        jmp .loop

%endif ; __vkt_with_stdio
