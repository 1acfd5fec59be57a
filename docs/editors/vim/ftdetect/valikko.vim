" Menu scripts of valikko.
autocmd BufNewFile,BufRead *.mnu setfiletype valikko
