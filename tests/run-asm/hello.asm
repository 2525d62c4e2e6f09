; A whole file as mox lays it out: prologue with the debugger block,
; CP866 comments, CR LF; printf with a string constant and a global;
; main's result is the exit status.
; STDOUT: hello, it's 42 (Привет)
; EXIT: 7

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
push Word Ptr count
push Offset DGROUP:@Str0
call printf
add sp,4
mov ax,7
pop bp
retn
main endp
_TEXT ends	;


; *** Эпилог:
;    *** Глобальные пеpеменные:
count label word
DW 42
;    *** Стpоковые константы:
@Str0 label byte
db 'hello, it'
db 39D
db 's %d (Привет)'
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
extrn _exit:near
extrn _operator_delete:near
extrn _operator_new:near
extrn _operator_newi:near
extrn _operator_new:near
end
