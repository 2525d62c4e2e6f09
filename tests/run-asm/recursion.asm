; Recursion (factorial, Fibonacci with a live register saved around
; the inner call), loops with the same $$ labels in two procedures,
; printf's %s and %c.
; STDOUT: fact(0)=1 fib=0
; STDOUT: fact(1)=1 fib=1
; STDOUT: fact(2)=2 fib=1
; STDOUT: fact(3)=6 fib=2
; STDOUT: fact(4)=24 fib=3
; STDOUT: fact(5)=120 fib=5
; STDOUT: fact(6)=720 fib=8
; STDOUT: fact(7)=5040 fib=13
; STDOUT: fib(20)=6765
; STDOUT: ok K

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

; ***** Hачало пpоцедуpы fact
_TEXT	segment byte public use16 'CODE'
fact proc near
push bp 	; Создание локального стека.
mov bp,sp
; n = [BP+4]
mov bx,Word Ptr [BP+4]
cmp bx,2
jge $$ElseIFLabel1
mov ax,1
pop bp
retn
$$ElseIFLabel1:
$$EndIFLabel0:
mov ax,Word Ptr [BP+4]
sub ax,1
push ax
call fact
add sp,2
imul Word Ptr [BP+4]
pop bp
retn
fact endp
_TEXT ends	;


; ***** Hачало пpоцедуpы fib
_TEXT	segment byte public use16 'CODE'
fib proc near
push bp 	; Создание локального стека.
mov bp,sp
; n = [BP+4]
mov bx,Word Ptr [BP+4]
cmp bx,2
jge $$ElseIFLabel1
mov ax,Word Ptr [BP+4]
pop bp
retn
$$ElseIFLabel1:
$$EndIFLabel0:
mov bx,Word Ptr [BP+4]
sub bx,1
push bx
call fib
add sp,2
mov bx,ax
push bx
mov ax,Word Ptr [BP+4]
sub ax,2
push ax
call fib
add sp,2
pop bx
add bx,ax
mov ax,bx
pop bp
retn
fib endp
_TEXT ends	;


; ***** Hачало пpоцедуpы main
_TEXT	segment byte public use16 'CODE'
main proc near
push bp 	; Создание локального стека.
mov bp,sp
sub sp,2
mov Word Ptr [BP-2],0
$$LoopCond0:
mov bx,Word Ptr [BP-2]
cmp bx,7
jg $$LoopEnd1
push Word Ptr [BP-2]
call fib
add sp,2
push ax
push Word Ptr [BP-2]
call fact
add sp,2
push ax
push Word Ptr [BP-2]
push Offset DGROUP:@Str0
call printf
add sp,8
inc Word Ptr [BP-2]
jmp $$LoopCond0
$$LoopEnd1:
push 20
call fib
add sp,2
push ax
push Offset DGROUP:@Str1
call printf
add sp,4
push 75
push Offset DGROUP:@Str3
push Offset DGROUP:@Str2
call printf
add sp,6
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
db 'fact(%d)=%d fib=%d'
db 10D
db 0
@Str1 label byte
db 'fib(20)=%d'
db 10D
db 0
@Str2 label byte
db '%s %c'
db 10D
db 0
@Str3 label byte
db 'ok'
db 0
_DATA ends
;    *** Hеинициализиpованные массивы:
_BSS	segment word public use16 'BSS'
_BSS	ends
;    *** Объявления:
public main
extrn __setargv__:far
extrn printf:near
public fib
public fact
extrn _exit:near
extrn _operator_delete:near
extrn _operator_new:near
extrn _operator_newi:near
extrn _operator_new:near
end
