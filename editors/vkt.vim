" Vim syntax file for VKT, the C-like language of the mox compiler.
" Put it in ~/.vim/syntax/vkt.vim and add to your vimrc:
"   autocmd BufRead,BufNewFile *.vkt setfiletype vkt
if exists("b:current_syntax")
  finish
endif

syn keyword vktConditional  if else switch
syn keyword vktRepeat       for while
syn keyword vktLabel        case default
syn keyword vktStatement    break continue return goto
syn keyword vktType         int char
syn keyword vktStorageClass static extern public declare const
syn keyword vktInclude      include attach library
syn keyword vktConstant     null NULL
syn keyword vktTodo         contained TODO FIXME XXX

syn match   vktNumber       "\<\d\+\>"
syn match   vktNumber       "\<0x[0-9a-f]\+\>"
syn match   vktNumber       "\<\d[0-9a-f]*h\>"
syn match   vktOctal        "\<0[0-7]\+\>"
syn match   vktSpecial      contained "\\\(x[0-9a-fA-F]\{1,2}\|[0-7]\{1,3}\|.\)"
syn match   vktCharacter    "'\(\\\(x[0-9a-fA-F]\{1,2}\|[0-7]\{1,3}\|.\)\|[^'\\]\)'" contains=vktSpecial
" A string doubles its quote to hold one: "" inside it does not end it.
syn region  vktString       start=+"+ skip=+\\\\\|\\"\|""+ end=+"+ contains=vktSpecial

syn region  vktComment      start="/\*" end="\*/" contains=vktTodo
syn match   vktComment      "//.*$" contains=vktTodo

" Inline assembler: _asm to the end of its line, asm { ... }; as a block.
syn match   vktAsmLine      "\<_asm\>.*$" contains=vktAsmKeyword
syn region  vktAsmBlock     matchgroup=vktAsmKeyword start="\<asm\s*{" end="^\s*}\s*;"
syn keyword vktAsmKeyword   contained _asm

hi def link vktConditional  Conditional
hi def link vktRepeat       Repeat
hi def link vktLabel        Label
hi def link vktStatement    Statement
hi def link vktType         Type
hi def link vktStorageClass StorageClass
hi def link vktInclude      Include
hi def link vktConstant     Constant
hi def link vktTodo         Todo
hi def link vktNumber       Number
hi def link vktOctal        Number
hi def link vktCharacter    Character
hi def link vktSpecial      SpecialChar
hi def link vktString       String
hi def link vktComment      Comment
hi def link vktAsmLine      PreProc
hi def link vktAsmBlock     PreProc
hi def link vktAsmKeyword   Keyword

let b:current_syntax = "vkt"
