; The VKT run-time library: numbers and utilities.  abs atoi itoa rand
; srand strtol strtoul calloc realloc qsort bsearch atexit getenv setjmp
; longjmp.  Included after vktrt.asm (and stdio.asm, whose digit table
; itoa uses; errno, which strtol and getenv set, comes in file.asm);
; each function is assembled only when the program calls it (vktrt.asm
; says how), and the helpers with the functions that need them.

; __vkt_skip_blanks: reads bytes at SI (lodsb) past blanks, tabs and line
; ends (9 to 13); AL is the first other byte, SI just after it.
%macro __vkt_skip_blanks 0
.skip:
        lodsb
        cmp al, ' '
        je .skip
        mov ah, al
        sub ah, 9
        cmp ah, 4
        jbe .skip
%endmacro

%if %isdef(__vkt_want_rand) || %isdef(__vkt_want_srand)
        section .data
; The state of rand: 32 bits, low word first.
__vkt_seed:     dw 1, 0
%endif

        section .text

%ifdef __vkt_want_abs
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

%ifdef __vkt_want_atoi
; atoi(s): the decimal number at the start of s: blanks, tabs and line ends
; first are skipped, then an optional sign, then digits up to the first
; other character.  No digits: 0.  The value wraps around at 16 bits.
$atoi:
        __vkt_enter bx, cx, dx, si
        mov si, [bp+4]
        __vkt_skip_blanks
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
        __vkt_leave bx, cx, dx, si
%endif

%ifdef __vkt_want_itoa
; itoa(value, buf, radix): value as text in buf, digits 0-9 then a-z, ended
; by a 0; returns buf.  Radix 10 writes a negative value with a minus sign;
; any other radix (2 to 36) writes the 16 bits unsigned.  A radix outside
; 2-36 gives an empty string.  buf needs room for 18 bytes (radix 2).
$itoa:
        __vkt_enter bx, cx, dx, si, di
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
        __vkt_leave bx, cx, dx, si, di
%endif

%ifdef __vkt_want_rand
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

%ifdef __vkt_want_srand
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

; ---------------------------------------------------------------- strtol
%if %isdef(__vkt_want_strtol) || %isdef(__vkt_want_strtoul)
; SI = text, BX = base -> AX = the value's magnitude, CL = 1 for a minus
; sign, CH = 1 when the magnitude does not fit in 16 bits (AX is then
; 65535), DI = the end: after the last digit, or the text itself when it
; holds no number (nor a base outside 0 and 2-36).  C's rules: blanks
; first, a sign, for base 0 a prefix 0x (16) or 0 (8) else decimal, for
; base 16 an optional 0x; letters are digits 10-35 in either case.
__vkt_strtox:
        push dx
        push si
        mov di, si                      ; no number yet: the end is the text
        xor cx, cx
        cmp bx, 1
        je .none
        cmp bx, 36
        ja .none
        __vkt_skip_blanks
        cmp al, '+'
        je .signed
        cmp al, '-'
        jne .prefix
        inc cl
.signed:
        lodsb
.prefix:                                ; AL the first byte, SI after it
        test bx, bx
        jz .which
        cmp bx, 16
        jne .first
.which:
        cmp al, '0'
        jne .decimal
        mov ah, [si]
        or ah, 20h
        cmp ah, 'x'
        jne .octal
        mov al, [si+1]                  ; 0x counts only before a hex digit
        call __vkt_digit
        cmp al, 16
        jae .octal_zero
        add si, 2
        mov bx, 16
        mov al, [si-1]
        jmp .first
.octal_zero:
        mov al, '0'
.octal:
        test bx, bx
        jnz .first
        mov bx, 8
        jmp .first
.decimal:
        test bx, bx
        jnz .first
        mov bx, 10
.first:
        xor dx, dx                      ; the magnitude
        call __vkt_digit
        cmp al, bl
        jae .none                       ; not even one digit
.digits:
        mov ah, 0
        push ax
        mov ax, dx
        mul bx
        jc .big
        pop dx
        add ax, dx
        jc .big_popped
        mov dx, ax
        jmp .next
.big:
        pop ax
.big_popped:
        mov ch, 1
        mov dx, 0FFFFh
.next:
        mov di, si                      ; after this digit
        lodsb
        call __vkt_digit
        cmp al, bl
        jb .more
        mov ax, dx
        jmp .out
.more:
        test ch, ch
        jnz .next                       ; too big already: read on to the end
        jmp .digits
.none:
        xor ax, ax
        xor cx, cx
.out:
        pop si
        pop dx
        ret

; AL = a byte -> AL = its value as a digit (0-35), or 0FFh.
__vkt_digit:
        cmp al, '0'
        jb .no
        cmp al, '9'
        ja .letter
        sub al, '0'
        ret
.letter:
        or al, 20h
        cmp al, 'a'
        jb .no
        cmp al, 'z'
        ja .no
        sub al, 'a' - 10
        ret
.no:
        mov al, 0FFh
        ret

; After __vkt_strtox: the end into *endp (when endp is not 0); ERANGE (34)
; into errno when CH says so.
__vkt_strtox_end:
        push bx
        mov bx, [bp+6]
        test bx, bx
        jz .errno
        mov [bx], di
.errno:
        test ch, ch
        jz .out
        mov word [$errno], 34
.out:
        pop bx
        ret
%endif

%ifdef __vkt_want_strtol
; strtol(s, endp, base): the number at the start of s as an int,
; -32768 to 32767; beyond them that end of the range and errno 34.
$strtol:
        __vkt_enter bx, cx, si, di
        mov si, [bp+4]
        mov bx, [bp+8]
        call __vkt_strtox
        test cl, cl
        jnz .negative
        cmp ax, 7FFFh
        jbe .end
        mov ch, 1
        mov ax, 7FFFh
        jmp .end
.negative:
        cmp ax, 8000h
        jbe .negate
        mov ch, 1
        mov ax, 8000h
.negate:
        neg ax
.end:
        call __vkt_strtox_end
        __vkt_leave bx, cx, si, di
%endif

%ifdef __vkt_want_strtoul
; strtoul(s, endp, base): the number at the start of s as 0 to 65535;
; beyond, 65535 and errno 34.  A minus sign negates the value (as C
; does): "-1" gives 65535.
$strtoul:
        __vkt_enter bx, cx, si, di
        mov si, [bp+4]
        mov bx, [bp+8]
        call __vkt_strtox
        test ch, ch
        jnz .end
        test cl, cl
        jz .end
        neg ax
.end:
        call __vkt_strtox_end
        __vkt_leave bx, cx, si, di
%endif

; ---------------------------------------------------------------- heap
; calloc and realloc work on the blocks of new and delete (vktrt.asm): a
; header word before the block holds its size, header included, with bit
; 0 set while it is in use.

%ifdef __vkt_want_calloc
; calloc(n, size): a block of n * size bytes, all 0; 0 when there is no
; room or the product passes 65535.
$calloc:
        __vkt_enter cx, dx, di
        mov ax, [bp+4]
        mul word [bp+6]
        jc .none
        mov cx, ax
        call __vkt_alloc
        test ax, ax
        jz .out
        mov di, ax
        push ax
        xor al, al
        rep stosb
        pop ax
        jmp .out
.none:
        xor ax, ax
.out:
        __vkt_leave cx, dx, di
%endif

%ifdef __vkt_want_realloc
; realloc(p, n): the block p made n bytes long, its contents kept up to
; the smaller of the two sizes.  It shrinks in place (the rest becomes a
; free block when it can hold one), grows in place over the free blocks
; after it and, at the heap's top, into the free memory below the stack
; (with new's margin); else it moves to a new block and gives the old one
; back.  Returns the block, or 0 when there is no room (p then stays as it
; was).  p 0 is new(n); n 0 gives p back and returns 0; a p that is no
; block in use returns 0 and changes nothing.
$realloc:
        __vkt_enter bx, cx, dx, si, di
        mov bx, [bp+4]
        mov ax, [bp+6]
        test bx, bx
        jnz .block
        call __vkt_alloc                ; realloc(0, n): new(n)
        jmp .out
.block:
        sub bx, 2                       ; the header, when p is a block in use
        cmp bx, [__vkt_heap_start]
        jb .none
        cmp bx, [__vkt_heap_top]
        jae .none
        test byte [bx], 1
        jz .none
        test ax, ax
        jnz .size
        and byte [bx], 0FEh             ; realloc(p, 0): delete(p)
        jmp .none
.size:
        cmp ax, 0FFF0h
        ja .none
        add ax, 3                       ; the size new would give the block
        and ax, 0FFFEh
        cmp ax, 4
        jae .sized
        mov ax, 4
.sized:
        mov dx, ax                      ; DX: the size wanted
        mov cx, [bx]
        and cl, 0FEh                    ; CX: the size it has
        mov si, bx
        add si, cx
.follow:                                ; count the free blocks after it
        cmp cx, dx
        jae .fits
        mov ax, [si]
        test ax, ax
        jz .top
        test al, 1
        jnz .move
        add cx, ax
        add si, ax
        jmp .follow
.top:                                   ; SI: the sentinel, right after it
        mov ax, bx
        add ax, dx                      ; the new sentinel
        jc .move
        mov si, ax
        add ax, 2 + HEAP_MARGIN
        jc .move
        cmp ax, sp
        ja .move
        mov word [si], 0
        add si, 2
        mov [__vkt_heap_top], si
        mov cx, dx
.fits:                                  ; CX >= DX bytes from BX on are its
        mov ax, cx
        sub ax, dx
        cmp ax, 4
        jb .whole
        mov si, bx                      ; split: the rest is a free block
        add si, dx
        mov [si], ax
        mov cx, dx
.whole:
        or cl, 1
        mov [bx], cx
        lea ax, [bx+2]
        jmp .out
.move:
        mov ax, [bp+6]
        call __vkt_alloc
        test ax, ax
        jz .out
        mov cx, [bx]                    ; the old contents: all of them,
        and cl, 0FEh                    ; the new block is larger
        sub cx, 2
        mov si, [bp+4]
        mov di, ax
        rep movsb
        and byte [bx], 0FEh
        jmp .out
.none:
        xor ax, ax
.out:
        __vkt_leave bx, cx, dx, si, di
%endif

; ---------------------------------------------------------------- sorting
; qsort and bsearch call the program's comparison function through its
; address: cmp(a, b) with two pointers to elements, returning a negative
; number, 0 or a positive number as a sorts before, with or after b.  It
; is called as the compiler calls (arguments pushed last first, removed
; by the caller) and may change any register but BP and SP.

; qsort: AX = an index -> AX = the address of that element.
%macro __vkt_element 0
        mul word [bp+8]
        add ax, [bp+4]
%endmacro

%ifdef __vkt_want_qsort
; qsort(base, n, size, cmp): sorts the n elements of size bytes at base
; in place, by Shell's method with the gaps 1, 4, 13, 40, ... (not
; stable: equal elements may change their order).
$qsort:
        __vkt_enter 6, bx, cx, dx, si, di ; [bp-2] gap, [bp-4] i, [bp-6] j
        mov ax, [bp+6]
        xor dx, dx
        mov bx, 3
        div bx
        mov di, ax                      ; n / 3
        mov cx, 1
.gaps:                                  ; the first gap: 3h + 1 while h < n / 3
        cmp cx, di
        jae .gap_found
        mov ax, cx
        mul bx
        inc ax
        mov cx, ax
        jmp .gaps
.gap_found:
        mov [bp-2], cx
.pass:
        mov ax, [bp-2]
        mov [bp-4], ax
.each:
        mov ax, [bp-4]
        cmp ax, [bp+6]
        jae .next_gap
        mov [bp-6], ax
.sift:                                  ; while element j-gap > element j: swap
        mov ax, [bp-6]
        cmp ax, [bp-2]
        jb .sifted
        __vkt_element
        mov si, ax
        mov ax, [bp-6]
        sub ax, [bp-2]
        __vkt_element
        mov di, ax
        push si
        push di
        call word [bp+10]
        pop di
        pop si
        test ax, ax
        jle .sifted
        mov cx, [bp+8]
        jcxz .swapped
.swap:
        mov al, [si]
        xchg al, [di]
        mov [si], al
        inc si
        inc di
        loop .swap
.swapped:
        mov ax, [bp-6]
        sub ax, [bp-2]
        mov [bp-6], ax
        jmp .sift
.sifted:
        inc word [bp-4]
        jmp .each
.next_gap:
        mov ax, [bp-2]
        cmp ax, 1
        je .done
        xor dx, dx
        mov bx, 3
        div bx
        mov [bp-2], ax
        jmp .pass
.done:
        __vkt_leave 6, bx, cx, dx, si, di
%endif

%ifdef __vkt_want_bsearch
; bsearch(key, base, n, size, cmp): an element of the n sorted elements
; at base that cmp(key, element) finds equal to key, or 0.  cmp gets the
; key first.
$bsearch:
        __vkt_enter 6, bx, cx, dx, si, di ; [bp-2] low, [bp-4] high (after
                                        ; the last), [bp-6] the middle
        mov word [bp-2], 0
        mov ax, [bp+8]
        mov [bp-4], ax
.look:
        mov ax, [bp-2]
        cmp ax, [bp-4]
        jae .none
        add ax, [bp-4]
        rcr ax, 1                       ; the middle, also above 32767
        mov [bp-6], ax
        mul word [bp+10]
        add ax, [bp+6]
        mov si, ax
        push si
        push word [bp+4]
        call word [bp+12]
        add sp, 2
        pop si
        test ax, ax
        jz .found
        jl .lower
        mov ax, [bp-6]
        inc ax
        mov [bp-2], ax
        jmp .look
.lower:
        mov ax, [bp-6]
        mov [bp-4], ax
        jmp .look
.found:
        mov ax, si
        jmp .out
.none:
        xor ax, ax
.out:
        __vkt_leave 6, bx, cx, dx, si, di
%endif

; ---------------------------------------------------------------- atexit
ATEXIT_MAX      equ 32

%ifdef __vkt_want_atexit
        section .bss
__vkt_atexit_count: resw 1
__vkt_atexit_table: resw ATEXIT_MAX
        section .text
; atexit(f): f() is called when the program ends through exit or the
; return of main, the last registered first; 0, or -1 when 32 are
; registered already.  A function may be registered more than once.
$atexit:
        __vkt_enter bx
        mov bx, [__vkt_atexit_count]
        mov ax, -1
        cmp bx, ATEXIT_MAX
        jae .out
        inc word [__vkt_atexit_count]
        shl bx, 1
        mov ax, [bp+4]
        mov [__vkt_atexit_table + bx], ax
        mov word [__vkt_exit_hook], __vkt_run_atexit
        xor ax, ax
.out:
        __vkt_leave bx

; _exit's hook: the registered functions, last first.  Each is taken off
; before it is called, so an exit inside one of them goes on with the
; others and ends.
__vkt_run_atexit:
        mov bx, [__vkt_atexit_count]
        test bx, bx
        jz .out
        dec bx
        mov [__vkt_atexit_count], bx
        shl bx, 1
        call word [__vkt_atexit_table + bx]
        jmp __vkt_run_atexit
.out:
        ret
%endif

; ---------------------------------------------------------------- getenv
%ifdef __vkt_want_getenv
        section .bss
; The block that holds getenv's last value.
__vkt_envvalue: resw 1
        section .text
; getenv(name): the value of the environment variable name (the text after
; "name=" in the environment block whose segment is at PSP:2Ch), copied
; into a block of the heap that the next getenv call reuses (copy it to
; keep it); 0 when there is no such variable, no environment, or no room
; (errno 8).  Names are compared as they are written, case and all: DOS's
; SET stores names in upper case, so ask for "PATH".
$getenv:
        __vkt_enter bx, cx, dx, si, di, ds, es
        xor ax, ax
        mov bx, [bp+4]
        cmp byte [bx], 0
        je .out
        mov cx, [2Ch]
        jcxz .out
        mov es, cx                      ; ES:DI walks the environment
        xor di, di
        mov dx, 8000h                   ; an environment is at most 32 KB
.variable:
        cmp byte [es:di], 0
        je .none
        mov si, bx
.name:                                  ; does "name=" start this string?
        lodsb
        test al, al
        jz .equals
        cmp al, [es:di]
        jne .skip
        inc di
        dec dx
        jz .none
        jmp .name
.equals:
        cmp byte [es:di], '='
        je .found
.skip:                                  ; on to the next string
        mov al, [es:di]
        inc di
        dec dx
        jz .none
        test al, al
        jnz .skip
        jmp .variable
.found:
        inc di
        mov si, di                      ; the value: ES:SI, its length in CX
        xor al, al
        mov cx, dx
        repne scasb
        jne .none
        mov cx, di
        sub cx, si                      ; with its 0
        push word [__vkt_envvalue]
        call _operator_delete
        add sp, 2
        mov ax, cx
        call __vkt_alloc
        mov [__vkt_envvalue], ax
        test ax, ax
        jz .no_room
        mov di, ax
        push es
        push ds
        pop es
        pop ds                          ; DS:SI the value, ES:DI the block
        rep movsb
        jmp .out
.no_room:
        mov word [$errno], 8
        jmp .out
.none:
        xor ax, ax
.out:
        __vkt_leave bx, cx, dx, si, di, ds, es
%endif

; ---------------------------------------------------------------- jumps
; A jump buffer is 5 ints: SP, BP, SI, DI and the return address of the
; setjmp call that filled it.

%ifdef __vkt_want_setjmp
; setjmp(buf): saves where it returns to in buf; returns 0, and again the
; value of a later longjmp(buf, v).
$setjmp:
        __vkt_enter bx
        mov bx, [bp+4]
        lea ax, [bp+4]                  ; SP as it is after the return
        mov [bx], ax
        mov ax, [bp]
        mov [bx+2], ax                  ; the caller's BP
        mov [bx+4], si
        mov [bx+6], di
        mov ax, [bp+2]
        mov [bx+8], ax
        xor ax, ax
        __vkt_leave bx
%endif

%ifdef __vkt_want_longjmp
; longjmp(buf, v): returns from the setjmp call that filled buf once more,
; with v (1 when v is 0).  The function that called setjmp must not have
; returned since.  BX, CX and DX are not restored (the compiler keeps no
; value in them across a call).
$longjmp:
        push bp
        mov bp, sp
        mov bx, [bp+4]
        mov ax, [bp+6]
        test ax, ax
        jnz .value
        inc ax
.value:
        mov si, [bx+4]
        mov di, [bx+6]
        mov bp, [bx+2]
        mov sp, [bx]
        jmp word [bx+8]
%endif
