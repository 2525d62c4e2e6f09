; The VKT run-time library for programs that vktrun runs: start-up, memory
; allocation and exit.  NASM syntax, tiny model: one 64 KB segment holds
; code, data and stack (CS = DS = SS = ES), code starts at 100h as in a
; .COM file.
;
; With __VKT_EXE defined the same source builds the .EXE form, small model:
; the code in a segment of its own from offset 0, DGROUP (data, BSS, heap
; and stack, DS = SS = ES) in a 64 KB segment after it.  DGROUP's first 100h
; bytes are a copy of the PSP, so that the start-up reads the command tail
; and the environment at the offsets a .COM program has them, and no data
; lies at offset 0 (the null pointer).  The image starts with a word that
; holds DGROUP's paragraph; the .EXE header's one relocation entry makes it
; DGROUP's segment, and code that finds DS unknown loads it from there.
;
; vktrun assembles one source: this file first, then the C library's
; files (in the order run/CMakeLists.txt lists them), then the translated
; program, then a trailer that defines
;   __vkt_text_end     end of all code (after the program's code)
;   __vkt_data_page    after the zeros that put the data on a 4 KB page
;                      of their own (see the trailer in run/build/build.cpp)
;   __vkt_bss_end      end of all uninitialised data, word aligned
;   __vkt_progname     argv[0], a NUL-terminated string
;   __vkt_result_mask  0FFFFh when main returns a value, else 0
;
; Calling convention (as mox compiles calls): arguments are words pushed
; last first, so the first one is at [BP+4]; near calls; the caller removes
; the arguments; the result is in AX.  Every routine here keeps all other
; registers (BX, CX, DX, SI, DI, BP, ES) as they were, and the direction
; flag clear.
;
; A public function of the C library costs a program nothing unless the
; program calls it: vktrun defines the macro __vkt_want_NAME before this
; file for each library name the program refers to, and each function
; stands in `%ifdef __vkt_want_NAME`.  A program that defines the same name
; itself gets __vkt_own_NAME instead, and its definition is used everywhere
; (as a linker takes a library module only for names nothing else
; defines); data that the library's functions share (errno, stdin,
; stdout, stderr) stand in `%ifndef __vkt_own_NAME`.  The library's functions never call each other
; through public names.

; __vkt_wanted NAME, ...: __vkt_any = 1 when the program calls one of the
; names, else 0; for code that several functions share, which a program
; that calls none of them goes without.
%macro __vkt_wanted 1-*
  %assign __vkt_any 0
  %rep %0
    %ifdef __vkt_want_%1
      %assign __vkt_any 1
    %endif
    %rotate 1
  %endrep
%endmacro

; __vkt_enter [LOCALS,] REG, ...: a function's frame: BP set to the stack
; frame (the first argument at [BP+4]), LOCALS bytes of local variables
; below it when given, and the registers named pushed in that order.
; __vkt_leave [LOCALS,] REG, ...: its end, given the same: pops the
; registers pushed since the frame was set up (in the order they were
; pushed), drops the locals, restores BP and returns.
%macro __vkt_enter 1-*
        push bp
        mov bp, sp
  %assign %%regs %0
  %ifnum %1
        sub sp, %1
    %rotate 1
    %assign %%regs %0 - 1
  %endif
  %rep %%regs
        push %1
    %rotate 1
  %endrep
%endmacro
%macro __vkt_leave 1-*
  %assign %%regs %0
  %assign %%locals 0
  %ifnum %1
    %assign %%regs %0 - 1
    %assign %%locals 1
  %endif
  %rep %%regs
    %rotate -1
        pop %1
  %endrep
  %if %%locals
        mov sp, bp
  %endif
        pop bp
        ret
%endmacro

        bits 16
        cpu 486
%ifdef __VKT_EXE
        org 0

        section .text
        section .data align=16 follows=.text vstart=0
        section .bss align=2 follows=.data nobits
        section .data
__vkt_psp_copy: times 100h db 0
%ifdef __VKT_CHECK
; vktrun --check write-protects the 4 KB page that begins DGROUP (the null
; pointer's bytes): the rest of it stays empty, so that the program's data
; lie on other pages and their stores cost nothing.
        times 1000h - 100h db 0
%endif
%else
        org 100h

        section .text
        section .data align=2
        section .bss align=2
%endif

HEAP_MARGIN     equ 512                 ; bytes new leaves free between the
                                        ; heap's top and the stack pointer
MAX_ARGS        equ 32                  ; argv entries besides argv[0]
NULL_GUARD      equ 16                  ; bytes at DS:0000 that vktrun --check
                                        ; watches (kNullGuardBytes)

        section .bss
__vkt_bss_start:                        ; first byte that start-up zeroes

        section .text
; The first bytes of the image: a jump to the start-up code and the end of
; the code, which the emulator uses to tell a jump outside the program.
__vkt_entry:
        jmp near __vkt_start
        dw __vkt_text_end
%ifdef __VKT_EXE
; DGROUP's paragraph in the image: the .EXE header's relocation entry
; (offset 5) adds the load segment.  The data follow the code and its pad
; (__vkt_data_page, see the trailer) at the next paragraph.
__vkt_dgroup: dw (__vkt_data_page - __vkt_entry + 15) >> 4
        times -(__vkt_dgroup - __vkt_entry != 5) db 0
%endif

__vkt_start:
        cld
%ifdef __VKT_EXE
        ; DS = ES = the PSP.  PSP word 02h is the first paragraph after the
        ; block DOS gave us (the header's maximum asks for all there is);
        ; DGROUP needs 64 KB of it.
        mov ax, [cs:__vkt_dgroup]
        mov bx, [2]
        sub bx, ax
        jc .exe_too_big
        cmp bx, 1000h
        jb .exe_too_big
        mov ss, ax
        mov sp, 0FFFEh
        ; The PSP's first 100h bytes to the start of DGROUP.  Under
        ; vktrun --check the first NULL_GUARD bytes stay as the loader left
        ; them: the emulator takes a write there for one through a null
        ; pointer, and nothing reads the copy of them.
        mov es, ax
%ifdef __VKT_CHECK
        mov si, NULL_GUARD
        mov di, si
        mov cx, (100h - NULL_GUARD) / 2
%else
        xor si, si
        xor di, di
        mov cx, 80h
%endif
        rep movsw
        mov ds, ax
        jmp .segments_set
.exe_too_big:
        mov ds, ax
        jmp .too_big
.segments_set:
%else
        ; DOS gives a .COM program the largest free block; PSP word 02h is
        ; the first paragraph after it.  The stack goes to the top of the
        ; 64 KB segment, so all of the segment must be ours.
        mov ax, [2]
        mov bx, cs
        sub ax, bx
        jc .too_big
        cmp ax, 1000h
        jb .too_big
        mov sp, 0FFFEh
%endif
        ; Code and data must leave the stack its margin below FFFEh
        ; (checked before the zeroing below, which would otherwise run into
        ; the stack).
        mov bx, __vkt_bss_end
        cmp bx, 0FFFEh - HEAP_MARGIN - 2
        ja .too_big
        ; Zero the uninitialised data.
        mov di, __vkt_bss_start
        mov cx, __vkt_bss_end
        sub cx, di
        xor al, al
        rep stosb
        ; The heap: empty, only the sentinel header (0) at the end of the
        ; data.  It grows up towards the stack, which grows down from
        ; FFFEh (see __vkt_alloc).
        mov [__vkt_heap_start], bx
        mov word [bx], 0
        add bx, 2
        mov [__vkt_heap_top], bx
        ; A division by zero raises interrupt 0; DOS's own handler would
        ; hang the machine or end the program without a word, so ours
        ; reports it.  _exit puts the old vector back.
        mov ax, 3500h
        int 21h
        mov [__vkt_old_int0], bx
        mov [__vkt_old_int0 + 2], es
        push ds
        pop es
%ifdef __VKT_EXE
        push ds
        push cs
        pop ds
%endif
        mov ax, 2500h
        mov dx, __vkt_divide
        int 21h
%ifdef __VKT_EXE
        pop ds
%endif
        mov byte [__vkt_int0_set], 1
        ; Ctrl-C can end the program inside DOS, past _exit: our handler of
        ; interrupt 23h puts the division vector back first and then passes
        ; on to the one before it.  DOS itself restores 23h at the end.
        mov ax, 3523h
        int 21h
        mov [__vkt_old_int23], bx
        mov [__vkt_old_int23 + 2], es
        push ds
        pop es
%ifdef __VKT_EXE
        push ds
        push cs
        pop ds
%endif
        mov ax, 2523h
        mov dx, __vkt_ctrlc
        int 21h
%ifdef __VKT_EXE
        pop ds
%endif
        ; argc and argv from the command tail, then main(argc, argv).
        push cs
        call __setargv__
        push word [__vkt_argv]
        push word [__vkt_argc]
        call main
        add sp, 4
        and ax, __vkt_result_mask
        push ax
        call _exit
.too_big:
        mov ah, 40h
        mov bx, 2
        mov cx, __vkt_msg_big_len
        mov dx, __vkt_msg_big
        int 21h
        mov ax, 4CFFh
        int 21h

; Interrupt 0 (division overflow): the processor has pushed FLAGS, CS and
; the IP of the dividing instruction.  Writes where it happened to
; standard error, as vktrun reports it, and ends the program with 251.
__vkt_divide:
%ifdef __VKT_EXE
        mov ax, [cs:__vkt_dgroup]
        mov ds, ax
        mov es, ax
%else
        push cs
        pop ds
        push cs
        pop es
%endif
        mov bp, sp
        mov ah, 40h
        mov bx, 2
        mov cx, __vkt_msg_div_len
        mov dx, __vkt_msg_div
        int 21h
        mov ax, [bp + 2]
        call __vkt_errhex
        mov al, ':'
        call __vkt_errc
        mov ax, [bp]
        call __vkt_errhex
        mov al, 13
        call __vkt_errc
        mov al, 10
        call __vkt_errc
        call __vkt_restore
        mov ax, 4CFBh
        int 21h

; Interrupt 23h (Ctrl-C, Ctrl-Break during DOS output or input).
__vkt_ctrlc:
%ifdef __VKT_EXE
        ; The old vector lies in DGROUP: it becomes the far address that the
        ; RETF goes to, with every register as it came.
        sub sp, 4
        push bp
        mov bp, sp
        push ax
        push ds
        mov ds, [cs:__vkt_dgroup]
        call __vkt_restore
        mov ax, [__vkt_old_int23]
        mov [bp + 2], ax
        mov ax, [__vkt_old_int23 + 2]
        mov [bp + 4], ax
        pop ds
        pop ax
        pop bp
        retf
%else
        push ds
        push cs
        pop ds
        call __vkt_restore
        pop ds
        jmp far [cs:__vkt_old_int23]
%endif

; AX -> four upper-case hexadecimal digits on standard error.
__vkt_errhex:
        mov cx, 4
.digit:
        rol ax, 4
        push ax
        and ax, 0Fh
        mov si, ax
        mov al, [__vkt_hexdigits + si]
        call __vkt_errc
        pop ax
        loop .digit
        ret

; AL -> standard error.
__vkt_errc:
        push ax
        push bx
        push cx
        push dx
        mov [__vkt_chbuf], al
        mov ah, 40h
        mov bx, 2
        mov cx, 1
        mov dx, __vkt_chbuf
        int 21h
        pop dx
        pop cx
        pop bx
        pop ax
        ret

; Puts back the interrupt 0 vector that was there before the start-up.
__vkt_restore:
        cmp byte [__vkt_int0_set], 0
        je .out
        push ax
        push dx
        push ds
        mov ax, 2500h
        lds dx, [__vkt_old_int0]
        int 21h
        pop ds
        pop dx
        pop ax
        mov byte [__vkt_int0_set], 0
.out:
        ret

        section .data
__vkt_msg_big:  db 'The program does not fit in 64 KB.', 13, 10
__vkt_msg_big_len equ $ - __vkt_msg_big
__vkt_msg_div:  db 'division overflow (division by zero or quotient too large) at '
__vkt_msg_div_len equ $ - __vkt_msg_div
__vkt_hexdigits: db '0123456789ABCDEF'

        section .bss
__vkt_heap_start: resw 1
; The first byte above the heap (after its sentinel): the stack must stay
; above it.  vktrun reads this word (by its name in the map of symbols) to
; tell a stack that runs into the heap.
__vkt_heap_top: resw 1
; What _exit calls before it ends the program, or 0.
__vkt_exit_hook: resw 1
__vkt_argc:     resw 1
__vkt_argv:     resw 1
__vkt_argvec:   resw MAX_ARGS + 2
__vkt_argbuf:   resb 256
__vkt_old_int0: resw 2                  ; offset, segment
__vkt_old_int23: resw 2
__vkt_int0_set: resb 1
__vkt_exitflush: resw 1                 ; 0, or what writes out the streams
__vkt_arg0:     resb 128                ; argv[0] as DOS reports it

        section .text
; __setargv__ (far): splits the command tail at PSP:80h into words (blanks
; and tabs separate them; double quotes group blanks into one word and are
; dropped) and sets __vkt_argc and __vkt_argv.  argv[argc] is 0.
__setargv__:
        push ax
        push bx
        push cx
        push si
        push di
        mov si, 81h
        xor ch, ch
        mov cl, [80h]
        call __vkt_getarg0
        mov di, __vkt_argbuf
        mov bx, __vkt_argvec
        mov [bx], ax
        add bx, 2
        mov word [__vkt_argc], 1
.skip:                                  ; between words
        jcxz .done
        lodsb
        dec cx
        cmp al, ' '
        je .skip
        cmp al, 9
        je .skip
        cmp al, 13
        je .done
        cmp word [__vkt_argc], MAX_ARGS + 1
        jae .done
        mov [bx], di
        add bx, 2
        inc word [__vkt_argc]
        xor ah, ah                      ; AH = 1 inside quotes
.char:
        cmp al, 13
        je .last
        cmp al, '"'
        jne .notquote
        xor ah, 1
        jmp .next
.notquote:
        test ah, ah
        jnz .store
        cmp al, ' '
        je .endword
        cmp al, 9
        je .endword
.store:
        stosb
.next:
        jcxz .last
        lodsb
        dec cx
        jmp .char
.endword:
        mov byte [di], 0
        inc di
        jmp .skip
.last:
        mov byte [di], 0
.done:
        mov word [bx], 0
        mov word [__vkt_argv], __vkt_argvec
        pop di
        pop si
        pop cx
        pop bx
        pop ax
        retf

; -> AX = argv[0]: the program's path as DOS 3 and later report it after
; the environment strings, else the program's name.
__vkt_getarg0:
        push bx
        push cx
        push si
        push di
        mov ax, __vkt_progname
        cmp word [2Ch], 0               ; no environment
        je .out
        push ax
        mov ax, 3000h
        int 21h
        cmp al, 3
        pop ax
        jb .out
        push ds
        mov ds, [2Ch]
        xor si, si
        mov cx, 8000h                   ; an environment is at most 32 KB
.var:                                   ; DS:SI at a string or the final 0
        cmp byte [si], 0
        je .strings_end
.skip:
        lodsb
        test al, al
        loopnz .skip
        jcxz .fail
        jmp .var
.strings_end:
        cmp word [si + 1], 1            ; the count of strings that follow
        jb .fail
        add si, 3
        mov di, __vkt_arg0
        mov cx, 127
.copy:
        lodsb
        stosb
        test al, al
        loopnz .copy
        jnz .fail                       ; longer than a DOS path can be
        pop ds
        mov ax, __vkt_arg0
        jmp .out
.fail:
        pop ds
        mov ax, __vkt_progname
.out:
        pop di
        pop si
        pop cx
        pop bx
        ret

; _exit(status): ends the program; the exit status is the low byte.  The
; functions that atexit (stdlib.asm) registered run first, through the
; hook it sets, then the streams' buffers are written out
; (__vkt_exitflush, set by fopen).
_exit:
        push bp
        mov bp, sp
        mov ax, [__vkt_exit_hook]
        test ax, ax
        jz .flush
        call ax
.flush:
        mov ax, [__vkt_exitflush]
        test ax, ax
        jz .restore
        call ax
.restore:
        call __vkt_restore
        mov al, [bp+4]
        mov ah, 4Ch
        int 21h
        jmp _exit                       ; not reached

; ---------------------------------------------------------------- memory
; The heap is a row of blocks from __vkt_heap_start up to a sentinel.  Each
; block starts with a header word: its size in bytes, header included
; (always even), with bit 0 set while the block is in use.  The sentinel's
; header is 0.  Allocation is first fit; free neighbours are merged while
; the allocator walks past them, and a block is split when the rest can
; hold a header and two bytes.  When no block fits, the heap grows: the
; last block (when free) or a new one at the sentinel takes the room, and
; the sentinel and __vkt_heap_top move up, as long as HEAP_MARGIN bytes
; stay free below the stack pointer; else the allocation gives 0.  The
; heap shares the segment with the stack (the .EXE form: DGROUP, SS = DS),
; so a program that needs much stack and a program that needs much heap
; both find room, as with DOS's small-model C libraries.

; _operator_new(n): n bytes; 0 when there is no room.
_operator_new:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        call __vkt_alloc
        pop bp
        ret

; _operator_newi(n): n ints; 0 when there is no room.
_operator_newi:
        push bp
        mov bp, sp
        mov ax, [bp+4]
        cmp ax, 8000h
        jae .none
        shl ax, 1
        call __vkt_alloc
        pop bp
        ret
.none:
        xor ax, ax
        pop bp
        ret

; AX = bytes wanted -> AX = pointer or 0.
__vkt_alloc:
        push bx
        push cx
        push dx
        push si
        cmp ax, 0FFF0h
        ja .fail
        add ax, 3                       ; header, rounded up to even
        and ax, 0FFFEh
        cmp ax, 4
        jae .sized
        mov ax, 4
.sized:
        mov dx, ax
        mov bx, [__vkt_heap_start]
.walk:
        mov cx, [bx]
        jcxz .grow                      ; the sentinel: no block fits
        test cl, 1
        jnz .used
.merge:                                 ; join the free blocks that follow
        mov si, bx
        add si, cx
        mov ax, [si]
        test ax, ax
        jz .check
        test al, 1
        jnz .check
        add cx, ax
        mov [bx], cx
        jmp .merge
.check:
        cmp cx, dx
        jae .fits
        test ax, ax                     ; the last block before the sentinel
        jnz .next
        jmp .grow
.fits:
        mov ax, cx
        sub ax, dx
        cmp ax, 4
        jb .whole
        mov si, bx                      ; split: the rest stays free
        add si, dx
        mov [si], ax
        mov cx, dx
.whole:
        or cl, 1
        mov [bx], cx
        lea ax, [bx+2]
        jmp .out
.used:
        and cl, 0FEh
.next:
        add bx, cx
        jmp .walk
.grow:                                  ; BX: the sentinel or the last free block
        mov si, bx
        add si, dx                      ; the new sentinel
        jc .fail
        mov ax, si
        add ax, 2 + HEAP_MARGIN
        jc .fail
        cmp ax, sp
        ja .fail
        mov word [si], 0
        add si, 2
        mov [__vkt_heap_top], si
        mov cx, dx
        jmp .whole
.fail:
        xor ax, ax
.out:
        pop si
        pop dx
        pop cx
        pop bx
        ret

; _operator_delete(p): gives the block back; 0 and pointers that are not
; blocks in use are ignored.
_operator_delete:
        push bp
        mov bp, sp
        push bx
        mov bx, [bp+4]
        test bx, bx
        jz .out
        sub bx, 2
        cmp bx, [__vkt_heap_start]
        jb .out
        cmp bx, [__vkt_heap_top]
        jae .out
        test byte [bx], 1
        jz .out
        and byte [bx], 0FEh
.out:
        pop bx
        pop bp
        ret

; The C library's files follow, then the translated program.
