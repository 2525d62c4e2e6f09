// int 16h from VKT for the keyboard tests: AX and CX as given; what the
// call leaves in AX and ZF in kax and kzf.  bios(offset) reads a word of the
// BIOS data area at 0040:offset.
extern int printf(char *format, ...);

int kax, kzf;

key(int pax, int pcx)
{
  asm {
    mov ax,pax
    mov cx,pcx
    int 16h
    mov kax,ax
    mov Word Ptr kzf,1
    jz zero
    mov Word Ptr kzf,0
  zero:
  };
}

int bios(int offset)
{
  int v;
  asm {
    push es
    push bx
    mov ax,40h
    mov es,ax
    mov bx,offset
    mov ax,es:[bx]
    mov v,ax
    pop bx
    pop es
  };
  return v;
}
