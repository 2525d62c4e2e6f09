; Global arrays in _BSS (zeroed at start-up) reached through their
; pointers, a bare data name as a memory operand (add bx,a), a local
; array set up with lea dx; a prime sieve over a char array.
; STDOUT: sum=285 last=81
; STDOUT:  2 3 5 7 11 13 17 19 23 29 31 37 41 43 47
; STDOUT: local 30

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
sub sp,14
; i = [BP-2], j = [BP-4], loc = [BP-6], @array@loc = [BP-12]
lea dx,[BP-12]
mov [BP-6],dx
mov Word Ptr [BP-2],0
$$LoopCond0:
mov bx,Word Ptr [BP-2]
cmp bx,10
jge $$LoopEnd1
mov ax,Word Ptr [BP-2]
imul Word Ptr [BP-2]
mov cx,ax
mov bx,Word Ptr [BP-2]
shl bx,1
add bx,a
mov [bx],cx
mov bx,Word Ptr [BP-2]
shl bx,1
add bx,a
mov bx,[bx]
add Word Ptr sum,bx
inc Word Ptr [BP-2]
jmp $$LoopCond0
$$LoopEnd1:
mov bx,Word Ptr a
mov bx,[bx+18]
push bx
push Word Ptr sum
push Offset DGROUP:@Str0
call printf
add sp,6
mov Word Ptr [BP-2],2
$$LoopCond2:
mov bx,Word Ptr [BP-2]
cmp bx,50
jge $$LoopEnd3
mov bx,Word Ptr [BP-2]
add bx,s
mov bx,[bx]
xor bh,bh
or bx,bx
jnz $$ElseIFLabel5
push Word Ptr [BP-2]
push Offset DGROUP:@Str1
call printf
add sp,4
mov ax,Word Ptr [BP-2]
imul Word Ptr [BP-2]
mov Word Ptr [BP-4],ax
$$LoopCond6:
mov bx,Word Ptr [BP-4]
cmp bx,50
jge $$LoopEnd7
mov bx,Word Ptr [BP-4]
add bx,s
mov Byte Ptr [bx],1
mov bx,Word Ptr [BP-4]
add bx,Word Ptr [BP-2]
mov Word Ptr [BP-4],bx
jmp $$LoopCond6
$$LoopEnd7:
$$ElseIFLabel5:
$$EndIFLabel4:
inc Word Ptr [BP-2]
jmp $$LoopCond2
$$LoopEnd3:
push 10
call putchar
add sp,2
mov bx,Word Ptr [BP-6]
mov Word Ptr [bx],10
mov bx,Word Ptr [BP-6]
add bx,2
mov Word Ptr [bx],20
mov bx,Word Ptr [BP-6]
mov bx,[bx]
mov ax,bx
mov bx,Word Ptr [BP-6]
mov bx,[bx+2]
add ax,bx
push ax
push Offset DGROUP:@Str2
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
sum label word
DW 0
s label word
DW Offset DGROUP:@array@s
a label word
DW Offset DGROUP:@array@a
;    *** Стpоковые константы:
@Str0 label byte
db 'sum=%d last=%d'
db 10D
db 0
@Str1 label byte
db ' %d'
db 0
@Str2 label byte
db 'local %d'
db 10D
db 0
_DATA ends
;    *** Hеинициализиpованные массивы:
_BSS	segment word public use16 'BSS'
@array@s label byte
DB 50 dup (?)
@array@a label word
DB 20 dup (?)
_BSS	ends
;    *** Объявления:
public main
extrn __setargv__:far
extrn printf:near
extrn putchar:near
extrn _exit:near
extrn _operator_delete:near
extrn _operator_new:near
extrn _operator_newi:near
extrn _operator_new:near
end
