" Vim syntax file for valikko menu scripts (*.mnu).
"
" A script is a preamble, then sections. A header line is a bracketed name
" at the start of the line, a type character (+ - = or another one, or a
" blank and a title) and the section's first item. Every other line of a
" section is a comment (#) or an item: text|keys|action, each field up to
" the next unescaped |. @...@ is a command, (name) a reference, a backslash
" an escape.

if exists("b:current_syntax")
  finish
endif

" A # ends the line wherever it stands, unless escaped.
syn match valikkoComment /#.*/

" Escapes: \n \r \t \b \a \\, \0x and hexadecimal digits, any other
" character as itself; \0 without x, and a backslash at the end, end the line.
syn match valikkoEscape /\\./ contained
syn match valikkoEscape /\\0x\x*/ contained
syn match valikkoCut /\\0\%(x\)\@!.*/ contained
syn match valikkoCut /\\$/ contained
syn cluster valikkoEscapes contains=valikkoEscape,valikkoCut

" References, in commands and bracketed names: (name), (3), (a(n)), ((x)).
syn region valikkoReference start=/(/ end=/)/ skip=/\\./ oneline contained
      \ contains=valikkoReference,@valikkoEscapes

" A bracketed name in an action or a command: [Name] or [Name a;b].
syn region valikkoSectionName start=/\[/ end=/\]/ skip=/\\./ oneline contained
      \ contains=valikkoReference,valikkoSemicolon,@valikkoEscapes
syn match valikkoSemicolon /;/ contained

" Commands. The line is split at | and cut at # before any command is
" read, so a command ends there too. A command that is no command name
" shows the section (a variable's value) of that name.
syn region valikkoCommand matchgroup=valikkoCommandDelimiter start=/@/ end=/@/ end=/\ze[|#]/
      \ skip=/\\./ oneline contained
      \ contains=valikkoShown,valikkoCommandName,valikkoSectionName,valikkoReference,
      \ valikkoSemicolon,valikkoNumber,@valikkoEscapes
syn match valikkoShown /\%(@\)\@1<=\%(\\.\|[^@|#;(\\ \[]\)\+/ contained
      \ contains=@valikkoEscapes
syn match valikkoCommandName contained
      \ /\%(@\)\@1<=\%(\%(Clear\|Kello\)\ze\%(@\|$\)\|\%(Run\|Goto\|C\|T\|R\|I\|RL\|Mpop\|Mpush\|System\)\ze \|Pvm\|Exit\|PF[cdi]\=\|++\|=\|%\|M\ze\[\)/
syn match valikkoNumber /\<-\=\%(0x\x\+\|\d\+\%(\.\d*\)\=\)\>/ contained

syn cluster valikkoInText contains=valikkoCommand,@valikkoEscapes

" Item lines: text | keys | action, and a fourth field that is ignored.
syn match valikkoText /^[[#]\@!\%(\\.\|[^|#\\]\)\+/ contains=@valikkoInText
      \ nextgroup=valikkoKeySeparator
syn match valikkoText /\%(\\.\|[^|#\\]\)\+/ contained contains=@valikkoInText
      \ nextgroup=valikkoKeySeparator
syn match valikkoKeySeparator /^|/ nextgroup=valikkoKeys,valikkoActionSeparator
syn match valikkoKeySeparator /|/ contained nextgroup=valikkoKeys,valikkoActionSeparator
syn match valikkoKeys /\%(\\.\|[^|#\\]\)\+/ contained contains=@valikkoEscapes
      \ nextgroup=valikkoActionSeparator
syn match valikkoActionSeparator /|/ contained nextgroup=valikkoAction,valikkoIgnored
syn match valikkoAction /\%(\\.\|[^|#\\]\)\+/ contained
      \ contains=valikkoCommand,valikkoSectionName,@valikkoEscapes nextgroup=valikkoIgnored
syn match valikkoIgnored /|\%(\\.\|[^#\\]\)*/ contained

" Section headers: the name, then the type character and the first item.
" A variable's first item is its value and, after |, its maximum length.
syn match valikkoHeader /^\[\%(\\.\|[^]#\\]\)*\]\=/ contains=@valikkoEscapes
      \ nextgroup=valikkoType,valikkoVariableType,valikkoTitle,valikkoKeySeparator
syn match valikkoType /[^=# \\|]/ contained nextgroup=valikkoText,valikkoKeySeparator
syn match valikkoVariableType /=/ contained nextgroup=valikkoValue,valikkoLengthSeparator
syn match valikkoTitle / \%(\\.\|[^|#\\]\)*/ contained contains=@valikkoInText
      \ nextgroup=valikkoKeySeparator
syn match valikkoValue /\%(\\.\|[^|#\\]\)\+/ contained contains=@valikkoEscapes
      \ nextgroup=valikkoLengthSeparator
syn match valikkoLengthSeparator /|/ contained nextgroup=valikkoLength
syn match valikkoLength /[^|#]\+/ contained

" Lines before the first header are not read at all. Defined last, so that
" it wins over an item line on the first line.
syn sync fromstart
syn region valikkoPreamble start=/\%^\[\@!/ end=/^\ze\[/

hi def link valikkoPreamble          Comment
hi def link valikkoComment           Comment
hi def link valikkoCut               Comment
hi def link valikkoIgnored           Comment
hi def link valikkoEscape            SpecialChar
hi def link valikkoReference         Identifier
hi def link valikkoSectionName       Type
hi def link valikkoSemicolon         Delimiter
hi def link valikkoCommandDelimiter  PreProc
hi def link valikkoCommandName       Statement
hi def link valikkoShown             Identifier
hi def link valikkoNumber            Number
hi def link valikkoKeySeparator      Delimiter
hi def link valikkoActionSeparator   Delimiter
hi def link valikkoLengthSeparator   Delimiter
hi def link valikkoKeys              Character
hi def link valikkoAction            Function
hi def link valikkoHeader            Structure
hi def link valikkoType              Type
hi def link valikkoVariableType      Type
hi def link valikkoTitle             Title
hi def link valikkoValue             String
hi def link valikkoLength            Number

let b:current_syntax = "valikko"
