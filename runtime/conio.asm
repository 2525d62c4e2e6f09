; The VKT run-time library: the console as DOS programs drive it, keys
; one at a time and text placed on the screen in colour.  getch getche
; kbhit cputs cprintf gotoxy wherex wherey clrscr textattr textcolor
; textbackground.  Included after dir.asm; each function is assembled only
; when the program calls it (vktrt.asm says how).
;
; The keys come through DOS (int 21h 07h, 01h, 0Bh), so that they come from
; the keyboard, from the keys given beforehand, or from redirected input
; alike; an extended key (an arrow, F1) reads as 0 and then its scan code.
; The screen is written through the BIOS (int 10h) on the page shown, in
; the attribute textattr sets (light grey on black, 07h, at the start);
; coordinates count from 1, the top left corner is (1, 1).

        section .data
__vkt_attr:     db 07h                  ; the attribute cputs writes in

        section .text

%ifdef __vkt_want_getch
; getch(): the next key, without echo, waiting for it (0-255; an extended
; key gives 0, then its scan code at the next call).  At the end of
; redirected input: 26 (Ctrl-Z), as DOS reads it.
$getch:
        mov ah, 07h
        int 21h
        xor ah, ah
        ret
%endif

%ifdef __vkt_want_getche
; getche(): getch with the key echoed by DOS.
$getche:
        mov ah, 01h
        int 21h
        xor ah, ah
        ret
%endif

%ifdef __vkt_want_kbhit
; kbhit(): 1 when a key waits to be read, else 0; never waits.
$kbhit:
        mov ah, 0Bh
        int 21h
        cbw
        neg ax
        ret
%endif

; BH = the page shown, DX = its cursor (DH row, DL column, from 0); keeps
; the other registers.
__vkt_cursor:
        push ax
        push cx
        mov ah, 0Fh
        int 10h
        mov ah, 03h
        int 10h
        pop cx
        pop ax
        ret

; AX = the rows and columns of the screen, from the BIOS data area (AH the
; last row, AL the columns), as int 10h keeps them.
__vkt_screen_size:
        push ds
        push bx
        xor ax, ax
        mov ds, ax
        mov al, [44Ah]
        mov ah, [484h]
        test ah, ah
        jnz .rows
        mov ah, 24
.rows:
        pop bx
        pop ds
        ret

__vkt_wanted cputs, cprintf
%if __vkt_any
; cputs(s): writes s on the screen at the cursor in the current attribute:
; CR goes to the start of the line, LF down a line (the screen scrolls up
; at its last line, the new line blank in the attribute), BS back one
; column (not past the start of the line), BEL rings; a line that reaches
; the right edge goes on on the next.  Returns the last character written
; (0 for an empty string).
%ifdef __vkt_want_cputs
$cputs:
%endif
__vkt_cputs:
        __vkt_enter bx, cx, dx, si
        mov si, [bp+4]
        xor ax, ax
        push ax                         ; [bp-10]: the last character
.next:
        lodsb
        test al, al
        jz .done
        mov [bp-10], al
        call __vkt_cursor
        cmp al, 13
        je .cr
        cmp al, 10
        je .lf
        cmp al, 8
        je .bs
        cmp al, 7
        je .bel
        mov ah, 09h
        mov bl, [__vkt_attr]
        mov cx, 1
        int 10h
        inc dl
        push ax
        call __vkt_screen_size
        cmp dl, al
        pop ax
        jb .place
        xor dl, dl
        jmp .down
.cr:
        xor dl, dl
        jmp .place
.bs:
        test dl, dl
        jz .next
        dec dl
        jmp .place
.bel:
        mov ax, 0E07h
        int 10h
        jmp .next
.lf:
.down:
        call __vkt_screen_size
        cmp dh, ah
        jae .scroll
        inc dh
        jmp .place
.scroll:
        push dx
        push bx
        mov dh, ah
        mov dl, al
        dec dl
        mov bh, [__vkt_attr]
        xor cx, cx
        mov ax, 0601h
        int 10h
        pop bx
        pop dx
.place:
        mov ah, 02h
        int 10h
        jmp .next
.done:
        pop ax                          ; the last character
        __vkt_leave bx, cx, dx, si
%endif

%ifdef __vkt_want_cprintf
; cprintf(format, ...): formats as printf does and writes the text as
; cputs does (at the cursor, in the current attribute); at most
; CPRINTF_MAX characters a call, the rest is dropped.  Returns the number
; of characters written.
CPRINTF_MAX     equ 255

        section .bss
__vkt_ctext:    resb CPRINTF_MAX + 1

        section .text
$cprintf:
        __vkt_enter bx, cx, dx, si, di
        mov word [__vkt_outp], __vkt_ctext
        mov word [__vkt_outlim], CPRINTF_MAX + 1
        mov word [__vkt_outf], 0
        mov si, [bp+4]
        lea di, [bp+6]
        call __vkt_format
        mov bx, [__vkt_outp]
        mov byte [bx], 0
        mov ax, __vkt_ctext
        push ax
        call __vkt_cputs
        pop ax
        mov ax, [__vkt_outp]
        sub ax, __vkt_ctext
        __vkt_leave bx, cx, dx, si, di
%endif

%ifdef __vkt_want_gotoxy
; gotoxy(x, y): puts the cursor at column x, row y (from 1); a place off
; the screen is ignored.
$gotoxy:
        __vkt_enter bx, dx
        call __vkt_screen_size
        mov dx, [bp+4]
        dec dx
        cmp dx, 0FFh
        ja .off
        cmp dl, al
        jae .off
        mov bx, [bp+6]
        dec bx
        cmp bx, 0FFh
        ja .off
        cmp bl, ah
        ja .off
        mov dh, bl
        push dx
        call __vkt_cursor
        pop dx
        mov ah, 02h
        int 10h
.off:
        __vkt_leave bx, dx
%endif

%ifdef __vkt_want_wherex
; wherex(): the cursor's column, from 1.
$wherex:
        call __vkt_where
        xor ah, ah
        ret
%endif

%ifdef __vkt_want_wherey
; wherey(): the cursor's row, from 1.
$wherey:
        call __vkt_where
        mov al, ah
        xor ah, ah
        ret
%endif

; AX = the cursor's row (AH) and column (AL), each from 1.
__vkt_where:
        push bx
        push dx
        call __vkt_cursor
        mov ax, dx
        add ax, 0101h
        pop dx
        pop bx
        ret

%ifdef __vkt_want_clrscr
; clrscr(): blanks the screen in the current attribute and puts the cursor
; at (1, 1).
$clrscr:
        push bx
        push cx
        push dx
        call __vkt_screen_size
        mov dh, ah
        mov dl, al
        dec dl
        mov bh, [__vkt_attr]
        xor cx, cx
        mov ax, 0600h
        int 10h
        call __vkt_cursor
        xor dx, dx
        mov ah, 02h
        int 10h
        pop dx
        pop cx
        pop bx
        ret
%endif

%ifdef __vkt_want_textattr
; textattr(a): the attribute that cputs and clrscr write in: the low four
; bits the character's colour, the next three the background's, the top
; bit blinking (or a bright background).  Returns the one before.
$textattr:
        push bp
        mov bp, sp
        mov al, [__vkt_attr]
        xor ah, ah
        push ax
        mov al, [bp+4]
        mov [__vkt_attr], al
        pop ax
        pop bp
        ret
%endif

%ifdef __vkt_want_textcolor
; textcolor(c): the character's colour (0-15, with 128 added: blinking)
; in the attribute; the background stays.
$textcolor:
        push bp
        mov bp, sp
        mov al, [bp+4]
        and al, 8Fh
        and byte [__vkt_attr], 70h
        or [__vkt_attr], al
        xor ax, ax
        pop bp
        ret
%endif

%ifdef __vkt_want_textbackground
; textbackground(c): the background's colour (0-7) in the attribute; the
; character's colour and blinking stay.
$textbackground:
        push bp
        mov bp, sp
        mov al, [bp+4]
        and al, 7
        shl al, 4
        and byte [__vkt_attr], 8Fh
        or [__vkt_attr], al
        xor ax, ax
        pop bp
        ret
%endif
