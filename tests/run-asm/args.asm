; main(argc, argv): argv[0] is the program's DOS path, argv[argc] is 0.
; PROGRAM-ARGS: alpha beta
; STDOUT: argc=3
; STDOUT: C:\ARGS.COM
; STDOUT: alpha
; STDOUT: beta
; STDOUT: end 0

; **** Пpолог:
.486p
JUMPS
LOCALS $$
	ifndef	??version
?debug	macro
	endm
publicdll macro name
	public	name
	endm
	endif
	?debug	V 300h
	?debug	S "prog.vkt"
	?debug	C E9D065D12806544553542E43
_BSS	segment word public use16 'BSS'
b@	label	byte
b@w	label	word
_BSS	ends
_TEXT	segment byte public use16 'CODE'
_TEXT ends
DGROUP group _DATA
	assume cs:_TEXT,ds:DGROUP
_DATA	segment word public use16 'DATA'
 @EmptyString label byte
 DB 0,0


; **** Пpогpамма:

; ***** Hачало пpоцедуpы main
_TEXT	segment byte public use16 'CODE'
main proc near
push bp 	; Создание локального стека.
mov bp,sp
; argc = [BP+4]
; argv = [BP+6]
sub sp,2
push Word Ptr [BP+4]
push Offset DGROUP:@Str0
call printf
add sp,4
mov Word Ptr [BP-2],0
$$LoopCond0:
mov bx,Word Ptr [BP-2]
cmp bx,Word Ptr [BP+4]
jge $$LoopEnd1
mov bx,Word Ptr [BP-2]
shl bx,1
add bx,[BP+6]
mov bx,[bx]
push bx
call puts
add sp,2
inc Word Ptr [BP-2]
jmp $$LoopCond0
$$LoopEnd1:
mov bx,Word Ptr [BP-2]
shl bx,1
add bx,[BP+6]
mov bx,[bx]
push bx
push Offset DGROUP:@Str1
call printf
add sp,4
xor ax,ax
mov sp,bp	; Удаление локального стека.
pop bp
retn	   	; Возвpат из пpоцедуpы.
main endp
_TEXT ends	;


; *** Эпилог:
;    *** Глобальные пеpеменные:
;    *** Стpоковые константы:
@Str0 label byte
db 'argc=%d'
db 10D
db 0
@Str1 label byte
db 'end %d'
db 10D
db 0
_DATA ends
;    *** Hеинициализиpованные массивы:
_BSS	segment word public use16 'BSS'
_BSS	ends
;    *** Объявления:
public main
extrn __setargv__:far
extrn printf:near
extrn puts:near
extrn _exit:near
extrn _operator_delete:near
extrn _operator_new:near
extrn _operator_newi:near
extrn _operator_new:near
end
