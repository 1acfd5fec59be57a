#!/usr/bin/env bash
# The editors' syntax files for menu scripts, as installed: they land where
# Debian's vim and nano look without being told (vim's runtimepath holds
# share/vim/vimfiles, /etc/nanorc includes share/nano/*.nanorc), the same as
# in docs/editors/. vim, given only the installed vimfiles, takes a *.mnu
# file for the valikko file type and gives each kind of text of
# editors_sample.mnu its syntax group; nano reads the nanorc without a
# mistake and colours the sample's fields with it.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$HERE/lib.sh"
install_start "$@"
SAMPLE=$HERE/editors_sample.mnu

PREFIX=$WORK/prefix
install_into "$PREFIX"
VIMFILES=$PREFIX/share/vim/vimfiles
NANORC=$PREFIX/share/nano/valikko.nanorc
for pair in "$VIMFILES/syntax/valikko.vim:vim/syntax/valikko.vim" \
    "$VIMFILES/ftdetect/valikko.vim:vim/ftdetect/valikko.vim" "$NANORC:nano/valikko.nanorc"; do
    cmp -s "${pair%%:*}" "$SOURCE_DIR/docs/editors/${pair#*:}" ||
        die "${pair%%:*} is not docs/editors/${pair#*:}"
done

# --- vim ----------------------------------------------------------------------

command -v vim >/dev/null || die "vim is not installed (make deps installs it)"

# Runs vim on the sample with only the installed vimfiles added to its own
# runtime; the Ex commands given are run once the file is loaded.
vim_on_sample() {
    vim -es -u NONE -i NONE -N --cmd "set runtimepath^=$VIMFILES" -c 'filetype on' -c 'syntax on' \
        -c "edit $SAMPLE" "$@" -c 'qall!' </dev/null
}

vim -es -u NONE -i NONE -N -c "call writefile(split(&runtimepath, ','), '$WORK/rtp')" -c 'qall!' </dev/null
grep -qx '/usr/share/vim/vimfiles' "$WORK/rtp" ||
    die "vim's own runtimepath lacks /usr/share/vim/vimfiles: $(tr '\n' ',' <"$WORK/rtp")"

vim_on_sample -c "call writefile([&filetype], '$WORK/filetype')"
[[ $(cat "$WORK/filetype" 2>/dev/null) == valikko ]] ||
    die "vim takes the sample for the file type '$(cat "$WORK/filetype" 2>/dev/null)', not valikko"

# Line of the sample, the text that starts at the position, its group.
CASES=$(cat <<'END'
1	Esimerkki	valikkoPreamble
2	[ret]	valikkoHeader
2	=0|6	valikkoVariableType
2	0|6	valikkoValue
2	6	valikkoLength
3	[MenuBegin]	valikkoHeader
4	Clear@	valikkoCommandName
4	C 0x1F	valikkoCommandName
4	0x1F	valikkoNumber
4	Goto	valikkoCommandName
4	OTSIKKO	valikkoText
4	\t	valikkoEscape
4	Pvm	valikkoCommandName
4	Kello	valikkoCommandName
5	# kommentti	valikkoComment
6	[]	valikkoHeader
6	Päävalikko	valikkoTitle
7	Ali|	valikkoText
7	|1|	valikkoKeySeparator
7	1|[	valikkoKeys
7	|[Ali	valikkoActionSeparator
7	[Ali	valikkoSectionName
7	(ret)	valikkoReference
7	;b	valikkoSemicolon
8	System	valikkoCommandName
8	df -h	valikkoCommand
9	L\0x1B	valikkoKeys
9	\0x1B	valikkoEscape
9	Exit	valikkoCommandName
9	# loppu	valikkoComment
10	[Ali]	valikkoHeader
10	+	valikkoType
11	ret@	valikkoShown
11	\#	valikkoEscape
11	ei kommentti	valikkoText
11	0\r	valikkoKeys
11	\r	valikkoEscape
12	Talletus|n	valikkoAction
12	|neljäs	valikkoIgnored
13	T 4	valikkoCommandName
13	R 3	valikkoCommandName
13	I v	valikkoCommandName
13	++n	valikkoCommandName
13	=v;1	valikkoCommandName
13	%1	valikkoCommandName
13	PFi	valikkoCommandName
13	RL f	valikkoCommandName
13	Run Apu	valikkoCommandName
13	Mpush	valikkoCommandName
13	Mpop	valikkoCommandName
13	M[Ali]	valikkoCommandName
13	Clearx	valikkoShown
14	Loppu	valikkoText
14	\0 pudotetaan	valikkoCut
END
)
# vim reads the cases from a file and writes, for each, the group it finds
# at the first place in the line where the text starts.
printf '%s\n' "$CASES" >"$WORK/cases"
cat >"$WORK/groups.vim" <<END
let s:found = []
for s:row in readfile('$WORK/cases')
  let [s:line, s:text, s:expected] = split(s:row, "\t")
  let s:column = stridx(getline(s:line), s:text) + 1
  let s:group = s:column > 0 ? synIDattr(synID(s:line, s:column, 1), 'name') : 'text not in the line'
  call add(s:found, s:line . "\t" . s:text . "\t" . s:group)
endfor
call writefile(s:found, '$WORK/groups')
END
vim_on_sample -c "source $WORK/groups.vim"
[[ -s $WORK/groups ]] || die "vim wrote no syntax groups"
diff "$WORK/cases" "$WORK/groups" >"$WORK/groups.diff" ||
    die "vim's syntax groups differ (< expected, > found; line, text, group):
$(grep '^[<>]' "$WORK/groups.diff")"

# --- nano ---------------------------------------------------------------------

command -v nano >/dev/null || die "nano is not installed (make deps installs it)"
command -v tmux >/dev/null || die "tmux is not installed (make deps installs it)"
if [[ -e /etc/nanorc ]]; then
    grep -qxF 'include "/usr/share/nano/*.nanorc"' /etc/nanorc ||
        die "/etc/nanorc does not include /usr/share/nano/*.nanorc"
fi

# nano reads only an rc file that includes the installed nanorc; it lists
# the rc files' mistakes on its screen and, when it ends, on standard error.
SESSION=nano
# shellcheck source=../e2e/lib.sh
source "$HERE/../e2e/lib.sh"
SOCKET=valikko-editors-$$  # the socket of tmux_ in ../e2e/lib.sh; install_cleanup ends its server
printf 'include "%s"\n' "$NANORC" >"$WORK/nanorc"
new_session -d -s "$SESSION" -x 80 -y 25 \
    "env TERM=screen nano --rcfile='$WORK/nanorc' '$SAMPLE' 2>'$WORK/nano.err'; echo nano-\"\"ended; sleep 60" ||
    die "tmux did not start"
painted() { tmux_ capture-pane -p -e -t "$SESSION"; }
# The sample's line 7 as nano paints it: "1  Ali", a separator, the key in
# yellow (SGR 33).
keys_painted() { painted | grep -F '1  Ali' | grep -qF $'\e[33m\e[49m1'$'\e'; }
poll keys_painted || die "nano does not paint the key field of the sample: $(painted | grep -F '1  Ali' | cat -v)"
if painted | grep -qF 'Mistakes in'; then die "nano finds mistakes in the nanorc: $(painted | grep -F 'Mistakes')"; fi
send C-x
wait_for nano-ended || die "nano did not end on Ctrl+X"
[[ ! -s $WORK/nano.err ]] || die "nano reports: $(cat "$WORK/nano.err")"
echo "PASS"
