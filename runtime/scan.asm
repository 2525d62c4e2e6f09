; The VKT run-time library: formatted input.  scanf, sscanf, fscanf.
; Included after stream.asm, whose streams scanf and fscanf read; each
; public function is assembled only when the program calls it (vktrt.asm
; says how).
;
; A directive of the format is
;   blanks          skip any blanks (blank, tab, LF, VT, FF, CR) of the input
;   a character     must come next in the input
;   % [*] [width] [l|h] conversion, the conversion one of
;     d u  a decimal number, optional sign    i  decimal, 0x.. hexadecimal,
;     x X  hexadecimal, an optional 0x           0.. octal
;     o    octal                              c  width characters (1), no 0
;     s    a word up to a blank, and a 0      [set] the longest run of
;     n    the characters read so far            characters of the set, a 0
;     %    a %
; Each conversion but %% stores into the int or char array its next
; pointer argument; * reads the field and stores nothing (and takes no
; argument).  All conversions but c, [ and n skip blanks first.  Numbers
; wrap around at 16 bits.  The count of stored conversions is returned, or
; -1 when the input ended before the first conversion was done.

%if __vkt_with_scan
        section .bss
__vkt_scnt:     resw 1                  ; conversions stored
__vkt_sread:    resw 1                  ; characters read, for %n
__vkt_ssrc:     resw 1                  ; the stream read; 0: the string
__vkt_sptr:     resw 1                  ;   at __vkt_sptr
__vkt_swidth:   resw 1                  ; the field's width, 0FFFFh: none
__vkt_sbase:    resw 1                  ; the number's base, 0: as it says
__vkt_sset:     resw 1                  ; a set's first member
__vkt_ssetend:  resw 1                  ;   and its closing ]
__vkt_sconv:    resb 1                  ; 1 once a conversion was done
__vkt_ssupp:    resb 1                  ; 1: * given
__vkt_sneg:     resb 1                  ; a - read / a set with ^
__vkt_sdigits:  resb 1                  ; 1 once a digit was read

        section .text

%ifdef __vkt_want_sscanf
; sscanf(s, format, ...): reads the string s.
$sscanf:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        mov [__vkt_sptr], ax
        xor ax, ax
        jmp __vkt_scanfrom
%endif

%ifdef __vkt_want_fscanf
; fscanf(fp, format, ...): reads the stream fp.
$fscanf:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        jmp __vkt_scanfrom
%endif

; AX = the stream (0: the string __vkt_sptr), the frame made, the format
; at [BP+6] and the pointers after it.
__vkt_scanfrom:
        push bx
        push cx
        push dx
        push si
        push di
        mov [__vkt_ssrc], ax
        mov si, [bp+6]
        lea di, [bp+8]
        jmp __vkt_scanbody

%ifdef __vkt_want_scanf
; scanf(format, ...): reads standard input.
$scanf:
        __vkt_enter bx, cx, dx, si, di
        mov word [__vkt_ssrc], __vkt_stdin_rec
        mov si, [bp+4]
        lea di, [bp+6]
%endif

__vkt_scanbody:
        call __vkt_scan
        __vkt_leave bx, cx, dx, si, di

; -> AX = the next input character (0-255), or -1 at the end.  Keeps the
; other registers.
__vkt_sget:
        push bx
        mov bx, [__vkt_ssrc]
        test bx, bx
        jz .string
        call __vkt_sgetc
        jmp .got
.string:
        mov bx, [__vkt_sptr]
        mov al, [bx]
        xor ah, ah
        test al, al
        jz .end
        inc bx
        mov [__vkt_sptr], bx
        jmp .got
.end:
        mov ax, -1
.got:
        cmp ax, -1
        je .out
        inc word [__vkt_sread]
.out:
        pop bx
        ret

; AX = what __vkt_sget gave -> given back to the input (-1: nothing).
; Keeps all registers.
__vkt_sunget:
        cmp ax, -1
        je .out
        push bx
        dec word [__vkt_sread]
        mov bx, [__vkt_ssrc]
        test bx, bx
        jz .string
        push si
        mov si, [bx+F_BACKN]
        mov [bx+F_BACK+si], al
        inc si
        mov [bx+F_BACKN], si
        pop si
        jmp .done
.string:
        dec word [__vkt_sptr]
.done:
        pop bx
.out:
        ret

; AX = a character -> ZF set when it is a blank (blank, 9-13).
__vkt_sblank:
        cmp ax, ' '
        je .out
        cmp ax, 9
        jb .no
        cmp ax, 13
        ja .no
        cmp ax, ax                      ; ZF
        ret
.no:
        cmp ax, -2                      ; never equal: ZF clear
.out:
        ret

; Reads past blanks -> AX = the first other character (read), or -1.
__vkt_sskip:
        call __vkt_sget
        call __vkt_sblank
        je __vkt_sskip
        ret

; AX = a character -> CF clear and AH = its value when it is a digit of
; base __vkt_sbase (AL kept); CF set when not.
__vkt_sdigit:
        cmp ax, -1
        je .no
        mov ah, al
        sub ah, '0'
        cmp ah, 9
        jbe .base
        mov ah, al
        or ah, 20h                      ; lower case
        sub ah, 'a'
        cmp ah, 25
        ja .no
        add ah, 10
.base:
        cmp ah, [__vkt_sbase]
        jae .no
        clc
        ret
.no:
        stc
        ret

; AL = a character -> CF set when the set [__vkt_sset, __vkt_ssetend)
; holds it (or, after ^, does not).  Ranges a-b; a - first or last stands
; for itself.  Keeps all registers but the flags.
__vkt_sinset:
        push ax
        push bx
        push cx
        push si
        mov si, [__vkt_sset]
        mov bx, [__vkt_ssetend]
        xor cl, cl                      ; CL = 1 when a member matches
.next:
        cmp si, bx
        jae .answer
        mov ah, [si]
        inc si
        cmp byte [si], '-'
        jne .single
        push si
        inc si                          ; SI at the range's end
        cmp si, bx
        jae .last                       ; a - before ]: itself
        add sp, 2
        cmp al, ah
        jb .beyond
        cmp al, [si]
        ja .beyond
        mov cl, 1
.beyond:
        inc si
        jmp .next
.last:
        pop si
.single:
        cmp al, ah
        jne .next
        mov cl, 1
        jmp .next
.answer:
        xor cl, [__vkt_sneg]
        shr cl, 1                       ; CF = bit 0
        pop si
        pop cx
        pop bx
        pop ax
        ret

; The scanner: SI = format, DI = the first pointer argument -> AX = the
; count of stored conversions, or -1.  Changes BX, CX, DX, SI, DI.
__vkt_scan:
        xor ax, ax
        mov [__vkt_scnt], ax
        mov [__vkt_sread], ax
        mov [__vkt_sconv], al
.loop:
        lodsb
        test al, al
        jz .done
        cmp al, '%'
        je .conversion
        xor ah, ah
        call __vkt_sblank
        jne .literal
        call __vkt_sskip
        call __vkt_sunget
        jmp .loop
.literal:
        mov dl, al
        call __vkt_sget
        cmp ax, -1
        je .inputfail
        cmp al, dl
        je .loop
.mismatch:
        call __vkt_sunget
.done:
        mov ax, [__vkt_scnt]
        ret
.inputfail:                             ; the input ended
        cmp byte [__vkt_sconv], 0
        jne .done
        mov ax, -1
        ret

.conversion:
        mov byte [__vkt_ssupp], 0
        lodsb
        cmp al, '*'
        jne .width
        mov byte [__vkt_ssupp], 1
        lodsb
.width:
        xor cx, cx
.wdigit:
        cmp al, '0'
        jb .wend
        cmp al, '9'
        ja .wend
        sub al, '0'
        xor ah, ah
        mov bx, cx                      ; CX = CX * 10 + digit
        shl cx, 2
        add cx, bx
        shl cx, 1
        add cx, ax
        lodsb
        jmp .wdigit
.wend:
        test cx, cx
        jnz .wset
        dec cx
.wset:
        mov [__vkt_swidth], cx
        cmp al, 'l'
        je .size
        cmp al, 'h'
        jne .letter
.size:
        lodsb
.letter:
        mov word [__vkt_sbase], 10
        cmp al, 'd'
        je .number
        cmp al, 'u'
        je .number
        mov word [__vkt_sbase], 0
        cmp al, 'i'
        je .number
        mov word [__vkt_sbase], 16
        cmp al, 'x'
        je .number
        cmp al, 'X'
        je .number
        mov word [__vkt_sbase], 8
        cmp al, 'o'
        je .number
        cmp al, 'c'
        je .chars
        cmp al, 's'
        je .word
        cmp al, '['
        je .set
        cmp al, 'n'
        je .count
        cmp al, '%'
        je .percent
        test al, al                     ; not a conversion: the scan stops
        jnz .done
        dec si
        jmp .done

.converted:
        mov byte [__vkt_sconv], 1
        cmp byte [__vkt_ssupp], 0
        jne .loop
        inc word [__vkt_scnt]
        jmp .loop

; -> BX = where the conversion stores: its pointer argument, 0 after *.
.target:
        xor bx, bx
        cmp byte [__vkt_ssupp], 0
        jne .targetout
        mov bx, [di]
        add di, 2
.targetout:
        ret

.percent:
        call __vkt_sskip
        cmp ax, -1
        je .inputfail
        cmp al, '%'
        jne .mismatch
        jmp .loop

.count:
        call .target
        test bx, bx
        jz .loop
        mov ax, [__vkt_sread]
        mov [bx], ax
        jmp .loop

.chars:
        call .target
        mov cx, [__vkt_swidth]
        cmp cx, 0FFFFh
        jne .charnext
        mov cx, 1
.charnext:
        call __vkt_sget
        cmp ax, -1
        je .inputfail
        test bx, bx
        jz .charskip
        mov [bx], al
        inc bx
.charskip:
        loop .charnext
        jmp .converted

.word:
        call .target
        call __vkt_sskip
        cmp ax, -1
        je .inputfail
        mov cx, [__vkt_swidth]
.wordput:
        test bx, bx
        jz .wordnext
        mov [bx], al
        inc bx
.wordnext:
        dec cx
        jz .wordend
        call __vkt_sget
        cmp ax, -1
        je .wordend
        call __vkt_sblank
        jne .wordput
        call __vkt_sunget
.wordend:
        test bx, bx
        jz .converted
        mov byte [bx], 0
        jmp .converted

.set:
        mov byte [__vkt_sneg], 0
        lodsb
        cmp al, '^'
        jne .setfirst
        mov byte [__vkt_sneg], 1
        lodsb
.setfirst:
        lea dx, [si-1]
        mov [__vkt_sset], dx
        cmp al, ']'                     ; a ] first is a member
        jne .setend
        lodsb
.setend:
        test al, al
        jz .setbad
        cmp al, ']'
        je .setread
        lodsb
        jmp .setend
.setbad:                                ; no ]: the scan stops
        dec si
        jmp .done
.setread:
        lea dx, [si-1]
        mov [__vkt_ssetend], dx
        call .target
        mov cx, [__vkt_swidth]
        xor dx, dx                      ; characters taken
.setnext:
        call __vkt_sget
        cmp ax, -1
        je .settaken
        call __vkt_sinset
        jnc .setout
        test bx, bx
        jz .setskip
        mov [bx], al
        inc bx
.setskip:
        inc dx
        loop .setnext
        jmp .settaken
.setout:
        call __vkt_sunget
.settaken:
        test dx, dx
        jnz .setdone
        cmp ax, -1
        je .inputfail
        jmp .done
.setdone:
        test bx, bx
        jz .converted
        mov byte [bx], 0
        jmp .converted

.number:
        call .target
        push bx
        call __vkt_sskip
        cmp ax, -1
        je .numinput
        mov cx, [__vkt_swidth]
        xor bx, bx                      ; the value
        mov byte [__vkt_sneg], 0
        mov byte [__vkt_sdigits], 0
        cmp al, '+'
        je .sign
        cmp al, '-'
        jne .prefix
        mov byte [__vkt_sneg], 1
.sign:
        dec cx
        jz .numend
        call __vkt_sget
.prefix:                                ; AX = a character, CX = the width left
        cmp al, '0'
        jne .base10
        mov dx, [__vkt_sbase]
        test dx, 0FFEFh                 ; 0 or 16: 0x may come
        jnz .digits
        mov byte [__vkt_sdigits], 1
        dec cx
        jz .numend
        call __vkt_sget
        cmp ax, 'x'
        je .hex
        cmp ax, 'X'
        je .hex
        test dx, dx
        jnz .digits
        mov word [__vkt_sbase], 8       ; %i: 0 and octal digits
        jmp .digits
.hex:
        mov word [__vkt_sbase], 16
        dec cx
        jz .numend
        call __vkt_sget
        jmp .digits
.base10:
        cmp word [__vkt_sbase], 0
        jne .digits
        mov word [__vkt_sbase], 10
.digits:
        call __vkt_sdigit
        jc .nondigit
        mov dl, ah
        xor dh, dh
        mov ax, bx
        push dx
        mul word [__vkt_sbase]
        pop dx
        add ax, dx
        mov bx, ax
        mov byte [__vkt_sdigits], 1
        dec cx
        jz .numend
        call __vkt_sget
        jmp .digits
.nondigit:
        call __vkt_sunget
.numend:
        cmp byte [__vkt_sdigits], 0
        je .nodigits
        cmp byte [__vkt_sneg], 0
        je .positive
        neg bx
.positive:
        mov ax, bx
        pop bx
        test bx, bx
        jz .converted
        mov [bx], ax
        jmp .converted
.nodigits:                              ; no digit (a sign perhaps): a
        pop bx                          ; matching failure, even at the end
        jmp .done
.numinput:
        pop bx
        jmp .inputfail

%endif ; __vkt_with_scan
