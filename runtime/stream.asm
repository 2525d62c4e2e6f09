; The VKT run-time library: streams over DOS handles (FILE), the stdio
; functions that take one, and the buffers of standard input and output.
; Included after stdio.asm, whose getchar, gets, printf and puts go through
; the streams here.  Each function is assembled only when the program
; calls it (vktrt.asm says how); stdin, stdout and stderr are always there.
;
; A stream is a record of FILE_SIZE bytes; the program holds its address
; as a char * (VKT has no structures) and never looks inside.  stdin,
; stdout and stderr are records of the library's data; fopen takes one
; from the heap, with its buffer after it, and fclose gives it back.
;
; Reading fills the buffer with one int 21h 3Fh call (a console gives a
; line at a time); the bytes it read ahead are given back to the file (the
; DOS pointer moved back) before the stream writes or seeks.  Writing fills
; the buffer; a full buffer, fflush, fseek, fclose and exit write it out
; with one 40h call.  stdout and stderr write theirs out at the end of each
; call (FL_EACH), so that their text keeps its place among what the program
; writes through DOS itself, and a fault loses nothing that was printed.

%if __vkt_with_stdio
F_HANDLE        equ 0                   ; the DOS handle
F_FLAGS         equ 2                   ; FL_ bits
F_BUF           equ 4                   ; the buffer's address
F_SIZE          equ 6                   ;   and size
F_POS           equ 8                   ; reading: the next byte in the
                                        ; buffer; writing: bytes waiting
F_END           equ 10                  ; reading: bytes in the buffer
F_BACKN         equ 12                  ; bytes given back (ungetc, gets'
F_BACK          equ 14                  ;   look ahead), the next one last
F_NEXT          equ 16                  ; the next stream that fopen opened
FILE_SIZE       equ 18

FL_READ         equ 1                   ; opened to read
FL_WRITE        equ 2                   ; opened to write
FL_EOF          equ 4                   ; the end was read
FL_ERR          equ 8                   ; a read or write failed
FL_APPEND       equ 16                  ; each write goes to the end
FL_DIRTY        equ 32                  ; the buffer holds bytes to write
FL_EACH         equ 64                  ; written out at the end of a call
FL_STATIC       equ 128                 ; stdin, stdout, stderr: not freed

INBUF_SIZE      equ 512                 ; standard input's buffer
OUTBUF_SIZE     equ 128                 ; standard output's and error's
FILEBUF_SIZE    equ 512                 ; a stream of fopen

        section .data
__vkt_stdin_rec:  dw 0, FL_READ | FL_STATIC, __vkt_inbuf, INBUF_SIZE, 0, 0, 0, 0, 0
__vkt_stdout_rec: dw 1, FL_WRITE | FL_EACH | FL_STATIC, __vkt_outbuf, OUTBUF_SIZE, 0, 0, 0, 0, 0
__vkt_stderr_rec: dw 2, FL_WRITE | FL_EACH | FL_STATIC, __vkt_errbuf, OUTBUF_SIZE, 0, 0, 0, 0, 0
%ifndef __vkt_own_stdin
$stdin:         dw __vkt_stdin_rec
%endif
%ifndef __vkt_own_stdout
$stdout:        dw __vkt_stdout_rec
%endif
%ifndef __vkt_own_stderr
$stderr:        dw __vkt_stderr_rec
%endif

        section .bss
__vkt_inbuf:    resb INBUF_SIZE
__vkt_outbuf:   resb OUTBUF_SIZE
__vkt_errbuf:   resb OUTBUF_SIZE
__vkt_streams:  resw 1                  ; the streams fopen opened, the
                                        ; last first (F_NEXT links them)
__vkt_tmpcount: resw 1                  ; tmpnam's last number
__vkt_tmpname:  resb 13                 ; tmpnam(0)'s name

        section .text

; BX = stream -> AX = its next byte (0-255), or -1 at its end or on an
; error (FL_EOF, FL_ERR and errno say which).  Keeps the other registers.
__vkt_sgetc:
        mov ax, [bx+F_BACKN]
        test ax, ax
        jz .buffer
        dec ax
        mov [bx+F_BACKN], ax
        push si
        mov si, ax
        mov al, [bx+F_BACK+si]
        pop si
        xor ah, ah
        ret
.buffer:
        test byte [bx+F_FLAGS], FL_READ
        jz __vkt_sdenied
        test byte [bx+F_FLAGS], FL_DIRTY
        jz .take
        call __vkt_sflush
        test ax, ax
        jnz .none
.take:
        mov ax, [bx+F_POS]
        cmp ax, [bx+F_END]
        jb .have
        call __vkt_sfill
        jc .none
        xor ax, ax
.have:
        push si
        mov si, [bx+F_BUF]
        add si, ax
        inc ax
        mov [bx+F_POS], ax
        mov al, [si]
        xor ah, ah
        pop si
        ret
.none:
        mov ax, -1
        ret

; Reading a stream not opened to read, or writing one not opened to write:
; errno 5 (access denied, as DOS says for such a handle), FL_ERR, AX = -1.
__vkt_sdenied:
        mov word [$errno], 5
        or byte [bx+F_FLAGS], FL_ERR
        mov ax, -1
        ret

; BX = stream: reads its next block into the buffer -> CF clear, F_POS 0
; and F_END the bytes read (1 or more); CF set at the end (FL_EOF) or on an
; error (FL_ERR, errno).  At the end each read asks DOS again, as DOS's C
; libraries do: a console may give more after its end of file, and a
; program may make another file handle 0.  Changes AX.
__vkt_sfill:
        push bx
        push cx
        push dx
        mov cx, [bx+F_SIZE]
        mov dx, [bx+F_BUF]
        mov bx, [bx+F_HANDLE]
        mov ah, 3Fh
        int 21h
        pop dx
        pop cx
        pop bx
        jc .error
        mov word [bx+F_POS], 0
        mov [bx+F_END], ax
        test ax, ax
        jz .eof
        ret                             ; CF clear from the test
.error:
        mov [$errno], ax
        or byte [bx+F_FLAGS], FL_ERR
        stc
        ret
.eof:
        or byte [bx+F_FLAGS], FL_EOF
        stc
        ret

; AL -> stream BX -> AX = the byte (0-255), or -1 on an error.  The byte
; waits in the buffer, which is written out when full.  Keeps the other
; registers.
__vkt_sputc:
        test byte [bx+F_FLAGS], FL_WRITE
        jz __vkt_sdenied
        push si
        push ax
        mov si, [bx+F_END]
        or si, [bx+F_BACKN]
        jz .put
        call __vkt_sdrop                ; the bytes read ahead go back
        jc .failed
.put:
        pop ax
        mov si, [bx+F_POS]
        add si, [bx+F_BUF]
        mov [si], al
        or byte [bx+F_FLAGS], FL_DIRTY
        mov si, [bx+F_POS]
        inc si
        mov [bx+F_POS], si
        cmp si, [bx+F_SIZE]
        jb .done
        push ax
        call __vkt_sflush
        test ax, ax
        jnz .failed
        pop ax
.done:
        xor ah, ah
        pop si
        ret
.failed:
        pop ax
        mov ax, -1
        pop si
        ret

; BX = stream: writes out the bytes waiting in its buffer (at the end of
; the file first when it appends) -> AX = 0, or -1 on an error (FL_ERR;
; errno, unless DOS wrote fewer bytes: a full disk).  Keeps the other
; registers.
__vkt_sflush:
        xor ax, ax
        test byte [bx+F_FLAGS], FL_DIRTY
        jz .out
        and byte [bx+F_FLAGS], 0FFh - FL_DIRTY
        push bx
        push cx
        push dx
        mov cx, [bx+F_POS]
        mov word [bx+F_POS], 0
        mov dx, [bx+F_BUF]
        test byte [bx+F_FLAGS], FL_APPEND
        mov bx, [bx+F_HANDLE]
        jz .write
        push cx
        push dx
        mov ax, 4202h
        xor cx, cx
        xor dx, dx
        int 21h
        pop dx
        pop cx
        jc .error
.write:
        mov ah, 40h
        int 21h
        jc .error
        cmp ax, cx
        jb .short
        xor ax, ax
        jmp .done
.error:
        mov [$errno], ax
.short:
        mov ax, -1
.done:
        pop dx
        pop cx
        pop bx
        test ax, ax
        jz .out
        or byte [bx+F_FLAGS], FL_ERR
.out:
        ret

; BX = stream: gives up the bytes read ahead and given back; the DOS
; pointer goes back over those read ahead, to where the program is.  -> CF
; set on an error (FL_ERR, errno).  Keeps all registers but the flags.
__vkt_sdrop:
        push ax
        push cx
        push dx
        mov dx, [bx+F_POS]
        sub dx, [bx+F_END]              ; 0 or minus the bytes ahead
        xor ax, ax
        mov [bx+F_POS], ax
        mov [bx+F_END], ax
        mov [bx+F_BACKN], ax
        test dx, dx
        jz .done                        ; CF clear
        mov cx, -1
        push bx
        mov bx, [bx+F_HANDLE]
        mov ax, 4201h
        int 21h
        pop bx
        jnc .done
        mov [$errno], ax
        or byte [bx+F_FLAGS], FL_ERR
        stc
.done:
        pop dx
        pop cx
        pop ax
        ret

; BX = stream: after a call that wrote to it, a console stream writes out
; its buffer.  -> AX = -1 when that failed, else AX as it was.
__vkt_sdone:
        test byte [bx+F_FLAGS], FL_EACH
        jz .out
        push ax
        call __vkt_sflush
        test ax, ax
        pop ax
        jz .out
        mov ax, -1
.out:
        ret

; Writes out every stream's waiting bytes: fflush(0), and exit through
; __vkt_exitflush.  -> AX = 0, or -1 when one failed.  Keeps BX, CX.
__vkt_flushall:
        push bx
        push cx
        xor cx, cx
        mov bx, __vkt_stdout_rec
        call __vkt_sflush
        or cx, ax
        mov bx, __vkt_stderr_rec
        call __vkt_sflush
        or cx, ax
        mov bx, [__vkt_streams]
.next:
        test bx, bx
        jz .done
        call __vkt_sflush
        or cx, ax
        mov bx, [bx+F_NEXT]
        jmp .next
.done:
        mov ax, cx
        pop cx
        pop bx
        ret

%ifdef __vkt_want_fopen
; fopen(name, mode): opens the file as mode says and returns its stream, or
; 0 (errno: DOS's code; 12 for a mode that is none of r w a with + b t;
; 8 when the heap has no room for the stream).
;   r  an existing file, to read          r+ to read and write
;   w  created or emptied, to write       w+ to read and write
;   a  to write at its end, created when it is not there; a+ also to read
$fopen:
        __vkt_enter bx, cx, dx, si
        mov si, [bp+6]
        lodsb
        mov bl, al                      ; BL = the letter
        mov dx, FL_READ                 ; DL = flags, DH = 1 after a +
        cmp al, 'r'
        je .rest
        mov dl, FL_WRITE
        cmp al, 'w'
        je .rest
        mov dl, FL_WRITE | FL_APPEND
        cmp al, 'a'
        jne .badmode
.rest:                                  ; +, b and t in any order
        lodsb
        test al, al
        jz .open
        cmp al, 'b'
        je .rest
        cmp al, 't'
        je .rest
        cmp al, '+'
        jne .badmode
        test dh, dh
        jnz .badmode
        mov dh, 1
        jmp .rest
.badmode:
        mov ax, 12
        jmp .fail
.open:
        mov al, dh                      ; AL = DOS's access: 0 read, 1
        test dh, dh                     ; write, 2 both
        jz .modeset
        or dl, FL_READ | FL_WRITE
        inc ax
.modeset:
        xor dh, dh
        mov si, dx                      ; SI = the flags
        mov dx, [bp+4]
        cmp bl, 'w'
        je .create
        cmp bl, 'r'
        je .openit
        mov al, 1                       ; a: to write, a+: both
        test si, FL_READ
        jz .openit
        mov al, 2
.openit:
        mov ah, 3Dh
        int 21h
        jnc .opened
        cmp bl, 'a'
        jne .fail
        cmp ax, 2                       ; a of a file that is not there
        jne .fail
.create:                                ; w, w+, a of a new file
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .fail
.opened:
        mov cx, ax                      ; CX = the handle
        mov ax, FILE_SIZE + FILEBUF_SIZE
        call __vkt_alloc
        test ax, ax
        jnz .record
        mov bx, cx
        mov ah, 3Eh
        int 21h
        mov ax, 8
        jmp .fail
.record:
        mov bx, ax
        mov [bx+F_HANDLE], cx
        mov [bx+F_FLAGS], si
        lea ax, [bx+FILE_SIZE]
        mov [bx+F_BUF], ax
        mov word [bx+F_SIZE], FILEBUF_SIZE
        xor ax, ax
        mov [bx+F_POS], ax
        mov [bx+F_END], ax
        mov [bx+F_BACKN], ax
        mov ax, [__vkt_streams]
        mov [bx+F_NEXT], ax
        mov [__vkt_streams], bx
        mov word [__vkt_exitflush], __vkt_flushall
        mov ax, bx
        jmp .out
.fail:
        mov [$errno], ax
        xor ax, ax
.out:
        __vkt_leave bx, cx, dx, si
%endif

%ifdef __vkt_want_fclose
; fclose(fp): writes out what waits, closes the handle and gives the stream
; back (stdin, stdout and stderr stay, closed).  0, or -1 when the writing
; or the closing failed; the stream is gone either way.
$fclose:
        __vkt_enter bx, cx
        mov bx, [bp+4]
        call __vkt_sflush
        mov cx, ax
        push bx
        mov bx, [bx+F_HANDLE]
        mov ah, 3Eh
        int 21h
        pop bx
        jnc .closed
        mov [$errno], ax
        mov cx, -1
.closed:
        test byte [bx+F_FLAGS], FL_STATIC
        jz .unlink
        mov word [bx+F_FLAGS], FL_STATIC
        xor ax, ax                      ; nothing left to read
        mov [bx+F_POS], ax
        mov [bx+F_END], ax
        mov [bx+F_BACKN], ax
        jmp .out
.unlink:                                ; out of the list of open streams
        push si
        mov si, __vkt_streams - F_NEXT
.find:
        mov ax, [si+F_NEXT]
        test ax, ax
        jz .freed
        cmp ax, bx
        je .found
        mov si, ax
        jmp .find
.found:
        mov ax, [bx+F_NEXT]
        mov [si+F_NEXT], ax
.freed:
        pop si
        push bx
        call _operator_delete
        add sp, 2
.out:
        mov ax, cx
        __vkt_leave bx, cx
%endif

%ifdef __vkt_want_fgetc
; fgetc(fp): the next byte (0-255), or -1 at the end or on an error.
$fgetc:
%endif
%ifdef __vkt_want_getc
$getc:
%endif
__vkt_fgetc:
        __vkt_enter bx
        mov bx, [bp+4]
        call __vkt_sgetc
        __vkt_leave bx

%ifdef __vkt_want_fputc
; fputc(c, fp): writes the byte c; returns it (0-255), or -1.
$fputc:
%endif
%ifdef __vkt_want_putc
$putc:
%endif
__vkt_fputc:
        __vkt_enter bx
        mov bx, [bp+6]
        mov al, [bp+4]
        call __vkt_sputc
        call __vkt_sdone
        __vkt_leave bx

%ifdef __vkt_want_ungetc
; ungetc(c, fp): gives the byte c back: the next read returns it.  Two
; bytes can wait so; -1 (and nothing given back) for a third, or for c =
; -1.  Clears the end flag.  Returns c (0-255).
$ungetc:
        __vkt_enter bx, si
        mov bx, [bp+6]
        mov ax, [bp+4]
        cmp ax, -1
        je .out
        mov si, [bx+F_BACKN]
        cmp si, 2
        jae .full
        mov [bx+F_BACK+si], al
        inc si
        mov [bx+F_BACKN], si
        and byte [bx+F_FLAGS], 0FFh - FL_EOF
        xor ah, ah
        jmp .out
.full:
        mov ax, -1
.out:
        __vkt_leave bx, si
%endif

%ifdef __vkt_want_fgets
; fgets(buf, n, fp): reads a line into buf: up to and with its line feed,
; at most n-1 bytes, and a 0.  Returns buf; 0 when the end (or an error)
; came before any byte, and for n < 1.  n = 1 stores just the 0.
$fgets:
        __vkt_enter bx, cx, di
        mov di, [bp+4]
        mov cx, [bp+6]
        mov bx, [bp+8]
        cmp cx, 1
        jl .none
.next:
        dec cx
        jz .end
        call __vkt_sgetc
        cmp ax, -1
        je .stop
        mov [di], al
        inc di
        cmp al, 10
        jne .next
        jmp .end
.stop:
        cmp di, [bp+4]
        je .none
.end:
        mov byte [di], 0
        mov ax, [bp+4]
        jmp .out
.none:
        xor ax, ax
.out:
        __vkt_leave bx, cx, di
%endif

%ifdef __vkt_want_fputs
; fputs(s, fp): writes s (no line feed added); 0, or -1.
$fputs:
        __vkt_enter bx, si
        mov si, [bp+4]
        mov bx, [bp+6]
.loop:
        lodsb
        test al, al
        jz .end
        call __vkt_sputc
        cmp ax, -1
        jne .loop
.end:
        xor ax, ax
        test byte [bx+F_FLAGS], FL_ERR
        jz .done
        mov ax, -1
.done:
        call __vkt_sdone
        __vkt_leave bx, si
%endif

; The size times the count of fread and fwrite -> CX bytes, at most 65535.
__vkt_items:
        push dx
        mov ax, [bp+6]
        mul word [bp+8]
        mov cx, ax
        test dx, dx
        jz .out
        mov cx, 0FFFFh
.out:
        pop dx
        ret

; AX = bytes moved -> AX = whole items of fread's and fwrite's size.
__vkt_whole:
        push cx
        push dx
        mov cx, [bp+6]
        xor dx, dx
        jcxz .zero
        div cx
        jmp .out
.zero:
        xor ax, ax
.out:
        pop dx
        pop cx
        ret

%ifdef __vkt_want_fread
; fread(buf, size, n, fp): reads n items of size bytes into buf; returns
; the number of whole items read (fewer at the end or on an error).
$fread:
        __vkt_enter bx, cx, di
        mov di, [bp+4]
        mov bx, [bp+10]
        call __vkt_items
        jcxz .done
.next:
        call __vkt_sgetc
        cmp ax, -1
        je .done
        mov [di], al
        inc di
        loop .next
.done:
        mov ax, di
        sub ax, [bp+4]
        call __vkt_whole
        __vkt_leave bx, cx, di
%endif

%ifdef __vkt_want_fwrite
; fwrite(buf, size, n, fp): writes n items of size bytes from buf; returns
; the number of whole items written.
$fwrite:
        __vkt_enter bx, cx, si
        mov si, [bp+4]
        mov bx, [bp+10]
        call __vkt_items
        jcxz .done
.next:
        lodsb
        call __vkt_sputc
        cmp ax, -1
        je .failed
        loop .next
        jmp .done
.failed:
        dec si
.done:
        call __vkt_sdone
        cmp ax, -1
        jne .count
        mov si, [bp+4]                  ; the console's write failed
.count:
        mov ax, si
        sub ax, [bp+4]
        call __vkt_whole
        __vkt_leave bx, cx, si
%endif

%ifdef __vkt_want_feof
; feof(fp): 1 when a read came to the end, else 0.
$feof:
        mov ah, FL_EOF
        jmp __vkt_flag
%endif

%ifdef __vkt_want_ferror
; ferror(fp): 1 when a read or write failed, else 0.
$ferror:
        mov ah, FL_ERR
%endif

; AH = a flag -> AX = 1 when the stream [SP+2] has it, else 0.
__vkt_flag:
        __vkt_enter bx
        mov bx, [bp+4]
        test [bx+F_FLAGS], ah
        mov ax, 0
        jz .out
        inc ax
.out:
        __vkt_leave bx

%ifdef __vkt_want_clearerr
; clearerr(fp): clears the end and error flags.
$clearerr:
        __vkt_enter bx
        mov bx, [bp+4]
        and byte [bx+F_FLAGS], 0FFh - FL_EOF - FL_ERR
        __vkt_leave bx
%endif

%ifdef __vkt_want_fflush
; fflush(fp): writes out what waits in the stream's buffer; fp 0: in
; every stream's.  A stream that was read keeps what it read ahead.  0, or
; -1.
$fflush:
        __vkt_enter bx
        mov bx, [bp+4]
        test bx, bx
        jz .all
        call __vkt_sflush
        jmp .out
.all:
        call __vkt_flushall
.out:
        __vkt_leave bx
%endif

%ifdef __vkt_want_fseek
; fseek(fp, offset, whence): writes out what waits, gives up what was read
; ahead and given back, and moves the pointer as lseek does (SEEK_SET:
; offset 0-65535; SEEK_CUR, from where the program is, and SEEK_END:
; -32768-32767).  Clears the end flag.  0, or -1 (errno; 1 for a whence
; other than 0-2).
$fseek:
%endif
__vkt_fseek:
        __vkt_enter bx, cx, dx
        mov bx, [bp+4]
        call __vkt_sflush
        test ax, ax
        jnz .out
        mov dx, [bp+6]
        cmp word [bp+8], 1
        jne .drop
        add dx, [bx+F_POS]              ; from the program's place: back
        sub dx, [bx+F_END]              ; over what was read ahead and
        sub dx, [bx+F_BACKN]            ; given back
.drop:
        mov ax, [bx+F_END]              ; the buffer is given up; SEEK_CUR
        mov [bx+F_POS], ax              ; has counted it
        call __vkt_sdrop
        push dx
        push word [bp+8]
        push dx
        push word [bx+F_HANDLE]
        call __vkt_lseek
        add sp, 6
        pop dx
        cmp ax, -1
        je .out
        and byte [bx+F_FLAGS], 0FFh - FL_EOF
        xor ax, ax
.out:
        __vkt_leave bx, cx, dx

%ifdef __vkt_want_ftell
; ftell(fp): where the program is in the file: the low 16 bits, or -1
; (errno).
$ftell:
        __vkt_enter bx, cx, dx
        mov bx, [bp+4]
        push bx
        mov bx, [bx+F_HANDLE]
        mov ax, 4201h
        xor cx, cx
        xor dx, dx
        int 21h
        pop bx
        jnc .where
        mov [$errno], ax
        mov ax, -1
        jmp .out
.where:
        test byte [bx+F_FLAGS], FL_DIRTY
        jz .reading
        add ax, [bx+F_POS]              ; bytes waiting to be written
        jmp .out
.reading:
        add ax, [bx+F_POS]
        sub ax, [bx+F_END]
        sub ax, [bx+F_BACKN]
.out:
        __vkt_leave bx, cx, dx
%endif

%ifdef __vkt_want_rewind
; rewind(fp): fseek(fp, 0, SEEK_SET), and clears the error flag too.
$rewind:
        __vkt_enter bx
        mov bx, [bp+4]
        xor ax, ax
        push ax
        push ax
        push bx
        call __vkt_fseek
        add sp, 6
        and byte [bx+F_FLAGS], 0FFh - FL_ERR
        __vkt_leave bx
%endif

%ifdef __vkt_want_remove
; remove(name): deletes the file; 0, or -1 (errno).
$remove:
        __vkt_enter dx
        mov dx, [bp+4]
        mov ah, 41h
        int 21h
        call __vkt_doszero
        __vkt_leave dx
%endif

%ifdef __vkt_want_tmpnam
; tmpnam(buf): a name of no file in the current directory, VKTnnnnn.TMP
; with the next number (1, 2, ...) whose file is not there, in buf (13
; bytes) or, for buf 0, in a buffer of the library that the next call
; overwrites.  Returns the name; 0 when all 65535 are taken.
$tmpnam:
        __vkt_enter bx, cx, dx, di
        mov bx, [bp+4]
        test bx, bx
        jnz .try
        mov bx, __vkt_tmpname
.try:
        inc word [__vkt_tmpcount]
        jz .none
        mov di, bx
        mov ax, 'VK'
        stosw
        mov al, 'T'
        stosb
        mov ax, [__vkt_tmpcount]        ; five decimal digits
        mov cx, 5
        add di, 5
.digit:
        xor dx, dx
        push cx
        mov cx, 10
        div cx
        pop cx
        add dl, '0'
        dec di
        mov [di], dl
        loop .digit
        add di, 5
        mov ax, '.T'
        stosw
        mov ax, 'MP'
        stosw
        mov byte [di], 0
        mov dx, bx                      ; is there such a file?
        mov ax, 4300h
        int 21h
        jnc .try
        mov ax, bx
        jmp .out
.none:
        dec word [__vkt_tmpcount]
        xor ax, ax
.out:
        __vkt_leave bx, cx, dx, di
%endif

%ifdef __vkt_want_fprintf
; fprintf(fp, format, ...): as printf, to the stream; the number of
; characters written, or -1 when writing failed.
$fprintf:
        __vkt_formatter __vkt_sformat, {mov bx, [bp+4]}, {mov si, [bp+6]}, {lea di, [bp+8]}
%endif

%ifdef __vkt_want_vfprintf
; vfprintf(fp, format, args): fprintf with the arguments in the words at
; args.
$vfprintf:
        __vkt_formatter __vkt_sformat, {mov bx, [bp+4]}, {mov si, [bp+6]}, {mov di, [bp+8]}
%endif

%ifdef __vkt_want_vprintf
; vprintf(format, args): printf with the arguments in the words at args.
$vprintf:
        __vkt_formatter __vkt_sformat, {mov bx, __vkt_stdout_rec}, {mov si, [bp+4]}, {mov di, [bp+6]}
%endif

; BX = stream, SI = format, DI = the first argument -> the text to the
; stream; AX = the characters written, or -1 when writing failed.
; Changes BX, CX, DX, SI, DI.
__vkt_sformat:
        mov [__vkt_outf], bx
        mov cl, [bx+F_FLAGS]            ; an earlier error is kept, but
        and cl, FL_ERR                  ; only this call's makes it -1
        push cx
        and byte [bx+F_FLAGS], 0FFh - FL_ERR
        push bx
        call __vkt_format
        pop bx
        call __vkt_sdone
        pop cx
        test byte [bx+F_FLAGS], FL_ERR
        jz .out
        mov ax, -1
.out:
        or [bx+F_FLAGS], cl
        ret

%endif ; __vkt_with_stdio
