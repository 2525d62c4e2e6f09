; The VKT run-time library: numbers.  abs atoi itoa rand srand.
; Included after vktrt.asm (and stdio.asm, whose digit table itoa uses);
; each public function is left out when the program defines its name
; itself.

        section .data
; The state of rand: 32 bits, low word first.
__vkt_seed:     dw 1, 0

        section .text

%ifndef __vkt_own_abs
; abs(n): n without its sign; abs(-32768) is -32768.
$abs:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        test ax, ax
        jns .out
        neg ax
.out:
        pop bp
        ret
%endif

%ifndef __vkt_own_atoi
; atoi(s): the decimal number at the start of s: blanks, tabs and line ends
; first are skipped, then an optional sign, then digits up to the first
; other character.  No digits: 0.  The value wraps around at 16 bits.
$atoi:
        push bp
        mov bp, sp
        push bx
        push cx
        push dx
        push si
        mov si, [bp+4]
.skip:
        lodsb
        cmp al, ' '
        je .skip
        mov ah, al
        sub ah, 9
        cmp ah, 4
        jbe .skip
        xor bx, bx                      ; the value
        xor dx, dx                      ; DL = 1: negative
        cmp al, '-'
        jne .plus
        inc dx
        lodsb
        jmp .digit
.plus:
        cmp al, '+'
        jne .digit
        lodsb
.digit:
        sub al, '0'
        cmp al, 9
        ja .end
        xor ah, ah
        mov cx, bx                      ; BX = BX * 10 + digit
        shl bx, 1
        shl bx, 1
        add bx, cx
        shl bx, 1
        add bx, ax
        lodsb
        jmp .digit
.end:
        mov ax, bx
        test dl, dl
        jz .out
        neg ax
.out:
        pop si
        pop dx
        pop cx
        pop bx
        pop bp
        ret
%endif

%ifndef __vkt_own_itoa
; itoa(value, buf, radix): value as text in buf, digits 0-9 then a-z, ended
; by a 0; returns buf.  Radix 10 writes a negative value with a minus sign;
; any other radix (2 to 36) writes the 16 bits unsigned.  A radix outside
; 2-36 gives an empty string.  buf needs room for 18 bytes (radix 2).
$itoa:
        push bp
        mov bp, sp
        push bx
        push cx
        push dx
        push si
        push di
        mov ax, [bp+4]
        mov di, [bp+6]
        mov bx, [bp+8]
        cmp bx, 2
        jb .end
        cmp bx, 36
        ja .end
        cmp bx, 10
        jne .digits
        test ax, ax
        jns .digits
        mov byte [di], '-'
        inc di
        neg ax
.digits:
        xor cx, cx
.divide:
        xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .divide
.write:
        pop si
        mov al, [__vkt_digits + si]
        stosb
        loop .write
.end:
        mov byte [di], 0
        mov ax, [bp+6]
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop bp
        ret
%endif

%ifndef __vkt_own_rand
; rand(): the next number from 0 to 32767 of the sequence of the C
; standard's example:  state = state * 1103515245 + 12345 (32 bits),
; the result is bits 16-30 of the new state.  The state starts as 1, so
; without srand the sequence is 16838, 5758, 10113, 17515, 31051, ...
$rand:
        push bx
        push cx
        push dx
        mov ax, [__vkt_seed]            ; low word * 4E6Dh: 32 bits
        mov bx, 4E6Dh
        mul bx
        mov cx, dx
        push ax
        mov ax, [__vkt_seed+2]          ; high word * 4E6Dh: low 16 bits
        mul bx
        add cx, ax
        mov ax, [__vkt_seed]            ; low word * 41C6h: low 16 bits
        mov bx, 41C6h
        mul bx
        add cx, ax
        pop ax
        add ax, 12345
        adc cx, 0
        mov [__vkt_seed], ax
        mov [__vkt_seed+2], cx
        mov ax, cx
        and ax, 7FFFh
        pop dx
        pop cx
        pop bx
        ret
%endif

%ifndef __vkt_own_srand
; srand(seed): starts the sequence of rand again from state seed (0 to
; 65535); srand(1) repeats the sequence of a program that never calls it.
$srand:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        mov [__vkt_seed], ax
        mov word [__vkt_seed+2], 0
        pop bp
        ret
%endif
