; Division truncates toward zero (cwd before idiv), imul, sar of a
; pointer difference, comparisons through set<cc>, unary and logic
; operators, printf's %u %x %%.
; STDOUT: -7/2=-3 7/-2=-3 -7/-2=3 100/g=-14
; STDOUT: -2100 -10 1 0 -43 -8 7 6 1
; STDOUT: 65535 ffff 8000 %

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
sub sp,6
mov Word Ptr [BP-2],65529
mov Word Ptr [BP-4],2
mov ax,[BP-2]	; AX='a'
cwd
idiv Word Ptr [BP-4]
mov Word Ptr [BP-6],ax
mov ax,100
cwd
idiv Word Ptr g
push ax
mov ax,g	; AX='g'
mov bx,65534
cwd
idiv bx
push ax
mov ax,7
mov bx,65534
cwd
idiv bx
push ax
push Word Ptr [BP-6]
push Offset DGROUP:@Str0
call printf
add sp,10
mov bx,7
or bx,bx
setnz bl
xor bh,bh
push bx
mov bx,3
xor bx,5
push bx
mov bx,3
or bx,4
push bx
mov bx,7
not bx
push bx
mov bx,42
neg bx
dec bx
push bx
mov bx,Word Ptr [BP-4]
cmp bx,Word Ptr [BP-2]
setl bl
xor bh,bh
push bx
mov bx,Word Ptr [BP-2]
cmp bx,Word Ptr [BP-4]
setl bl
xor bh,bh
push bx
lea bx,[BP-2]
lea ax,[BP-22]
sub ax,bx
sar ax,1
push ax
mov ax,Word Ptr g
mov bx,300
imul bx
push ax
push Offset DGROUP:@Str1
call printf
add sp,20
mov ax,32768
push ax
mov ax,65535
push ax
push ax
push Offset DGROUP:@Str2
call printf
add sp,8
xor ax,ax
mov sp,bp	; Удаление локального стека.
pop bp
retn	   	; Возвpат из пpоцедуpы.
main endp
_TEXT ends	;


; *** Эпилог:
;    *** Глобальные пеpеменные:
g label word
DW 65529
;    *** Стpоковые константы:
@Str0 label byte
db '-7/2=%d 7/-2=%d -7/-2=%d 100/g=%d'
db 10D
db 0
@Str1 label byte
db '%d %d %d %d %d %d %d %d %d'
db 10D
db 0
@Str2 label byte
db '%u %x %x %%'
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
