#!/usr/bin/env bash
# The man page formats without a single warning from groff (and from mandoc
# when it is installed), writes every option with escaped hyphens so that it
# can be copied from the formatted page, and, once the program answers
# --help and --version, names every option of the usage and the version the
# program prints. Every problem is listed, not only the first.
#   bash tests/docs/man_lint_test.sh SOURCE_DIR [BIN_DIR]
set -u
ROOT=${1:?usage: man_lint_test.sh SOURCE_DIR [BIN_DIR]}
BIN_DIR=${2:-}
PAGE=$ROOT/docs/valikko.1
failed=0

problem() {
    echo "FAIL: $*"
    failed=1
}

# Runs a formatter; any output at all is a problem.
lint() {
    local output
    output=$("$@" 2>&1) || problem "$* failed"
    [[ -z $output ]] || problem "$* reports:"$'\n'"$output"
}

[[ -f $PAGE ]] || { echo "FAIL: $PAGE is missing"; exit 1; }
if command -v groff >/dev/null; then
    lint groff -man -ww -z "$PAGE"
else
    problem "groff is not installed (make deps installs it)"
fi
if command -v mandoc >/dev/null; then lint mandoc -Tlint "$PAGE"; fi

# A plain "-" is a hyphen to roff, and comes out as U+2010 in UTF-8.
unescaped=$(grep -nE '(^|[^\\])--' "$PAGE")
[[ -z $unescaped ]] || problem "unescaped -- (write \\-\\-):"$'\n'"$unescaped"

# The page against the program, when the program has these options.
program=$BIN_DIR/valikko
if [[ -n $BIN_DIR ]] && usage=$("$program" --help </dev/null 2>/dev/null); then
    page_text=$(sed 's/\\-/-/g' "$PAGE")
    while IFS= read -r option; do
        grep -qF -- "$option" <<<"$page_text" || problem "--help lists $option, the man page does not"
    done < <(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | sort -u)
fi
if [[ -n $BIN_DIR ]] && version=$("$program" --version </dev/null 2>/dev/null); then
    grep -qF "\"$version\"" "$PAGE" || problem "the man page's title line does not carry \"$version\""
fi

((failed == 0)) && echo "PASS"
exit "$failed"
