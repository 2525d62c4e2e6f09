; The VKT run-time library: files through DOS handles.
; open creat close read write lseek unlink, and errno.
; Included after vktrt.asm; each function is assembled only when the
; program calls it and does not define it itself (errno is always there).
;
; DOS's convention: a service that fails sets the carry flag and leaves an
; error code in AX.  Each function here then returns -1 and stores the code
; in errno, which keeps it until the next failure:
;   1 invalid function (lseek: whence not 0-2, or a position before the
;     start of the file)           2 file not found      3 path not found
;   4 too many open files          5 access denied       6 invalid handle
;   12 invalid access code (open: mode not 0-2)

%ifndef __vkt_own_errno
        section .data
$errno:         dw 0
%endif

        section .text

; After int 21h: carry set -> errno = AX, AX = -1.
__vkt_dosresult:
        jnc .ok
        mov [$errno], ax
        mov ax, -1
.ok:
        ret

; After int 21h: carry set -> errno = AX, AX = -1; else AX = 0.
__vkt_doszero:
        jnc .ok
        mov [$errno], ax
        mov ax, -1
        ret
.ok:
        xor ax, ax
        ret

%ifdef __vkt_want_open
; open(name, mode): opens an existing file; mode 0 to read, 1 to write,
; 2 to read and write (DOS's sharing bits may be added).  Returns the
; handle (5 and up), or -1.
$open:
        __vkt_enter dx
        mov dx, [bp+4]
        mov al, [bp+6]
        mov ah, 3Dh
        int 21h
        call __vkt_dosresult
        __vkt_leave dx
%endif

%ifdef __vkt_want_creat
; creat(name): creates the file, or empties it when it exists, and opens
; it to read and write.  Returns the handle, or -1.
$creat:
        __vkt_enter cx, dx
        mov dx, [bp+4]
        xor cx, cx                      ; attributes: a normal file
        mov ah, 3Ch
        int 21h
        call __vkt_dosresult
        __vkt_leave cx, dx
%endif

%ifdef __vkt_want_close
; close(fd): 0, or -1.
$close:
        __vkt_enter bx
        mov bx, [bp+4]
        mov ah, 3Eh
        int 21h
        call __vkt_doszero
        __vkt_leave bx
%endif

%ifdef __vkt_want_read
; read(fd, buf, n): reads at most n bytes into buf; returns how many it
; read (0 at the end of the file), or -1.
$read:
        push bp
        mov bp, sp
        mov ah, 3Fh
        jmp __vkt_transfer
%endif

%ifdef __vkt_want_write
; write(fd, buf, n): writes n bytes from buf; returns how many were
; written (fewer when the disk is full), or -1.  n = 0 cuts the file off
; at its pointer.
$write:
        push bp
        mov bp, sp
        mov ah, 40h
%endif

; The body of read and write, with the frame made and the function in AH.
__vkt_transfer:
        push bx
        push cx
        push dx
        mov bx, [bp+4]
        mov dx, [bp+6]
        mov cx, [bp+8]
        int 21h
        call __vkt_dosresult
        __vkt_leave bx, cx, dx

%ifdef __vkt_want_lseek
; lseek(fd, offset, whence): moves the file pointer to offset from the
; start (whence 0; offset 0 to 65535), from where it is (1) or from the
; end (2; offset -32768 to 32767 for both).  Returns the new position's
; low 16 bits, or -1.  lseek(fd, 0, 2) is the size of a file below 64 KB.
; Any other whence is invalid function (1), whatever its low byte: DOS
; sees only AL.
$lseek:
%endif
; (fseek calls it here, so that a program's own lseek leaves it alone)
__vkt_lseek:
        __vkt_enter bx, cx, dx
        cmp word [bp+8], 2
        jbe .whence
        mov ax, 1                       ; as DOS fails it: carry and AX
        stc
        jmp .done
.whence:
        mov bx, [bp+4]
        mov dx, [bp+6]
        xor cx, cx                      ; CX:DX = the offset, 32 bits
        cmp word [bp+8], 0
        je .move
        test dx, dx
        jns .move
        dec cx
.move:
        mov al, [bp+8]
        mov ah, 42h
        int 21h
.done:
        call __vkt_dosresult
        __vkt_leave bx, cx, dx

%ifdef __vkt_want_unlink
; unlink(name): deletes the file; 0, or -1.
$unlink:
        __vkt_enter dx
        mov dx, [bp+4]
        mov ah, 41h
        int 21h
        call __vkt_doszero
        __vkt_leave dx
%endif
