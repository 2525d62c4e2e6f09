; The VKT run-time library: strings, memory and character classes.
; strlen strcpy strncpy strcat strcmp strncmp strchr strrchr strstr
; memset memcpy memmove memcmp toupper tolower isdigit isalpha isspace
; isupper islower isalnum isxdigit isprint ispunct iscntrl isgraph strncat
; memchr strdup strspn strcspn strpbrk strtok stricmp strnicmp strupr strlwr
; strrev strerror.
; Included after vktrt.asm; each function is assembled only when the
; program calls it (vktrt.asm says how), and the helpers with the
; functions that need them.  Counts (n) are unsigned, 0 to 65535;
; characters are compared as unsigned bytes.  ES = DS and the direction
; flag is clear on entry (as everywhere in a VKT program).

        section .text

; The end of a byte-wise comparison, AL and AH the bytes where it stopped:
; .equal gives AX = 0, .differ AX = AL - AH as unsigned bytes, both going
; on to .out.  The arguments name the scratch register that takes AH: its
; low byte, high byte and word (bl, bh, bx).
%macro __vkt_compare_tail 3
.equal:
        xor ax, ax
        jmp .out
.differ:
        mov %1, ah
        xor %2, %2
        xor ah, ah
        sub ax, %3
.out:
%endmacro

; __vkt_fold R: the letter A-Z in byte register R made a-z; BL is scratch.
%macro __vkt_fold 1
        mov bl, %1
        sub bl, 'A'
        cmp bl, 25
        ja %%done
        or %1, 20h
%%done:
%endmacro

%ifdef __vkt_want_strlen
; strlen(s): the number of bytes before the 0 that ends s.
$strlen:
        __vkt_enter cx, di
        mov di, [bp+4]
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        mov ax, 0FFFEh
        sub ax, cx
        __vkt_leave cx, di
%endif

%ifdef __vkt_want_strcpy
; strcpy(d, s): copies s with its 0 to d; returns d.
$strcpy:
        __vkt_enter si, di
        mov di, [bp+4]
        mov si, [bp+6]
.copy:
        lodsb
        stosb
        test al, al
        jnz .copy
        mov ax, [bp+4]
        __vkt_leave si, di
%endif

%ifdef __vkt_want_strncpy
; strncpy(d, s, n): copies at most n bytes of s to d and fills the rest of
; the n bytes with 0; d gets no 0 when s has n bytes or more.  Returns d.
$strncpy:
        __vkt_enter cx, si, di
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
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_strcat
; strcat(d, s): copies s with its 0 to the end of d; returns d.
$strcat:
        __vkt_enter cx, si, di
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
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_strcmp
; strcmp(a, b): 0 when equal, else the difference of the first bytes that
; differ (negative: a sorts first).
$strcmp:
        __vkt_enter cx, si, di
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
        __vkt_compare_tail cl, ch, cx
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_strncmp
; strncmp(a, b, n): as strcmp over at most n bytes.
$strncmp:
        __vkt_enter bx, cx, si, di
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
        __vkt_compare_tail bl, bh, bx
        __vkt_leave bx, cx, si, di
%endif

%ifdef __vkt_want_strchr
; strchr(s, c): the first byte c (its low byte) in s, or 0; c = 0 finds the
; 0 that ends s.
$strchr:
        __vkt_enter si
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
        __vkt_leave si
%endif

%ifdef __vkt_want_strrchr
; strrchr(s, c): the last byte c in s, or 0; c = 0 finds the ending 0.
$strrchr:
        __vkt_enter bx, si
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
        __vkt_leave bx, si
%endif

%ifdef __vkt_want_strstr
; strstr(s, t): the first place where t stands in s, or 0; an empty t is
; found at s.
$strstr:
        __vkt_enter bx, si, di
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
        __vkt_leave bx, si, di
%endif

%ifdef __vkt_want_memset
; memset(p, c, n): n bytes at p set to c (its low byte); returns p.
$memset:
        __vkt_enter cx, di
        mov di, [bp+4]
        mov al, [bp+6]
        mov cx, [bp+8]
        rep stosb
        mov ax, [bp+4]
        __vkt_leave cx, di
%endif

%ifdef __vkt_want_memcpy
; memcpy(d, s, n): copies n bytes from s to d, first to last (use memmove
; when they overlap); returns d.
$memcpy:
        __vkt_enter cx, si, di
        mov di, [bp+4]
        mov si, [bp+6]
        mov cx, [bp+8]
        rep movsb
        mov ax, [bp+4]
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_memmove
; memmove(d, s, n): copies n bytes from s to d as if through a buffer, so
; that overlapping blocks come out right; returns d.
$memmove:
        __vkt_enter cx, si, di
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
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_memcmp
; memcmp(a, b, n): 0 when the n bytes are equal, else the difference of the
; first bytes that differ.
$memcmp:
        __vkt_enter cx, si, di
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
        __vkt_leave cx, si, di
%endif

; The character classes take an int and look at the ASCII letters, digits
; and blanks only; any other value (-1, a byte above 127, a value above
; 255) is in no class and is not changed.

; __vkt_change_case FIRST, OP: toupper's or tolower's body: c at [BP+4]
; with OP (add or sub) 32 applied when c is one of the 26 letters from FIRST.
%macro __vkt_change_case 2
        push bp
        mov bp, sp
        mov ax, [bp+4]
        sub ax, %1
        cmp ax, 25
        mov ax, [bp+4]
        ja .out
        %2 ax, 32
.out:
        pop bp
        ret
%endmacro

%ifdef __vkt_want_toupper
; toupper(c): c with a-z made A-Z.
$toupper:
        __vkt_change_case 'a', sub
%endif

%ifdef __vkt_want_tolower
; tolower(c): c with A-Z made a-z.
$tolower:
        __vkt_change_case 'A', add
%endif


; The classes of the 128 ASCII codes, one byte each: a bit per class, so
; that the classes are one table rather than a routine each.
CT_UPPER        equ 1                   ; A-Z
CT_LOWER        equ 2                   ; a-z
CT_DIGIT        equ 4                   ; 0-9
CT_SPACE        equ 8                   ; blank, tab, LF, VT, FF, CR
CT_PUNCT        equ 16                  ; the printing characters that are no letter, digit or blank
CT_CNTRL        equ 32                  ; 0-31 and 127
CT_XDIGIT       equ 64                  ; 0-9, A-F, a-f
CT_BLANK        equ 128                 ; the blank alone

%if %isdef(__vkt_want_isdigit) || %isdef(__vkt_want_isalpha) || \
    %isdef(__vkt_want_isspace) || %isdef(__vkt_want_isupper) || \
    %isdef(__vkt_want_islower) || %isdef(__vkt_want_isalnum) || \
    %isdef(__vkt_want_isxdigit) || %isdef(__vkt_want_isprint) || \
    %isdef(__vkt_want_ispunct) || %isdef(__vkt_want_iscntrl) || \
    %isdef(__vkt_want_isgraph)
%define __vkt_need_class
%endif

%ifdef __vkt_need_class
        section .data
__vkt_ctype:
%assign c 0
%rep 128
%assign bits 0
%if c >= 'A' && c <= 'Z'
%assign bits bits | CT_UPPER
%endif
%if c >= 'a' && c <= 'z'
%assign bits bits | CT_LOWER
%endif
%if c >= '0' && c <= '9'
%assign bits bits | CT_DIGIT | CT_XDIGIT
%endif
%if (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')
%assign bits bits | CT_XDIGIT
%endif
%if c == ' ' || (c >= 9 && c <= 13)
%assign bits bits | CT_SPACE
%endif
%if c < 32 || c == 127
%assign bits bits | CT_CNTRL
%endif
%if c == ' '
%assign bits bits | CT_BLANK
%endif
%if c > ' ' && c < 127 && (bits & (CT_UPPER | CT_LOWER | CT_DIGIT)) == 0
%assign bits bits | CT_PUNCT
%endif
        db bits
%assign c c + 1
%endrep
        section .text
%endif

; Each class function is its mask and a jump to the common test.  (The
; labels stand written out: vktrun reads the library's names from them.)
%ifdef __vkt_want_isdigit
$isdigit:
        mov al, CT_DIGIT
        jmp __vkt_class
%endif
%ifdef __vkt_want_isalpha
$isalpha:
        mov al, CT_UPPER | CT_LOWER
        jmp __vkt_class
%endif
%ifdef __vkt_want_isspace
$isspace:
        mov al, CT_SPACE
        jmp __vkt_class
%endif
%ifdef __vkt_want_isupper
$isupper:
        mov al, CT_UPPER
        jmp __vkt_class
%endif
%ifdef __vkt_want_islower
$islower:
        mov al, CT_LOWER
        jmp __vkt_class
%endif
%ifdef __vkt_want_isalnum
$isalnum:
        mov al, CT_UPPER | CT_LOWER | CT_DIGIT
        jmp __vkt_class
%endif
%ifdef __vkt_want_isxdigit
$isxdigit:
        mov al, CT_XDIGIT
        jmp __vkt_class
%endif
%ifdef __vkt_want_isprint
$isprint:
        mov al, CT_UPPER | CT_LOWER | CT_DIGIT | CT_PUNCT | CT_BLANK
        jmp __vkt_class
%endif
%ifdef __vkt_want_ispunct
$ispunct:
        mov al, CT_PUNCT
        jmp __vkt_class
%endif
%ifdef __vkt_want_iscntrl
$iscntrl:
        mov al, CT_CNTRL
        jmp __vkt_class
%endif
%ifdef __vkt_want_isgraph
$isgraph:
        mov al, CT_UPPER | CT_LOWER | CT_DIGIT | CT_PUNCT
        jmp __vkt_class
%endif

; The common test: AL the mask, the argument c at [SP+2] -> AX = 1 or 0.
; Values outside 0-127 (-1, bytes above 127, above 255) are in no class.
%ifdef __vkt_need_class
__vkt_class:
        __vkt_enter bx
        mov bx, [bp+4]
        cmp bx, 127
        ja .no
        and al, [__vkt_ctype + bx]
        jz .no
        mov ax, 1
        jmp .out
.no:
        xor ax, ax
.out:
        __vkt_leave bx
%endif

%ifdef __vkt_want_strncat
; strncat(d, s, n): copies at most n bytes of s to the end of d and a 0
; after them; returns d.
$strncat:
        __vkt_enter cx, si, di
        mov di, [bp+4]
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        dec di
        mov si, [bp+6]
        mov cx, [bp+8]
        jcxz .end
.copy:
        lodsb
        test al, al
        jz .end
        stosb
        loop .copy
.end:
        mov byte [di], 0
        mov ax, [bp+4]
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_memchr
; memchr(p, c, n): the first byte c (its low byte) of the n bytes at p, or 0.
$memchr:
        __vkt_enter cx, di
        mov di, [bp+4]
        mov al, [bp+6]
        mov cx, [bp+8]
        jcxz .none
        repne scasb
        jne .none
        lea ax, [di-1]
        jmp .out
.none:
        xor ax, ax
.out:
        __vkt_leave cx, di
%endif

%ifdef __vkt_want_strdup
; strdup(s): a copy of s in a new block (give it back with delete), or 0
; when the heap has no room.
$strdup:
        __vkt_enter cx, si, di
        mov di, [bp+4]
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        not cx                          ; the length with the 0
        mov ax, cx
        call __vkt_alloc
        test ax, ax
        jz .out
        mov di, ax
        mov si, [bp+4]
        rep movsb
.out:
        __vkt_leave cx, si, di
%endif

%if %isdef(__vkt_want_strspn) || %isdef(__vkt_want_strcspn) || \
    %isdef(__vkt_want_strpbrk) || %isdef(__vkt_want_strtok)
; AL = a byte, SI = a set (a string) -> carry set when AL is a byte of the
; set; the set's 0 is not one of them.
__vkt_inset:
        push si
        push bx
        mov bl, al
.next:
        lodsb
        test al, al
        jz .no
        cmp al, bl
        jne .next
        stc
        jmp .out
.no:
        clc
.out:
        mov al, bl
        pop bx
        pop si
        ret

; DI = a string, SI = a set, AH = 1 to stop at the first byte of the set,
; 0 at the first byte that is not one -> DI at that byte (or the ending 0).
; Keeps AH.
__vkt_span:
.next:
        mov al, [di]
        test al, al
        jz .out
        call __vkt_inset
        sbb al, al                      ; 1: in the set
        and al, 1
        cmp al, ah
        je .out
        inc di
        jmp .next
.out:
        ret
%endif

%ifdef __vkt_want_strspn
; strspn(s, set): the length of the start of s made of bytes of set.
$strspn:
        mov ah, 0
        jmp __vkt_spancount
%endif

%ifdef __vkt_want_strcspn
; strcspn(s, set): the length of the start of s made of bytes not in set.
$strcspn:
        mov ah, 1
        jmp __vkt_spancount
%endif

%if %isdef(__vkt_want_strspn) || %isdef(__vkt_want_strcspn)
; strspn and strcspn after AH is set: the count of the bytes passed.
__vkt_spancount:
        __vkt_enter si, di
        mov di, [bp+4]
        mov si, [bp+6]
        call __vkt_span
        mov ax, di
        sub ax, [bp+4]
        __vkt_leave si, di
%endif

%ifdef __vkt_want_strpbrk
; strpbrk(s, set): the first byte of s that is in set, or 0.
$strpbrk:
        __vkt_enter si, di
        mov di, [bp+4]
        mov si, [bp+6]
        mov ah, 1
        call __vkt_span
        xor ax, ax
        cmp [di], al
        je .out
        mov ax, di
.out:
        __vkt_leave si, di
%endif

%ifdef __vkt_want_strtok
        section .bss
; Where the next strtok(0, ...) goes on: 0 when the string is used up.
__vkt_tokpos:   resw 1
        section .text
; strtok(s, set): the next token of s, a row of bytes not in set: s not 0
; starts with s, s 0 goes on after the last token.  The byte of set that
; ends a token is overwritten with 0.  Returns the token, or 0 when only
; bytes of set are left.
$strtok:
        __vkt_enter si, di
        mov di, [bp+4]
        test di, di
        jnz .start
        mov di, [__vkt_tokpos]
        test di, di
        jz .none
.start:
        mov si, [bp+6]
        mov ah, 0                       ; skip the bytes of set
        call __vkt_span
        cmp byte [di], 0
        je .end
        push di                         ; the token
        mov ah, 1
        call __vkt_span
        pop ax
        cmp byte [di], 0
        je .last
        mov byte [di], 0
        inc di
        mov [__vkt_tokpos], di
        jmp .out
.last:
        mov word [__vkt_tokpos], 0
        jmp .out
.end:
        mov word [__vkt_tokpos], 0
.none:
        xor ax, ax
.out:
        __vkt_leave si, di
%endif

%if %isdef(__vkt_want_stricmp) || %isdef(__vkt_want_strnicmp)
; SI, DI = two strings, CX = at most so many bytes -> AX = 0 when equal
; with the letters' case ignored, else the difference of the first bytes
; that differ, both A-Z taken as a-z.
__vkt_icmp:
        push bx
        xor ax, ax
        jcxz .out
.compare:
        lodsb
        mov ah, [di]
        inc di
        __vkt_fold al
        __vkt_fold ah
        cmp al, ah
        jne .differ
        test al, al
        jz .equal
        loop .compare
        __vkt_compare_tail bl, bh, bx
        pop bx
        ret
%endif

%ifdef __vkt_want_stricmp
; stricmp(a, b): strcmp with the case of the letters A-Z ignored; the
; difference is that of the bytes made lower case.
$stricmp:
        __vkt_enter cx, si, di
        mov si, [bp+4]
        mov di, [bp+6]
        mov cx, 0FFFFh
        call __vkt_icmp
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_strnicmp
; strnicmp(a, b, n): stricmp over at most n bytes (0 when n = 0).
$strnicmp:
        __vkt_enter cx, si, di
        mov si, [bp+4]
        mov di, [bp+6]
        mov cx, [bp+8]
        call __vkt_icmp
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_strupr
; strupr(s): a-z in s made A-Z in place; returns s.
$strupr:
        mov ah, 'a'
        jmp __vkt_recase
%endif

%ifdef __vkt_want_strlwr
; strlwr(s): A-Z in s made a-z in place; returns s.
$strlwr:
        mov ah, 'A'
        jmp __vkt_recase
%endif

%if %isdef(__vkt_want_strupr) || %isdef(__vkt_want_strlwr)
; strupr and strlwr after AH is the first letter of the range whose case
; changes (bit 5 tells the two cases of an ASCII letter apart).
__vkt_recase:
        __vkt_enter bx
        mov bx, [bp+4]
.next:
        mov al, [bx]
        test al, al
        jz .out
        sub al, ah
        cmp al, 25
        ja .keep
        xor byte [bx], 20h
.keep:
        inc bx
        jmp .next
.out:
        mov ax, [bp+4]
        __vkt_leave bx
%endif

%ifdef __vkt_want_strrev
; strrev(s): the bytes of s in the opposite order, in place; returns s.
$strrev:
        __vkt_enter cx, si, di
        mov di, [bp+4]
        mov si, di
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        sub di, 2                       ; the last byte before the 0
.swap:
        cmp si, di
        jae .out
        mov al, [si]
        xchg al, [di]
        mov [si], al
        inc si
        dec di
        jmp .swap
.out:
        mov ax, [bp+4]
        __vkt_leave cx, si, di
%endif

%ifdef __vkt_want_strerror
        section .data
; The texts of the error codes: a code byte and its text, ended by 0FFh
; and the text of any code that is not in the list.
__vkt_errtexts:
        db 0, 'No error', 0
        db 1, 'Invalid function number', 0
        db 2, 'File not found', 0
        db 3, 'Path not found', 0
        db 4, 'Too many open files', 0
        db 5, 'Access denied', 0
        db 6, 'Invalid handle', 0
        db 7, 'Memory control blocks destroyed', 0
        db 8, 'Not enough memory', 0
        db 9, 'Invalid memory block address', 0
        db 10, 'Invalid environment', 0
        db 11, 'Invalid format', 0
        db 12, 'Invalid access code', 0
        db 13, 'Invalid data', 0
        db 15, 'Invalid drive', 0
        db 16, 'Attempt to remove the current directory', 0
        db 17, 'Not the same device', 0
        db 18, 'No more files', 0
        db 19, 'Disk write-protected', 0
        db 21, 'Drive not ready', 0
        db 29, 'Write fault', 0
        db 30, 'Read fault', 0
        db 32, 'Sharing violation', 0
        db 33, 'Lock violation', 0
        db 34, 'Result out of range', 0
        db 80, 'File exists', 0
        db 0FFh, 'Unknown error', 0
        section .text
; strerror(n): the text of error code n (errno's codes), for example
; "File not found" for 2; a code without a text of its own gives
; "Unknown error".  The text is the library's: do not change it.
$strerror:
        __vkt_enter bx, si
        mov si, __vkt_errtexts
        mov bx, [bp+4]
        cmp bx, 0FFh
        jb .find
        mov bx, 0FFh
.find:
        lodsb
        cmp al, bl
        je .found
        cmp al, 0FFh
        je .found
.skip:
        lodsb
        test al, al
        jnz .skip
        jmp .find
.found:
        mov ax, si
        __vkt_leave bx, si
%endif
