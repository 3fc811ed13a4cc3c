#!/usr/bin/env bash
# Writes the statistics-file fixtures of this folder from survey.sps (PSPP,
# Debian's pspp) and survey.R (R's haven, Debian's r-cran-haven). The files
# are committed, so the tests need neither; run this again after changing
# either script:  tests/data/statfiles/make_files.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$here"

# save ENCODING COMPRESSION OUTPUT [SYNTAX]: the survey (or the wave SYNTAX
# holds) in the encoding PSPP writes its texts in (its SET LOCALE),
# compressed as the SAVE subcommand says.
save() {
  printf "SET LOCALE='%s'.\nINCLUDE FILE='%s/%s'.\nSAVE OUTFILE='%s' /%s.\n" \
    "$1" "$here" "${4:-survey.sps}" "$work/$3" "$2" >"$work/run.sps"
  pspp --syntax-encoding=UTF-8 -b "$work/run.sps" -o "$work/pspp.txt"
  cp "$work/$3" "$here/$3"
}
save UTF-8 COMPRESSED survey_utf8.sav
save windows-31j COMPRESSED survey_cp932.sav
save UTF-8 ZCOMPRESSED survey_utf8.zsav
save windows-31j UNCOMPRESSED survey_cp932_uncompressed.sav
save UTF-8 COMPRESSED survey_wave2_utf8.sav survey_wave2.sps
Rscript survey.R "$here/survey_haven.dta"
