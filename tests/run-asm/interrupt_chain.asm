; int n goes through the vector table: a handler the program puts on int 60h
; is called by int 60h and its address is in the table at 0000:0180h; a
; handler on int 21h counts the calls and passes each on to the vector it
; found (the machine's DOS), so printf's output still arrives: the handler
; sees printf's one write of the first line and the call that puts the
; vector back.
; STDOUT: int 60h: 2 calls, vector in the table: 1
; STDOUT: int 21h calls through the program's handler: 2
; EXIT: 0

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
  mov ax,3521h
  int 21h
  mov Word Ptr old21,bx
  mov Word Ptr old21+2,es
  push ds
  pop es
  mov ax,2560h
  mov dx,offset $$h60
  int 21h
  mov ax,2521h
  mov dx,offset $$h21
  int 21h
  int 60h
  int 60h
  xor ax,ax
  mov es,ax
  mov ax,Word Ptr es:[180h]
  push ds
  pop es
  cmp ax,offset $$h60
  jne $$wrong
  mov Word Ptr table,1
$$wrong:
  push Word Ptr table
  push Word Ptr hits60
  push Offset DGROUP:@Str0
  call printf
  add sp,6
  push ds
  mov dx,Word Ptr old21
  mov ax,Word Ptr old21+2
  mov ds,ax
  mov ax,2521h
  int 21h
  pop ds
  push Word Ptr hits21
  push Offset DGROUP:@Str1
  call printf
  add sp,4
  xor ax,ax
  jmp $$out
$$h60:
  inc Word Ptr hits60
  iret
$$h21:
  inc Word Ptr cs:hits21
  push Word Ptr cs:old21+2
  push Word Ptr cs:old21
  retf
$$out:
pop bp
retn	   	; Возвpат из пpоцедуpы.
main endp
_TEXT ends	;


; *** Эпилог:
;    *** Глобальные пеpеменные:
hits60 label word
DW 0
hits21 label word
DW 0
table label word
DW 0
old21 label word
DW 0
DW 0
;    *** Стpоковые константы:
@Str0 label byte
db 'int 60h: %d calls, vector in the table: %d'
db 10D
db 0
@Str1 label byte
db 'int 21h calls through the program',39,'s handler: %d'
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
