#!/bin/sh
# The example pages for the jobs beside uploads and downloads, as a user
# runs them: composing a message, the clipboard, dropping files, recording
# sound and video, and handing a capture or recording to the uploads; the
# results read back by outside tools.  Run by with_mailserver.py:
#   examples_jobs.sh QVHOST PLUGIN EXAMPLES WORK URL STORE
set -eu
qvhost=$1 plugin=$2 examples=$3 work=$4 url=$5 store=$6
page() { "$qvhost" --plugin "$plugin" --timeout "${QV_PAGE_TIMEOUT:-300}" "$@"; }
cd "$work"

printf 'figures\n' >figures.csv
page "$examples/compose.js" 'Ann <ann@example.com>' bob@example.com 'Grüße' 'See the figures.' figures.csv >composed.eml
test "$(/usr/bin/python3 -c "import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(m['Subject'], m['From'], [p.get_content_type() for p in m.walk()], [p.get_filename() for p in m.walk()])" composed.eml)" \
  = "Grüße Ann <ann@example.com> ['multipart/mixed', 'text/plain', 'text/csv'] [None, None, 'figures.csv']"
! page "$examples/compose.js" a b c d missing.txt 2>err.txt
test "$(cat err.txt)" = "compose.js: no such file: missing.txt"

page "$examples/clipboard.js" "$work/figures.csv" >clipboard.out
grep -q "^upload item 0: $work/figures.csv\$" clipboard.out

page "$examples/drop.js" "$url/mail/plain" "$work/figures.csv" >drop.out
attachment=$(sed -n 's/^item 0: on the server as attachment //p' drop.out)
cmp figures.csv "$store/$attachment.data"

page "$examples/record_sound.js" 1 voice.wav >/dev/null
test "$(soxi -e voice.wav)" = "GSM"
page "$examples/record_video.js" 1 clip.avi >/dev/null
test "$(ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 clip.avi)" = mjpeg

for kind in capture sound; do
  page "$examples/to_uploads.js" "$url/mail/plain" $kind >$kind.out
  test -s "$store/$(sed -n 's/^attachment //p' $kind.out).data"
done
echo "examples of the jobs ok"
