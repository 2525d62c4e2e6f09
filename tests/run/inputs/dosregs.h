// int 21h from VKT for the DOS service tests: AX, BX, CX, DX and DI (SI
// too) as given, ES = DS; what the call leaves in AX, BX, CX, DX and the
// carry flag in rax, rbx, rcx, rdx and cf.
extern int printf(char *format, ...);

int rax, rbx, rcx, rdx, cf;

dos(int pax, int pbx, int pcx, int pdx, int pdi)
{
  asm {
    push si
    push di
    push es
    push ds
    pop es
    mov ax,pax
    mov bx,pbx
    mov cx,pcx
    mov dx,pdx
    mov di,pdi
    mov si,di
    clc
    int 21h
    mov rax,ax
    mov rbx,bx
    mov rcx,cx
    mov rdx,dx
    mov Word Ptr cf,0
    adc Word Ptr cf,0
    pop es
    pop di
    pop si
  };
}

// The call's outcome: "ok", or "error N".
result(char *what)
{
  if (cf)
    printf("%s: error %d\n", what, rax);
  else
    printf("%s: ok\n", what);
}
