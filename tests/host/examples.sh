#!/bin/sh
# The example pages as a user runs them, on a small file: upload, download
# back, checksums; the mail and codec examples on the sample message.  Run
# by with_mailserver.py:  examples.sh QVHOST PLUGIN EXAMPLES WORK URL STORE
set -eu
qvhost=$1 plugin=$2 examples=$3 work=$4 url=$5 store=$6
page() { "$qvhost" --plugin "$plugin" --timeout "${QV_PAGE_TIMEOUT:-300}" "$@"; }

head -c 3000000 /dev/urandom >"$work/file.bin"
page "$examples/upload.js" "$url/mail/plain" "$work/file.bin" 262144 6 >"$work/upload.out"
grep -q '^every byte is on the server$' "$work/upload.out"
attachment=$(sed -n 's/^attachment //p' "$work/upload.out")
cmp "$work/file.bin" "$store/$attachment.data"

# Without a level the example keeps the plug-in's own setting: blocks go as
# they are, even blocks that would compress.
head -c 600000 /dev/zero >"$work/zeros.bin"
page "$examples/upload.js" "$url/mail/plain" "$work/zeros.bin" 262144 >"$work/zeros.out"
zeros=$(sed -n 's/^attachment //p' "$work/zeros.out")
cmp "$work/zeros.bin" "$store/$zeros.data"
grep -q 'deflate=0' "$store/$zeros.log" && ! grep -q 'deflate=1' "$store/$zeros.log"

# host.exit inside an async main: the page's catch reaches nothing, so no
# false error line follows the usage.
status=0
page "$examples/to_uploads.js" >"$work/usage.out" 2>"$work/usage.err" || status=$?
test $status -eq 64
grep -q '^usage: to_uploads.js' "$work/usage.out"
test ! -s "$work/usage.err"

# A partial copy left by an interrupted run is continued, not restarted.
mkdir "$work/into"
head -c 1000000 "$work/file.bin" >"$work/into/copy.bin.qvtmp"
page "$examples/download.js" "$url/download/stored/$attachment.data" "$work/into" copy.bin --resume pos >/dev/null
cmp "$work/file.bin" "$work/into/copy.bin"

page "$examples/checksum.js" "$work/file.bin" "$work/into/copy.bin" >"$work/sums.out"
expected=$(md5sum "$work/file.bin" | cut -d' ' -f1)
test "$(cut -d' ' -f1 "$work/sums.out" | sort -u)" = "$expected"

/usr/bin/python3 -c "import zipfile, sys
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('notes/readme.txt', 'unpacked\n')" "$store/a.zip"
page "$examples/download.js" "$url/download/stored/a.zip" "$work/unzipped" a.zip --unzip >/dev/null
test "$(cat "$work/unzipped/notes/readme.txt")" = unpacked
test ! -e "$work/unzipped/a.zip"

page "$examples/mime.js" "$examples/letter.eml" >"$work/mime.out"
grep -q '^Subject: Quarterly figures – Köln office$' "$work/mime.out"
grep -q '^  part 2: figures.csv$' "$work/mime.out"
# A message in ISO-8859-1 reaches the mail object byte for byte.
printf 'From: a@example.com\r\nSubject: latin\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\nCaf\351 cr\350me\r\n' >"$work/latin1.eml"
page "$examples/mime.js" "$work/latin1.eml" >"$work/latin1.out"
grep -q '^  | Café crème$' "$work/latin1.out"
page "$examples/encode.js" 'Grüße <a@b.c>' >"$work/encode.out"
grep -q '=?UTF-8?B?R3LDvMOfZSA8YUBiLmM+?=' "$work/encode.out"
page "$examples/capture.js" 100 80 420 320 >"$work/capture.out"
image=$(sed -n 's/^image //p' "$work/capture.out")
test "$(identify -format '%w %h %m' "$image")" = "320 240 JPEG"
rm -f "$image"
# The smallest screen the host takes, and one where the magnifier cannot
# keep clear of the cursor.
for case in "100x100 16 16 84 84:68 68" "300x300 50 50 245 245:195 195"; do
  page "$examples/capture.js" --screen=${case%%:*} >"$work/capture.out"
  image=$(sed -n 's/^image //p' "$work/capture.out")
  test "$(identify -format '%w %h' "$image")" = "${case#*:}"
  rm -f "$image"
done
# A command line that is none ends with the usage line and status 64
# before anything is captured: words for the region, a screen the host
# does not take, three numbers, an unknown option.
for args in "a b c d" "--screen=50x50" "--screen=9000x100" "1 2 3" "--bogus"; do
  status=0
  # shellcheck disable=SC2086
  page "$examples/capture.js" $args >"$work/usage.out" 2>"$work/usage.err" || status=$?
  echo "capture.js $args: status $status"
  test $status -eq 64
  grep -q '^usage: capture.js' "$work/usage.out"
  test ! -s "$work/usage.err"
done
echo "examples ok"
