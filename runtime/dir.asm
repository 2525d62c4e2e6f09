; The VKT run-time library: directories, what a file's entry tells, and the
; date and time.  findfirst findnext mkdir rmdir chdir getcwd rename
; filesize filetime time getdate gettime gettm.  Included after file.asm,
; whose errno and result helpers these share; each function is assembled
; only when the program calls it (vktrt.asm says how).
;
; VKT has no structures and no long, so what Turbo C hands over in a struct
; comes here in a char block laid out as DOS lays it (findfirst's block is
; the disk transfer area itself) or in an array of ints, and a 32-bit
; number as two ints, the low word first.
;
; Failures return -1 (getcwd 0) and leave DOS's code in errno, as the file
; functions do: 2 file not found, 3 path not found, 5 access denied,
; 16 the current directory (rmdir), 18 no more files (findfirst, findnext),
; 8 not enough memory and 34 a buffer too small (getcwd; Turbo C's ENOMEM
; and ERANGE).

        section .bss
; The DTA that filesize and filetime find a name into, so that the
; program's own DTA (and a search it holds) stays as it was.
__vkt_infodta:  resb 44
; getcwd's "C:\" and the directory DOS gives: 3 + 64 bytes and a spare.
__vkt_cwd:      resb 68

        section .data
; Days in the year before each month, in a year that is not a leap year.
__vkt_monthdays: dw 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334

        section .text

; ES:BX -> the DTA (int 21h 1Ah wants DS:DX).  Keeps every register and
; the flags, so that it can run between a service and its result.
__vkt_setdta_esbx:
        pushf
        push ax
        push dx
        push ds
        mov dx, bx
        push es
        pop ds
        mov ah, 1Ah
        int 21h
        pop ds
        pop dx
        pop ax
        popf
        ret

; Find first (4Eh) or next (4Fh, in AH) with the DTA at DX for this one
; call; CX the attributes, [BP+4] the name (4Eh).  The program's DTA is
; put back afterwards.  Returns with DOS's carry and AX.
__vkt_find_in:
        push bx
        push es
        push ax
        mov ah, 2Fh
        int 21h                         ; ES:BX = the program's DTA
        mov ah, 1Ah
        int 21h                         ; the DTA at DS:DX
        pop ax
        mov dx, [bp+4]
        int 21h
        call __vkt_setdta_esbx
        pop es
        pop bx
        ret

%ifdef __vkt_want_findfirst
; findfirst(path, ffblk, attrib): the first entry that matches path (its
; last component may hold * and ?) and attrib, into the 43 bytes at ffblk
; as DOS fills its DTA; 0, or -1.
$findfirst:
        __vkt_enter cx, dx
        mov dx, [bp+6]
        mov cx, [bp+8]
        mov ah, 4Eh
        call __vkt_find_in
        call __vkt_doszero
        __vkt_leave cx, dx
%endif

%ifdef __vkt_want_findnext
; findnext(ffblk): the next entry of the search that ffblk holds; 0, or -1.
$findnext:
        __vkt_enter dx
        mov dx, [bp+4]
        mov ah, 4Fh
        call __vkt_find_in
        call __vkt_doszero
        __vkt_leave dx
%endif

%ifdef __vkt_want_mkdir
; mkdir(path): makes the directory; 0, or -1.
$mkdir:
        push bp
        mov bp, sp
        mov ah, 39h
        jmp __vkt_namecall
%endif

%ifdef __vkt_want_rmdir
; rmdir(path): removes the empty directory; 0, or -1.
$rmdir:
        push bp
        mov bp, sp
        mov ah, 3Ah
        jmp __vkt_namecall
%endif

%ifdef __vkt_want_chdir
; chdir(path): makes the directory current; 0, or -1.
$chdir:
        push bp
        mov bp, sp
        mov ah, 3Bh
%endif

; The body of mkdir, rmdir and chdir: the frame made, the function in AH,
; the name at [BP+4].
__vkt_namecall:
        push dx
        mov dx, [bp+4]
        int 21h
        call __vkt_doszero
        __vkt_leave dx

%ifdef __vkt_want_rename
; rename(from, to): renames the file (or moves it to another directory of
; the drive); 0, or -1.
$rename:
        __vkt_enter dx, di, es
        push ds
        pop es
        mov dx, [bp+4]
        mov di, [bp+6]
        mov ah, 56h
        int 21h
        call __vkt_doszero
        __vkt_leave dx, di, es
%endif

%ifdef __vkt_want_getcwd
; getcwd(buf, n): the current directory with its drive ("C:\", "C:\SUB")
; in buf, which holds n bytes; returns buf.  buf 0: a block of n bytes from
; new holds it.  0 when the path and its 0 do not fit in n (errno 34), or
; there is no room for the block (8).
$getcwd:
        __vkt_enter cx, dx, si, di, es
        push ds
        pop es
        mov ah, 19h
        int 21h                         ; AL = the current drive, 0 for A:
        mov si, __vkt_cwd
        add al, 'A'
        mov [si], al
        mov word [si+1], ':' | '\' << 8
        add si, 3
        xor dl, dl                      ; the current drive
        mov ah, 47h
        int 21h
        jc .fail
        mov di, __vkt_cwd               ; CX = the length with its 0
        xor al, al
        mov cx, -1
        repne scasb
        not cx
        mov ax, 34
        cmp cx, [bp+6]
        ja .fail
        mov di, [bp+4]
        test di, di
        jnz .copy
        mov ax, [bp+6]
        push cx
        call __vkt_alloc
        pop cx
        mov di, ax
        mov ax, 8
        test di, di
        jz .fail
.copy:
        mov ax, di
        mov si, __vkt_cwd
        rep movsb
        jmp .done
.fail:
        mov [$errno], ax
        xor ax, ax
.done:
        __vkt_leave cx, dx, si, di, es
%endif

; Finds the name at [BP+4] (no wildcards; files, directories, hidden and
; system ones) into __vkt_infodta.  Carry clear, or carry set and -1 in AX
; with errno: 2 for a name that is not there (DOS says 18, no more files,
; for a search that finds nothing) or that holds * or ?.
__vkt_findinfo:
        push cx
        push dx
        push si
        mov si, [bp+4]
.scan:
        mov al, [si]
        inc si
        cmp al, '*'
        je .notfound
        cmp al, '?'
        je .notfound
        test al, al
        jnz .scan
        mov dx, __vkt_infodta
        mov cx, 16h                     ; directories, system and hidden
        mov ah, 4Eh
        call __vkt_find_in
        jnc .done
        cmp ax, 18
        jne .fail
.notfound:
        mov ax, 2
.fail:
        stc
        call __vkt_dosresult
.done:
        pop si
        pop dx
        pop cx
        ret

; Stores AX at [BX] unless BX is 0.
__vkt_store:
        test bx, bx
        jz .out
        mov [bx], ax
.out:
        ret

%ifdef __vkt_want_filesize
; filesize(name, size): the file's size into size[0] (low word) and
; size[1] (high word); 0, or -1.  A directory's is 0.
$filesize:
        push bp
        mov bp, sp
        call __vkt_findinfo
        jc .out
        push bx
        mov bx, [bp+6]
        mov ax, [__vkt_infodta+1Ah]
        call __vkt_store
        test bx, bx
        jz .none
        add bx, 2
.none:
        mov ax, [__vkt_infodta+1Ch]
        call __vkt_store
        pop bx
        xor ax, ax
.out:
        pop bp
        ret
%endif

%ifdef __vkt_want_filetime
; filetime(name, t): the file's date and time of its last change (DOS's,
; to two seconds) into t[0] year, t[1] month, t[2] day, t[3] hour,
; t[4] minute, t[5] second; 0, or -1.
$filetime:
        push bp
        mov bp, sp
        call __vkt_findinfo
        jc .out
        push bx
        push cx
        push dx
        push si
        mov bx, [bp+6]
        mov dx, [__vkt_infodta+18h]     ; the date: yyyyyyym mmmddddd
        mov si, [__vkt_infodta+16h]     ; the time: hhhhhmmm mmmsssss
        test bx, bx
        jz .done
        mov ax, dx
        mov cl, 9
        shr ax, cl
        add ax, 1980
        mov [bx], ax
        mov ax, dx
        mov cl, 5
        shr ax, cl
        and ax, 15
        mov [bx+2], ax
        mov ax, dx
        and ax, 31
        mov [bx+4], ax
        mov ax, si
        mov cl, 11
        shr ax, cl
        mov [bx+6], ax
        mov ax, si
        mov cl, 5
        shr ax, cl
        and ax, 63
        mov [bx+8], ax
        mov ax, si
        and ax, 31
        shl ax, 1
        mov [bx+10], ax
.done:
        pop si
        pop dx
        pop cx
        pop bx
        xor ax, ax
.out:
        pop bp
        ret
%endif

%ifdef __vkt_want_getdate
; getdate(year, month, day): today's date into *year, *month, *day (each
; pointer may be 0); returns the day of the week, 0 for Sunday.
$getdate:
        __vkt_enter bx, cx, dx
        mov ah, 2Ah
        int 21h
        push ax
        mov ax, cx
        mov bx, [bp+4]
        call __vkt_store
        mov al, dh
        xor ah, ah
        mov bx, [bp+6]
        call __vkt_store
        mov al, dl
        mov bx, [bp+8]
        call __vkt_store
        pop ax
        xor ah, ah
        __vkt_leave bx, cx, dx
%endif

%ifdef __vkt_want_gettime
; gettime(hour, minute, second, hundredth): the time of day into the four
; ints (each pointer may be 0); returns 0.
$gettime:
        __vkt_enter bx, cx, dx
        mov ah, 2Ch
        int 21h
        xor ah, ah
        mov al, ch
        mov bx, [bp+4]
        call __vkt_store
        mov al, cl
        mov bx, [bp+6]
        call __vkt_store
        mov al, dh
        mov bx, [bp+8]
        call __vkt_store
        mov al, dl
        mov bx, [bp+10]
        call __vkt_store
        xor ax, ax
        __vkt_leave bx, cx, dx
%endif

%ifdef __vkt_want_time
%define __vkt_need_clock
%endif
%ifdef __vkt_want_gettm
%define __vkt_need_clock
%endif

%ifdef __vkt_need_clock
; The clock as time and gettm read it, into the caller's frame: [BP-2]
; the year, [BP-3] the month, [BP-4] the day, [BP-5] the hour, [BP-6]
; the minute, [BP-7] the second, [BP-8] the hundredths; AL = the day of
; the week.  The date is read on both sides of the time, so that a
; midnight between the two reads cannot mix two days.  Changes CX and DX.
__vkt_now:
        mov ah, 2Ah
        int 21h
        mov [bp-2], cx
        mov [bp-4], dx
        mov ah, 2Ch
        int 21h
        mov [bp-6], cx
        mov [bp-8], dx
        mov ah, 2Ah
        int 21h
        cmp cx, [bp-2]
        jne __vkt_now
        cmp dx, [bp-4]
        jne __vkt_now
        ret

; After __vkt_now: AX = the days of the year before the day (0-365).
__vkt_yday:
        push bx
        mov bl, [bp-3]                  ; the month
        xor bh, bh
        dec bx
        shl bx, 1
        mov ax, [__vkt_monthdays+bx]
        cmp byte [bp-3], 2
        jbe .early
        test word [bp-2], 3
        jnz .early
        inc ax                          ; past February of a leap year
.early:
        mov bl, [bp-4]                  ; the day
        xor bh, bh
        dec bx
        add ax, bx
        pop bx
        ret
%endif

%ifdef __vkt_want_gettm
; gettm(tm): the date and time now into the 9 ints at tm, as C's struct
; tm: tm[0] second, [1] minute, [2] hour, [3] day (1-31), [4] month
; (0-11), [5] year - 1900, [6] day of the week (0 Sunday), [7] day of the
; year (0-365), [8] daylight saving 0.  Returns tm.
$gettm:
        __vkt_enter 8, bx, cx, dx
        call __vkt_now
        mov bx, [bp+4]
        xor ah, ah
        mov [bx+12], ax                 ; the day of the week
        call __vkt_yday
        mov [bx+14], ax
        mov word [bx+16], 0
        xor ah, ah
        mov al, [bp-7]
        mov [bx], ax
        mov al, [bp-6]
        mov [bx+2], ax
        mov al, [bp-5]
        mov [bx+4], ax
        mov al, [bp-4]
        mov [bx+6], ax
        mov al, [bp-3]
        dec ax
        mov [bx+8], ax
        mov ax, [bp-2]
        sub ax, 1900
        mov [bx+10], ax
        mov ax, bx
        __vkt_leave 8, bx, cx, dx
%endif

%ifdef __vkt_want_time
; time(t): the seconds since 1970-01-01 00:00, the clock's date and time
; taken as they stand (no time zone), as 32 bits into t[0] (low word) and
; t[1] (high word) unless t is 0; returns the low word.
$time:
        __vkt_enter 8, bx, cx, dx, si, di
        call __vkt_now
        ; The days since 1970: 365 a year, a leap day every fourth year
        ; (1972 to 2096; 2000 is one), the days of the year before.
        mov ax, [bp-2]
        sub ax, 1970
        mov bx, 365
        mul bx
        mov bx, [bp-2]
        sub bx, 1969
        shr bx, 1
        shr bx, 1
        add ax, bx
        mov bx, ax
        call __vkt_yday
        add ax, bx
        ; Seconds: days * 86400 (15180h) + hours * 3600 + minutes * 60 +
        ; seconds, in SI:DI.
        mov cx, ax
        mov bx, 5180h
        mul bx
        add dx, cx
        mov di, ax
        mov si, dx
        mov al, [bp-5]
        xor ah, ah
        mov bx, 3600
        mul bx
        add di, ax
        adc si, dx
        mov al, [bp-6]
        mov bl, 60
        mul bl
        add di, ax
        adc si, 0
        mov al, [bp-7]
        xor ah, ah
        add di, ax
        adc si, 0
        mov bx, [bp+4]
        test bx, bx
        jz .result
        mov [bx], di
        mov [bx+2], si
.result:
        mov ax, di
        __vkt_leave 8, bx, cx, dx, si, di
%endif
