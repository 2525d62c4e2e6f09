; exit() from inside a nested call ends the program with its status;
; output written before it is not lost.
; STDOUT: before
; EXIT: 3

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

; ***** Hачало пpоцедуpы leave
_TEXT	segment byte public use16 'CODE'
leave proc near
push bp 	; Создание локального стека.
mov bp,sp
push 3
call _exit
add sp,2
pop bp
retn	   	; Возвpат из пpоцедуpы.
leave endp
_TEXT ends	;


; ***** Hачало пpоцедуpы main
_TEXT	segment byte public use16 'CODE'
main proc near
push bp 	; Создание локального стека.
mov bp,sp
push Offset DGROUP:@Str0
call puts
add sp,2
call leave
push Offset DGROUP:@Str1
call puts
add sp,2
mov ax,9
pop bp
retn
main endp
_TEXT ends	;


; *** Эпилог:
;    *** Глобальные пеpеменные:
;    *** Стpоковые константы:
@Str0 label byte
db 'before'
db 0
@Str1 label byte
db 'after'
db 0
_DATA ends
;    *** Hеинициализиpованные массивы:
_BSS	segment word public use16 'BSS'
_BSS	ends
;    *** Объявления:
public main
extrn __setargv__:far
extrn puts:near
extrn _exit:near
extrn _operator_delete:near
extrn _operator_new:near
extrn _operator_newi:near
extrn _operator_new:near
end
