; The VKT run-time library: strings, memory and character classes.
; strlen strcpy strncpy strcat strcmp strncmp strchr strrchr strstr
; memset memcpy memmove memcmp toupper tolower isdigit isalpha isspace.
; Included after vktrt.asm; each public function is left out when the
; program defines its name itself.  Counts (n) are unsigned, 0 to 65535;
; characters are compared as unsigned bytes.  ES = DS and the direction
; flag is clear on entry (as everywhere in a VKT program).

        section .text

%ifndef __vkt_own_strlen
; strlen(s): the number of bytes before the 0 that ends s.
$strlen:
        push bp
        mov bp, sp
        push cx
        push di
        mov di, [bp+4]
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        mov ax, 0FFFEh
        sub ax, cx
        pop di
        pop cx
        pop bp
        ret
%endif

%ifndef __vkt_own_strcpy
; strcpy(d, s): copies s with its 0 to d; returns d.
$strcpy:
        push bp
        mov bp, sp
        push si
        push di
        mov di, [bp+4]
        mov si, [bp+6]
.copy:
        lodsb
        stosb
        test al, al
        jnz .copy
        mov ax, [bp+4]
        pop di
        pop si
        pop bp
        ret
%endif

%ifndef __vkt_own_strncpy
; strncpy(d, s, n): copies at most n bytes of s to d and fills the rest of
; the n bytes with 0; d gets no 0 when s has n bytes or more.  Returns d.
$strncpy:
        push bp
        mov bp, sp
        push cx
        push si
        push di
        mov di, [bp+4]
        mov si, [bp+6]
        mov cx, [bp+8]
        jcxz .done
.copy:
        lodsb
        stosb
        test al, al
        jz .fill
        loop .copy
        jmp .done
.fill:
        dec cx
        rep stosb
.done:
        mov ax, [bp+4]
        pop di
        pop si
        pop cx
        pop bp
        ret
%endif

%ifndef __vkt_own_strcat
; strcat(d, s): copies s with its 0 to the end of d; returns d.
$strcat:
        push bp
        mov bp, sp
        push cx
        push si
        push di
        mov di, [bp+4]
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        dec di
        mov si, [bp+6]
.copy:
        lodsb
        stosb
        test al, al
        jnz .copy
        mov ax, [bp+4]
        pop di
        pop si
        pop cx
        pop bp
        ret
%endif

%ifndef __vkt_own_strcmp
; strcmp(a, b): 0 when equal, else the difference of the first bytes that
; differ (negative: a sorts first).
$strcmp:
        push bp
        mov bp, sp
        push cx
        push si
        push di
        mov si, [bp+4]
        mov di, [bp+6]
.compare:
        lodsb
        mov ah, [di]
        inc di
        cmp al, ah
        jne .differ
        test al, al
        jnz .compare
        xor ax, ax
        jmp .out
.differ:
        mov cl, ah
        xor ch, ch
        xor ah, ah
        sub ax, cx
.out:
        pop di
        pop si
        pop cx
        pop bp
        ret
%endif

%ifndef __vkt_own_strncmp
; strncmp(a, b, n): as strcmp over at most n bytes.
$strncmp:
        push bp
        mov bp, sp
        push bx
        push cx
        push si
        push di
        mov si, [bp+4]
        mov di, [bp+6]
        mov cx, [bp+8]
        jcxz .equal
.compare:
        lodsb
        mov ah, [di]
        inc di
        cmp al, ah
        jne .differ
        test al, al
        jz .equal
        loop .compare
.equal:
        xor ax, ax
        jmp .out
.differ:
        mov bl, ah
        xor bh, bh
        xor ah, ah
        sub ax, bx
.out:
        pop di
        pop si
        pop cx
        pop bx
        pop bp
        ret
%endif

%ifndef __vkt_own_strchr
; strchr(s, c): the first byte c (its low byte) in s, or 0; c = 0 finds the
; 0 that ends s.
$strchr:
        push bp
        mov bp, sp
        push si
        mov si, [bp+4]
        mov ah, [bp+6]
.scan:
        lodsb
        cmp al, ah
        je .found
        test al, al
        jnz .scan
        xor ax, ax
        jmp .out
.found:
        lea ax, [si-1]
.out:
        pop si
        pop bp
        ret
%endif

%ifndef __vkt_own_strrchr
; strrchr(s, c): the last byte c in s, or 0; c = 0 finds the ending 0.
$strrchr:
        push bp
        mov bp, sp
        push bx
        push si
        mov si, [bp+4]
        mov ah, [bp+6]
        xor bx, bx
.scan:
        lodsb
        cmp al, ah
        jne .next
        lea bx, [si-1]
.next:
        test al, al
        jnz .scan
        mov ax, bx
        pop si
        pop bx
        pop bp
        ret
%endif

%ifndef __vkt_own_strstr
; strstr(s, t): the first place where t stands in s, or 0; an empty t is
; found at s.
$strstr:
        push bp
        mov bp, sp
        push bx
        push si
        push di
        mov bx, [bp+4]
.try:
        mov si, bx
        mov di, [bp+6]
.compare:
        mov al, [di]
        test al, al
        jz .found
        cmp al, [si]
        jne .next
        inc si
        inc di
        jmp .compare
.next:
        cmp byte [bx], 0
        je .none
        inc bx
        jmp .try
.found:
        mov ax, bx
        jmp .out
.none:
        xor ax, ax
.out:
        pop di
        pop si
        pop bx
        pop bp
        ret
%endif

%ifndef __vkt_own_memset
; memset(p, c, n): n bytes at p set to c (its low byte); returns p.
$memset:
        push bp
        mov bp, sp
        push cx
        push di
        mov di, [bp+4]
        mov al, [bp+6]
        mov cx, [bp+8]
        rep stosb
        mov ax, [bp+4]
        pop di
        pop cx
        pop bp
        ret
%endif

%ifndef __vkt_own_memcpy
; memcpy(d, s, n): copies n bytes from s to d, first to last (use memmove
; when they overlap); returns d.
$memcpy:
        push bp
        mov bp, sp
        push cx
        push si
        push di
        mov di, [bp+4]
        mov si, [bp+6]
        mov cx, [bp+8]
        rep movsb
        mov ax, [bp+4]
        pop di
        pop si
        pop cx
        pop bp
        ret
%endif

%ifndef __vkt_own_memmove
; memmove(d, s, n): copies n bytes from s to d as if through a buffer, so
; that overlapping blocks come out right; returns d.
$memmove:
        push bp
        mov bp, sp
        push cx
        push si
        push di
        mov di, [bp+4]
        mov si, [bp+6]
        mov cx, [bp+8]
        cmp di, si
        jbe .forward
        mov ax, si
        add ax, cx
        cmp di, ax
        jae .forward
        add si, cx                      ; d inside the source: last to first
        dec si
        add di, cx
        dec di
        std
        rep movsb
        cld
        jmp .done
.forward:
        rep movsb
.done:
        mov ax, [bp+4]
        pop di
        pop si
        pop cx
        pop bp
        ret
%endif

%ifndef __vkt_own_memcmp
; memcmp(a, b, n): 0 when the n bytes are equal, else the difference of the
; first bytes that differ.
$memcmp:
        push bp
        mov bp, sp
        push cx
        push si
        push di
        mov si, [bp+4]
        mov di, [bp+6]
        mov cx, [bp+8]
        xor ax, ax
        jcxz .out
        repe cmpsb
        je .out
        mov al, [si-1]
        mov cl, [di-1]
        xor ch, ch
        sub ax, cx
.out:
        pop di
        pop si
        pop cx
        pop bp
        ret
%endif

; The character classes take an int and look at the ASCII letters, digits
; and blanks only; any other value (-1, a byte above 127, a value above
; 255) is in no class and is not changed.

%ifndef __vkt_own_toupper
; toupper(c): c with a-z made A-Z.
$toupper:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        sub ax, 'a'
        cmp ax, 25
        mov ax, [bp+4]
        ja .out
        sub ax, 32
.out:
        pop bp
        ret
%endif

%ifndef __vkt_own_tolower
; tolower(c): c with A-Z made a-z.
$tolower:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        sub ax, 'A'
        cmp ax, 25
        mov ax, [bp+4]
        ja .out
        add ax, 32
.out:
        pop bp
        ret
%endif

%ifndef __vkt_own_isdigit
; isdigit(c): 1 for 0-9, else 0.
$isdigit:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        sub ax, '0'
        cmp ax, 9
        jmp __vkt_class
%endif

%ifndef __vkt_own_isalpha
; isalpha(c): 1 for A-Z and a-z, else 0.
$isalpha:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        cmp ax, 255
        ja __vkt_class                  ; (AX > 25 after the test below)
        or ax, 20h
        sub ax, 'a'
        cmp ax, 25
        jmp __vkt_class
%endif

%ifndef __vkt_own_isspace
; isspace(c): 1 for blank, tab, line feed, vertical tab, form feed and
; carriage return, else 0.
$isspace:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        cmp ax, ' '
        je .yes
        sub ax, 9
        cmp ax, 4
        jmp __vkt_class
.yes:
        xor ax, ax
        jmp __vkt_class
%endif

; The end of a class test: flags of an unsigned comparison, "below or
; equal" meaning yes -> AX = 1 or 0; leaves the frame.
__vkt_class:
        mov ax, 0
        ja .no
        inc ax
.no:
        pop bp
        ret
