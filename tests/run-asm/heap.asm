; The allocator reuses a freed block, refuses what does not fit (0),
; merges freed neighbours, and new/newi/delete keep the data.
; STDOUT: reuse 1 apart 1
; STDOUT: big 0 huge 0
; STDOUT: merged 1 kept 1234
; STDOUT: null delete ok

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
sub sp,10
; p = [BP-2], q = [BP-4], r = [BP-6], t = [BP-8]
push 10
call _operator_new
add sp,2
mov Word Ptr [BP-2],ax
push 10
call _operator_new
add sp,2
mov Word Ptr [BP-4],ax
push Word Ptr [BP-2]
call _operator_delete
add sp,2
push 6
call _operator_new
add sp,2
mov Word Ptr [BP-6],ax
mov bx,Word Ptr [BP-4]
sub bx,Word Ptr [BP-6]
cmp bx,10
setg bl
xor bh,bh
push bx
mov bx,Word Ptr [BP-6]
cmp bx,Word Ptr [BP-2]
sete bl
xor bh,bh
push bx
push Offset DGROUP:@Str0
call printf
add sp,6
push 40000
call _operator_newi
add sp,2
push ax
push 64000
call _operator_new
add sp,2
push ax
push Offset DGROUP:@Str1
call printf
add sp,6
push 4
call _operator_newi
add sp,2
mov Word Ptr [BP-8],ax
mov bx,Word Ptr [BP-8]
mov Word Ptr [bx+6],1234
; two neighbours of 20000 bytes and 8000 more: only the two merged
; hold 39000 bytes
push 20000
call _operator_new
add sp,2
mov Word Ptr [BP-2],ax
push 20000
call _operator_new
add sp,2
mov Word Ptr [BP-4],ax
push 8000
call _operator_new
add sp,2
mov Word Ptr [BP-6],ax
push Word Ptr [BP-2]
call _operator_delete
add sp,2
push Word Ptr [BP-4]
call _operator_delete
add sp,2
push 39000
call _operator_new
add sp,2
mov Word Ptr [BP-10],ax
mov bx,Word Ptr [BP-8]
mov bx,[bx+6]
push bx
mov bx,Word Ptr [BP-10]
or bx,bx
setnz bl
xor bh,bh
push bx
push Offset DGROUP:@Str2
call printf
add sp,6
push 0
call _operator_delete
add sp,2
push Offset DGROUP:@Str3
call puts
add sp,2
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
db 'reuse %d apart %d'
db 10D
db 0
@Str1 label byte
db 'big %d huge %d'
db 10D
db 0
@Str2 label byte
db 'merged %d kept %d'
db 10D
db 0
@Str3 label byte
db 'null delete ok'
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
